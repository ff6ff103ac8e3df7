#pragma once
// How values are stored in the columns of the shared database file and read back: uuids as 32 hex digits,
// date-times as zone-less UTC text, keyword lists as JSON, enumerations by member name, booleans as 0/1.
// THREADING: pure functions, safe from any thread.
#include <optional>

#include <QString>
#include <QStringList>

#include "core/clock.h"
#include "core/enum_names.h"
#include "localdb/errors.h"

namespace sondrix::localdb {

using DateTime = core::TimePoint;

// --- uuids (UUIDTypeConverter) ---
// Any accepted form (dashes, braces, either case) to the canonical 36-character lower-case form.
// Throws FormatError when the result is not a valid identifier.
QString canonicalUuid(const QString& text);
// Any accepted form to the stored form: 32 lower-case hexadecimal digits.
QString uuidToStored(const QString& text);
// Stored text to the canonical form (same validation as canonicalUuid).
inline QString uuidFromStored(const QString& stored)
{
    return canonicalUuid(stored);
}
// Whether a text is a uuid written without dashes (32 hex digits, version 0-8, variant 8-b).
bool isDashlessUuid(const QString& text);

// --- date-times (SqlAlchemyCompatibleDateTime) ---
// "2021-03-01 09:15:30.250", with three more digits when the microseconds within the millisecond are not zero.
QString dateTimeToStored(DateTime t);
// Parses the stored text as UTC; throws FormatError naming the text when it does not parse.
DateTime dateTimeFromStored(const QString& text);
// The printed form of rows: the stored form followed by "Z".
inline QString printDateTime(DateTime t)
{
    return dateTimeToStored(t) + QLatin1Char('Z');
}
// Whole milliseconds since 1970-01-01 UTC, a partial millisecond counting towards the past.
qint64 epochMillisFloor(DateTime t);

// --- keyword lists (StringListConverter) ---
QString keywordsToStored(const QStringList& keywords);
// Throws FormatError unless the text is a JSON array of strings.
QStringList keywordsFromStored(const QString& text);

// --- local enumerations, stored by member name ---
enum class FileType { HDF5, HDF5_NETCDF, HDF5_CACHE, NDARRAY, JSON, TEXT, UNKNOWN };
enum class FileStatus { writing, complete, unavailable };
enum class ProcTypes { tamsel, corvane_client, sondrix };

// Member names through core's enumeration names (enumName, printEnum: "FileType.HDF5").
using core::enumName;
using core::printEnum;
// Exact, case-sensitive; throws ArgumentError("No enum value with that name") otherwise.
template <core::NamedEnum E>
E enumFromName(const QString& name)
{
    if (const std::optional<E> value = core::enumFromName<E>(name)) {
        return *value;
    }
    throw ArgumentError(QStringLiteral("No enum value with that name: ") + name);
}

}  // namespace sondrix::localdb

template <>
struct sondrix::core::EnumNames<sondrix::localdb::FileType> {
    using E = localdb::FileType;
    static const char* type() { return "FileType"; }
    static constexpr EnumEntry<E> kEntries[] = {{E::HDF5, "HDF5"},
                                                {E::HDF5_NETCDF, "HDF5_NETCDF"},
                                                {E::HDF5_CACHE, "HDF5_CACHE"},
                                                {E::NDARRAY, "NDARRAY"},
                                                {E::JSON, "JSON"},
                                                {E::TEXT, "TEXT"},
                                                {E::UNKNOWN, "UNKNOWN"}};
    static const auto& entries() { return kEntries; }
};

template <>
struct sondrix::core::EnumNames<sondrix::localdb::FileStatus> {
    using E = localdb::FileStatus;
    static const char* type() { return "FileStatus"; }
    static constexpr EnumEntry<E> kEntries[] = {
        {E::writing, "writing"}, {E::complete, "complete"}, {E::unavailable, "unavailable"}};
    static const auto& entries() { return kEntries; }
};

template <>
struct sondrix::core::EnumNames<sondrix::localdb::ProcTypes> {
    using E = localdb::ProcTypes;
    static const char* type() { return "ProcTypes"; }
    static constexpr EnumEntry<E> kEntries[] = {
        {E::tamsel, "tamsel"}, {E::corvane_client, "corvane_client"}, {E::sondrix, "sondrix"}};
    static const auto& entries() { return kEntries; }
};
