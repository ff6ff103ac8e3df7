#pragma once
// The JSON type of every REST body: keeps key order and tells 3 from 3.0.
#include <nlohmann/json.hpp>

#include <QString>

namespace sondrix::rest {

using Json = nlohmann::ordered_json;

inline QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::string toUtf8(const QString& s)
{
    return s.toStdString();
}

// A short name of a JSON value's kind, for error texts.
const char* jsonKindName(const Json& j);

}  // namespace sondrix::rest
