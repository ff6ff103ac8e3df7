#pragma once
// Enumerations of the REST interface: closed member sets that travel by their wire values.
// Each enumeration specialises EnumInfo with its name and its members in declaration order.
#include <array>
#include <cstring>
#include <vector>

#include <QString>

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

template <RestEnum E>
QString enumName(E value)
{
    for (const auto& e : EnumInfo<E>::kEntries) {
        if (e.value == value) {
            return QString::fromLatin1(e.name);
        }
    }
    return QString();
}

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
    for (const auto& e : EnumInfo<E>::kEntries) {
        if (name == QLatin1String(e.name)) {
            return e.value;
        }
    }
    throw ArgumentError(QString(), name);
}

// The members in declaration order.
template <RestEnum E>
std::vector<E> values()
{
    std::vector<E> out;
    for (const auto& e : EnumInfo<E>::kEntries) {
        out.push_back(e.value);
    }
    return out;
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
