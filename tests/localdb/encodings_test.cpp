/*
 * Pins down the text forms that uuids, times, keyword lists and enum values take in the database,
 * and what is refused when reading them. The tests call the conversion functions directly and open
 * no database; from the fixture header they need only at(). Most run through a table of cases,
 * where SCOPED_TRACE names the case that failed. Stored rows and the ordering of time columns
 * depend on these forms, so a changed expectation here means existing data may read differently.
 */
#include <QTimeZone>

#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/encodings.h"
#include "localdb/errors.h"

using namespace sondrix::localdb;
using sondrix::localdb::testing::at;

namespace {

TEST(UuidEncoding, AcceptedFormsStoreTheSameDigits)
{
    // The stored form is 32 lower-case hex digits without dashes or braces.
    const QString stored = QStringLiteral("1c9e7a528b3d4f60a2e157d94c0b6e38");
    const char* forms[] = {"1C9E7A52-8B3D-4F60-A2E1-57D94C0B6E38", "1c9e7a52-8b3d-4f60-a2e1-57d94c0b6e38",
                           "{1c9e7a52-8b3d-4f60-a2e1-57d94c0b6e38}", "1c9e7a528b3d4f60a2e157d94c0b6e38",
                           "1C9E7A528B3D4F60A2E157D94C0B6E38"};
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(uuidToStored(QString::fromLatin1(form)), stored);
        // Reading is as lenient as writing: it takes each of these forms, not just the stored one,
        // and returns lower case with dashes.
        EXPECT_EQ(uuidFromStored(QString::fromLatin1(form)), QStringLiteral("1c9e7a52-8b3d-4f60-a2e1-57d94c0b6e38"));
    }
}

TEST(UuidEncoding, PaddingAndSpecialValues)
{
    EXPECT_EQ(uuidToStored(QString()), QString(32, QLatin1Char('0')));
    // All digits f would fail the version and variant checks, so this value has to be let through
    // as a special case.
    EXPECT_EQ(uuidToStored(QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")), QString(32, QLatin1Char('f')));
    EXPECT_THROW(uuidToStored(QStringLiteral("1c9e7a52")), FormatError);  // padded, variant digit 0
}

TEST(UuidEncoding, InvalidIdentifiersNameTheirFault)
{
    struct Case {
        const char* text;
        const char* fragment;
    };
    // The first case has f as its version digit, which opens the third group. The second has 1 as
    // its variant digit, which opens the fourth group, where RFC 4122 allows 8, 9, a or b. Each
    // fault has its own message.
    const Case cases[] = {
        {"1c9e7a52-8b3d-ff60-a2e1-57d94c0b6e38", "invalid"},
        {"1c9e7a52-8b3d-4f60-12e1-57d94c0b6e38", "not RFC 4122 compliant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            uuidToStored(QString::fromLatin1(c.text));
            // Non-fatal, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.fragment))) << e.what();
        }
    }
}

TEST(UuidEncoding, DashlessTest)
{
    EXPECT_TRUE(isDashlessUuid(QStringLiteral("1C9E7A528B3D4F60A2E157D94C0B6E38")));
    EXPECT_FALSE(isDashlessUuid(QStringLiteral("1c9e7a52-8b3d-4f60-a2e1-57d94c0b6e38")));
    EXPECT_FALSE(isDashlessUuid(QString(32, QLatin1Char('0'))));
    // uuidToStored produces this text, yet it does not count as a dashless uuid: 32 hex digits
    // alone are not enough.
    EXPECT_FALSE(isDashlessUuid(QString(32, QLatin1Char('f'))));
    // The length is right, but the last character, g, is no hex digit.
    EXPECT_FALSE(isDashlessUuid(QStringLiteral("1c9e7a528b3d4f60a2e157d94c0b6e3g")));
}

TEST(DateTimeEncoding, WritesUtcWithMillisAndOptionalMicros)
{
    struct Case {
        DateTime t;
        const char* stored;
    };
    // Three decimals are always written, and six only if microseconds remain below the
    // millisecond: 250000 gives .250, 250125 gives .250125. The 1969 case is half a millisecond
    // before the epoch, where a negative count must be rounded down, not towards zero, to get the
    // right second.
    const Case cases[] = {
        {at(2021, 3, 1, 9, 15, 30, 250000), "2021-03-01 09:15:30.250"},
        {at(2021, 3, 1, 9, 15, 30, 250125), "2021-03-01 09:15:30.250125"},
        {at(2021, 3, 1, 9, 15, 30), "2021-03-01 09:15:30.000"},
        {at(1969, 12, 31, 23, 59, 59, 999500), "1969-12-31 23:59:59.999500"},
        {at(1, 1, 1), "0001-01-01 00:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(dateTimeToStored(c.t), QLatin1String(c.stored));
        EXPECT_EQ(dateTimeFromStored(QLatin1String(c.stored)), c.t);
    }
}

TEST(DateTimeEncoding, LocalTimeIsStoredAsUtc)
{
    // 10:15:30.250 at UTC+1 is the instant 09:15:30.250 UTC; the stored form carries no zone.
    const QDateTime local(QDate(2021, 3, 1), QTime(10, 15, 30, 250), QTimeZone(3600));
    // toMSecsSinceEpoch already counts from the UTC epoch, so the offset of 3600 seconds is gone
    // before the value is turned into microseconds.
    const DateTime t = sondrix::core::fromEpochMicros(local.toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(dateTimeToStored(t), QStringLiteral("2021-03-01 09:15:30.250"));
}

TEST(DateTimeEncoding, ReadAcceptsIsoVariantsAndRejectsZonesAndDates)
{
    struct Case {
        const char* text;
        // No value means that reading must throw FormatError.
        std::optional<DateTime> expected;
    };
    // A seventh decimal is cut, not rounded: .1234567 becomes 123456 microseconds. A zone suffix
    // is refused even if it says UTC, a date needs at least an hour, and February 30 is refused
    // instead of running over into March.
    const Case cases[] = {
        {"2021-03-01T09:15:30", at(2021, 3, 1, 9, 15, 30)},
        {"2021-03-01 09:15:30,5", at(2021, 3, 1, 9, 15, 30, 500000)},
        {"20210301 091530", at(2021, 3, 1, 9, 15, 30)},
        {"2021-03-01 09:15", at(2021, 3, 1, 9, 15)},
        {"2021-03-01 09", at(2021, 3, 1, 9)},
        {"2021-03-01 09:15:30.1234567", at(2021, 3, 1, 9, 15, 30, 123456)},
        {"2021-03-01 09:15:30+00:00", std::nullopt},
        {"2021-03-01 09:15:30Z", std::nullopt},
        {"2021-03-01", std::nullopt},
        {"2021-02-30 09:15:30", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected) {
            EXPECT_EQ(dateTimeFromStored(QLatin1String(c.text)), *c.expected);
        } else {
            EXPECT_THROW(dateTimeFromStored(QLatin1String(c.text)), FormatError);
        }
    }
}

TEST(DateTimeEncoding, StoredTextOrdersLikeTime)
{
    // Mixing three and six decimals must not disturb the order, as SQL compares the text. "30.000"
    // is a prefix of "30.000001" and sorts before it, and "30.001" is larger than both at the
    // third decimal.
    const DateTime times[] = {at(2021, 3, 1, 9, 15, 30), at(2021, 3, 1, 9, 15, 30, 1), at(2021, 3, 1, 9, 15, 30, 1000),
                              at(2021, 3, 1, 9, 15, 31), at(2022, 1, 1)};
    for (std::size_t i = 1; i < std::size(times); ++i) {
        EXPECT_LT(dateTimeToStored(times[i - 1]), dateTimeToStored(times[i]));
    }
}

TEST(KeywordEncoding, JsonArrayOfTexts)
{
    // An empty list is stored as an empty JSON array, not as empty text.
    EXPECT_EQ(keywordsToStored({}), QStringLiteral("[]"));
    EXPECT_EQ(keywordsToStored({QStringLiteral("alpha"), QStringLiteral("beta gamma")}),
              QStringLiteral("[\"alpha\",\"beta gamma\"]"));
    EXPECT_EQ(keywordsFromStored(QStringLiteral("[\"a\", \"b\"]")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Valid JSON is not enough: the top level must be an array and each element a string, so a
    // single null rejects the whole list.
    for (const char* bad : {"[1]", "{}", "not json", "\"a\"", "[\"a\", null]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(keywordsFromStored(QLatin1String(bad)), FormatError);
    }
}

TEST(EnumEncoding, ByExactMemberName)
{
    EXPECT_EQ(enumFromName<FileType>(QStringLiteral("HDF5_NETCDF")), FileType::HDF5_NETCDF);
    EXPECT_EQ(enumFromName<ProcTypes>(QStringLiteral("corvane_client")), ProcTypes::corvane_client);
    EXPECT_EQ(enumName(FileStatus::unavailable), QStringLiteral("unavailable"));
    EXPECT_EQ(printEnum(FileType::HDF5), QStringLiteral("FileType.HDF5"));
    try {
        // Names are case-sensitive: the member is "complete". The error is an ArgumentError, not
        // the FormatError of the other conversions.
        enumFromName<FileStatus>(QStringLiteral("Complete"));
        ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("No enum value with that name")));
    }
}

}  // namespace
