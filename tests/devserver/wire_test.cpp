// The reply bodies: keys in the order the client's models declare, absent optional members left out,
// the few always-written members as null, and date-times as ISO-8601 UTC text.
#include "devserver/wire.h"
#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

// Returns the keys of one level in the order they are written, which lets the tests below pin
// order, presence and absence in a single comparison. Nested objects are not descended into and
// need a call of their own.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

using Keys = std::vector<std::string>;

TEST(WireTime, WritesMillisecondsAndMicrosecondsOnlyWhenSet)
{
    // Micros counts microseconds since the start of 1970 in UTC. Three fraction digits are written
    // even when they are zero, and six once the value has a part below a millisecond: adding 456
    // turns .123 into .123456. The value -1 must round down to the second before 1970 with 999999
    // microseconds left over; rounding towards zero would give a negative fraction.
    const Micros at = 1'741'170'030'123'000;  // 2025-03-05T10:20:30.123Z
    const struct {
        Micros value;
        const char* text;
    } cases[] = {
        {at, "2025-03-05T10:20:30.123Z"},
        {at + 456, "2025-03-05T10:20:30.123456Z"},
        {at - 123'000, "2025-03-05T10:20:30.000Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire::isoTime(c.value), c.text);
    }
}

TEST(WireTime, ReadsZonesFractionsAndDates)
{
    // An offset is subtracted to reach UTC: 10:20:30+02:00 is 08:20:30Z, 7,200 seconds earlier.
    // Text without a zone is taken as UTC, a space may stand for the T, and .5 means 500,000
    // microseconds. A bare date is midnight, 37,230 seconds before 10:20:30. February 30 gives no
    // value instead of rolling over into March.
    const Micros at = 1'741'170'030'000'000;  // 2025-03-05T10:20:30Z
    const struct {
        const char* text;
        std::optional<Micros> value;
    } cases[] = {
        {"2025-03-05T10:20:30Z", at},
        {"2025-03-05T10:20:30+02:00", at - 7'200'000'000LL},
        {"2025-03-05 10:20:30.5", at + 500'000},
        {"2025-03-05T10:20:30.123456Z", at + 123'456},
        {"2025-03-05", at - (10 * 3600 + 20 * 60 + 30) * 1'000'000LL},
        {"2025-02-30T00:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire::parseIsoTime(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

TEST(WireTime, CalendarDateFollowsTheOffset)
{
    // The offset is in seconds and is added before the date is cut off: 22:30 plus two hours is
    // 00:30 on the 6th, and 22:30 minus 23 hours is 23:30 on the 4th.
    const Micros lateEvening = 1'741'213'800'000'000;  // 2025-03-05T22:30:00Z
    EXPECT_EQ(wire::isoDate(lateEvening, 0), "2025-03-05");
    EXPECT_EQ(wire::isoDate(lateEvening, 3600 * 2), "2025-03-06");
    EXPECT_EQ(wire::isoDate(lateEvening, -3600 * 23), "2025-03-04");
}

// Calls the body writers directly on seeded state, with no server or request involved. State is
// seeded anew for each test, and the references the tests take from it are usable only while the
// fixture lives. The password plays no part in the bodies.
class WireBodies : public ::testing::Test {
protected:
    void SetUp() override { state.seedBasic(QStringLiteral("pw")); }
    ServerState state;
};

TEST_F(WireBodies, UserWithoutEmailAndRoleLeavesBothOut)
{
    const User& carol = *state.user(seed::kCarol);  // neither e-mail nor role
    EXPECT_EQ(keysOf(wire::userReadV3(carol)),
              (Keys{"firstname", "lastname", "sub", "is_enabled", "created", "modified"}));
    // The counterpart with both values set shows where the optional keys belong: between lastname
    // and sub, not at the end.
    const User& alice = *state.user(seed::kAlice);
    EXPECT_EQ(keysOf(wire::userReadV3(alice)),
              (Keys{"firstname", "lastname", "email", "role", "sub", "is_enabled", "created", "modified"}));
    EXPECT_EQ(keysOf(wire::userRead(carol)),
              (Keys{"username", "firstname", "lastname", "created", "modified", "user_type", "active"}));
}

TEST_F(WireBodies, GroupAlwaysWritesItsDescription)
{
    // This group has no description, yet the key is written with null, unlike a user's missing
    // e-mail, which drops its key.
    const Json federated = wire::userGroupRead(*state.group(seed::kFederatedGroup));
    EXPECT_EQ(keysOf(federated), (Keys{"uid", "name", "description", "is_external", "created", "modified"}));
    EXPECT_TRUE(federated["description"].is_null());
    EXPECT_TRUE(federated["is_external"].get<bool>());
}

TEST_F(WireBodies, FileVersionWritesUnknownChecksumsAsNullAndNoLinkWhenNotSecured)
{
    // An empty link and no validity leave out S3_link and S3_validity altogether, while the
    // unknown checksum and etag stay as null. A client can therefore rely on the last two keys
    // being there, but must test for the first two.
    const Json announced = wire::fileRead(*state.file(seed::kAnnouncedFile, 1), QString(), std::nullopt);
    EXPECT_EQ(keysOf(announced),
              (Keys{"name", "uuid", "filename", "immutable", "file_generator", "version_id", "creator", "collected",
                    "size", "type", "ranking", "created", "modified", "md5_checksum", "etag", "status"}));
    EXPECT_TRUE(announced["md5_checksum"].is_null());
    EXPECT_TRUE(announced["etag"].is_null());
    EXPECT_EQ(announced["status"], "announced");
    const Json secured = wire::fileRead(*state.file(seed::kNotesFile, 2), QStringLiteral("http://x/y"), 17.5);
    // The link keys come after all others, so the validity has to be the last key.
    EXPECT_EQ(keysOf(secured).back(), "S3_validity");
    EXPECT_EQ(secured["S3_link"], "http://x/y");
    EXPECT_EQ(secured["S3_validity"].get<double>(), 17.5);
}

TEST_F(WireBodies, OlderScopeCarriesBucketSchemaAndUsers)
{
    const Json archive = wire::scopeReadWithUsers(state, *state.scope(seed::kArchiveScope));
    EXPECT_EQ(keysOf(archive),
              (Keys{"name", "uuid", "description", "archived", "bucket", "created", "modified", "schema", "users"}));
    EXPECT_TRUE(archive["schema"].is_null());  // always written, null without a schema
    // An empty list of users is written as [], not left out and not null.
    EXPECT_EQ(archive["users"], Json::array());
    EXPECT_EQ(keysOf(archive["bucket"]), (Keys{"name", "bucket_uuid", "resource"}));  // a bucket without "public"
    EXPECT_EQ(keysOf(archive["bucket"]["resource"]), (Keys{"name", "type", "resource_uuid", "endpoint", "region"}));

    // The lab scope has a schema, so the key that was null above now holds an object. Its
    // attributes follow the omission rule one by one: the first has only its two basic keys, the
    // third also has default values.
    const Json lab = wire::scopeRead(state, *state.scope(seed::kLabScope));
    EXPECT_EQ(keysOf(lab["schema"]), (Keys{"uuid", "name", "description", "schema", "created", "modified"}));
    EXPECT_EQ(keysOf(lab["schema"]["schema"]["attributes"][0]), (Keys{"attribute_name", "is_required"}));
    EXPECT_EQ(keysOf(lab["schema"]["schema"]["attributes"][2]),
              (Keys{"attribute_name", "is_required", "default_values"}));
}

TEST_F(WireBodies, NewerScopeIncludesOnlyTheRequestedParts)
{
    const Scope& lab = *state.scope(seed::kLabScope);
    // With nothing requested the "included" key itself is missing, not just empty.
    const Json bare = wire::scopeReadV3(state, lab, {});
    EXPECT_EQ(keysOf(bare),
              (Keys{"name", "description", "is_restricted", "is_archived", "uid", "created", "modified"}));
    const Json withSchemas = wire::scopeReadV3(state, lab, {QStringLiteral("schemas")});
    EXPECT_EQ(keysOf(withSchemas["included"]), (Keys{"schemas"}));
    EXPECT_EQ(withSchemas["included"]["schemas"][0]["uuid"], seed::kMeasurementSchema.toStdString());
    // The parts are requested as members, users and written as users, members: the writer decides
    // the order, not the request.
    const Json all = wire::scopeReadV3(state, lab, {QStringLiteral("members"), QStringLiteral("users")});
    EXPECT_EQ(keysOf(all["included"]), (Keys{"users", "members"}));
    EXPECT_EQ(keysOf(all["included"]["members"]), (Keys{"users", "usergroups"}));
}

TEST_F(WireBodies, SchemaWritesItsDefinitionAndDeprecation)
{
    // A deprecated schema, so deprecated_date has a value to write. The attributes sit one level
    // down, inside the inner "schema" object beside restrict_attributes.
    const Json legacy = wire::schemaReadV3(*state.schema(seed::kLegacySchema));
    EXPECT_EQ(keysOf(legacy), (Keys{"uuid", "name", "schema", "deprecated", "deprecated_date", "created", "modified"}));
    EXPECT_EQ(keysOf(legacy["schema"]), (Keys{"attributes", "restrict_attributes"}));
    EXPECT_EQ(legacy["schema"]["attributes"][0]["type"], "string_array");
}

TEST_F(WireBodies, ApiTokenAlwaysWritesLastValidated)
{
    // Built in place with its last two members empty, to get a token without a validation time.
    // The missing time is written as null, and four keys come out of the five members.
    const Json token = wire::apiTokenRead({QStringLiteral("u"), QStringLiteral("n"), QStringLiteral("o"), {}, {}});
    EXPECT_EQ(keysOf(token), (Keys{"uid", "name", "owner", "last_validated"}));
    EXPECT_TRUE(token["last_validated"].is_null());
}

TEST_F(WireBodies, DatasetOmitsAbsentOptionalsButKeepsEmptyLists)
{
    const Dataset& sweep = *state.dataset(seed::kSensorSweep);  // no description, notes, attributes or files
    // The caller supplies the JSON for each file version through this callback. The sweep has no
    // files, so the placeholder object must not show up in the result.
    const Json j = wire::datasetRead(state, sweep, [](const FileVersion&) { return Json::object(); });
    EXPECT_EQ(keysOf(j), (Keys{"uuid", "alt_uid", "collected", "name", "creator", "keywords", "ranking", "created",
                               "modified", "scope", "files"}));
    EXPECT_EQ(j["keywords"], Json::array());
    EXPECT_EQ(j["files"], Json::array());
    // The ranking is written even at -1, while the absent optional values leave no key behind.
    EXPECT_EQ(j["ranking"], -1);
}

}  // namespace
}  // namespace sondrix::devserver::testing
