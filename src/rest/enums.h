#pragma once
// Enumerations of the REST interface: closed member sets that travel by their wire values.
// Each enumeration specialises EnumInfo with its name and its members in declaration order; through it the
// enumeration takes part in core's enumeration names (core/enum_names.h).
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <QString>

#include "core/enum_names.h"
#include "rest/errors.h"

namespace sondrix::rest {

template <class E>
struct EnumEntry {
    E value;
    const char* name;  // member name
    const char* wire;  // wire value
};

template <class E>
struct EnumInfo;

template <class E>
concept RestEnum = requires
{
    EnumInfo<E>::kName;
    EnumInfo<E>::kEntries;
};

}  // namespace sondrix::rest

// The REST enumerations take part in core's enumeration names.
template <sondrix::rest::RestEnum E>
struct sondrix::core::EnumNames<E> {
    static const char* type() { return ::sondrix::rest::EnumInfo<E>::kName; }
    static const auto& entries() { return ::sondrix::rest::EnumInfo<E>::kEntries; }
};

namespace sondrix::rest {

using core::enumName;

template <RestEnum E>
QString enumWireValue(E value)
{
    for (const auto& e : EnumInfo<E>::kEntries) {
        if (e.value == value) {
            return QString::fromLatin1(e.wire);
        }
    }
    return enumName(value);
}

// The member with this member name; fails with an ArgumentError whose message is the name.
template <RestEnum E>
E valueOf(const QString& name)
{
    if (const std::optional<E> value = core::enumFromName<E>(name)) {
        return *value;
    }
    throw ArgumentError(QString(), name);
}

// The members in declaration order.
template <RestEnum E>
std::vector<E> values()
{
    return core::enumValues<E>();
}

// Reading: a wire value gives its member; any other text is tried as a member name; a non-text as "".
template <RestEnum E>
E enumFromWire(const QString& text)
{
    for (const auto& e : EnumInfo<E>::kEntries) {
        if (text == QLatin1String(e.wire)) {
            return e.value;
        }
    }
    return valueOf<E>(text);
}

}  // namespace sondrix::rest
