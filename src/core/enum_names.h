#pragma once
// The one idiom for the names of an enumeration's members, shared by every layer. A layer names the
// members of its enumeration E by specialising EnumNames<E> with
//   static const char* type();   the enumeration's name ("FileType")
//   static auto entries();       the members in declaration order, each with `.value` and `.name`
// (entries may carry more, such as a wire value or the library's number). EnumEntry is the plain entry.
// THREADING: pure functions over constant tables; safe from any thread.
#include <optional>
#include <type_traits>
#include <vector>

#include <QString>
#include <QStringView>

namespace sondrix::core {

template <typename E>
struct EnumEntry {
    E value;
    const char* name;
};

template <typename E>
struct EnumNames;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires
{
    EnumNames<E>::type();
    EnumNames<E>::entries();
};

// The member's name; empty for a value that is no member.
template <NamedEnum E>
QString enumName(E value)
{
    for (const auto& e : EnumNames<E>::entries()) {
        if (e.value == value) {
            return QString::fromLatin1(e.name);
        }
    }
    return QString();
}

// The member with exactly this name (case-sensitive), if any.
template <NamedEnum E>
std::optional<E> enumFromName(QStringView name)
{
    for (const auto& e : EnumNames<E>::entries()) {
        if (name == QLatin1String(e.name)) {
            return e.value;
        }
    }
    return std::nullopt;
}

template <NamedEnum E>
QString enumTypeName()
{
    return QString::fromLatin1(EnumNames<E>::type());
}

// "Type.member"
template <NamedEnum E>
QString printEnum(E value)
{
    return enumTypeName<E>() + QLatin1Char('.') + enumName(value);
}

// The members in declaration order.
template <NamedEnum E>
std::vector<E> enumValues()
{
    std::vector<E> out;
    for (const auto& e : EnumNames<E>::entries()) {
        out.push_back(e.value);
    }
    return out;
}

}  // namespace sondrix::core
