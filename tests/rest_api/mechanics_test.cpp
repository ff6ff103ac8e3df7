// How an operation is sent and its reply read, beyond the one call per operation: query and path encoding,
// optional and fixed parameters, encoding and decoding failures, and replies the server shapes oddly.
#include "api_fixture.h"
#include "rest/auth/auth_interceptors.h"

namespace sondrix::rest::api::testing {
namespace {

namespace s = seed;

// Decodes an empty JSON object, so no search field is set. It serves tests that look at the query
// or the reply and just need some valid search as the body.
DatasetSearch emptySearch()
{
    return DatasetSearch::fromJson(Json::object());
}

class MechanicsTest : public ApiTest {
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        signInAs(s::kAdmin);
    }
    // Answers the next request to `path` with `status`, `body` and `contentType`.
    void answerNext(const QByteArray& method, const QString& path, int status, const QByteArray& body,
                    const QByteArray& contentType)
    {
        // The answer must be registered before the operation it is meant for. In spite of its
        // name, failNext() also serves success statuses here, such as 200 and 204. The path is
        // given without the query, even where the request carries one.
        server().faults().failNext(method, path, status, body, 1, contentType);
    }
};

// `target` is the path and query as the server logs them, still encoded and without the host.
// `name` becomes part of the test name, so it must be unique and hold just letters, digits or
// underscores.
struct TargetCase {
    const char* name;
    std::function<QCoro::Task<void>(CorvaneClient&)> call;
    QByteArray target;
};

class TargetTest : public MechanicsTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetTest, SendsTheExactTarget)
{
    try {
        // GetParam() refers to a row that outlives the test, so the row's closure stays alive
        // while its coroutine is suspended.
        run(GetParam().call(root()));
    } catch (const http::HttpFailure&) {
        // Only the request matters here; the server may refuse what it cannot find.
    }
    EXPECT_EQ(lastRequest().target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, TargetTest,
    ::testing::Values(
        TargetCase{"searchWithoutPaging",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       co_await c.getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(emptySearch());
                   },
                   "/api/v2/datasets/search/"},
        TargetCase{"searchWithOffsetOnly",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       co_await c.getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(emptySearch(), 40);
                   },
                   "/api/v2/datasets/search/?offset=40"},
        TargetCase{
            "apiTokensWithoutSub",
            [](CorvaneClient& c) -> QCoro::Task<void> { co_await c.getAPITokensApi().getApiTokenApiV3ApiTokensGet(); },
            "/api/v3/api-tokens"},
        TargetCase{"bucketsWithoutResource",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       // An absent resource drops its key, unlike the text parameters with an
                       // empty default, which go out as `name=` in the scope rows below.
                       co_await c.getS3ManagementApi().readS3BucketsApiV2S3BucketReadGet();
                   },
                   "/api/v2/S3/bucket/read/"},
        TargetCase{"publicBucket",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       co_await c.getS3ManagementApi().createS3BucketApiV2S3BucketCreatePost(
                           s::kResource, QStringLiteral("pub"), true);
                   },
                   "/api/v2/S3/bucket/create/?resource_uuid=" + s::kResource.toUtf8() + "&bucket_name=pub&public=true"},
        TargetCase{"includeListInOrder",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       // A list repeats its key once per element and keeps the list's order, so
                       // schemas comes before users. The name was not given, and its empty default
                       // is still sent.
                       const List<ScopeInclude> include{ScopeInclude::schemas, ScopeInclude::users};
                       co_await c.getScopesApi().getScopesApiV3ScopesGet(include);
                   },
                   "/api/v3/scopes?name=&include=schemas&include=users"},
        TargetCase{"emptyIncludeList",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       co_await c.getScopesApi().getScopesApiV3ScopesGet(List<ScopeInclude>());
                   },
                   "/api/v3/scopes?name="},
        TargetCase{"blankAndAmpersandInQuery",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       // A blank becomes + and the ampersand %26. A bare ampersand would end the
                       // username after `ada` and its blank and start another parameter.
                       co_await c.getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete(
                           s::kLabScope, QStringLiteral("ada & bob"));
                   },
                   "/api/v2/scope/remove_members/?scope_uuid=" + s::kLabScope.toUtf8() + "&username=ada+%26+bob"},
        TargetCase{"nonAsciiInQuery",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       // Text is escaped as UTF-8 bytes: ü is C3 BC and gives %C3%BC, while =
                       // gives %3D. The offset 0 and limit 50 are defaults, sent although the
                       // caller left them out.
                       co_await c.getLogsApi().getLogsApiV2LogsGet(QStringLiteral("jürgen=1"));
                   },
                   "/api/v2/logs/?username=j%C3%BCrgen%3D1&offset=0&limit=50"},
        TargetCase{"slashInPathParameter",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       // The value has to stay one path segment. Unescaped, its slash would add a
                       // segment, its question mark would start the query and its # the fragment.
                       co_await c.getUsersApi().getUserUsergroupsApiV3UsersSubUsergroupsGet(QStringLiteral("a/b?c#d"));
                   },
                   "/api/v3/users/a%2Fb%3Fc%23d/usergroups"},
        TargetCase{"dotInsideParameter",
                   [](CorvaneClient& c) -> QCoro::Task<void> {
                       // Dots within a longer segment go out unchanged. A segment made of nothing
                       // but one or two dots is refused, as the next test shows.
                       co_await c.getUsersApi().getUserScopesApiV3UsersSubScopesGet(QStringLiteral("a..b"));
                   },
                   "/api/v3/users/a..b/scopes?show_archived=false&show_public=false"}),
    [](const ::testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.name); });

// URL resolution drops . and .. segments, and writing a dot as %2E does not change its meaning, so
// a DELETE of /api/v3/users/.. could end up at /api/v3/ instead. The client has to fail such a
// value itself.
TEST_F(MechanicsTest, DotSegmentParameterFailsBeforeSending)
{
    const qsizetype before = requestCount();
    for (const QString& sub : {QStringLiteral(".."), QStringLiteral(".")}) {
        const auto failure = failureOf(root().getUsersApi().deleteUserApiV3UsersSubDelete(sub));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), http::HttpFailureKind::Unknown);
    }
    EXPECT_EQ(requestCount(), before);
}

TEST_F(MechanicsTest, RefreshGrantSendsOnlyItsFields)
{
    // The server refuses the unknown refresh token; only the form matters here.
    failureOf(root().getTokenApi().getTokenApiV3TokenPost(QStringLiteral("refresh_token"), std::nullopt, std::nullopt,
                                                          QStringLiteral("r+1/=")));
    // The two nullopt values, username and password, leave no key, whereas the client id and
    // secret have empty defaults and are sent. In a form a bare + reads as a blank, so r+1/= must
    // become r%2B1%2F%3D.
    EXPECT_EQ(lastRequest().body, "grant_type=refresh_token&refresh_token=r%2B1%2F%3D&client_id=&client_secret=");
}

TEST_F(MechanicsTest, LocalDateTimeInBodyFailsBeforeSending)
{
    // This body is valid, with its time in UTC, so the one thing wrong after the rebuild below is
    // the local time.
    const DatasetCreate body = DatasetCreate::fromJson(Json::parse(
        R"({"uuid":"u1","collected":"2025-03-05T10:20:30Z","name":"n","creator":"c","keywords":[],"ranking":0,"scope_uuid":"s"})"));
    const DatasetCreate local = body.rebuild(
        [](DatasetCreateBuilder& b) { b.set(&DatasetCreateFields::collected, UtcDateTime::local(2025, 3, 5, 10)); });
    const qsizetype before = requestCount();

    const auto failure = failureOf(root().getDatasetsApi().createDatasetApiV2DatasetPost(local));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), http::HttpFailureKind::Unknown);
    EXPECT_FALSE(failure->response());
    EXPECT_TRUE(failure->message().contains(QLatin1String("Must be in utc for serialization.")));
    EXPECT_EQ(failure->requestOptions().method, "POST");
    // The request options are filled in even though nothing was sent, so a caller can tell which
    // operation failed.
    EXPECT_EQ(failure->requestOptions().encodedUri(),
              (server().baseUrl() + QStringLiteral("/api/v2/dataset/")).toUtf8());
    EXPECT_TRUE(failure->error());
    EXPECT_EQ(requestCount(), before);
}

// The body is refused as in the test above, here with paging values given. The failure's URI must
// hold them, which means the query is put together even when encoding the body fails.
TEST_F(MechanicsTest, EncodingFailureCarriesTheQuery)
{
    const DatasetSearch local = emptySearch().rebuild(
        [](DatasetSearchBuilder& b) { b.set(&DatasetSearchFields::startDate, UtcDateTime::local(2025, 3, 5, 10)); });
    const qsizetype before = requestCount();
    const auto failure =
        failureOf(root().getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(local, qint64(0), qint64(20)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), http::HttpFailureKind::Unknown);
    EXPECT_TRUE(failure->requestOptions().encodedUri().endsWith("/api/v2/datasets/search/?offset=0&limit=20"));
    EXPECT_EQ(requestCount(), before);
}

struct BadReplyCase {
    const char* name;
    QByteArray body;
    QByteArray contentType;
};

class BadReplyTest : public MechanicsTest, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(BadReplyTest, ListReplyThatDoesNotDecodeFailsWithTheReply)
{
    answerNext("POST", QStringLiteral("/api/v2/datasets/search/"), 200, GetParam().body, GetParam().contentType);
    const auto failure = failureOf(root().getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(emptySearch()));
    ASSERT_TRUE(failure);
    // The status was a success, so the kind is Unknown and not BadResponse, which an error status
    // gives. The reply stays attached for the caller to inspect.
    EXPECT_EQ(failure->kind(), http::HttpFailureKind::Unknown);
    ASSERT_TRUE(failure->response());
    EXPECT_EQ(failure->response()->statusCode, 200);
    EXPECT_EQ(failure->requestOptions().path, QStringLiteral("/api/v2/datasets/search/"));
    EXPECT_TRUE(failure->error());
}

// Empty text under text/plain is a value of the wrong type, while an empty body under
// application/json counts as absent in AbsentBodyTest. The text [] is not parsed, since the
// content type decides and not the look of the body.
INSTANTIATE_TEST_SUITE_P(Replies, BadReplyTest,
                         ::testing::Values(BadReplyCase{"objectInsteadOfArray", R"({"items":[]})", "application/json"},
                                           BadReplyCase{"emptyText", {}, "text/plain"},
                                           BadReplyCase{"textThatLooksLikeJson", "[]", "text/plain"},
                                           BadReplyCase{"malformedJson", "[{", "application/json"},
                                           BadReplyCase{"elementMissingRequiredField", R"([{"uuid":"x"}])",
                                                        "application/problem+json"}),
                         [](const ::testing::TestParamInfo<BadReplyCase>& p) { return std::string(p.param.name); });

struct AbsentBodyCase {
    const char* name;
    int status;
    QByteArray body;
    QByteArray contentType;
};

class AbsentBodyTest : public MechanicsTest, public ::testing::WithParamInterface<AbsentBodyCase> {};

TEST_P(AbsentBodyTest, ReplyWithoutAValueHasAnAbsentBody)
{
    // An answer serves one request, so the second operation needs its own. The two cover a reply
    // read as a single object and one read as a list; for both an absent body is no failure.
    answerNext("GET", QStringLiteral("/api/v3/me"), GetParam().status, GetParam().body, GetParam().contentType);
    const auto me = run(root().getMeApi().getMeApiV3MeGet());
    EXPECT_EQ(me.statusCode, GetParam().status);
    EXPECT_FALSE(me.data);

    answerNext("POST", QStringLiteral("/api/v2/datasets/search/"), GetParam().status, GetParam().body,
               GetParam().contentType);
    EXPECT_FALSE(run(root().getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(emptySearch())).data);
}

// JSON null counts as absent, also with blanks around it, as does an empty JSON body. With 204 a
// text/plain type makes no difference, although with 200 the same empty text fails in
// BadReplyTest.
INSTANTIATE_TEST_SUITE_P(Replies, AbsentBodyTest,
                         ::testing::Values(AbsentBodyCase{"noContentWithoutType", 204, {}, {}},
                                           AbsentBodyCase{"noContentWithTextType", 204, {}, "text/plain"},
                                           AbsentBodyCase{"emptyJson", 200, {}, "application/json"},
                                           AbsentBodyCase{"jsonNull", 200, "null", "application/json"},
                                           AbsentBodyCase{"jsonNullAmidBlanks", 201, " null\n", "application/json"}),
                         [](const ::testing::TestParamInfo<AbsentBodyCase>& p) { return std::string(p.param.name); });

TEST_F(MechanicsTest, JsonValueReplyHoldsPlainText)
{
    answerNext("PATCH", QStringLiteral("/api/v2/dataset/"), 200, "updated", "text/plain; charset=utf-8");
    // This operation returns plain JSON rather than a class. The bare word updated is not valid
    // JSON, so its text type must lead to a JSON string, charset parameter or not.
    const auto reply = run(root().getDatasetsApi().updateDatasetApiV2DatasetPatch(
        s::kCooldown1, DatasetUpdate::fromJson(Json::parse(R"({"ranking":2})"))));
    EXPECT_EQ(reply.data, Json("updated"));
}

TEST_F(MechanicsTest, DistinctDatesKeepTheReplyOrder)
{
    answerNext("POST", QStringLiteral("/api/v2/datasets/distinct_dates/"), 200,
               R"(["2025-03-05","2024-12-31","2025-03-05T23:30:00-02:00"])", "application/json");
    const auto reply =
        run(root().getDatasetsApi().datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost(emptySearch()));
    ASSERT_TRUE(reply.data);
    // The 2024 date stays second, so nothing is sorted. The third entry has a time and an offset:
    // 23:30 at -02:00 is 01:30 UTC on the next day, hence 6 March.
    EXPECT_EQ(reply.data->items(), (std::vector<Date>{Date(2025, 3, 5), Date(2024, 12, 31), Date(2025, 3, 6)}));
}

TEST_F(MechanicsTest, UndecodedDeletionsSucceedWhateverTheBody)
{
    // The * stands for the id at the end of the path. The four answers differ in path, so they can
    // be registered together and each waits for its own operation.
    answerNext("DELETE", QStringLiteral("/api/v3/schemas/*"), 200, R"({"unexpected":true})", "application/json");
    answerNext("DELETE", QStringLiteral("/api/v3/users/*"), 200, "gone", "text/plain");
    answerNext("DELETE", QStringLiteral("/api/v3/usergroups/*"), 202, "[1,2]", "application/json");
    answerNext("DELETE", QStringLiteral("/api/v3/api-tokens/*"), 200, "", "text/html");

    EXPECT_EQ(run(root().getSchemasApi().deleteSchemaApiV3SchemasSchemaUuidDelete(s::kLegacySchema)).statusCode, 200);
    EXPECT_EQ(run(root().getUsersApi().deleteUserApiV3UsersSubDelete(s::kCarol)).data,
              http::ResponseData(QStringLiteral("gone")));
    EXPECT_EQ(
        run(root().getUserGroupsApi().deleteUsergroupApiV3UsergroupsUsergroupUidDelete(s::kFederatedGroup)).statusCode,
        202);
    EXPECT_EQ(
        run(root().getAPITokensApi().deleteApiTokenApiV3ApiTokensApiTokenUidDelete(QStringLiteral("t1"))).statusCode,
        200);
}

TEST_F(MechanicsTest, ErrorStatusPassesThroughWithTheServerBody)
{
    // A plain user may not list every user.
    signInAs(s::kAlice);
    const auto failure = failureOf(root().getUsersApi().getUsersApiV3UsersGet());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), http::HttpFailureKind::BadResponse);
    ASSERT_TRUE(failure->response());
    EXPECT_EQ(failure->response()->statusCode, 403);
    // get_if gives null when the body was not decoded as JSON, and the check below stops the test
    // before it is read.
    const auto* body = std::get_if<Json>(&failure->response()->data);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->contains("detail"));
}

TEST_F(MechanicsTest, TypedReplyKeepsTheRawReplyParts)
{
    const auto reply = run(root().getMeApi().getMeApiV3MeGet());
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_FALSE(reply.statusMessage.isEmpty());
    EXPECT_FALSE(reply.isRedirect);
    EXPECT_TRUE(http::isJsonContentType(reply.headers.value("content-type").value_or(QByteArray())));
    EXPECT_EQ(reply.requestOptions.method, "GET");
    EXPECT_EQ(reply.requestOptions.extra.value(QStringLiteral("secure")), QVariant(auth::oauth2PasswordBearer()));
}

TEST_F(MechanicsTest, SeveralOperationsInFlightOnOneObject)
{
    // Holding back the first reply keeps both requests open together and lets the second be
    // answered first.
    server().faults().delayNext("GET", QStringLiteral("/api/v3/me"), std::chrono::milliseconds(100));
    const MeApi me = root().getMeApi();
    auto both = [](MeApi api) -> QCoro::Task<int> {
        // A QCoro::Task starts running when it is called, not when it is awaited, so both requests
        // are under way before the first co_await. Awaiting them in turn then just collects the
        // results.
        auto first = api.getMeApiV3MeGet();
        auto second = api.getMeApiV3MeGet();
        const auto a = co_await std::move(first);
        const auto b = co_await std::move(second);
        co_return a.statusCode + b.statusCode;
    };
    // 400 is the sum of two 200 statuses, not an error status.
    EXPECT_EQ(run(both(me)), 400);
}

}  // namespace
}  // namespace sondrix::rest::api::testing
