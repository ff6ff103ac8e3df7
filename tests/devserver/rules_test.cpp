// What the server enforces and computes: roles, missing and conflicting records, validation bodies, and
// the dataset search with its filters, paging and distinct values.
#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

namespace s = seed;

// Sends requests as named seed users and checks which ones are refused and what the accepted ones
// return or change. RulesTest supplies the two ways in: as() fetches a token and sends a request,
// and searchNames() builds on it to reduce a dataset search to a list of names. The refusals run
// as a table inside a single test, so those rows share one server and depend on a refused request
// leaving the data as it was. Later tests follow changes through further reads, or look straight
// into the server state.
struct RefusalCase {
    const char* name;
    QString user;
    QByteArray method;
    QByteArray target;
    QByteArray body;
    int status;
};

// The tests compare against the fixture's seed data, so a change to a seeded name, date or
// membership shows up in the expected lists below.
class RulesTest : public ServerTest {
protected:
    // A token is obtained on each call, so the user must still be able to log in at that moment.
    // To send a token taken earlier, or none, use get() or send() directly. The JSON content type
    // is set when there is a body.
    Reply as(const QString& user, const QByteArray& method, const QByteArray& target, const QByteArray& body = {})
    {
        return send(
            {method, target, body, body.isEmpty() ? QByteArray() : QByteArray("application/json"), tokenFor(user)});
    }
    // Keeps the server's order, so comparing the result with a list checks the sorting as well as
    // the selection. An empty search is still sent as the body {}, and the query, if given, must
    // bring its own question mark.
    std::vector<std::string> searchNames(const QString& user, const Json& search, const QByteArray& query = {})
    {
        const Reply r = as(user, "POST", "/api/v2/datasets/search/" + query, QByteArray::fromStdString(search.dump()));
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        std::vector<std::string> names;
        for (const Json& d : r.json()) {
            names.push_back(d["name"]);
        }
        return names;
    }
};

// The expected codes fall into groups: 403 for a role or membership that does not suffice, 404 for
// an unknown record, 409 for a clash with an existing one, 400 for an archived scope, and 422 for
// input that fails validation.
TEST_F(RulesTest, RefusesWhatTheCallerMayNotDoOrWhatDoesNotFit)
{
    const QByteArray lab = s::kLabScope.toUtf8();
    // Several rows differ from a valid request in one point. The include value Schemas fails on
    // its capital letter, since schemas in lower case is accepted by the operations table. A scope
    // admin is refused on the archive scope, which shows that the role alone is not enough without
    // membership. The row for a missing member leaves out ranking and nothing else.
    const RefusalCase cases[] = {
        {"user creates a user", s::kAlice, "POST", "/api/v3/users",
         R"({"firstname":"a","lastname":"b","email":"c@d","sub":"e","password":"long-enough"})", 403},
        {"user lists the users", s::kAlice, "GET", "/api/v3/users?name=&email=", {}, 403},
        {"scope admin deletes a user", s::kScopeAdmin, "DELETE", "/api/v3/users/alice", {}, 403},
        {"user edits a scope", s::kAlice, "PATCH", "/api/v2/scope/?scope_uuid=" + lab, R"({"name":"x"})", 403},
        {"scope admin edits a scope it is not in", s::kScopeAdmin, "PATCH",
         "/api/v2/scope/?scope_uuid=" + s::kArchiveScope.toUtf8(), R"({"name":"x"})", 403},
        {"user reads a scope it is not in", s::kAlice, "GET", "/api/v3/scopes/" + s::kArchiveScope.toUtf8(), {}, 403},
        {"user creates a storage resource", s::kAlice, "POST", "/api/v2/S3/resource/create/",
         R"({"name":"R","type":"AWS","endpoint":"e","access_key":"a","secret_key":"s"})", 403},
        {"user lists others' deposits", s::kAlice, "GET", "/api/v2/logs/?username=carol&offset=0&limit=50", {}, 403},
        {"user lists others' API tokens", s::kAlice, "GET", "/api/v3/api-tokens?sub=carol", {}, 403},
        {"user changes another account", s::kAlice, "PATCH", "/api/v2/user/me?username=carol", R"({"email":"x@y"})",
         403},
        {"unknown dataset", s::kAlice, "GET", "/api/v2/dataset/?dataset_uuid=nope", {}, 404},
        {"unknown file version",
         s::kAlice,
         "GET",
         "/api/v2/file/read/?uuid=" + s::kNotesFile.toUtf8() + "&version_id=9",
         {},
         404},
        {"unknown group", s::kAlice, "GET", "/api/v3/usergroups/nope/users", {}, 404},
        {"adding an unknown group to a scope", s::kScopeAdmin, "POST", "/api/v3/scopes/" + lab + "/members/usergroups",
         R"(["nope"])", 404},
        {"dataset uuid taken", s::kAlice, "POST", "/api/v2/dataset/",
         R"({"uuid":")" + s::kCooldown1.toUtf8() +
             R"(","collected":"2025-03-05T10:20:30Z","name":"n","creator":"alice",)"
             R"("ranking":0,"scope_uuid":")" +
             lab + "\"}",
         409},
        {"user sub taken", s::kAdmin, "POST", "/api/v3/users",
         R"({"firstname":"a","lastname":"b","email":"c@d","sub":"alice","password":"long-enough"})", 409},
        {"schema still assigned", s::kAdmin, "DELETE", "/api/v3/schemas/" + s::kMeasurementSchema.toUtf8(), {}, 409},
        {"file version exists", s::kAlice, "POST", "/api/v2/file/",
         R"({"name":"n","uuid":")" + s::kNotesFile.toUtf8() +
             R"(","filename":"n","immutable":true,"file_generator":"g","version_id":1,"creator":"alice",)"
             R"("collected":"2025-03-05T10:20:30Z","size":1,"type":"TEXT","ds_uuid":")" +
             s::kCooldown1.toUtf8() + "\"}",
         409},
        {"dataset in an archived scope", s::kAdmin, "POST", "/api/v2/dataset/",
         R"({"uuid":"x1","collected":"2025-03-05T10:20:30Z","name":"n","creator":"a","ranking":0,"scope_uuid":")" +
             s::kArchiveScope.toUtf8() + "\"}",
         400},
        {"missing required member", s::kAlice, "POST", "/api/v2/dataset/",
         R"({"uuid":"x2","collected":"2025-03-05T10:20:30Z","name":"n","creator":"a","scope_uuid":")" + lab + "\"}",
         422},
        {"date-time that is not ISO-8601", s::kAlice, "POST", "/api/v2/dataset/",
         R"({"uuid":"x3","collected":"yesterday","name":"n","creator":"a","ranking":0,"scope_uuid":")" + lab + "\"}",
         422},
        {"integer as text", s::kAlice, "PATCH", "/api/v2/dataset/?dataset_uuid=" + s::kCooldown1.toUtf8(),
         R"({"ranking":"1"})", 422},
        {"body that is not JSON", s::kAlice, "PATCH", "/api/v2/dataset/?dataset_uuid=" + s::kCooldown1.toUtf8(),
         "{nope", 422},
        {"missing query value", s::kAlice, "GET", "/api/v2/dataset/", {}, 422},
        {"query integer that is not one",
         s::kAlice,
         "GET",
         "/api/v2/file/read/?uuid=" + s::kNotesFile.toUtf8() + "&version_id=two",
         {},
         422},
        {"unknown include value", s::kAlice, "GET", "/api/v3/scopes?name=&include=Schemas", {}, 422},
        {"unknown file type", s::kAlice, "POST", "/api/v2/file/",
         R"({"name":"n","uuid":"f9","filename":"n","immutable":true,"file_generator":"g","version_id":1,)"
         R"("creator":"alice","collected":"2025-03-05T10:20:30Z","size":1,"type":"HDF5_CACHE","ds_uuid":")" +
             s::kCooldown1.toUtf8() + "\"}",
         422},
        {"unknown role", s::kAdmin, "PATCH", "/api/v3/users/alice", R"({"role":"scopeAdmin"})", 422},
        {"invalid bucket name",
         s::kAdmin,
         "POST",
         "/api/v2/S3/bucket/create/?resource_uuid=" + s::kResource.toUtf8() + "&bucket_name=No_Caps&public=true",
         {},
         422},
        {"group list body that is not a list", s::kScopeAdmin, "POST",
         "/api/v3/usergroups/" + s::kPhysicsGroup.toUtf8() + "/users", R"({"subs":["bob"]})", 422},
    };
    for (const auto& c : cases) {
        const Reply r = as(c.user, c.method, c.target, c.body);
        // Does not stop on a wrong status, so one run can report several rows; the row's name says
        // which one failed.
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.toStdString();
        const Json body = r.json();
        // The checks below read inside detail, so a reply without it ends the whole test, and the
        // rows after it are not tried.
        ASSERT_TRUE(body.is_object() && body.contains("detail")) << c.name << ": " << r.body.toStdString();
        // The type of detail depends on the status: a list of entries for 422, plain text for the
        // other refusals. A client has to tell them apart before it shows a message.
        if (c.status == 422) {
            ASSERT_TRUE(body["detail"].is_array()) << c.name;
            // One entry is enough to check the form; further entries in the list are not looked
            // at.
            const Json& first = body["detail"][0];
            EXPECT_TRUE(first["loc"].is_array() && first["msg"].is_string() && first["type"].is_string()) << c.name;
        } else {
            EXPECT_TRUE(body["detail"].is_string()) << c.name;
        }
    }
}

TEST_F(RulesTest, ValidationBodyNamesTheMissingMember)
{
    const Reply r = as(s::kAlice, "POST", "/api/v2/dataset/",
                       R"({"uuid":"x","collected":"2025-03-05T10:20:30Z","name":"n","creator":"a","scope_uuid":"s"})");
    // The whole body is compared, so a second entry or an extra member would fail. The path in loc
    // runs from the part of the request, body, to the member's name.
    EXPECT_EQ(r.json(), Json::parse(R"({"detail":[{"loc":["body","ranking"],"msg":"field required",)"
                                    R"("type":"value_error.missing"}]})"));
}

TEST_F(RulesTest, SearchSeesOwnAndGroupScopesNewestFirst)
{
    // Newest first by collection time: run 2, then run 1, then the sweep.
    EXPECT_EQ(searchNames(s::kAlice, Json::object()),
              (std::vector<std::string>{"Cooldown run 2", "Cooldown run 1", "Sensor sweep"}));
    // carol belongs to the sensor scope only through her group
    EXPECT_EQ(searchNames(s::kCarol, Json::object()), (std::vector<std::string>{"Sensor sweep"}));
    EXPECT_EQ(searchNames(s::kScopeAdmin, Json::object()).size(), 3u);  // a direct member of both scopes
}

TEST_F(RulesTest, SearchFilters)
{
    const std::string lab = s::kLabScope.toStdString();
    // In these brace lists, a list made up of pairs that start with a string becomes a JSON
    // object, and other lists become arrays. So {{"sample", {"Q7"}}} is sent as {"sample":["Q7"]},
    // with the accepted values in an array even when there is one.
    const struct {
        const char* name;
        Json search;
        std::vector<std::string> expected;
    } cases[] = {
        {"scope", Json{{"scope_uuids", {lab}}}, {"Cooldown run 2", "Cooldown run 1"}},
        {"attribute value", Json{{"attributes", {{"sample", {"Q7"}}}}}, {"Cooldown run 1"}},
        {"either of two values",
         Json{{"attributes", {{"setup", {"cryostat-A", "cryostat-B"}}}}},
         {"Cooldown run 2", "Cooldown run 1"}},
        {"empty attribute map",
         Json{{"attributes", Json::object()}},
         {"Cooldown run 2", "Cooldown run 1", "Sensor sweep"}},
        {"free text in the description", Json{{"search_query", "first cooldown"}}, {"Cooldown run 1"}},
        {"free text as a keyword", Json{{"search_query", "q7"}}, {"Cooldown run 1"}},
        {"minimum ranking", Json{{"ranking", 0}}, {"Cooldown run 2", "Cooldown run 1"}},
        {"collected from", Json{{"start_date", "2025-03-05T10:20:30.124Z"}}, {"Cooldown run 2"}},
        {"collected before", Json{{"end_date", "2025-03-05T10:20:30.123Z"}}, {"Sensor sweep"}},
        {"nulls count as absent",
         Json{{"ranking", nullptr}, {"scope_uuids", nullptr}},
         {"Cooldown run 2", "Cooldown run 1", "Sensor sweep"}},
    };
    // Each case runs as alice, who sees three datasets without a filter, so a name missing from
    // the result was removed by the filter. The two date cases fix the bounds around run 1,
    // collected at 10:20:30.123: a start one millisecond later leaves it out, and an end at
    // exactly that time leaves it out as well, so the end is exclusive.
    for (const auto& c : cases) {
        EXPECT_EQ(searchNames(s::kAlice, c.search), c.expected) << c.name;
    }
}

TEST_F(RulesTest, SearchPages)
{
    // Pages are cut from the sorted list of three: offset 1 skips run 2, and limit 1 stops after
    // run 1.
    EXPECT_EQ(searchNames(s::kAlice, Json::object(), "?offset=1&limit=1"),
              (std::vector<std::string>{"Cooldown run 1"}));
    EXPECT_EQ(searchNames(s::kAlice, Json::object(), "?offset=2&limit=20"), (std::vector<std::string>{"Sensor sweep"}));
    // An offset past the end is a normal empty page with status 200, not an error.
    EXPECT_TRUE(searchNames(s::kAlice, Json::object(), "?offset=9&limit=20").empty());
    // A limit of 0 means no rows; it is not taken as no limit.
    EXPECT_EQ(searchNames(s::kAlice, Json::object(), "?limit=0").size(), 0u);
}

TEST_F(RulesTest, DistinctDatesFollowTheClientsOffset)
{
    // Cooldown run 1 and 2 were collected at 10:20 UTC; 14 hours east that is the next calendar day.
    const Json search{{"scope_uuids", {s::kLabScope.toStdString()}}, {"time_zone", "UTC+14:00"}};
    const Reply r = as(s::kAlice, "POST", "/api/v2/datasets/distinct_dates/", QByteArray::fromStdString(search.dump()));
    // 10:20 plus 14 hours is 00:20 on the next day, so run 1 moves from 5 to 6 March and run 2
    // from 6 to 7 March. The dates come back oldest first, unlike the search results.
    EXPECT_EQ(r.json(), Json::parse(R"(["2025-03-06","2025-03-07"])"));
    // Checks a negative offset with a half hour: 10:20 minus 3:30 is 06:50, so both runs keep
    // their UTC date.
    const Json west{{"scope_uuids", {s::kLabScope.toStdString()}}, {"time_zone", "UTC-03:30"}};
    EXPECT_EQ(as(s::kAlice, "POST", "/api/v2/datasets/distinct_dates/", QByteArray::fromStdString(west.dump())).json(),
              Json::parse(R"(["2025-03-05","2025-03-06"])"));
}

TEST_F(RulesTest, DistinctAttributeValuesIgnoreTheirOwnFilter)
{
    // Picks run 1 alone, the one dataset in the lab scope with sample Q7. Each attribute's values
    // are gathered with the filters on the other attributes applied.
    const Json selection{{"scope_uuids", {s::kLabScope.toStdString()}}, {"attributes", {{"sample", {"Q7"}}}}};
    const Json values =
        as(s::kAlice, "POST", "/api/v2/datasets/attributes/", QByteArray::fromStdString(selection.dump())).json();
    EXPECT_EQ(values["sample"], Json::parse(R"(["Q7","Q8"])"));  // its own filter does not narrow it
    // The filter on sample does narrow this list, because it belongs to another attribute: the
    // value comes from run 1.
    EXPECT_EQ(values["setup"], Json::parse(R"(["cryostat-A"])"));
    EXPECT_FALSE(values.contains("temperature"));  // only run 2 has it, and run 2 is sample Q8
}

TEST_F(RulesTest, ChangesAreVisibleInLaterReads)
{
    const QByteArray cd1 = s::kCooldown1.toUtf8();
    // Sends three members and leaves out the rest, to tell apart a member that is replaced, one
    // that is emptied and one that is not mentioned.
    ASSERT_EQ(as(s::kAlice, "PATCH", "/api/v2/dataset/?dataset_uuid=" + cd1,
                 R"({"name":"Renamed","keywords":[],"attributes":{"sample":"Q9"}})")
                  .status,
              200);
    const Json d = as(s::kAlice, "GET", "/api/v2/dataset/?dataset_uuid=" + cd1).json();
    EXPECT_EQ(d["name"], "Renamed");
    // An empty list clears the keywords; it is not treated like a member left out.
    EXPECT_EQ(d["keywords"], Json::array());
    // The attribute map is replaced as a whole, not merged: run 1 also had a setup value before,
    // and it is gone now.
    EXPECT_EQ(d["attributes"], Json::parse(R"({"sample":"Q9"})"));
    EXPECT_EQ(d["description"], "First cooldown of sample Q7");  // untouched members stay

    const QByteArray phys = s::kPhysicsGroup.toUtf8();
    // The same name twice in one request adds one member. The group starts with two, so the reply
    // holds three, and the new one comes last.
    const Json members = as(s::kScopeAdmin, "POST", "/api/v3/usergroups/" + phys + "/users", R"(["bob","bob"])").json();
    ASSERT_EQ(members.size(), 3u);  // alice, carol, bob once
    EXPECT_EQ(members[2]["sub"], "bob");
    // An unknown user refuses the request with 404, and the read after it confirms the member
    // count is still three.
    EXPECT_EQ(as(s::kScopeAdmin, "POST", "/api/v3/usergroups/" + phys + "/users", R"(["nobody"])").status, 404);
    EXPECT_EQ(as(s::kAlice, "GET", "/api/v3/usergroups/" + phys + "/users").json().size(), 3u);  // nothing half-done
}

TEST_F(RulesTest, DeletedUserLosesSessionsAndMemberships)
{
    // Taken before the deletion, since the test needs a session that was valid while the account
    // existed.
    const QByteArray carolToken = tokenFor(s::kCarol);
    EXPECT_EQ(as(s::kAdmin, "DELETE", "/api/v3/users/carol").status, 204);
    // Uses get() with the old token, because as() would try to log in again as a user who no
    // longer exists.
    EXPECT_EQ(get("/api/v3/me", carolToken).status, 401);
    // Read from the state directly. The group itself must outlive its member, or there would be
    // nothing to look up.
    EXPECT_FALSE(state().group(s::kPhysicsGroup)->users.contains(s::kCarol));
}

}  // namespace
}  // namespace sondrix::devserver::testing

namespace sondrix::devserver::testing {
namespace {

// The steps build on each other: the scope is created, then archived, then its name is tried again
// while it is archived.
TEST_F(RulesTest, ScopeAdminManagesTheScopesItCreates)
{
    const QByteArray created = "44444444-0000-4000-8000-0000000000f2";
    const Reply r = as(seed::kScopeAdmin, "POST", "/api/v2/scope/",
                       R"({"name":"Mine","uuid":")" + created + R"(","description":"","bucket_uuid":")" +
                           seed::kArchiveBucket.toUtf8() + "\"}");
    // Stops if the creation failed, because the requests after it address this scope.
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // The request names no members, so the creator was added by the server. That membership is
    // what lets the next change through, as the refusal table shows for a scope the admin is not
    // in.
    EXPECT_EQ(r.json()["users"][0]["username"], "scopeadmin");
    EXPECT_EQ(as(seed::kScopeAdmin, "PATCH", "/api/v2/scope/?scope_uuid=" + created, R"({"archived":true})").status,
              200);
    // alice was never added to the new scope, so even reading it is refused.
    EXPECT_EQ(as(seed::kAlice, "GET", "/api/v2/scope/?scope_uuid=" + created).status, 403);
    // The uuid is a fresh one and the name is repeated, so the conflict comes from the name. The
    // first scope is archived by now, which shows that an archived scope still holds its name.
    EXPECT_EQ(as(seed::kScopeAdmin, "POST", "/api/v2/scope/",
                 R"({"name":"Mine","uuid":"44444444-0000-4000-8000-0000000000f3","description":"","bucket_uuid":")" +
                     seed::kArchiveBucket.toUtf8() + "\"}")
                  .status,
              409);  // names are unique
}

}  // namespace
}  // namespace sondrix::devserver::testing
