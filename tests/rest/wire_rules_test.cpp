// JSON wire rules: date-times, calendar dates, numbers, enumerations, any-of values and the failure texts.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <QTimeZone>

#include "rest_test_util.h"

namespace sondrix::rest::testing {
namespace {

// A fixed zone five hours west of UTC, so that local-time readings differ from UTC.
class RestLocalTime : public ::testing::Test {
protected:
    // Remembers the current zone before replacing it, so that the change does not leak into later
    // tests of the same process.
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // An unset variable and an empty one have to be restored differently, and previous_ is
        // empty for both, so this flag keeps them apart.
        hadTz_ = tz != nullptr;
        // Copies the text now, because the pointer from getenv may no longer be valid once the
        // variable is changed.
        previous_ = hadTz_ ? tz : "";
        // In POSIX notation the number counts hours west of UTC. With no daylight saving name
        // after it, the offset is five hours on every date.
        qputenv("TZ", "EST5");
        // The C library keeps zone data of its own, and tzset makes it read the variable again.
        tzset();
    }
    void TearDown() override
    {
        if (hadTz_) {
            qputenv("TZ", previous_.c_str());
        } else {
            qunsetenv("TZ");
        }
        // Needed here as well, or the library would go on using the test zone after the variable
        // is restored.
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string previous_;
};

TEST(RestDateTime, WritesUtcWithMillisecondsAndMicrosecondsOnlyWhenSet)
{
    // The last two arguments are milliseconds and microseconds. The value with 0 and 250 gives
    // .000250, six digits, while one without microseconds stops at three. Years past four digits
    // get a sign and six digits, so 12345 becomes +012345, but -5 becomes -0005.
    const struct {
        UtcDateTime value;
        const char* text;
    } cases[] = {
        {UtcDateTime::utc(2021, 3, 4, 8, 30), "2021-03-04T08:30:00.000Z"},
        {UtcDateTime::utc(2021, 3, 4, 8, 30, 0, 0, 250), "2021-03-04T08:30:00.000250Z"},
        {UtcDateTime::utc(2025, 3, 5, 10, 20, 30, 123, 456), "2025-03-05T10:20:30.123456Z"},
        {UtcDateTime::utc(1969, 12, 31, 23, 59, 59, 999), "1969-12-31T23:59:59.999Z"},
        {UtcDateTime::utc(12345, 1, 1), "+012345-01-01T00:00:00.000Z"},
        {UtcDateTime::utc(-5, 1, 1), "-0005-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toIso8601().toStdString(), c.text);
        // Reads the text back, so the table also shows that the signed years and both fraction
        // lengths can be parsed.
        EXPECT_EQ(UtcDateTime::parseIso8601(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

TEST(RestDateTime, LocalTimeIsNotWrittenAndTheWholeBodyFails)
{
    // The instant stays the same and just the marking changes. The refusal goes by that marking,
    // so the test holds even on a machine whose local zone is UTC.
    const auto local = UtcDateTime::utc(2021, 3, 4).toLocalTime();
    EXPECT_EQ(errorOf([&] { local.toIso8601(); }), "Invalid argument(s) (dateTime): Must be in utc for serialization.");
    const DatasetSearch search([&](DatasetSearchBuilder& b) { b.set(&DatasetSearchFields::startDate, local); });
    // One local date inside a model makes the entire write throw; no partial body comes back.
    EXPECT_THROW(write(search), ArgumentError);
}

TEST_F(RestLocalTime, ReadingConvertsEveryFormToUtc)
{
    // An offset is subtracted to reach UTC: 10:30 at +02:00 is 08:30, and 08:30 at -0130 is 10:00.
    // Digits beyond microseconds are cut off, not rounded, so ,123456789 gives 123 ms and 456 us.
    const struct {
        const char* text;
        UtcDateTime expected;
    } cases[] = {
        {"2021-03-04T10:30:00+02:00", UtcDateTime::utc(2021, 3, 4, 8, 30)},
        {"2021-03-04T08:30:00Z", UtcDateTime::utc(2021, 3, 4, 8, 30)},
        {"2021-03-04 08:30:00.5z", UtcDateTime::utc(2021, 3, 4, 8, 30, 0, 500)},
        {"20210304T083000,123456789Z", UtcDateTime::utc(2021, 3, 4, 8, 30, 0, 123, 456)},
        {"2021-03-04T08:30 -0130", UtcDateTime::utc(2021, 3, 4, 10, 0)},
        {"2021-03-04T08Z", UtcDateTime::utc(2021, 3, 4, 8)},
        // Without a zone: local time (five hours west), converted to UTC.
        {"2021-03-04T08:30:00", UtcDateTime::utc(2021, 3, 4, 13, 30)},
        {"2021-03-04", UtcDateTime::utc(2021, 3, 4, 5)},
    };
    for (const auto& c : cases) {
        const auto v = UtcDateTime::parseIso8601(QString::fromLatin1(c.text));
        EXPECT_TRUE(v.isUtc()) << c.text;
        EXPECT_EQ(v, c.expected) << c.text << " gave " << v.toIso8601().toStdString();
    }
}

TEST(RestDateTime, MalformedTextFailsUnwrappedThroughEveryLevel)
{
    // Fields out of range, such as month 13, 30 February or hour 25, are refused and not carried
    // over into the next unit. A zone needs a time before it, so a bare date followed by Z fails
    // as well.
    for (const char* bad : {"", "2021-3-4", "yesterday", "2021-03-04T", "2021-02-30", "2021-13-01", "2021-03-04T25:00Z",
                            "2021-03-04Z", "9999999-01-01"}) {
        EXPECT_THROW(UtcDateTime::parseIso8601(QString::fromLatin1(bad)), DateTimeFormatError) << bad;
    }
    const std::string body = R"({"firstname":"A","lastname":"B","sub":"s","is_enabled":true,)"
                             R"("created":"not a date","modified":"2021-03-04T08:30:00Z"})";
    try {
        // The bad date lies inside a user inside a list. Other read failures gather a prefix at
        // each of these levels, but this one must arrive with its own type and text.
        read<List<UserReadV3>>("[" + body + "]");
        // Reached when the read succeeds; without it the test would pass although nothing was
        // thrown.
        FAIL() << "no error";
    } catch (const DateTimeFormatError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid date format: not a date");
    }
}

TEST(RestDateTime, CheckedConversionsFromSecondsFailInsteadOfOverflowing)
{
    // Fractions of a second survive: 1.5 becomes 1,500,000 microseconds.
    EXPECT_EQ(UtcDateTime::fromSecondsSinceEpoch(1.5).microsSinceEpoch(), 1500000);
    // The cast picks the integer route, which is checked separately from the floating-point one.
    EXPECT_EQ(UtcDateTime::fromSecondsSinceEpoch(qint64(2)).microsSinceEpoch(), 2000000);
    EXPECT_THROW(UtcDateTime::fromSecondsSinceEpoch(1e300), RangeError);
    EXPECT_THROW(UtcDateTime::fromSecondsSinceEpoch(std::nan("")), RangeError);
    // The count fits 64 bits as seconds but not after the multiplication by 1,000,000, so the
    // check has to come before the product is used.
    EXPECT_THROW(UtcDateTime::fromSecondsSinceEpoch(std::numeric_limits<qint64>::max()), RangeError);
    // One step past the largest count must throw instead of wrapping round to a negative time.
    EXPECT_THROW(UtcDateTime::fromMicrosSinceEpoch(std::numeric_limits<qint64>::max()).addMicros(1), RangeError);
}

// Needs the fixed zone, because a date becomes an instant, and the other way round, by way of
// local time.
TEST_F(RestLocalTime, CalendarDatesReadAndWriteAsDates)
{
    EXPECT_EQ(read<Date>(R"("2025-03-05")"), Date(2025, 3, 5));
    EXPECT_EQ(write(Date(2025, 3, 5)), R"("2025-03-05")");
    // The year is not padded to four digits, while month and day are padded to two.
    EXPECT_EQ(Date(987, 1, 2).toString(), QStringLiteral("987-01-02"));
    // With a zone: the UTC date of that instant; without one: the date as written.
    EXPECT_EQ(read<Date>(R"("2025-03-05T23:30:00-02:00")"), Date(2025, 3, 6));
    // In the test zone this moment is already 04:30 on the 6th in UTC, so converting it would give
    // the wrong day.
    EXPECT_EQ(read<Date>(R"("2025-03-05T23:30:00")"), Date(2025, 3, 5));
    EXPECT_EQ(read<List<Date>>(R"(["2025-01-01","2024-12-31"])")[1], Date(2024, 12, 31));

    EXPECT_LT(Date(2025, 12, 31), Date(2026, 1, 1));
    EXPECT_EQ(Date(2025, 12, 31).compareTo(Date(2026, 1, 1)), -1);
    EXPECT_EQ(Date(2025, 3, 5).hash(), Date(2025, 3, 5).hash());
    const QDateTime midnight = Date(2025, 3, 5).toDateTime();
    // Local midnight, five hours west of UTC, is 05:00 UTC on the same day.
    EXPECT_EQ(midnight.toUTC(), QDateTime(QDate(2025, 3, 5), QTime(5, 0), QTimeZone::utc()));
}

TEST(RestNumbers, IntegerAndNumberMembersKeepTheirKinds)
{
    using F = FileReadFields;
    // Ends in a comma, so each read below adds its own last members and the closing brace.
    const std::string head =
        R"({"name":"n","uuid":"u","filename":"f","immutable":true,"file_generator":"g","creator":"c",)"
        R"("collected":"2021-03-04T08:30:00Z","size":1,"type":"HDF5","created":"2021-03-04T08:30:00Z",)"
        R"("modified":"2021-03-04T08:30:00Z","status":"secured",)";
    EXPECT_EQ(read<FileRead>(head + R"("version_id":3,"S3_validity":3})")->s3Validity, Number(qint64(3)));
    // Asked separately because Number treats 3 and 3.0 as equal, so the comparison above cannot
    // show which kind was kept.
    EXPECT_TRUE(read<FileRead>(head + R"("version_id":3,"S3_validity":3})")->s3Validity->isInteger());
    EXPECT_FALSE(read<FileRead>(head + R"("version_id":3,"S3_validity":3.0})")->s3Validity->isInteger());
    EXPECT_NE(write(read<FileRead>(head + R"("version_id":3,"S3_validity":3.0})")).find(R"("S3_validity":3.0)"),
              std::string::npos);
    EXPECT_TRUE(std::isinf(read<FileRead>(head + R"("version_id":3,"S3_validity":"INF"})")->s3Validity->toDouble()));

    // Integer members take integer notation alone: 3.0 and 1e3 are refused although they are whole
    // numbers. The last row is 2^64 - 1, which is valid JSON but too large for a signed 64-bit
    // member.
    const struct {
        const char* versionId;
        const char* error;
    } bad[] = {
        {"3.0",
         "Deserializing to 'FileRead' failed due to: Deserializing to 'integer' failed due to: expected an "
         "integer, got real number"},
        {R"("3")", "Deserializing to 'integer' failed due to: expected an integer, got string"},
        {"1e3", "expected an integer, got real number"},
        {"18446744073709551615", "integer out of the 64-bit range: 18446744073709551615"},
    };
    for (const auto& c : bad) {
        const std::string err = errorOf([&] { read<FileRead>(head + R"("version_id":)" + c.versionId + "}"); });
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    (void)F{};
}

TEST(RestNumbers, SpecialRealsTravelAsTextBothWays)
{
    using A = AttributesValueFields;
    // These texts read both as a string and as a number, so alternatives 0 and 2 are held
    // together, and the value is still written once.
    for (const char* text : {R"("NaN")", R"("INF")", R"("-INF")"}) {
        const auto v = read<AttributesValue>(text);
        EXPECT_TRUE(v->anyOf.holds<0>());
        EXPECT_TRUE(v->anyOf.holds<2>());
        EXPECT_EQ(write(v), text);
    }
    // Holds the number alone, so the quoted output must come from the number's own writing rule
    // and not from a text held beside it.
    const AttributesValue onlyNumber([](AttributesValueBuilder& b) {
        b.set(&A::anyOf, AnyOf<QString, qint64, Number>::of<2>(Number(-std::numeric_limits<double>::infinity())));
    });
    EXPECT_EQ(write(onlyNumber), R"("-INF")");
    EXPECT_EQ(Number(3), Number(3.0));
    // Follows from the equality above: an integer and an equal real must land in the same place in
    // a hashed container.
    EXPECT_EQ(Number(3).hash(), Number(3.0).hash());
    // Unlike plain doubles, NaN equals itself here. Otherwise a value containing NaN would not
    // equal its own copy after a round trip.
    EXPECT_EQ(Number(std::nan("")), Number(std::nan("")));
    // A conversion that would lose the fraction throws; nothing is rounded.
    EXPECT_THROW(Number(2.5).toInt64(), RangeError);
    EXPECT_THROW(Number(1e300).toInt64(), RangeError);
}

TEST(RestAnyOf, HoldsEveryAlternativeThatReadsTheValue)
{
    // Each alternative is tried on its own, and those that succeed are kept. An integer also reads
    // as a number, so 5 holds two of them, while 2.5 holds the number alone.
    const struct {
        const char* json;
        bool text, integer, number;
    } cases[] = {
        {R"("a")", true, false, false},
        {"5", false, true, true},
        {"2.5", false, false, true},
        {R"("NaN")", true, false, true},
    };
    for (const auto& c : cases) {
        const auto v = read<AttributesValue>(c.json);
        EXPECT_EQ(v->anyOf.holds<0>(), c.text) << c.json;
        EXPECT_EQ(v->anyOf.holds<1>(), c.integer) << c.json;
        EXPECT_EQ(v->anyOf.holds<2>(), c.number) << c.json;
        EXPECT_EQ(write(v), c.json);
    }
    for (const char* bad : {"true", "null", "[]", "{}"}) {
        const std::string err = errorOf([&] { read<AttributesValue>(bad); });
        // The text lists the alternatives but not why each one refused, so it is the same for all
        // four inputs.
        EXPECT_EQ(err,
                  "Deserializing to 'AttributesValue' failed due to: Deserializing to 'AnyOf[text, integer, "
                  "number]' failed due to: failed to deserialize to any of the provided types: [text, integer, "
                  "number]")
            << bad;
    }
    const auto ref = read<DatasetUuidOrUid>(R"("abc")");
    // Both alternatives are texts, so one string fills both.
    EXPECT_EQ(ref->anyOf.get<0>(), QStringLiteral("abc"));
    EXPECT_EQ(ref->anyOf.get<1>(), QStringLiteral("abc"));
    EXPECT_THROW(read<DatasetUuidOrUid>("5"), DecodingError);
    EXPECT_EQ(read<AttributesValue>("5"), read<AttributesValue>("5"));
    // The numbers themselves compare equal, but 5 also holds the integer alternative and 5.0 does
    // not, and equality takes the held set into account.
    EXPECT_NE(read<AttributesValue>("5"), read<AttributesValue>("5.0"));
    EXPECT_EQ(errorOf([] { AttributesValueBuilder().build(); }), missing("AttributesValue", "anyOf"));
}

TEST(RestEnums, ReadWireValuesOrMemberNamesAndWriteWireValues)
{
    EXPECT_EQ(read<FileType>(R"("HDF5_NETCDF")"), FileType::hDF5NETCDF);
    // Reading accepts the member name as a second spelling, yet writing gives the wire value, so a
    // body may come back spelled differently.
    EXPECT_EQ(read<FileType>(R"("hDF5NETCDF")"), FileType::hDF5NETCDF);
    EXPECT_EQ(write(FileType::hDF5NETCDF), R"("HDF5_NETCDF")");
    EXPECT_EQ(read<Role>(R"("scopeAdmin")"), Role::scopeAdmin);
    EXPECT_EQ(read<AttributeType>(R"("stringArray")"), AttributeType::stringArray);
    EXPECT_EQ(write(AttributeType::stringArray), R"("string_array")");
    EXPECT_EQ(enumName(Role::scopeAdmin), QStringLiteral("scopeAdmin"));
    EXPECT_EQ(valueOf<FileStatus>(QStringLiteral("pending")), FileStatus::pending);
    EXPECT_EQ(values<Role>(), (std::vector<Role>{Role::admin, Role::scopeAdmin, Role::user, Role::superuser}));

    // The match is exact, case included. A value that is not a string, such as 1, leaves the end
    // of the message empty, just as an empty string does.
    const struct {
        const char* json;
        const char* message;
    } bad[] = {
        {R"("hdf5")", "hdf5"}, {R"("HDF5_CACHE")", "HDF5_CACHE"}, {R"("Hdf5")", "Hdf5"}, {"1", ""}, {R"("")", ""}};
    for (const auto& c : bad) {
        EXPECT_EQ(errorOf([&] { read<FileType>(c.json); }),
                  std::string("Deserializing to 'FileType' failed due to: Invalid argument(s): ") + c.message);
    }
    EXPECT_THROW(read<FileStatus>(R"("Secured")"), DecodingError);
    EXPECT_THROW(read<ScopeInclude>(R"("Schemas")"), DecodingError);
    // valueOf knows member names and not wire values, so scope_admin fails here although reading a
    // Role from JSON accepts it.
    EXPECT_THROW(valueOf<Role>(QStringLiteral("scope_admin")), ArgumentError);
}

TEST(RestWireRules, FailuresNameEveryDeclaredTypeOnTheWay)
{
    // The innermost failure is wrapped once per level on its way out, so the text reads from the
    // list through the model to the member's type.
    const std::string err = errorOf([] { read<List<FileRead>>(R"([{"name":5}])"); });
    EXPECT_EQ(err,
              "Deserializing to 'List<FileRead>' failed due to: Deserializing to 'FileRead' failed due to: "
              "Deserializing to 'text' failed due to: expected a string, got integer");
    EXPECT_EQ(errorOf([] { read<FileRead>("[]"); }),
              "Deserializing to 'FileRead' failed due to: expected an object, got array");
    // Inside a map a JSON null is a value, and not a text.
    EXPECT_NE(errorOf([] { read<Map<QString>>(R"({"a":null})"); }).find("expected a string, got null"),
              std::string::npos);
    EXPECT_EQ(read<Map<List<QString>>>(R"({"a":["1","2"],"b":[]})").keys(), (QStringList{"a", "b"}));
}

TEST(RestWireRules, UntypedJsonPassesUnchangedButNotAsNull)
{
    // Key order and the difference between 3.0 and 3 must both survive, as untyped JSON has no
    // model to restore them.
    EXPECT_EQ(write(read<Json>(R"({"b":1,"a":[3.0,3]})")), R"({"b":1,"a":[3.0,3]})");
    EXPECT_EQ(read<Map<List<Json>>>(R"({"k":[1,"x"]})").value(QStringLiteral("k")).size(), 2);
    // Null stands for an absent value throughout these readers, so even untyped JSON refuses it.
    EXPECT_THROW(read<Json>("null"), DecodingError);
}

TEST(RestDateTime, QtDateTimesKeepWhetherTheyAreLocal)
{
    const QDateTime utc(QDate(2021, 3, 4), QTime(8, 30), QTimeZone::utc());
    EXPECT_EQ(UtcDateTime::fromQDateTime(utc), UtcDateTime::utc(2021, 3, 4, 8, 30));
    // The offset is given in seconds east of UTC, so 10:30 two hours east is 08:30 UTC.
    const QDateTime offset(QDate(2021, 3, 4), QTime(10, 30), QTimeZone(2 * 3600));
    EXPECT_EQ(UtcDateTime::fromQDateTime(offset), UtcDateTime::utc(2021, 3, 4, 8, 30));
    const QDateTime local(QDate(2021, 3, 4), QTime(8, 30), Qt::LocalTime);
    // The local marking is kept without converting, so this holds whatever zone the machine uses.
    EXPECT_FALSE(UtcDateTime::fromQDateTime(local).isUtc());
    EXPECT_EQ(UtcDateTime::fromQDateTime(local).toQDateTime(), local);
    // QDateTime stops at milliseconds, so the 3 microseconds are dropped: 1 s and 2 ms make 1002.
    EXPECT_EQ(UtcDateTime::utc(2021, 3, 4, 8, 30, 1, 2, 3).toQDateTime(), utc.addMSecs(1002));
}

TEST(RestRegistry, FindsSerializersByNameAndTypeAndRefusesUnknownNames)
{
    const auto& r = standardSerializers();
    ASSERT_NE(r.find<FileRead>(), nullptr);
    EXPECT_EQ(r.find<FileRead>()->wireName, QStringLiteral("FileRead"));
    EXPECT_EQ(r.find(QStringLiteral("DateTime"))->type, std::type_index(typeid(UtcDateTime)));
    EXPECT_EQ(r.find(QStringLiteral("Date"))->type, std::type_index(typeid(Date)));
    EXPECT_THROW(r.deserialize(QStringLiteral("NoSuchType"), Json::object()), RestError);
    // The any holds an int, not a FileRead. The mismatch must come out as a RestError, not as the
    // bad cast of the standard library.
    EXPECT_THROW(r.serialize(QStringLiteral("FileRead"), std::any(5)), RestError);

    // A later registration under a taken name replaces the earlier one.
    SerializerRegistry::Builder b(r);
    // The builder starts with the entries of r, and r itself is not changed by this.
    b.addPrimitive<Date>(QStringLiteral("FileRead"));
    const auto replaced = b.build();
    EXPECT_EQ(replaced.find(QStringLiteral("FileRead"))->type, std::type_index(typeid(Date)));
    // The replaced entry must also leave the lookup by type, or FileRead would still be found
    // although its name now leads to Date.
    EXPECT_EQ(replaced.find<FileRead>(), nullptr);
    // The name was taken over and not added, so the count stays the same.
    EXPECT_EQ(replaced.wireNames().size(), r.wireNames().size());
    // Date is now registered under two names, and its own name must still lead to its own entry.
    EXPECT_EQ(replaced.find(QStringLiteral("Date"))->wireName, QStringLiteral("Date"));
}

}  // namespace
}  // namespace sondrix::rest::testing
