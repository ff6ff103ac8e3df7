// Every REST operation once, on a fresh server: refused without a token, answered with the token of a
// user who may call it, and logged exactly as sent.
#include <functional>

#include <QCryptographicHash>

#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

namespace s = seed;

// Drives one parameterized test from a table of REST requests. cases() builds the rows from seed
// ids, and the suite at the end turns each row into a test of its own. The test runs a row's setup
// on the server state, sends the request without a token and expects 401, then sends it again with
// the user's token and checks the status and the shape of the reply, where Kind picks the shape
// check. Last it reads the newest entry of the server's request log, so the authorized request
// must be the final one sent.
enum class Kind { Array, Object, NoBody };

// Rows are filled in by position, so the order of the members is the format of the table, and a
// new member belongs at the end with a default. A row that needs setup but no key has to write
// nullptr for key to reach the last place, as deleteApiToken does.
struct OperationCase {
    const char* name;
    QString user;  // empty: sent without a token (the token issue)
    QByteArray method;
    QByteArray target;
    QByteArray body;
    // Compared exactly, not as a range of successes: validateUploadSingle must give 202,
    // submitBugReport 201, and the rows marked NoBody 204.
    int status;
    Kind kind;
    const char* key = nullptr;  // a key the object reply must hold
    // Puts records into the server state that the request needs, before either request is sent.
    // Left empty, the state stays as the fixture made it.
    std::function<void(ServerState&)> setup = {};
};

// Turns a seed id into bytes that can be joined to a target or a JSON body. Nothing is
// percent-encoded or JSON-escaped here, so it suits ids such as UUIDs but not free text with
// spaces, quotes or ampersands.
QByteArray id(const QString& text)
{
    return text.toUtf8();
}

// Gives the digest as 32 lower-case hex digits, the text form that goes into the md5_checksum
// member, rather than as 16 raw bytes.
QByteArray md5Of(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The rows are built while the test framework registers the suite, before a fixture exists. They
// can use seed constants but nothing from a running server; a record that must be added to the
// state goes through setup, which is handed that state later.
std::vector<OperationCase> cases()
{
    // Each of these ids appears in more than one row, in paths, query strings or JSON bodies.
    const QByteArray lab = id(s::kLabScope), sensor = id(s::kSensorScope), phys = id(s::kPhysicsGroup),
                     fed = id(s::kFederatedGroup), res = id(s::kResource);
    // Bodies are joined from pieces of JSON text, so the quotes around an inserted id belong to
    // the pieces on either side: for datasetSearch they join to
    // {"scope_uuids":["<lab>"],"attributes":{}}. The checksum in validateUploadSingle is taken
    // from the literal draft text with its final newline, so changing one byte of that text
    // changes the checksum sent. Rows that create something carry their own fixed uuid where the
    // operation takes one.
    return {
        {"readDataset",
         s::kAlice,
         "GET",
         "/api/v2/dataset/?dataset_uuid=" + id(s::kCooldown1),
         {},
         200,
         Kind::Object,
         "uuid"},
        {"updateDataset", s::kAlice, "PATCH", "/api/v2/dataset/?dataset_uuid=" + id(s::kCooldown1), R"({"ranking":1})",
         200, Kind::Object},
        {"createDataset", s::kAlice, "POST", "/api/v2/dataset/",
         R"({"uuid":"66666666-0000-4000-8000-0000000000f1","collected":"2025-03-05T10:20:30.123Z","name":"New Dataset",)"
         R"("creator":"alice","keywords":[],"ranking":0,"scope_uuid":")" +
             lab + "\"}",
         200, Kind::Object},
        {"datasetSearch", s::kAlice, "POST", "/api/v2/datasets/search/?offset=0&limit=20",
         R"({"scope_uuids":[")" + lab + R"("],"attributes":{}})", 200, Kind::Array},
        {"datasetAttributes", s::kAlice, "POST", "/api/v2/datasets/attributes/",
         R"({"scope_uuids":[")" + lab + R"("],"attributes":{}})", 200, Kind::Object, "sample"},
        {"datasetDistinctDates", s::kAlice, "POST", "/api/v2/datasets/distinct_dates/",
         R"({"attributes":{},"time_zone":"UTC+01:00"})", 200, Kind::Array},
        {"readFile",
         s::kAlice,
         "GET",
         "/api/v2/file/read/?uuid=" + id(s::kNotesFile) + "&version_id=2",
         {},
         200,
         Kind::Array},
        {"updateFile", s::kAlice, "PATCH", "/api/v2/file/?uuid=" + id(s::kNotesFile) + "&version_id=1",
         R"({"ranking":-1})", 200, Kind::Object},
        {"addFile", s::kAlice, "POST", "/api/v2/file/",
         R"({"name":"a.h5","uuid":"77777777-0000-4000-8000-0000000000f1","filename":"a.h5","immutable":true,)"
         R"("file_generator":"sondrix","version_id":1734771600000,"creator":"alice","collected":"2025-03-05T10:20:30.123Z",)"
         R"("size":12,"type":"HDF5","ranking":0,"ds_uuid":")" +
             id(s::kCooldown1) + "\"}",
         200, Kind::Object},
        {"presignedLinkSingle",
         s::kAlice,
         "GET",
         "/api/v2/file/presigned_link/single_part/?file_uuid=" + id(s::kAnnouncedFile) + "&version_id=1",
         {},
         200,
         Kind::Object,
         "url"},
        {"validateUploadSingle", s::kAlice, "POST", "/api/v2/file/validate_upload/single_part/",
         R"({"uuid":")" + id(s::kNotesFile) + R"(","version_id":1,"upload_id":"","md5_checksum":")" +
             md5Of("Cooldown notes, first draft.\n") + "\"}",
         202, Kind::Object},
        {"getScopesV2", s::kScopeAdmin, "GET", "/api/v2/scopes/?offset=0", {}, 200, Kind::Array},
        {"getScopeV2", s::kScopeAdmin, "GET", "/api/v2/scope/?scope_uuid=" + lab, {}, 200, Kind::Object, "users"},
        {"createScope", s::kAdmin, "POST", "/api/v2/scope/",
         R"({"name":"New scope","uuid":"44444444-0000-4000-8000-0000000000f1","description":"","bucket_uuid":")" +
             id(s::kDataBucket) + "\"}",
         200, Kind::Object},
        {"updateScope", s::kScopeAdmin, "PATCH", "/api/v2/scope/?scope_uuid=" + lab,
         R"({"name":"Quantum Lab 2","description":"d","archived":false})", 200, Kind::Object},
        {"assignSchemaToScope",
         s::kScopeAdmin,
         "PUT",
         "/api/v2/scope/assign_schema/?scope_uuid=" + sensor + "&schema_uuid=" + id(s::kMeasurementSchema),
         {},
         200,
         Kind::Object},
        {"removeSchemaFromScope",
         s::kScopeAdmin,
         "DELETE",
         "/api/v2/scope/remove_schema/?scope_uuid=" + lab,
         {},
         200,
         Kind::Object},
        {"assignUserToScope",
         s::kScopeAdmin,
         "PUT",
         "/api/v2/scope/assign_members/?scope_uuid=" + lab + "&username=carol",
         {},
         200,
         Kind::Object},
        {"removeUserFromScope",
         s::kScopeAdmin,
         "DELETE",
         "/api/v2/scope/remove_members/?scope_uuid=" + lab + "&username=alice",
         {},
         200,
         Kind::Object},
        {"getScopesV3", s::kAlice, "GET", "/api/v3/scopes?name=&include=schemas", {}, 200, Kind::Array},
        {"getScopeV3", s::kAlice, "GET", "/api/v3/scopes/" + lab, {}, 200, Kind::Object, "uid"},
        {"getScopeUsergroups",
         s::kAlice,
         "GET",
         "/api/v3/scopes/" + sensor + "/members/usergroups",
         {},
         200,
         Kind::Array},
        {"addScopeUsergroups", s::kScopeAdmin, "POST", "/api/v3/scopes/" + lab + "/members/usergroups",
         "[\"" + fed + "\"]", 200, Kind::Array},
        {"removeScopeUsergroups", s::kScopeAdmin, "DELETE", "/api/v3/scopes/" + sensor + "/members/usergroups",
         "[\"" + phys + "\"]", 200, Kind::Array},
        {"getSchemas", s::kAlice, "GET", "/api/v3/schemas?name=&include_deprecated=true", {}, 200, Kind::Array},
        {"createSchema", s::kAdmin, "POST", "/api/v3/schemas",
         R"({"uuid":"33333333-0000-4000-8000-0000000000f1","name":"S","schema":{"attributes":[],"restrict_attributes":false}})",
         200, Kind::Object, "schema"},
        {"updateSchema", s::kAdmin, "PATCH", "/api/v3/schemas/" + id(s::kLegacySchema), R"({"deprecated":false})", 200,
         Kind::Object},
        {"deleteSchema", s::kAdmin, "DELETE", "/api/v3/schemas/" + id(s::kLegacySchema), {}, 204, Kind::NoBody},
        {"getUsersV3", s::kAdmin, "GET", "/api/v3/users?name=&email=", {}, 200, Kind::Array},
        {"createUser", s::kAdmin, "POST", "/api/v3/users",
         R"({"firstname":"Dan","lastname":"Dirac","email":"dan@example.org","sub":"dan","password":"long-enough"})",
         200, Kind::Object, "sub"},
        {"updateUser", s::kAdmin, "PATCH", "/api/v3/users/alice", R"({"is_enabled":true})", 200, Kind::Object},
        {"deleteUser", s::kAdmin, "DELETE", "/api/v3/users/carol", {}, 204, Kind::NoBody},
        {"getUserUsergroups", s::kAlice, "GET", "/api/v3/users/alice/usergroups", {}, 200, Kind::Array},
        {"getUserScopes",
         s::kAlice,
         "GET",
         "/api/v3/users/alice/scopes?show_archived=false&show_public=false",
         {},
         200,
         Kind::Array},
        {"getUsersV2", s::kAdmin, "GET", "/api/v2/users/?offset=0&limit=500", {}, 200, Kind::Array},
        {"updateMe", s::kAlice, "PATCH", "/api/v2/user/me?username=alice", R"({"email":"alice@lab.example.org"})", 200,
         Kind::Object},
        {"updatePassword", s::kAlice, "PATCH", "/api/v2/user/update_password",
         R"({"username":"alice","password":"sondrix-dev","new_password":"a-new-password"})", 200, Kind::Object},
        {"getUsergroups", s::kAlice, "GET", "/api/v3/usergroups?name=", {}, 200, Kind::Array},
        {"createUsergroup", s::kScopeAdmin, "POST", "/api/v3/usergroups",
         R"({"uid":"55555555-0000-4000-8000-0000000000f1","name":"New group"})", 200, Kind::Object, "uid"},
        {"updateUsergroup", s::kScopeAdmin, "PATCH", "/api/v3/usergroups/" + phys,
         R"({"name":"Physics","description":"x"})", 200, Kind::Object},
        {"deleteUsergroup", s::kAdmin, "DELETE", "/api/v3/usergroups/" + fed, {}, 204, Kind::NoBody},
        {"getUsergroupScopes", s::kAlice, "GET", "/api/v3/usergroups/" + phys + "/scopes", {}, 200, Kind::Array},
        {"addScopesToGroup", s::kScopeAdmin, "POST", "/api/v3/usergroups/" + phys + "/scopes", "[\"" + lab + "\"]", 200,
         Kind::Array},
        {"removeScopesFromGroup", s::kScopeAdmin, "DELETE", "/api/v3/usergroups/" + phys + "/scopes",
         "[\"" + sensor + "\"]", 200, Kind::Array},
        {"getUsergroupUsers", s::kAlice, "GET", "/api/v3/usergroups/" + phys + "/users", {}, 200, Kind::Array},
        {"addUsersToGroup", s::kScopeAdmin, "POST", "/api/v3/usergroups/" + phys + "/users", R"(["bob"])", 200,
         Kind::Array},
        {"removeUsersFromGroup", s::kScopeAdmin, "DELETE", "/api/v3/usergroups/" + phys + "/users",
         R"(["carol","alice"])", 200, Kind::Array},
        {"getToken", QString(), "POST", "/api/v3/token",
         "grant_type=password&username=alice&password=sondrix-dev&client_id=&client_secret=", 200, Kind::Object,
         "access_token"},
        {"getMe", s::kAlice, "GET", "/api/v3/me", {}, 200, Kind::Object, "sub"},
        {"getApiTokens", s::kAlice, "GET", "/api/v3/api-tokens?sub=alice", {}, 200, Kind::Array},
        {"createApiToken", s::kAlice, "POST", "/api/v3/api-tokens", R"({"name":"sync agent"})", 200, Kind::Object,
         "api_token"},
        {"deleteApiToken",
         s::kAlice,
         "DELETE",
         "/api/v3/api-tokens/token-1",
         {},
         204,
         Kind::NoBody,
         nullptr,
         [](ServerState& st) {
             // The first value equals the last path segment of the target, token-1, so the delete
             // has a record to find, and the third is alice, who also sends the request.
             st.apiTokens.append({QStringLiteral("token-1"), QStringLiteral("t"), s::kAlice, {}, "h"});
         }},
        {"readS3Resources", s::kAdmin, "GET", "/api/v2/S3/resource/read/", {}, 200, Kind::Array},
        {"createS3Resource", s::kAdmin, "POST", "/api/v2/S3/resource/create/",
         R"({"name":"R","type":"VAD","endpoint":"http://127.0.0.1:9000","access_key":"a","secret_key":"s"})", 200,
         Kind::Object},
        {"readS3Buckets", s::kAdmin, "GET", "/api/v2/S3/bucket/read/?resource_uuid=" + res, {}, 200, Kind::Array},
        {"createS3Bucket",
         s::kAdmin,
         "POST",
         "/api/v2/S3/bucket/create/?resource_uuid=" + res + "&bucket_name=new-bucket&public=false",
         {},
         200,
         Kind::Object},
        {"getLogs", s::kSuperuser, "GET", "/api/v2/logs/?username=&offset=0&limit=50", {}, 200, Kind::Array},
        {"depositLogCreate",
         s::kAlice,
         "POST",
         "/api/v2/logs/deposit/create/?file_name=2026_12_21_alice_logs.zip&reason=crash+on+start",
         {},
         200,
         Kind::Object,
         "url"},
        {"depositLogConfirm",
         s::kAlice,
         "POST",
         "/api/v2/logs/deposit/confirm/?key=logs%2Fk1%2Fa.zip",
         {},
         200,
         Kind::Object,
         nullptr,
         [](ServerState& st) {
             LogDeposit d;
             // The target carries this key percent-encoded: logs%2Fk1%2Fa.zip decodes to
             // logs/k1/a.zip. Change one and the other must follow.
             d.key = d.objectKey = QStringLiteral("logs/k1/a.zip");
             // The deposit belongs to the same user who confirms it in this row.
             d.username = s::kAlice;
             st.logDeposits.append(d);
             // Stores bytes under the deposit's own object key, as if the upload had already taken
             // place, because the row itself uploads nothing before it confirms.
             st.objects.insert(d.objectKey, "zip");
         }},
        {"submitBugReport", s::kAlice, "POST", "/api/v3/bug-reports",
         R"({"subject":"sondrix BUG REPORT","description":"It crashed."})", 201, Kind::Object},
    };
}

// ServerTest already brings the test framework's base class, so the row is added through
// WithParamInterface. Deriving from TestWithParam instead would bring in that base a second time.
class OperationTest : public ServerTest, public ::testing::WithParamInterface<OperationCase> {};

// The refused attempt and the authorized one run against the same server, in that order. If the
// refused request did its work anyway, for instance deleted carol, the second call would meet a
// changed state.
TEST_P(OperationTest, AnswersTheOperation)
{
    const OperationCase& c = GetParam();
    // Calling an empty std::function throws, so rows without setup have to be passed over here.
    if (c.setup) {
        c.setup(state());
    }
    // The choice depends on the body and the target, not on the method. A GET with no body gets no
    // content type, the token request is sent as a form, and a DELETE with a list body, such as
    // removeUsersFromGroup, is sent as JSON.
    const QByteArray contentType = c.body.isEmpty()              ? QByteArray()
                                   : c.target == "/api/v3/token" ? QByteArray("application/x-www-form-urlencoded")
                                                                 : QByteArray("application/json");
    // getToken names no user because it is how a token is obtained, so there is no refusal to
    // expect from it.
    if (!c.user.isEmpty()) {
        // Method, target, body and content type are the same as in the real request below; leaving
        // out the token is the one difference, so the 401 can be put down to it.
        const Reply refused = send({c.method, c.target, c.body, contentType, {}});
        EXPECT_EQ(refused.status, 401) << refused.body.toStdString();
        EXPECT_EQ(refused.detail(), "Not authenticated");
    }
    // Fetched before the real request is sent. Whatever tokenFor does to the server is then
    // finished, and cannot put a later entry into the log that is read below.
    const QByteArray token = c.user.isEmpty() ? QByteArray() : tokenFor(c.user);
    const Reply reply = send({c.method, c.target, c.body, contentType, token});
    // Stops the test on a wrong status, since the shape of an error reply would say nothing about
    // the operation. The reply text is printed to show the server's reason.
    ASSERT_EQ(reply.status, c.status) << reply.body.toStdString();
    // This also runs for NoBody rows, so json() has to accept an empty body. Those rows do not
    // look at the parsed value.
    const Json body = reply.json();
    switch (c.kind) {
        case Kind::Array:
            // An empty array passes too; this table checks the shape of lists, not what they hold.
            EXPECT_TRUE(body.is_array()) << reply.body.toStdString();
            break;
        case Kind::Object:
            ASSERT_TRUE(body.is_object()) << reply.body.toStdString();
            // Rows without a key ask for no more than an object. With a key, its presence is
            // checked but not its value.
            if (c.key) {
                EXPECT_TRUE(body.contains(c.key)) << reply.body.toStdString();
            }
            break;
        case Kind::NoBody:
            // Looks at the raw bytes, so even a reply of null or {} would fail for a deletion.
            EXPECT_TRUE(reply.body.isEmpty());
            break;
    }

    // The newest entry is the authorized request, with the refused one before it. A request sent
    // between the reply and this line would be compared by mistake.
    const LoggedRequest& logged = server().requestLog().entries().last();
    EXPECT_EQ(logged.method, c.method);
    // The target is compared as it went over the wire, not decoded: crash+on+start must keep its
    // plus signs and logs%2Fk1%2Fa.zip its escapes.
    EXPECT_EQ(logged.target, c.target);
    EXPECT_EQ(logged.body, c.body);
    // For getToken the header must be empty; for the other rows it must be the word Bearer, one
    // space and the token.
    EXPECT_EQ(logged.header("Authorization"), token.isEmpty() ? QByteArray() : "Bearer " + token);
}

// The row's name becomes the last part of the test name, as in
// AllOperations/OperationTest.AnswersTheOperation/readDataset. The framework accepts letters,
// digits and underscores there and refuses duplicates, so a row's name has to be unique and free
// of spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(AllOperations, OperationTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<OperationCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sondrix::devserver::testing
