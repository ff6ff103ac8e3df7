/*
 * Gives each value type one `Codec` specialization that converts it to and from JSON and also
 * supplies equality, hash and printed text. Containers call the codecs of their elements, so
 * nested types work by recursion; reading and writing pass through `readAs` and `writeAs` at each
 * level. The comparison and hash members of `List` and `Map` are defined at the end because they
 * need the element codecs. Code that uses those members must therefore include this header and not
 * just the collections.
 */
#pragma once
// How each kind of member value travels as JSON, compares, hashes and prints.
// readAs<T>() wraps every failure in a DecodingError naming T, so an error shows the path of declared types;
// a malformed date-time is the one failure that passes unwrapped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QString>
#include <QStringList>

#include "rest/any_of.h"
#include "rest/collections.h"
#include "rest/date.h"
#include "rest/enums.h"
#include "rest/errors.h"
#include "rest/hashing.h"
#include "rest/json.h"
#include "rest/number.h"
#include "rest/utc_date_time.h"

namespace sondrix::rest {

// Declared without a body on purpose of the contract: a type with no specialization fails to
// compile. A specialization supplies `typeName`, `write`, `read`, `equal`, `hash` and `text`.
template <class T>
struct Codec;

// Call this rather than `Codec<T>::read` for nested values, so that each level adds its type to
// the error. Reading ["x"] as a list of `qint64` fails first as "integer", then again as
// "List<integer>".
template <class T>
T readAs(const Json& j)
{
    try {
        return Codec<T>::read(j);
    } catch (const DateTimeFormatError&) {
        // Caught ahead of `RestError` so that the handler below cannot wrap it.
        throw;
    } catch (const RestError& e) {
        throw DecodingError(Codec<T>::typeName(), e.text());
    }
}

template <class T>
Json writeAs(const T& v)
{
    return Codec<T>::write(v);
}

namespace codec_detail {
// Marked noreturn so that a `read` may end with this call instead of a return statement.
[[noreturn]] void kindMismatch(const char* expected, const Json& got);
QString indentText(int indent);
}  // namespace codec_detail

template <>
struct Codec<QString> {
    static QString typeName() { return QStringLiteral("text"); }
    static Json write(const QString& v) { return toUtf8(v); }
    static QString read(const Json& j)
    {
        if (!j.is_string()) {
            codec_detail::kindMismatch("a string", j);
        }
        return fromUtf8(j.get_ref<const std::string&>());
    }
    static bool equal(const QString& a, const QString& b) { return a == b; }
    static std::uint32_t hash(const QString& v) { return hashText(v); }
    static QString text(const QString& v, int) { return v; }
};

template <>
struct Codec<qint64> {
    static QString typeName() { return QStringLiteral("integer"); }
    static Json write(qint64 v) { return v; }
    static qint64 read(const Json& j)
    {
        // The JSON library reports unsigned values as integers too, so they are excluded here and
        // get the range check below. Negative numbers take this branch.
        if (j.is_number_integer() && !j.is_number_unsigned()) {
            return j.get<qint64>();
        }
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            // Checked before the cast, which would otherwise wrap: 9223372036854775807 passes,
            // 9223372036854775808 throws.
            if (u > std::uint64_t(std::numeric_limits<qint64>::max())) {
                throw RangeError(QStringLiteral("integer out of the 64-bit range: ") + QString::number(u));
            }
            return qint64(u);
        }
        // Reals end here even when whole, so 5.0 is refused rather than truncated.
        codec_detail::kindMismatch("an integer", j);
    }
    static bool equal(qint64 a, qint64 b) { return a == b; }
    static std::uint32_t hash(qint64 v) { return hashInt(v); }
    static QString text(qint64 v, int) { return QString::number(v); }
};

template <>
struct Codec<bool> {
    static QString typeName() { return QStringLiteral("boolean"); }
    static Json write(bool v) { return v; }
    static bool read(const Json& j)
    {
        if (!j.is_boolean()) {
            codec_detail::kindMismatch("true or false", j);
        }
        return j.get<bool>();
    }
    static bool equal(bool a, bool b) { return a == b; }
    static std::uint32_t hash(bool v) { return v ? 1231u : 1237u; }
    static QString text(bool v, int) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
};

template <>
struct Codec<Number> {
    static QString typeName() { return QStringLiteral("number"); }
    static Json write(const Number& v);
    static Number read(const Json& j);
    static bool equal(const Number& a, const Number& b) { return a == b; }
    static std::uint32_t hash(const Number& v) { return v.hash(); }
    static QString text(const Number& v, int) { return v.toText(); }
};

template <>
struct Codec<UtcDateTime> {
    static QString typeName() { return QStringLiteral("date-time"); }
    static Json write(const UtcDateTime& v) { return v.toIso8601Utf8(); }
    static UtcDateTime read(const Json& j)
    {
        if (!j.is_string()) {
            codec_detail::kindMismatch("an ISO-8601 string", j);
        }
        return UtcDateTime::parseIso8601(fromUtf8(j.get_ref<const std::string&>()));
    }
    static bool equal(const UtcDateTime& a, const UtcDateTime& b) { return a == b; }
    // The UTC flag is mixed in beside the instant, so two values with the same microseconds but
    // different flags feed different input to the hash.
    static std::uint32_t hash(const UtcDateTime& v) { return hashCombine(hashInt(v.microsSinceEpoch()), v.isUtc()); }
    static QString text(const UtcDateTime& v, int) { return v.toText(); }
};

template <>
struct Codec<Date> {
    static QString typeName() { return QStringLiteral("Date"); }
    static Json write(const Date& v) { return toUtf8(v.toString()); }
    static Date read(const Json& j)
    {
        if (!j.is_string()) {
            codec_detail::kindMismatch("an ISO-8601 string", j);
        }
        return Date::parse(fromUtf8(j.get_ref<const std::string&>()));
    }
    static bool equal(const Date& a, const Date& b) { return a == b; }
    // Keeps the low 29 bits of the date's own hash.
    static std::uint32_t hash(const Date& v) { return std::uint32_t(v.hash()) & 0x1fffffffu; }
    static QString text(const Date& v, int) { return v.toString(); }
};

template <RestEnum E>
struct Codec<E> {
    static QString typeName() { return QString::fromLatin1(EnumInfo<E>::kName); }
    static Json write(E v) { return toUtf8(enumWireValue(v)); }
    static E read(const Json& j)
    {
        // A value that is not a string is passed on as an empty text, so `enumFromWire` decides
        // the outcome here and not `kindMismatch`.
        return enumFromWire<E>(j.is_string() ? fromUtf8(j.get_ref<const std::string&>()) : QString());
    }
    static bool equal(E a, E b) { return a == b; }
    // The type name goes in first, so that equal underlying values of two different enums do not
    // start from the same input.
    static std::uint32_t hash(E v) { return hashCombine(hashText(typeName()), std::uint32_t(v)); }
    static QString text(E v, int) { return enumName(v); }
};

template <class T>
struct Codec<List<T>> {
    static QString typeName() { return QStringLiteral("List<") + Codec<T>::typeName() + QLatin1Char('>'); }
    static Json write(const List<T>& v)
    {
        // Made an array explicitly: a default `Json` is null, and an empty list would then be
        // written as null instead of [].
        Json a = Json::array();
        for (const auto& e : v) {
            a.push_back(writeAs<T>(e));
        }
        return a;
    }
    static List<T> read(const Json& j)
    {
        if (!j.is_array()) {
            codec_detail::kindMismatch("an array", j);
        }
        std::vector<T> items;
        items.reserve(j.size());
        for (const auto& e : j) {
            // One unreadable element fails the whole list; nothing is skipped.
            items.push_back(readAs<T>(e));
        }
        return List<T>(std::move(items));
    }
    static bool equal(const List<T>& a, const List<T>& b) { return a == b; }
    static std::uint32_t hash(const List<T>& v) { return v.hash(); }
    // The indent is handed to the elements unchanged, as the list itself prints on one line.
    static QString text(const List<T>& v, int indent)
    {
        QStringList parts;
        for (const auto& e : v) {
            parts << Codec<T>::text(e, indent);
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
};

template <class T>
struct Codec<Map<T>> {
    static QString typeName() { return QStringLiteral("Map<text, ") + Codec<T>::typeName() + QLatin1Char('>'); }
    static Json write(const Map<T>& v)
    {
        // Explicit for the same reason as the array above: an empty map must give {} and not null.
        Json o = Json::object();
        for (const auto& [k, e] : v) {
            o[toUtf8(k)] = writeAs<T>(e);
        }
        return o;
    }
    // Inside a map a JSON null stays a value: it reaches the value's own codec.
    static Map<T> read(const Json& j)
    {
        if (!j.is_object()) {
            codec_detail::kindMismatch("an object", j);
        }
        std::vector<typename Map<T>::Entry> entries;
        entries.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
            entries.emplace_back(fromUtf8(it.key()), readAs<T>(it.value()));
        }
        // The constructor builds the key index that lookups and equality rely on.
        return Map<T>(std::move(entries));
    }
    static bool equal(const Map<T>& a, const Map<T>& b) { return a == b; }
    static std::uint32_t hash(const Map<T>& v) { return v.hash(); }
    static QString text(const Map<T>& v, int indent)
    {
        QStringList parts;
        for (const auto& [k, e] : v) {
            parts << k + QStringLiteral(": ") + Codec<T>::text(e, indent);
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
};

// More than one alternative can hold a value at once. Each member walks the alternatives by index
// with a comma fold, which runs strictly from first to last, so the order of `Ts` matters.
template <class... Ts>
struct Codec<AnyOf<Ts...>> {
    using A = AnyOf<Ts...>;
    // For `QString` and `qint64` this gives "[text, integer]". It serves the type name, the read
    // error and the hash seed.
    static QString alternatives()
    {
        QStringList names{Codec<Ts>::typeName()...};
        return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    static QString typeName() { return QStringLiteral("AnyOf") + alternatives(); }
    static Json write(const A& v)
    {
        Json out;
        // Set by the first alternative that holds a value, so later ones are not written. If 5 was
        // read into both `qint64` and `Number`, in that order, the `qint64` is what goes out.
        bool done = false;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((!done && v.template holds<I>()
                  ? (out = writeAs<typename A::template Alternative<I>>(*v.template get<I>()), done = true)
                  : false),
             ...);
        }
        (std::index_sequence_for<Ts...>{});
        // An empty value has no JSON form; writing null instead would hide the mistake.
        if (!done) {
            throw ArgumentError(QStringLiteral("anyOf"), QStringLiteral("holds no value to serialize"));
        }
        return out;
    }
    // Tries every alternative and keeps all that succeed, without stopping at the first. With
    // `qint64` and `Number`, 5 fills both, while 5.5 fills only `Number`.
    static A read(const Json& j)
    {
        A out;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            (tryRead<I>(j, out), ...);
        }
        (std::index_sequence_for<Ts...>{});
        // The separate reasons were dropped in `tryRead`, so the error can only list the types
        // that were tried.
        if (!out.holdsAny()) {
            throw AnyOfError(QStringLiteral("failed to deserialize to any of the provided types: ") + alternatives());
        }
        return out;
    }
    template <std::size_t I>
    static void tryRead(const Json& j, A& out)
    {
        try {
            // `set` runs only after the read has succeeded, so a failed alternative leaves `out`
            // as it was.
            out.template set<I>(readAs<typename A::template Alternative<I>>(j));
        } catch (const RestError&) {
            // This alternative does not read the value; another may.
        }
    }
    static bool equal(const A& a, const A& b)
    {
        // Both sides must hold the same alternatives with equal values: one holding only the first
        // differs from one holding the first and second. Once this is false, the short-circuit
        // skips the remaining comparisons, and values are dereferenced only where both sides hold
        // one.
        bool eq = true;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((eq = eq && a.template holds<I>() == b.template holds<I>() &&
                   (!a.template holds<I>() ||
                    Codec<typename A::template Alternative<I>>::equal(*a.template get<I>(), *b.template get<I>()))),
             ...);
        }
        (std::index_sequence_for<Ts...>{});
        return eq;
    }
    static std::uint32_t hash(const A& v)
    {
        // Each empty alternative adds `kNoValueHash`, so every position contributes and the same
        // value held in a different slot gives a different sequence.
        std::uint32_t h = hashText(alternatives());
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((h = hashCombine(h, v.template holds<I>()
                                     ? Codec<typename A::template Alternative<I>>::hash(*v.template get<I>())
                                     : kNoValueHash)),
             ...);
        }
        (std::index_sequence_for<Ts...>{});
        return hashFinish(h);
    }
    static QString text(const A& v, int indent)
    {
        // The index shows which alternatives are held. With `QString` and `qint64`, a value read
        // from 5 prints as "AnyOf{1: 5}".
        QStringList parts;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((v.template holds<I>()
                  ? (parts << QString::number(I) + QStringLiteral(": ") +
                                  Codec<typename A::template Alternative<I>>::text(*v.template get<I>(), indent),
                     0)
                  : 0),
             ...);
        }
        (std::index_sequence_for<Ts...>{});
        return QStringLiteral("AnyOf{") + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
};

// An untyped JSON value (any kind but null), passed through unchanged.
template <>
struct Codec<Json> {
    static QString typeName() { return QStringLiteral("JSON"); }
    static Json write(const Json& v) { return v; }
    static Json read(const Json& j)
    {
        // A map passes null entries to this codec, so a `Map<Json>` with a null value fails to
        // read.
        if (j.is_null()) {
            codec_detail::kindMismatch("a JSON value", j);
        }
        return j;
    }
    static bool equal(const Json& a, const Json& b) { return a == b; }
    // Hashes the serialized text, so the cost grows with the size of the whole value.
    static std::uint32_t hash(const Json& v) { return hashText(fromUtf8(v.dump())); }
    static QString text(const Json& v, int) { return fromUtf8(v.dump()); }
};

template <class T>
bool List<T>::operator==(const List& o) const
{
    // Copies share storage, so this settles the common case without looking at elements.
    if (s_ == o.s_) {
        return true;
    }
    // Besides being quick, this keeps `o[i]` below in range, as that operator does no bounds
    // check.
    if (size() != o.size()) {
        return false;
    }
    for (qsizetype i = 0; i < size(); ++i) {
        if (!Codec<T>::equal((*this)[i], o[i])) {
            return false;
        }
    }
    return true;
}

template <class T>
std::uint32_t List<T>::hash() const
{
    // Copies of a list may be hashed from several threads on the same storage; one computes while
    // the others wait. The kept result cannot go stale, because a builder copies the storage
    // before changing a list it has handed out.
    std::call_once(s_->hashOnce, [this] {
        std::uint32_t h = 0;
        for (const auto& e : s_->items) {
            // Each step folds in the previous result, so element order counts, as it does for
            // equality.
            h = hashCombine(h, Codec<T>::hash(e));
        }
        s_->hash = hashFinish(h);
    });
    return s_->hash;
}

template <class T>
bool Map<T>::operator==(const Map& o) const
{
    if (s_ == o.s_) {
        return true;
    }
    if (size() != o.size()) {
        return false;
    }
    // Looking up one side's keys is enough: keys are unique within a map and the sizes match, so
    // if each is found in `o`, then `o` has no others. Thus {a: 1, b: 2} equals {b: 2, a: 1}.
    for (const auto& [k, v] : s_->entries) {
        const auto it = o.s_->index.constFind(k);
        if (it == o.s_->index.cend() || !Codec<T>::equal(v, o.s_->entries[std::size_t(*it)].second)) {
            return false;
        }
    }
    return true;
}

template <class T>
std::uint32_t Map<T>::hash() const
{
    std::call_once(s_->hashOnce, [this] {
        std::vector<std::uint32_t> hashes;
        for (const auto& [k, v] : s_->entries) {
            // Each entry is hashed on its own from 0, so its hash depends on its key and value but
            // not on its position.
            hashes.push_back(hashFinish(hashCombine(hashCombine(0, hashText(k)), Codec<T>::hash(v))));
        }
        // Sorting removes the insertion order before the hashes are combined. Without it, two maps
        // that compare equal but were filled in a different order could hash differently.
        std::sort(hashes.begin(), hashes.end());
        std::uint32_t h = 0;
        for (auto e : hashes) {
            h = hashCombine(h, e);
        }
        s_->hash = hashFinish(h);
    });
    return s_->hash;
}

}  // namespace sondrix::rest
