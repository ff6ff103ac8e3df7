#pragma once
// Small helpers for the REST value tests: JSON literals and failure texts.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "rest/errors.h"
#include "rest/json.h"
#include "rest/model/all_models.h"
#include "rest/serializer_registry.h"
#include "support/qt_print.h"

namespace sondrix::rest::testing {

inline Json parse(const std::string& text)
{
    return Json::parse(text);
}

template <class T>
T read(const std::string& text)
{
    return standardSerializers().deserialize<T>(parse(text));
}

template <class T>
std::string write(const T& v)
{
    return standardSerializers().serialize<T>(v).dump();
}

// The text of the RestError that fn throws, or "<no error>".
inline std::string errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const RestError& e) {
        return e.what();
    }
    return "<no error>";
}

inline std::string missing(const std::string& model, const std::string& member)
{
    return "Tried to construct class \"" + model + "\" with null for non-nullable field \"" + member + "\".";
}

inline std::string nested(const std::string& model, const std::string& member)
{
    return "Tried to build class \"" + model + "\" but nested builder for field \"" + member + "\" threw: ";
}

// A body read by wire name and written again, against the JSON expected back.
struct RewriteCase {
    const char* what;
    std::string wireName;
    std::string in;
    std::string out;
};

// A body that must fail to read, with a part of the failure text.
struct FailureCase {
    const char* what;
    std::string wireName;
    std::string in;
    std::string error;
};

inline std::string rewrite(const std::string& wireName, const std::string& in)
{
    const auto& r = standardSerializers();
    const QString name = QString::fromStdString(wireName);
    return r.serialize(name, r.deserialize(name, parse(in))).dump();
}

inline std::string readError(const std::string& wireName, const std::string& in)
{
    return errorOf([&] { standardSerializers().deserialize(QString::fromStdString(wireName), parse(in)); });
}

}  // namespace sondrix::rest::testing
