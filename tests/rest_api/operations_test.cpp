// Every REST operation once against the stand-in server: the request as the server logged it (method, exact
// target with its query order, body, content type, bearer header) and the reply decoded into its type.
#include <functional>

#include <QCryptographicHash>

#include "api_fixture.h"

namespace sondrix::rest::api::testing {
namespace {

namespace s = seed;
using Call = std::function<QCoro::Task<void>(CorvaneClient&, const QByteArray&)>;

// One operation with the request it must produce. The rows in cases() fill the fields by position,
// so a new field belongs at the end with a default, as `setup` has. The name becomes part of the
// test name and must therefore be unique and hold just letters, digits or underscores.
struct OperationCase {
    const char* name;
    QString user;  // empty: no token is set
    QByteArray method;
    QByteArray target;
    QByteArray body;  // exactly as it must go on the wire
    // Receives the row's `body`, from which the typed argument is built where the operation takes
    // one. Inside these coroutines the checks are EXPECT_ macros, because the ASSERT_ ones contain
    // a plain return, which a coroutine may not have.
    Call call;
    // Runs before the sign-in and changes the server's state directly. Two rows need it,
    // deleteApiToken and depositLogConfirm; for the others it stays an empty function that must
    // not be called.
    std::function<void(devserver::ServerState&)> setup = {};
};

// Turns the expected body into the typed argument. Since the client encodes that object again and
// the test compares bytes, this is a round trip: {"ranking":1} becomes a DatasetUpdate with just
// the ranking, and the same text must come out, with no key added, dropped or moved.
template <class T>
T from(const QByteArray& body)
{
    return T::fromJson(Json::parse(body.toStdString()));
}

// Does for a bare JSON array of strings what from() does for a class. Such a list is read through
// the shared serializers instead of a fromJson() call.
List<QString> texts(const QByteArray& body)
{
    return standardSerializers().deserialize<List<QString>>(Json::parse(body.toStdString()));
}

// The seed ids are QString, while targets and bodies are bytes; this joins the two in the
// concatenations below.
QByteArray id(const QString& text)
{
    return text.toUtf8();
}

// Builds the table anew at each call: googletest calls it for the parameters, before any fixture
// exists, and OperationTable calls it for the count. A row may therefore use the seed constants,
// but whatever needs the running server belongs in `call` or `setup`.
std::vector<OperationCase> cases()
{
    const QByteArray lab = id(s::kLabScope), sensor = id(s::kSensorScope), phys = id(s::kPhysicsGroup),
                     fed = id(s::kFederatedGroup), res = id(s::kResource);
    // Used in the validateUploadSingle row. The final line break is part of the hashed text, so
    // leaving it out gives another digest. toHex() yields 32 lower-case digits.
    const QByteArray notesMd5 =
        QCryptographicHash::hash("Cooldown notes, first draft.\n", QCryptographicHash::Md5).toHex();
    return {
        // DatasetsApi
        {"readDataset",
         s::kAlice,
         "GET",
         "/api/v2/dataset/?dataset_uuid=" + id(s::kCooldown1),
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getDatasetsApi().readDatasetByUuidApiV2DatasetGet(s::kCooldown1);
             EXPECT_EQ(r.statusCode, 200);
             // value() throws when the body is absent, so a missing reply fails the row instead of
             // being read.
             EXPECT_EQ(r.data.value()->uuid, s::kCooldown1);
         }},
        {"updateDataset", s::kAlice, "PATCH", "/api/v2/dataset/?dataset_uuid=" + id(s::kCooldown1), R"({"ranking":1})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getDatasetsApi().updateDatasetApiV2DatasetPatch(s::kCooldown1, from<DatasetUpdate>(b));
             // The reply of this operation is untyped JSON, so the check goes no further than its
             // being an object. The same holds for the other rows that test is_object().
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"createDataset", s::kAlice, "POST", "/api/v2/dataset/",
         R"({"uuid":"66666666-0000-4000-8000-0000000000f1","collected":"2025-03-05T10:20:30.123Z","name":"New Dataset",)"
         R"("creator":"alice","keywords":[],"ranking":0,"scope_uuid":")" +
             lab + "\"}",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The scope id is joined in at the end of the body. The milliseconds in `collected`
             // have to survive the round trip: .123Z must not come back as .123000Z or lose its
             // fraction.
             auto r = co_await c.getDatasetsApi().createDatasetApiV2DatasetPost(from<DatasetCreate>(b));
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"datasetSearch", s::kAlice, "POST", "/api/v2/datasets/search/?offset=0&limit=20",
         R"({"scope_uuids":[")" + lab + R"("],"attributes":{}})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // An offset of 0 is a given value and is sent, unlike an absent one, which leaves no
             // key. The empty `attributes` object is likewise kept in the body.
             auto r = co_await c.getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(from<DatasetSearch>(b), 0, 20);
             EXPECT_TRUE(r.data);
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"datasetAttributes", s::kAlice, "POST", "/api/v2/datasets/attributes/",
         R"({"scope_uuids":[")" + lab + R"("],"attributes":{}})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r =
                 co_await c.getDatasetsApi().datasetGetAttributesApiV2DatasetsAttributesPost(from<DatasetSelection>(b));
             EXPECT_TRUE(r.data.value().contains(QStringLiteral("sample")));
         }},
        {"datasetDistinctDates", s::kAlice, "POST", "/api/v2/datasets/distinct_dates/",
         R"({"attributes":{},"time_zone":"UTC+01:00"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getDatasetsApi().datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(
                 from<DatasetSearch>(b));
             EXPECT_TRUE(r.data);
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        // FilesApi
        {"readFile",
         s::kAlice,
         "GET",
         "/api/v2/file/read/?uuid=" + id(s::kNotesFile) + "&version_id=2",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // One version of a file is asked for, yet the reply is a list, so the file is checked
             // at its first element.
             auto r = co_await c.getFilesApi().readFile2ApiV2FileReadGet(s::kNotesFile, 2);
             EXPECT_TRUE(r.data);
             EXPECT_FALSE(r.data.value().isEmpty());
             EXPECT_EQ(r.data.value().at(0)->uuid, s::kNotesFile);
         }},
        {"updateFile", s::kAlice, "PATCH", "/api/v2/file/?uuid=" + id(s::kNotesFile) + "&version_id=1",
         R"({"ranking":-1})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // Here the body comes before the id and version, whereas
             // updateDatasetApiV2DatasetPatch() takes the id first. The order differs between
             // operations, so it cannot be carried over from one row to another.
             auto r = co_await c.getFilesApi().updateFileApiV2FilePatch(from<FileUpdate>(b), s::kNotesFile, 1);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"addFile", s::kAlice, "POST", "/api/v2/file/",
         R"({"name":"a.h5","uuid":"77777777-0000-4000-8000-0000000000f1","filename":"a.h5","immutable":true,)"
         R"("file_generator":"sondrix","version_id":1734771600000,"creator":"alice","collected":"2025-03-05T10:20:30.123Z",)"
         R"("size":12,"type":"HDF5","ranking":0,"ds_uuid":")" +
             id(s::kCooldown1) + "\"}",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The version_id 1734771600000 does not fit into 32 bits, whose unsigned limit is
             // 4294967295, so it must be held in a wider integer and written out in full.
             auto r = co_await c.getFilesApi().addFileApiV2FilePost(from<FileCreate>(b));
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"presignedLinkSingle",
         s::kAlice,
         "GET",
         "/api/v2/file/presigned_link/single_part/?file_uuid=" + id(s::kAnnouncedFile) + "&version_id=1",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getFilesApi().getPresignedLinkSingleApiV2FilePresignedLinkSinglePartGet(
                 s::kAnnouncedFile, 1);
             EXPECT_TRUE(r.data.value()->url.startsWith(QLatin1String("http")));
         }},
        {"validateUploadSingle", s::kAlice, "POST", "/api/v2/file/validate_upload/single_part/",
         R"({"uuid":")" + id(s::kNotesFile) + R"(","version_id":1,"upload_id":"","md5_checksum":")" + notesMd5 + "\"}",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The empty upload_id must be sent as an empty string, not left out. The checksum is
             // the one computed at the top of the function. The reply is checked by its status 202
             // alone.
             auto r = co_await c.getFilesApi().validateUploadSingleApiV2FileValidateUploadSinglePartPost(
                 from<FileValidate>(b));
             EXPECT_EQ(r.statusCode, 202);
         }},
        // ScopeApi
        {"getScopesV2",
         s::kScopeAdmin,
         "GET",
         "/api/v2/scopes/?offset=0",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // Called without arguments: the offset goes out with its default 0, while no limit
             // appears. getUsersApiV2UsersGet() below differs and sends a limit of 500.
             auto r = co_await c.getScopeApi().getScopesApiV2ScopesGet();
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"getScopeV2",
         s::kScopeAdmin,
         "GET",
         "/api/v2/scope/?scope_uuid=" + lab,
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getScopeApi().getScopeApiV2ScopeGet(s::kLabScope);
             EXPECT_EQ(r.data.value()->uuid, s::kLabScope);
         }},
        {"createScope", s::kAdmin, "POST", "/api/v2/scope/",
         R"({"name":"New scope","uuid":"44444444-0000-4000-8000-0000000000f1","description":"","bucket_uuid":")" +
             id(s::kDataBucket) + "\"}",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getScopeApi().createScopeApiV2ScopePost(from<ScopeCreate>(b));
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"updateScope", s::kScopeAdmin, "PATCH", "/api/v2/scope/?scope_uuid=" + lab,
         R"({"name":"Quantum Lab 2","description":"d","archived":false})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getScopeApi().updateScopeApiV2ScopePatch(from<ScopeUpdate>(b), s::kLabScope);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"assignSchemaToScope",
         s::kScopeAdmin,
         "PUT",
         "/api/v2/scope/assign_schema/?scope_uuid=" + sensor + "&schema_uuid=" + id(s::kMeasurementSchema),
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // The schema is the first argument and the scope the second, but the query names the
             // scope first. Both are strings, so swapping them would compile; the target
             // comparison is what tells them apart.
             auto r = co_await c.getScopeApi().assignSchemaToScopeApiV2ScopeAssignSchemaPut(s::kMeasurementSchema,
                                                                                            s::kSensorScope);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"removeSchemaFromScope",
         s::kScopeAdmin,
         "DELETE",
         "/api/v2/scope/remove_schema/?scope_uuid=" + lab,
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // The scope alone identifies what to remove. This DELETE answers with a JSON object,
             // unlike the v3 deletions of schemas, users, groups and API tokens, which give 204
             // and are checked by status.
             auto r = co_await c.getScopeApi().removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(s::kLabScope);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"assignUserToScope",
         s::kScopeAdmin,
         "PUT",
         "/api/v2/scope/assign_members/?scope_uuid=" + lab + "&username=carol",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut(s::kLabScope, s::kCarol);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"removeUserFromScope",
         s::kScopeAdmin,
         "DELETE",
         "/api/v2/scope/remove_members/?scope_uuid=" + lab + "&username=alice",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r =
                 co_await c.getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete(s::kLabScope, s::kAlice);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        // ScopesApi
        {"getScopesV3",
         s::kAlice,
         "GET",
         "/api/v3/scopes?name=&include=schemas",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             const List<ScopeInclude> include{ScopeInclude::schemas};
             auto r = co_await c.getScopesApi().getScopesApiV3ScopesGet(include);
             EXPECT_TRUE(r.data);
             EXPECT_FALSE(r.data.value().isEmpty());
             // The include list is what should make `included` present in the reply, so its
             // presence shows that the parameter had an effect.
             EXPECT_TRUE(r.data.value().at(0)->included.has_value());
         }},
        {"getScopeV3",
         s::kAlice,
         "GET",
         "/api/v3/scopes/" + lab,
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getScopesApi().getScopeApiV3ScopesScopeUidGet(s::kLabScope);
             // The v3 scope names its id `uid`, where the v2 type names it `uuid`; both hold the
             // same seed id.
             EXPECT_EQ(r.data.value()->uid, s::kLabScope);
         }},
        {"getScopeUsergroups",
         s::kAlice,
         "GET",
         "/api/v3/scopes/" + sensor + "/members/usergroups",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r =
                 co_await c.getScopesApi().getScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsGet(s::kSensorScope);
             EXPECT_TRUE(r.data.has_value());
         }},
        {"addScopeUsergroups", s::kScopeAdmin, "POST", "/api/v3/scopes/" + lab + "/members/usergroups",
         "[\"" + fed + "\"]",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The group ids travel as a JSON array in the body and the scope in the path, with
             // the list as the first argument. The reply lists groups, and the added one may stand
             // at any position.
             auto r = co_await c.getScopesApi().addScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsPost(
                 texts(b), s::kLabScope);
             EXPECT_TRUE(r.data);
             const auto& groups = r.data.value().items();
             EXPECT_TRUE(std::any_of(groups.begin(), groups.end(),
                                     [](const UserGroupRead& g) { return g->uid == s::kFederatedGroup; }));
         }},
        {"removeScopeUsergroups", s::kScopeAdmin, "DELETE", "/api/v3/scopes/" + sensor + "/members/usergroups",
         "[\"" + phys + "\"]",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // This DELETE carries a JSON body, which is where the groups are named. A client that
             // dropped the body of a DELETE would fail this row, both on the body and on the
             // content type.
             auto r = co_await c.getScopesApi().removeScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsDelete(
                 texts(b), s::kSensorScope);
             EXPECT_TRUE(r.data.has_value());
         }},
        // SchemasApi
        {"getSchemas",
         s::kAlice,
         "GET",
         "/api/v3/schemas?name=&include_deprecated=true",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // Both parameters are defaults: the empty name is sent, and deprecated schemas are
             // included unless the caller says otherwise.
             auto r = co_await c.getSchemasApi().getSchemasApiV3SchemasGet();
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"createSchema", s::kAdmin, "POST", "/api/v3/schemas",
         R"({"uuid":"33333333-0000-4000-8000-0000000000f1","name":"S","schema":{"attributes":[],"restrict_attributes":false}})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getSchemasApi().createSchemaApiV3SchemasPost(from<SchemaCreateV3>(b));
             EXPECT_EQ(r.data.value()->uuid, QStringLiteral("33333333-0000-4000-8000-0000000000f1"));
         }},
        {"updateSchema", s::kAdmin, "PATCH", "/api/v3/schemas/" + id(s::kLegacySchema), R"({"deprecated":false})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The body sets a flag to false. It must not be taken for an unset field, or the body
             // would shrink to {}.
             auto r = co_await c.getSchemasApi().updateSchemaApiV3SchemasSchemaUuidPatch(s::kLegacySchema,
                                                                                         from<SchemaUpdateV3>(b));
             EXPECT_EQ(r.data.value()->uuid, s::kLegacySchema);
         }},
        {"deleteSchema",
         s::kAdmin,
         "DELETE",
         "/api/v3/schemas/" + id(s::kLegacySchema),
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getSchemasApi().deleteSchemaApiV3SchemasSchemaUuidDelete(s::kLegacySchema);
             // 204 has no body, so there is nothing to decode and the status is the whole result.
             EXPECT_EQ(r.statusCode, 204);
         }},
        // UsersApi
        {"getUsersV3",
         s::kAdmin,
         "GET",
         "/api/v3/users?name=&email=",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // Run as the admin, since listing users is refused with 403 to a plain user, as
             // mechanics_test.cpp checks.
             auto r = co_await c.getUsersApi().getUsersApiV3UsersGet();
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"createUser", s::kAdmin, "POST", "/api/v3/users",
         R"({"firstname":"Dan","lastname":"Dirac","email":"dan@example.org","sub":"dan","password":"long-enough"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getUsersApi().createUserApiV3UsersPost(from<UserCreateV3>(b));
             EXPECT_EQ(r.data.value()->sub, QStringLiteral("dan"));
         }},
        {"updateUser", s::kAdmin, "PATCH", "/api/v3/users/alice", R"({"is_enabled":true})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getUsersApi().updateUserApiV3UsersSubPatch(s::kAlice, from<UserUpdateV3>(b));
             EXPECT_EQ(r.data.value()->sub, s::kAlice);
         }},
        {"deleteUser",
         s::kAdmin,
         "DELETE",
         "/api/v3/users/carol",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getUsersApi().deleteUserApiV3UsersSubDelete(s::kCarol);
             EXPECT_EQ(r.statusCode, 204);
         }},
        {"getUserUsergroups",
         s::kAlice,
         "GET",
         "/api/v3/users/alice/usergroups",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getUsersApi().getUserUsergroupsApiV3UsersSubUsergroupsGet(s::kAlice);
             EXPECT_TRUE(r.data.has_value());
         }},
        {"getUserScopes",
         s::kAlice,
         "GET",
         "/api/v3/users/alice/scopes?show_archived=false&show_public=false",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getUsersApi().getUserScopesApiV3UsersSubScopesGet(s::kAlice);
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        // UserApi
        {"getUsersV2",
         s::kAdmin,
         "GET",
         "/api/v2/users/?offset=0&limit=500",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getUserApi().getUsersApiV2UsersGet();
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"updateMe", s::kAlice, "PATCH", "/api/v2/user/me?username=alice", R"({"email":"alice@lab.example.org"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The body is the first argument here; the username is the second and goes into the
             // query, though the path already says `me`.
             auto r = co_await c.getUserApi().updateMeApiV2UserMePatch(from<UserUpdateMe>(b), s::kAlice);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"updatePassword", s::kAlice, "PATCH", "/api/v2/user/update_password",
         R"({"username":"alice","password":"sondrix-dev","new_password":"a-new-password"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The current password in the body is the seed password. It is replaced here, while
             // the getToken row further down still signs in with the old one, so the rows must not
             // share server state.
             auto r = co_await c.getUserApi().updatePasswordApiV2UserUpdatePasswordPatch(from<UserPasswordUpdate>(b));
             EXPECT_TRUE(r.data.value().is_object());
         }},
        // UserGroupsApi
        {"getUsergroups",
         s::kAlice,
         "GET",
         "/api/v3/usergroups?name=",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getUserGroupsApi().getUsergroupsApiV3UsergroupsGet();
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"createUsergroup", s::kScopeAdmin, "POST", "/api/v3/usergroups",
         R"({"uid":"55555555-0000-4000-8000-0000000000f1","name":"New group"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getUserGroupsApi().createUsergroupApiV3UsergroupsPost(from<UserGroupCreate>(b));
             EXPECT_EQ(r.data.value()->uid, QStringLiteral("55555555-0000-4000-8000-0000000000f1"));
         }},
        {"updateUsergroup", s::kScopeAdmin, "PATCH", "/api/v3/usergroups/" + phys,
         R"({"name":"Physics","description":"x"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getUserGroupsApi().updateUsergroupApiV3UsergroupsUsergroupUidPatch(
                 s::kPhysicsGroup, from<UserGroupUpdate>(b));
             EXPECT_EQ(r.data.value()->name, QStringLiteral("Physics"));
         }},
        {"deleteUsergroup",
         s::kAdmin,
         "DELETE",
         "/api/v3/usergroups/" + fed,
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r =
                 co_await c.getUserGroupsApi().deleteUsergroupApiV3UsergroupsUsergroupUidDelete(s::kFederatedGroup);
             EXPECT_EQ(r.statusCode, 204);
         }},
        {"getUsergroupScopes",
         s::kAlice,
         "GET",
         "/api/v3/usergroups/" + phys + "/scopes",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r =
                 co_await c.getUserGroupsApi().getUsergroupScopesApiV3UsergroupsUsergroupUidScopesGet(s::kPhysicsGroup);
             EXPECT_TRUE(r.data.has_value());
         }},
        {"addScopesToGroup", s::kScopeAdmin, "POST", "/api/v3/usergroups/" + phys + "/scopes", "[\"" + lab + "\"]",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // For groups the id is the first argument and the list the second; the matching calls
             // of ScopesApi take the list first.
             auto r = co_await c.getUserGroupsApi().addScopesToGroupApiV3UsergroupsUsergroupUidScopesPost(
                 s::kPhysicsGroup, texts(b));
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"removeScopesFromGroup", s::kScopeAdmin, "DELETE", "/api/v3/usergroups/" + phys + "/scopes",
         "[\"" + sensor + "\"]",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getUserGroupsApi().removeScopesFromGroupApiV3UsergroupsUsergroupUidScopesDelete(
                 s::kPhysicsGroup, texts(b));
             EXPECT_TRUE(r.data.has_value());
         }},
        {"getUsergroupUsers",
         s::kAlice,
         "GET",
         "/api/v3/usergroups/" + phys + "/users",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r =
                 co_await c.getUserGroupsApi().getUsergroupUsersApiV3UsergroupsUsergroupUidUsersGet(s::kPhysicsGroup);
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"addUsersToGroup", s::kScopeAdmin, "POST", "/api/v3/usergroups/" + phys + "/users", R"(["bob"])",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getUserGroupsApi().addUsersToGroupApiV3UsergroupsUsergroupUidUsersPost(
                 s::kPhysicsGroup, texts(b));
             const auto& users = r.data.value().items();
             EXPECT_TRUE(
                 std::any_of(users.begin(), users.end(), [](const UserReadV3& u) { return u->sub == s::kBob; }));
         }},
        {"removeUsersFromGroup", s::kScopeAdmin, "DELETE", "/api/v3/usergroups/" + phys + "/users",
         R"(["carol","alice"])",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The names are not in alphabetical order, and the body must keep them as given:
             // carol, then alice.
             auto r = co_await c.getUserGroupsApi().removeUsersFromGroupApiV3UsergroupsUsergroupUidUsersDelete(
                 s::kPhysicsGroup, texts(b));
             EXPECT_TRUE(r.data.has_value());
         }},
        // TokenApi and MeApi
        {"getToken", s::kAlice, "POST", "/api/v3/token",
         "grant_type=password&username=alice&password=sondrix-dev&client_id=&client_secret=",
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // The row's body is a form and not JSON, so it is not parsed but stands just as the
             // expected text. The client id and secret are left out of the call and sent as empty
             // fields.
             auto r = co_await c.getTokenApi().getTokenApiV3TokenPost(QStringLiteral("password"), s::kAlice,
                                                                      QStringLiteral("sondrix-dev"));
             EXPECT_FALSE(r.data.value()->accessToken.isEmpty());
         }},
        {"getMe",
         s::kAlice,
         "GET",
         "/api/v3/me",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getMeApi().getMeApiV3MeGet();
             EXPECT_EQ(r.data.value()->sub, s::kAlice);
         }},
        // APITokensApi
        {"getApiTokens",
         s::kAlice,
         "GET",
         "/api/v3/api-tokens?sub=alice",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getAPITokensApi().getApiTokenApiV3ApiTokensGet(s::kAlice);
             EXPECT_TRUE(r.data.has_value());
         }},
        {"createApiToken", s::kAlice, "POST", "/api/v3/api-tokens", R"({"name":"sync agent"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             auto r = co_await c.getAPITokensApi().createApiTokenApiV3ApiTokensPost(from<APITokenCreate>(b));
             EXPECT_FALSE(r.data.value()->apiToken.isEmpty());
         }},
        {"deleteApiToken",
         s::kAlice,
         "DELETE",
         "/api/v3/api-tokens/token-1",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r =
                 co_await c.getAPITokensApi().deleteApiTokenApiV3ApiTokensApiTokenUidDelete(QStringLiteral("token-1"));
             EXPECT_EQ(r.statusCode, 204);
         },
         [](devserver::ServerState& st) {
             // Puts a token with the id token-1 under Alice's name into the state, so that the
             // DELETE has something to find. A token made by createApiToken would not do, as that
             // request does not choose the id.
             st.apiTokens.append({QStringLiteral("token-1"), QStringLiteral("t"), s::kAlice, {}, "h"});
         }},
        // S3ManagementApi
        {"readS3Resources",
         s::kAdmin,
         "GET",
         "/api/v2/S3/resource/read/",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getS3ManagementApi().readS3ResourcesApiV2S3ResourceReadGet();
             // The seeded resource is expected to be the first in the list, so seeding another one
             // ahead of it breaks this row.
             EXPECT_EQ(r.data.value().at(0)->resourceUuid, s::kResource);
         }},
        {"createS3Resource", s::kAdmin, "POST", "/api/v2/S3/resource/create/",
         R"({"name":"R","type":"VAD","endpoint":"http://127.0.0.1:9000","access_key":"a","secret_key":"s"})",
         [](CorvaneClient& c, const QByteArray& b) -> QCoro::Task<void> {
             // The slashes of the endpoint must be written as they are. An encoder that puts a
             // backslash before them would produce valid JSON but fail the comparison.
             auto r =
                 co_await c.getS3ManagementApi().createS3ResourceApiV2S3ResourceCreatePost(from<S3ResourceCreate>(b));
             EXPECT_TRUE(r.data.value().is_object());
         }},
        {"readS3Buckets",
         s::kAdmin,
         "GET",
         "/api/v2/S3/bucket/read/?resource_uuid=" + res,
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getS3ManagementApi().readS3BucketsApiV2S3BucketReadGet(s::kResource);
             EXPECT_FALSE(r.data.value().isEmpty());
         }},
        {"createS3Bucket",
         s::kAdmin,
         "POST",
         "/api/v2/S3/bucket/create/?resource_uuid=" + res + "&bucket_name=new-bucket&public=false",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getS3ManagementApi().createS3BucketApiV2S3BucketCreatePost(
                 s::kResource, QStringLiteral("new-bucket"), false);
             EXPECT_TRUE(r.data.value().is_object());
         }},
        // LogsApi
        {"getLogs",
         s::kSuperuser,
         "GET",
         "/api/v2/logs/?username=&offset=0&limit=50",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // An empty string is a given value, so `username=` is sent with nothing after it. The
             // offset and the limit of 50 come from the defaults.
             auto r = co_await c.getLogsApi().getLogsApiV2LogsGet(QString());
             EXPECT_TRUE(r.data.has_value());
         }},
        {"depositLogCreate",
         s::kAlice,
         "POST",
         "/api/v2/logs/deposit/create/?file_name=2026_12_21_alice_logs.zip&reason=crash+on+start",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             auto r = co_await c.getLogsApi().depositLogCreateApiV2LogsDepositCreatePost(
                 QStringLiteral("2026_12_21_alice_logs.zip"), QStringLiteral("crash on start"));
             EXPECT_FALSE(r.data.value()->key.isEmpty());
         }},
        {"depositLogConfirm",
         s::kAlice,
         "POST",
         "/api/v2/logs/deposit/confirm/?key=logs%2Fk1%2Fa.zip",
         {},
         [](CorvaneClient& c, const QByteArray&) -> QCoro::Task<void> {
             // The key holds slashes, which are escaped as %2F in the query. It has to match the
             // deposit that `setup` stores.
             auto r =
                 co_await c.getLogsApi().depositLogConfirmApiV2LogsDepositConfirmPost(QStringLiteral("logs/k1/a.zip"));
             EXPECT_TRUE(r.data.value().is_object());
         },
         [](devserver::ServerState& st) {
             // Builds the state that a deposit has between create and confirm: a record that
             // belongs to the signed-in user and an object in the store.
             devserver::LogDeposit d;
             d.key = d.objectKey = QStringLiteral("logs/k1/a.zip");
             d.username = s::kAlice;
             st.logDeposits.append(d);
             // The object must lie under the record's objectKey, which here equals its key. Its
             // content is three bytes of text and not a real archive.
             st.objects.insert(d.objectKey, "zip");
         }},
    };
}

// Builds on ApiTest and not on MechanicsTest, because each row names its own user and the admin
// sign-in there would come before `setup`.
class OperationTest : public ApiTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(OperationTest, SendsTheOperationAndDecodesTheReply)
{
    const OperationCase& c = GetParam();
    // Calling an empty std::function throws std::bad_function_call, so rows without a setup are
    // skipped here. The state has to be in place before the request goes out.
    if (c.setup) {
        c.setup(server().state());
    }
    const QByteArray token = signInAs(c.user);
    // Exactly one row has this target. It differs from the others in two ways below: its body is a
    // form, and it is sent without a bearer token.
    const bool tokenIssue = c.target == "/api/v3/token";

    // There is no catch here, unlike in TargetTest: a refused operation or a reply that does not
    // decode throws and fails the row. The checks on the reply itself run inside `call`.
    run(c.call(root(), c.body));

    // Read straight after the operation, since another request would replace it as the last one.
    const LoggedRequest& logged = lastRequest();
    EXPECT_EQ(logged.method, c.method);
    EXPECT_EQ(logged.target, c.target);
    EXPECT_EQ(logged.body, c.body);
    // A request without a body must have no Content-Type. For deleteUser the expected value is
    // empty, for getToken it is the form type, for createUser it is application/json.
    const QByteArray contentType = c.body.isEmpty() ? QByteArray()
                                   : tokenIssue     ? QByteArray("application/x-www-form-urlencoded")
                                                    : QByteArray("application/json");
    EXPECT_EQ(logged.header("Content-Type"), contentType);
    // The token issue names no security scheme, so the stored token stays off it.
    EXPECT_EQ(logged.header("Authorization"), tokenIssue ? QByteArray() : "Bearer " + token);
}

// Tests get names such as
// AllOperations/OperationTest.SendsTheOperationAndDecodesTheReply/readDataset, which a
// --gtest_filter can pick.
INSTANTIATE_TEST_SUITE_P(AllOperations, OperationTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<OperationCase>& p) { return std::string(p.param.name); });

TEST(OperationTable, CoversEveryOperationOnce)
{
    // Compares the number of rows, so a new operation needs both its row and this number raised by
    // one.
    EXPECT_EQ(cases().size(), 59u);
}

}  // namespace
}  // namespace sondrix::rest::api::testing
