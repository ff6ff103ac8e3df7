/*
 * Moves values between typed structs and SQL columns by walking a tuple of field descriptors with
 * std::apply. The body macros expand a column list once into data members and once into the tuple
 * that fields() returns, so the two stay in step. On the read path readRow passes each column
 * through Decode; on the write path columnValues passes the present companion fields through
 * encode. Printing, JSON and hashing walk the same tuple with overload sets of their own, so a new
 * field type needs an entry in each set that its class uses.
 */
#pragma once
// Generic machinery behind the row and companion classes: one field table per class (name, column,
// member, codec) drives reading from a result, column values, printing, JSON, and hashing.
// THREADING: pure functions over values; safe from any thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "localdb/encodings.h"
#include "localdb/errors.h"
#include "localdb/sql_value.h"

namespace sondrix::localdb {

enum class ColumnCodec { Plain, Uuid };

// One field of a row or companion class. `secret` masks the value in the printed form.
template <typename Owner, typename M>
struct ColumnField {
    // `name` is the C++ member name, used for printed text and JSON keys; `column` is the SQL
    // name, used to look up results and to label written values. The two may differ, as with
    // altUid and alt_uid.
    const char* name;
    const char* column;
    M Owner::*member;
    ColumnCodec codec = ColumnCodec::Plain;
    bool secret = false;
};

// What a declared column needs beyond its C++ type (see table_columns.h).
struct ColumnOptions {
    const char* constraint = "";      // column constraint text, e.g. "UNIQUE"
    const char* defaultLiteral = "";  // empty: no default
    ColumnCodec codec = ColumnCodec::Plain;
    bool secret = false;  // masked in every printed form
    // A negative number means no limit, while 0 is a real one. checkIntegrity compares these with
    // QString::size(), which counts UTF-16 code units, so an emoji outside the basic plane counts
    // as 2.
    int minLength = -1;   // write-time text length limits of the layer (no SQL constraint)
    int maxLength = -1;
};

// A companion's field: absent (not written) or present with a value (which may be a null optional).
template <typename T>
class ColumnValue {
public:
    ColumnValue() = default;
    // Being implicit, this lets a plain value be assigned to a field, which then turns present.
    // The second condition leaves ColumnValue arguments to the copy and move constructors, so a
    // copy of an absent field stays absent.
    template <typename U>
    requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, ColumnValue>)ColumnValue(U&& v)
        : present_(true), value_(std::forward<U>(v))
    {
    }
    static ColumnValue absent() { return ColumnValue(); }
    bool present() const { return present_; }
    // Requires present(): an absent field holds nothing to dereference. columnValues and
    // printCompanion test it first.
    const T& value() const { return *value_; }
    // Both the flag and the value are compared, so two absent fields are equal and an absent field
    // differs from one that is present with a null.
    bool operator==(const ColumnValue&) const = default;

private:
    bool present_ = false;
    std::optional<T> value_;
};

template <typename T>
struct IsOptional : std::false_type {
};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
};

namespace codec {

// --- value to column ---
inline SqlValue encode(qint64 v, ColumnCodec)
{
    return v;
}
inline SqlValue encode(bool v, ColumnCodec)
{
    // Stored as 0 or 1, the two numbers that the CHECK text built in declaredColumn accepts.
    return qint64(v ? 1 : 0);
}
inline SqlValue encode(const QString& v, ColumnCodec c)
{
    return c == ColumnCodec::Uuid ? uuidToStored(v) : v;
}
inline SqlValue encode(const DateTime& v, ColumnCodec)
{
    return dateTimeToStored(v);
}
inline SqlValue encode(const QStringList& v, ColumnCodec)
{
    return keywordsToStored(v);
}
template <typename E>
requires std::is_enum_v<E> SqlValue encode(E v, ColumnCodec)
{
    return enumName(v);
}
// Encodes the inner value, or gives a default SqlValue for null. The scalar overloads have to
// stand above this template: the call inside finds them by ordinary lookup from here, since types
// such as qint64 and QString do not bring in this namespace through argument-dependent lookup.
template <typename T>
SqlValue encode(const std::optional<T>& v, ColumnCodec c)
{
    return v ? encode(*v, c) : SqlValue{};
}

// --- column to value ---
template <typename T>
struct Decode;

// Returns a reference into the variant, so it is valid only while `v` lives unchanged. NULL and
// numbers are not text and throw.
inline const QString& textOf(const SqlValue& v, const char* column)
{
    if (const auto* s = std::get_if<QString>(&v)) {
        return *s;
    }
    throw FormatError(QStringLiteral("Column %1 does not hold text").arg(QLatin1String(column)));
}

template <>
struct Decode<qint64> {
    static qint64 from(const SqlValue& v, ColumnCodec, const char* column)
    {
        if (const auto* n = std::get_if<qint64>(&v)) {
            return *n;
        }
        if (const auto* d = std::get_if<double>(&v)) {
            return qint64(*d);
        }
        // toLongLong returns 0 on failure, which is also a valid number, so only the flag can tell
        // the two apart.
        bool ok = false;
        const qint64 n = textOf(v, column).toLongLong(&ok);
        if (!ok) {
            throw FormatError(QStringLiteral("Column %1 does not hold an integer").arg(QLatin1String(column)));
        }
        return n;
    }
};
// Whatever is not 0 after the integer conversion reads as true: 2 gives true, the text "0" gives
// false, and the text "true" throws because it does not parse as an integer.
template <>
struct Decode<bool> {
    static bool from(const SqlValue& v, ColumnCodec c, const char* column)
    {
        return Decode<qint64>::from(v, c, column) != 0;
    }
};
template <>
struct Decode<QString> {
    static QString from(const SqlValue& v, ColumnCodec c, const char* column)
    {
        // An integer found in a plain text column is written out in digits, so 42 gives "42".
        // Under the Uuid codec it goes on to textOf and throws, as a real number does under either
        // codec.
        if (const auto* n = std::get_if<qint64>(&v); n && c == ColumnCodec::Plain) {
            return QString::number(*n);
        }
        const QString& s = textOf(v, column);
        return c == ColumnCodec::Uuid ? uuidFromStored(s) : s;
    }
};
template <>
struct Decode<DateTime> {
    static DateTime from(const SqlValue& v, ColumnCodec, const char* column)
    {
        return dateTimeFromStored(textOf(v, column));
    }
};
template <>
struct Decode<QStringList> {
    static QStringList from(const SqlValue& v, ColumnCodec, const char* column)
    {
        return keywordsFromStored(textOf(v, column));
    }
};
template <typename E>
requires std::is_enum_v<E>
struct Decode<E> {
    static E from(const SqlValue& v, ColumnCodec, const char* column) { return enumFromName<E>(textOf(v, column)); }
};
template <typename T>
struct Decode<std::optional<T>> {
    static std::optional<T> from(const SqlValue& v, ColumnCodec c, const char* column)
    {
        // NULL has to be caught before the inner Decode runs, because the inner types throw on it.
        if (isNull(v)) {
            return std::nullopt;
        }
        return Decode<T>::from(v, c, column);
    }
};

// --- printed form ---
inline QString print(qint64 v)
{
    return QString::number(v);
}
inline QString print(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString print(const QString& v)
{
    return v;
}
inline QString print(const DateTime& v)
{
    return printDateTime(v);
}
inline QString print(const QStringList& v)
{
    return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']');
}
template <typename E>
requires std::is_enum_v<E> QString print(E v)
{
    return printEnum(v);
}
template <typename T>
QString print(const std::optional<T>& v)
{
    return v ? print(*v) : QStringLiteral("null");
}
// Answers for fields that cannot be null; the optional version is more specialized and wins where
// it fits. The print functions ask before masking, so a secret field still shows whether it is
// null.
template <typename T>
bool isNullValue(const T&)
{
    return false;
}
template <typename T>
bool isNullValue(const std::optional<T>& v)
{
    return !v.has_value();
}

// --- JSON form ---
inline nlohmann::ordered_json json(qint64 v)
{
    return v;
}
inline nlohmann::ordered_json json(bool v)
{
    return v;
}
inline nlohmann::ordered_json json(const QString& v)
{
    return v.toStdString();
}
inline nlohmann::ordered_json json(const DateTime& v)
{
    return epochMillisFloor(v);
}
inline nlohmann::ordered_json json(const QStringList& v)
{
    auto out = nlohmann::ordered_json::array();
    for (const QString& s : v) {
        out.push_back(s.toStdString());
    }
    return out;
}
template <typename E>
requires std::is_enum_v<E> nlohmann::ordered_json json(E v)
{
    return enumName(v).toStdString();
}
template <typename T>
nlohmann::ordered_json json(const std::optional<T>& v)
{
    // Null becomes a JSON null instead of being left out, so the key appears in the object in
    // either case.
    return v ? json(*v) : nlohmann::ordered_json(nullptr);
}

// --- hashing ---
inline std::size_t hashOf(qint64 v)
{
    return std::hash<qint64>{}(v);
}
inline std::size_t hashOf(bool v)
{
    return v ? 1 : 0;
}
inline std::size_t hashOf(const QString& v)
{
    return qHash(v);
}
inline std::size_t hashOf(const DateTime& v)
{
    return std::hash<qint64>{}(v.time_since_epoch().count());
}
inline std::size_t hashOf(const QStringList& v)
{
    return qHashRange(v.begin(), v.end());
}
template <typename E>
requires std::is_enum_v<E> std::size_t hashOf(E v)
{
    return std::size_t(v);
}
template <typename T>
std::size_t hashOf(const std::optional<T>& v)
{
    // The 7 keeps a present value that hashes to 0 apart from null: an optional false gives 0 * 31
    // + 7 = 7, an optional true gives 38, and null gives 0.
    return v ? hashOf(*v) * 31 + 7 : 0;
}

}  // namespace codec

// Reads a row class from one result row; a NULL in a non-optional field fails the read.
template <typename R>
R readRow(const SqlRow& row)
{
    // Starts from the initial values in the column list. If a column throws, this object is lost
    // with the call, so the caller gets no half-read row.
    R out{};
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    using M = std::remove_cvref_t<decltype(out.*(f.member))>;
                    const SqlValue& v = row.value(QLatin1String(f.column));
                    // Decided at compile time for each field. Without this test a NULL would reach
                    // Decode, whose error says neither which row class was read nor that the value
                    // was NULL.
                    if constexpr (!IsOptional<M>::value) {
                        if (isNull(v)) {
                            throw FormatError(QStringLiteral("Null value in the non-null column %1 of %2")
                                                  .arg(QLatin1String(f.column), QLatin1String(R::className)));
                        }
                    }
                    // The comma fold runs left to right in the order of the field table, so the
                    // first bad column is the one reported.
                    out.*(f.member) = codec::Decode<M>::from(v, f.codec, f.column);
                }(),
                ...);
        },
        R::fields());
    return out;
}

// All or nothing: one row that fails to decode throws out of the loop and drops the rows already
// read. An empty result gives an empty vector, and `prefix` goes unchanged to each SqlRow.
template <typename R>
std::vector<R> readRows(const SqlResult& result, const QString& prefix = {})
{
    std::vector<R> out;
    out.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        out.push_back(readRow<R>(SqlRow(result, i, prefix)));
    }
    return out;
}

// Gives text in the form Name(first: 3, second: null), with the fields in table order. A secret
// value is replaced by ***, but a secret null is still shown as null.
template <typename R>
QString printRow(const R& r)
{
    QStringList parts;
    std::apply(
        [&](const auto&... f) {
            ((parts << QLatin1String(f.name) + QStringLiteral(": ") +
                           (f.secret && !codec::isNullValue(r.*(f.member)) ? QStringLiteral("***")
                                                                           : codec::print(r.*(f.member)))),
             ...);
        },
        R::fields());
    return QLatin1String(R::className) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// ordered_json keeps insertion order, so the keys follow the field table and not the alphabet. The
// secret flag plays no part here; the real values are written.
template <typename R>
nlohmann::ordered_json rowToJson(const R& r)
{
    auto out = nlohmann::ordered_json::object();
    std::apply([&](const auto&... f) { ((out[f.name] = codec::json(r.*(f.member))), ...); }, R::fields());
    return out;
}

// Combines the field hashes so that position counts: two bools true, false give (17 * 31 + 1) * 31
// + 0 = 16368, while false, true give 16338. Overflow wraps, as size_t is unsigned. The fields are
// those that the defaulted operator== compares, so equal rows hash alike.
template <typename R>
std::size_t rowHash(const R& r)
{
    std::size_t h = 17;
    std::apply([&](const auto&... f) { ((h = h * 31 + codec::hashOf(r.*(f.member))), ...); }, R::fields());
    return h;
}

// The column values of a companion: one entry per present field, encoded; a uuid that does not
// validate throws FormatError.
template <typename C>
SqlColumns columnValues(const C& c)
{
    SqlColumns out;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const auto& v = c.*(f.member);
                    // An absent field leaves no entry at all, while a present null gives an entry
                    // with a null value. checkIntegrity treats the two differently.
                    if (v.present()) {
                        out.emplace_back(QLatin1String(f.column), codec::encode(v.value(), f.codec));
                    }
                }(),
                ...);
        },
        C::fields());
    return out;
}

// An absent field prints as Value.absent() and a present one as Value(...) around its value, so
// Value(null) can be told from absent. Masking follows the rule of printRow.
template <typename C>
QString printCompanion(const C& c)
{
    QStringList parts;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const auto& v = c.*(f.member);
                    QString state = QStringLiteral("Value.absent()");
                    if (v.present()) {
                        state = QStringLiteral("Value(") +
                                (f.secret && !codec::isNullValue(v.value()) ? QStringLiteral("***")
                                                                            : codec::print(v.value())) +
                                QLatin1Char(')');
                    }
                    parts << QLatin1String(f.name) + QStringLiteral(": ") + state;
                }(),
                ...);
        },
        C::fields());
    return QLatin1String(C::className) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The members, field tables and helpers that a table's column list (table_columns.h) gives its row and
// companion classes. Used inside the class body: SONDRIX_ROW_BODY(File, SONDRIX_FILES_COLUMNS).
#define SONDRIX_SKIP_EXTRA(...)
// These macros are handed to a column list in pairs, the first for ordinary columns and the second
// for extras. Each uses only the parameters it needs; this one ignores the column name and the
// options.
#define SONDRIX_ROW_MEMBER(Type, name, column, init, options) Type name = init;
// S is the alias that fields() sets up for its class, so this expands only where that alias
// exists. The trailing comma lets the entries follow one another inside the tuple's braces.
#define SONDRIX_ROW_FIELD(Type, name, column, init, options) \
    ColumnField<S, Type>{#name, column, &S::name, (options).codec, (options).secret},
#define SONDRIX_COMPANION_MEMBER(Type, name, column, init, options) ColumnValue<Type> name;
// Extra fields exist in the companion alone: row bodies, table descriptions and toCompanion pass
// SONDRIX_SKIP_EXTRA, so there an extra expands to nothing.
#define SONDRIX_COMPANION_EXTRA_MEMBER(Type, name, column) ColumnValue<Type> name;
#define SONDRIX_COMPANION_FIELD(Type, name, column, init, options) \
    ColumnField<S, ColumnValue<Type>>{#name, column, &S::name, (options).codec, (options).secret},
#define SONDRIX_COMPANION_EXTRA_FIELD(Type, name, column) ColumnField<S, ColumnValue<Type>>{#name, column, &S::name},
#define SONDRIX_TO_COMPANION_FIELD(Type, name, column, init, options) c.name = companionValue(name);

// The static local in fields() builds the tuple once, on first use and with thread-safe
// initialization; later walks get a reference to the same one.
#define SONDRIX_ROW_BODY(Cls, COLUMNS)                                                    \
    COLUMNS(SONDRIX_ROW_MEMBER, SONDRIX_SKIP_EXTRA)                                       \
    static constexpr const char* className = #Cls;                                        \
    bool operator==(const Cls&) const = default;                                          \
    QString toString() const                                                              \
    {                                                                                     \
        return printRow(*this);                                                           \
    }                                                                                     \
    nlohmann::ordered_json toJson() const                                                 \
    {                                                                                     \
        return rowToJson(*this);                                                          \
    }                                                                                     \
    std::size_t hash() const                                                              \
    {                                                                                     \
        return rowHash(*this);                                                            \
    }                                                                                     \
    static const auto& fields()                                                           \
    {                                                                                     \
        using S = Cls;                                                                    \
        static const auto f = std::tuple{COLUMNS(SONDRIX_ROW_FIELD, SONDRIX_SKIP_EXTRA)}; \
        return f;                                                                         \
    }

#define SONDRIX_COMPANION_BODY(Cls, COLUMNS)                                                               \
    COLUMNS(SONDRIX_COMPANION_MEMBER, SONDRIX_COMPANION_EXTRA_MEMBER)                                      \
    static constexpr const char* className = #Cls;                                                         \
    bool operator==(const Cls&) const = default;                                                           \
    QString toString() const                                                                               \
    {                                                                                                      \
        return printCompanion(*this);                                                                      \
    }                                                                                                      \
    SqlColumns toColumns() const                                                                           \
    {                                                                                                      \
        return columnValues(*this);                                                                        \
    }                                                                                                      \
    /* A copy changed by `change` (which may set fields to values or to ColumnValue<T>::absent()). */      \
    template <typename F>                                                                                  \
    Cls copyWith(F&& change) const                                                                         \
    {                                                                                                      \
        Cls c = *this;                                                                                     \
        change(c);                                                                                         \
        return c;                                                                                          \
    }                                                                                                      \
    static const auto& fields()                                                                            \
    {                                                                                                      \
        using S = Cls;                                                                                     \
        static const auto f = std::tuple{COLUMNS(SONDRIX_COMPANION_FIELD, SONDRIX_COMPANION_EXTRA_FIELD)}; \
        return f;                                                                                          \
    }

// A row's value as a present companion field, except that a null optional is absent.
template <typename T>
ColumnValue<T> companionValue(const T& v)
{
    return ColumnValue<T>(v);
}
// Chosen for optionals because it is the more specialized template. A companion made from a row
// therefore has no entry in toColumns() for the row's null columns.
template <typename T>
ColumnValue<std::optional<T>> companionValue(const std::optional<T>& v)
{
    return v ? ColumnValue<std::optional<T>>(v) : ColumnValue<std::optional<T>>::absent();
}

// Row::toCompanion(): every field present with the row's value, except that a null optional field is absent.
#define SONDRIX_TO_COMPANION(Row, Companion, COLUMNS)                     \
    inline Companion Row::toCompanion() const                             \
    {                                                                     \
        Companion c;                                                      \
        COLUMNS(SONDRIX_TO_COMPANION_FIELD, SONDRIX_SKIP_EXTRA) return c; \
    }

}  // namespace sondrix::localdb
