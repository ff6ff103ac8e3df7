// HttpClient on its own: URLs it opens, time-outs, connection faults, reply bodies, redirects and the
// interceptor chain.
#include <QCryptographicHash>
#include <QTcpServer>

#include "api_fixture.h"
#include "canned_server.h"

namespace sondrix::rest::api::testing {
namespace {

using http::HttpFailureKind;
using namespace std::chrono_literals;

class HttpClientTest : public ApiTest {
protected:
    http::RequestOptions get(const QString& path) { return http().compose("GET", path); }
    // Takes the options by value, so a test can send the same request again. The result is empty,
    // and the test already marked as failed, when the fetch succeeds; hence the ASSERT_TRUE before
    // a failure is dereferenced.
    std::optional<http::HttpFailure> fail(http::RequestOptions o) { return failureOf(http().fetch(std::move(o))); }
};

TEST_F(HttpClientTest, OpensOnlyHttpAndHttpsUrls)
{
    const qsizetype before = requestCount();
    for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("data:text/plain,hello"),
                               QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("/relative/only")}) {
        // Built by hand with nothing but a path, so "/relative/only" has no base URL to complete
        // it and is refused like the foreign schemes.
        http::RequestOptions o;
        o.path = url;
        const auto failure = fail(o);
        ASSERT_TRUE(failure) << url.toStdString();
        EXPECT_EQ(failure->kind(), HttpFailureKind::Unknown);
        EXPECT_FALSE(failure->response());
    }
    EXPECT_EQ(requestCount(), before);
}

TEST_F(HttpClientTest, JoinsBaseUrlAndPath)
{
    // The base now ends in a slash and the path begins with one and has a double slash inside; the
    // joined target must come out with single slashes.
    http().options().baseUrl = server().baseUrl() + QStringLiteral("/");
    try {
        run(http().fetch(get(QStringLiteral("/api//v3/me"))));
    } catch (const http::HttpFailure&) {
    }
    EXPECT_EQ(lastRequest().target, "/api/v3/me");

    // An absolute http(s) path ignores the base URL (signed links).
    http().options().baseUrl = QStringLiteral("http://127.0.0.1:1");
    // Had the path been joined to the base on port 1, the request would not have reached this
    // server and its last target would still be "/api/v3/me".
    try {
        run(http().fetch(get(server().baseUrl() + QStringLiteral("/api/v3/users"))));
    } catch (const http::HttpFailure&) {
    }
    EXPECT_EQ(lastRequest().target, "/api/v3/users");
}

TEST_F(HttpClientTest, DefaultHeadersGoWithEveryRequestAndRequestHeadersWin)
{
    http().options().headers.set("X-ID-Token", "id-1");
    http().options().headers.set("X-Other", "base");
    http::RequestOptions o = get(QStringLiteral("/api/v3/me"));
    // Header names match without regard to case, so "x-other" replaces the default "X-Other"
    // instead of being sent beside it.
    o.headers.set("x-other", "mine");
    fail(o);
    EXPECT_EQ(lastRequest().header("X-ID-Token"), "id-1");
    EXPECT_EQ(lastRequest().header("X-Other"), "mine");
    EXPECT_FALSE(lastRequest().hasHeader("Cookie"));
}

TEST_F(HttpClientTest, ReceiveTimeoutWhenTheServerIsSlowOrSilent)
{
    server().faults().delayNext("GET", QStringLiteral("/api/v3/me"), 5s);
    http::RequestOptions slow = get(QStringLiteral("/api/v3/me"));
    // The request's own limit wins over the 30 seconds set in the fixture; 200 ms runs out long
    // before the 5 s delay ends.
    slow.receiveTimeout = 200ms;
    auto failure = fail(slow);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::ReceiveTimeout);

    server().faults().stallNext("GET", QStringLiteral("/api/v3/me"));
    failure = fail(slow);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::ReceiveTimeout);
}

TEST_F(HttpClientTest, ConnectionFaultsAreConnectionErrors)
{
    // Qt sends a request once more when a kept-alive connection closes under it; drop that one too.
    server().faults().dropNext("GET", QStringLiteral("/api/v3/me"), 3);
    auto failure = fail(get(QStringLiteral("/api/v3/me")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::ConnectionError);

    // Binding to port 0 lets the system pick a free port. The probe closes at the end of the
    // block, so the number is copied out first, and a later connection finds nobody listening
    // there.
    quint16 freePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    http::RequestOptions refused = get(QStringLiteral("/x"));
    refused.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(freePort);
    failure = fail(refused);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::ConnectionError);
    EXPECT_FALSE(failure->response());
}

TEST_F(HttpClientTest, ReplyBodiesByContentType)
{
    // Replies are handed out in the order they were pushed, whatever the path, so the fetches
    // below must keep the same order.
    CannedServer canned;
    canned.push(CannedServer::reply(200, "Content-Type: application/json\r\n"));
    canned.push(CannedServer::reply(200, "Content-Type: application/vnd.x+json; charset=utf-8\r\n", R"({"a":1})"));
    canned.push(CannedServer::reply(200, "Content-Type: text/plain\r\n", "caf\xc3\xa9 \xff"));
    canned.push(CannedServer::reply(200, {}, "\x01\x02"));
    http().options().baseUrl = canned.baseUrl();

    // An empty JSON body counts as no data, not as a parse error.
    EXPECT_FALSE(run(http().fetch(get(QStringLiteral("/a")))).hasData());
    // The "+json" suffix is enough to have the body parsed, even with a charset parameter after
    // it.
    EXPECT_EQ(run(http().fetch(get(QStringLiteral("/b")))).data, http::ResponseData(Json::parse(R"({"a":1})")));
    // Text is decoded as UTF-8: the bytes c3 a9 become U+00E9, and the lone ff, which is invalid,
    // becomes U+FFFD.
    EXPECT_EQ(run(http().fetch(get(QStringLiteral("/c")))).data,
              http::ResponseData(QStringLiteral("caf\u00e9 \ufffd")));
    http::RequestOptions bytes = get(QStringLiteral("/d"));
    // Asks for the raw bytes, so the body comes back undecoded although the reply names no content
    // type.
    bytes.responseType = http::ResponseType::Bytes;
    EXPECT_EQ(run(http().fetch(bytes)).data, http::ResponseData(QByteArray("\x01\x02")));
}

TEST_F(HttpClientTest, ListOperationWithEmptyJsonReplyYieldsNoList)
{
    CannedServer canned;
    canned.push(CannedServer::reply(200, "Content-Type: application/json\r\n"));
    canned.push(CannedServer::reply(200, "Content-Type: application/json\r\n"));
    http().options().baseUrl = canned.baseUrl();
    const auto search = run(
        root().getDatasetsApi().datasetSearchApiV2DatasetsSearchPost(DatasetSearch::fromJson(Json::object()), 0, 20));
    EXPECT_EQ(search.statusCode, 200);
    // The data stays unset instead of turning into an empty list, so callers have to check it even
    // when the status is 200.
    EXPECT_FALSE(search.data.has_value());
    EXPECT_FALSE(run(root().getScopeApi().getScopesApiV2ScopesGet()).data.has_value());
}

TEST_F(HttpClientTest, RedirectsWithinHttpAreFollowedAndRecorded)
{
    CannedServer canned;
    // The target is on the same server, whose next canned reply then answers "/moved".
    canned.push(CannedServer::reply(302, "Location: " + canned.baseUrl().toUtf8() + "/moved\r\n"));
    canned.push(CannedServer::reply(200, "Content-Type: application/json\r\n", "[]"));
    http().options().baseUrl = canned.baseUrl();
    const auto reply = run(http().fetch(get(QStringLiteral("/start"))));
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_TRUE(reply.isRedirect);
    // One hop gives one record, holding the place the client was sent to.
    ASSERT_EQ(reply.redirects.size(), 1);
    EXPECT_EQ(reply.redirects[0].location.path(), QStringLiteral("/moved"));
    ASSERT_EQ(canned.requests().size(), 2);
    EXPECT_TRUE(canned.requests()[1].startsWith("GET /moved "));
}

TEST_F(HttpClientTest, RefusedRedirects)
{
    // The two servers listen on different ports, which makes them different origins.
    CannedServer first;
    CannedServer other;
    // This reply stays queued through the two refused attempts and is used by the last fetch of
    // the test.
    other.push(CannedServer::reply(200, "Content-Type: application/json\r\n", "[]"));
    first.push(CannedServer::reply(302, "Location: file:///etc/passwd\r\n"));
    first.push(CannedServer::reply(307, "Location: " + other.baseUrl().toUtf8() + "/x\r\n"));
    http().options().baseUrl = first.baseUrl();

    // Not followed: the client fails with the redirect reply itself.
    auto failure = fail(get(QStringLiteral("/to-file")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 302);
    // A count of one shows that the client neither retried nor asked for anything else after the
    // refusal.
    EXPECT_EQ(first.requests().size(), 1);

    // Credentials stay with their origin.
    http::RequestOptions withToken = get(QStringLiteral("/to-other"));
    withToken.headers.set("Authorization", "Bearer secret");
    failure = fail(withToken);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::Unknown);
    // The refusal has to come before the second server is contacted, or the header would already
    // have left its origin.
    EXPECT_TRUE(other.requests().isEmpty());

    // Without them the same redirect is followed.
    first.push(CannedServer::reply(307, "Location: " + other.baseUrl().toUtf8() + "/x\r\n"));
    // The path and the redirect are the same as before; the missing Authorization header is the
    // difference.
    EXPECT_EQ(run(http().fetch(get(QStringLiteral("/to-other")))).statusCode, 200);
    ASSERT_EQ(other.requests().size(), 1);
}

TEST_F(HttpClientTest, NoRedirectsFollowedWhenNoneAllowed)
{
    CannedServer canned;
    canned.push(CannedServer::reply(302, "Location: " + canned.baseUrl().toUtf8() + "/moved\r\n"));
    http().options().baseUrl = canned.baseUrl();
    http::RequestOptions o = get(QStringLiteral("/start"));
    // With no hop allowed, the 302 is treated as a bad response and keeps its status, and "/moved"
    // is not requested.
    o.maxRedirects = 0;
    const auto failure = fail(o);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::BadResponse);
    EXPECT_EQ(failure->statusCode(), 302);
    EXPECT_EQ(canned.requests().size(), 1);
}

TEST_F(HttpClientTest, JsonBodyWithoutContentTypeIsSentAsJson)
{
    http::RequestOptions o = http().compose("POST", QStringLiteral("/api/v2/datasets/search/"));
    // The content type is left unset on purpose here; the client has to derive it from the JSON
    // value.
    o.data = Json::object();
    // The outcome is not examined further, as the checks concern the request that the server
    // logged.
    fail(o);
    EXPECT_EQ(lastRequest().header("Content-Type"), "application/json");
    EXPECT_EQ(lastRequest().body, "{}");
}

// Records what it saw; rejects, answers or re-sends as told.
class ScriptedInterceptor : public http::Interceptor {
public:
    // Reject and Resolve act in the request hook, RetryOn401 in the error hook, and Pass merely
    // counts.
    enum class Mode { Pass, Reject, Resolve, RetryOn401 };
    // The client is used by RetryOn401 alone, which needs a non-null one that is still alive when
    // the error hook runs.
    ScriptedInterceptor(Mode mode, http::HttpClient* client = nullptr) : mode_(mode), client_(client) {}

    QCoro::Task<http::RequestAction> onRequest(http::RequestOptions& options) override
    {
        // Counted before the mode is looked at, so a rejected or answered request is included.
        ++requests;
        if (mode_ == Mode::Reject) {
            co_return http::RequestAction::reject(
                http::HttpFailure(HttpFailureKind::Unknown, options, QStringLiteral("stopped")));
        }
        if (mode_ == Mode::Resolve) {
            http::HttpResponse r;
            r.requestOptions = options;
            r.statusCode = 299;
            co_return http::RequestAction::resolve(r);
        }
        co_return http::RequestAction::next();
    }
    QCoro::Task<http::ErrorAction> onError(const http::HttpFailure& failure) override
    {
        ++errors;
        // The mark in the extra map limits the re-send to one. On a first failure the key is
        // missing, which reads as false; on the re-sent request it is true and the failure passes
        // on.
        if (mode_ == Mode::RetryOn401 && failure.statusCode() == 401 &&
            !failure.requestOptions().extra.value(QStringLiteral("is401Retry")).toBool()) {
            // The failure is const, so its options are copied. The copy keeps path and headers and
            // gains the mark.
            http::RequestOptions again = failure.requestOptions();
            again.extra.insert(QStringLiteral("is401Retry"), true);
            // The re-send is an ordinary fetch and can throw. In that case the resolve below is
            // skipped and the failure travels out of this hook.
            http::HttpResponse r = co_await client_->fetch(again);
            co_return http::ErrorAction::resolve(std::move(r));
        }
        co_return http::ErrorAction::next();
    }

    int requests = 0;
    int errors = 0;

private:
    Mode mode_;
    http::HttpClient* client_;
};

TEST_F(HttpClientTest, RequestHookRejectionReachesTheCallerWithoutSending)
{
    auto reject = std::make_shared<ScriptedInterceptor>(ScriptedInterceptor::Mode::Reject);
    auto after = std::make_shared<ScriptedInterceptor>(ScriptedInterceptor::Mode::Pass);
    // Interceptors run in list order, so the rejecting one must be added first for the second
    // counter to prove anything.
    http().interceptors().push_back(reject);
    http().interceptors().push_back(after);
    const qsizetype before = requestCount();
    const auto failure = fail(get(QStringLiteral("/api/v3/me")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("stopped"));
    // A rejection ends the chain at once: later interceptors see neither the request nor the
    // error.
    EXPECT_EQ(after->requests, 0);
    EXPECT_EQ(after->errors, 0);
    EXPECT_EQ(requestCount(), before);
}

TEST_F(HttpClientTest, RequestHookCanAnswerWithoutSending)
{
    http().interceptors().push_back(std::make_shared<ScriptedInterceptor>(ScriptedInterceptor::Mode::Resolve));
    const qsizetype before = requestCount();
    // The status 299 comes from the interceptor's own response, which tells it apart from a server
    // reply.
    EXPECT_EQ(run(http().fetch(get(QStringLiteral("/api/v3/me")))).statusCode, 299);
    EXPECT_EQ(requestCount(), before);
}

TEST_F(HttpClientTest, ErrorHookCanResendOnceAndResolve)
{
    const QByteArray token = signInAs(seed::kAlice);
    auto retry = std::make_shared<ScriptedInterceptor>(ScriptedInterceptor::Mode::RetryOn401, &http());
    http().interceptors().push_back(retry);
    // One 401 is queued: the first request takes it, the re-send gets the real answer, and the log
    // ends up with two entries.
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 401, R"({"detail":"expired"})");

    const auto me = run(root().getMeApi().getMeApiV3MeGet());
    EXPECT_EQ(me.data.value()->sub, seed::kAlice);
    const auto logged = server().requestLog().matching("/api/v3/me", "GET");
    ASSERT_EQ(logged.size(), 2);
    // The re-sent request must carry the token again.
    EXPECT_EQ(logged[1].header("Authorization"), "Bearer " + token);
    // The error hook ran for the first 401 and not for the successful re-send.
    EXPECT_EQ(retry->errors, 1);

    // A second 401 on the re-send reaches the caller.
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 401, R"({"detail":"expired"})", 2);
    const auto failure = failureOf(root().getMeApi().getMeApiV3MeGet());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
}

}  // namespace
}  // namespace sondrix::rest::api::testing

namespace sondrix::rest::api::testing {
namespace {

TEST_F(HttpClientTest, SignedLinksGoThroughAPlainClientWithoutCredentials)
{
    // The token is stored on the fixture's client, so its absence from the upload below is a real
    // result and not just a matter of nobody being signed in.
    signInAs(seed::kAlice);
    const auto link =
        run(root().getFilesApi().getPresignedLinkSingleApiV2FilePresignedLinkSinglePartGet(seed::kAnnouncedFile, 1));
    const QString url = link.data.value()->url;

    // A separate client without the root's interceptors. It needs no base URL because the link is
    // absolute.
    http::HttpClient plain;
    http::RequestOptions put = plain.compose("PUT", url);
    put.data = QByteArray("payload\n");
    put.contentType = QByteArray("application/octet-stream");
    const auto stored = run(plain.fetch(put));
    EXPECT_EQ(stored.statusCode, 200);
    // The server returns the MD5 of the body in hex, inside double quotes. A missing header turns
    // into an empty value, which fails the comparison instead of dereferencing nothing.
    EXPECT_EQ(stored.headers.value("ETag").value_or(QByteArray()),
              '"' + QCryptographicHash::hash("payload\n", QCryptographicHash::Md5).toHex() + '"');
    EXPECT_FALSE(lastRequest().hasHeader("Authorization"));
    EXPECT_EQ(lastRequest().body, "payload\n");
}

}  // namespace
}  // namespace sondrix::rest::api::testing
