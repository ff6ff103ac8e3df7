// The fault knobs: a given status and body for the next N matching requests, a delay, a dropped
// connection, a body cut short and a request that is never answered; every one is still logged.
#include <QElapsedTimer>

#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

// The token is fetched during the set-up, before a test adds its rules, so a rule cannot disturb
// that step. It is then reused by me(), the request most of these rules aim at.
class FaultsTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        token_ = tokenFor(seed::kAlice);
    }
    Reply me(std::optional<int> timeoutMs = {})
    {
        Request r{"GET", "/api/v3/me", {}, {}, token_};
        // Left empty, the request carries no time limit of its own; the tests with long delays or
        // stalls pass one so that they end soon.
        r.timeoutMs = timeoutMs;
        return send(r);
    }
    QByteArray token_;
};

TEST_F(FaultsTest, StatusAndBodyForTheNextNMatchingRequests)
{
    // The count of 2 is used up by the two rounds of the loop, and the third request gets the
    // normal answer. The log holds three entries, so the faulted requests are in it too.
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 503, R"({"detail":"maintenance"})", 2);
    for (int i = 0; i < 2; ++i) {
        const Reply r = me();
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.detail(), "maintenance");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
    EXPECT_EQ(me().status, 200);
    EXPECT_EQ(server().requestLog().matching("/api/v3/me").size(), 3);
}

TEST_F(FaultsTest, RulesMatchMethodAndPathPrefix)
{
    // An empty method matches GET here, the trailing star makes the path a prefix, and -1 keeps
    // the rule alive until clear(). Both the list with its query and the single scope match, while
    // schemas does not.
    server().faults().failNext({}, QStringLiteral("/api/v3/scopes*"), 500, {}, -1);
    EXPECT_EQ(get("/api/v3/scopes?name=&include=schemas", token_).status, 500);
    EXPECT_EQ(get("/api/v3/scopes/" + seed::kLabScope.toUtf8(), token_).status, 500);
    EXPECT_EQ(get("/api/v3/schemas?name=&include_deprecated=true", token_).status, 200);
    server().faults().failNext("POST", QStringLiteral("/api/v3/me"), 418);
    EXPECT_EQ(me().status, 200);  // another method
    server().faults().clear();
    EXPECT_EQ(get("/api/v3/scopes/" + seed::kLabScope.toUtf8(), token_).status, 200);
}

TEST_F(FaultsTest, StatusWithoutBodyHasNoBody)
{
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 401);
    const Reply r = me();
    EXPECT_EQ(r.status, 401);
    // Without a given body the server adds none of its own, not even an error detail.
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(FaultsTest, DelayedRequestsAreStillAnswered)
{
    server().faults().delayNext("GET", QStringLiteral("/api/v3/me"), std::chrono::milliseconds(300));
    QElapsedTimer elapsed;
    elapsed.start();
    const Reply r = me();
    EXPECT_EQ(r.status, 200);
    // Just a lower bound is checked, since a busy machine may take longer than the delay.
    EXPECT_GE(elapsed.elapsed(), 300);
}

TEST_F(FaultsTest, ADelayLongerThanTheClientWaitsTimesOut)
{
    server().faults().delayNext("GET", QStringLiteral("/api/v3/me"), std::chrono::seconds(5));
    // The client gives up after 200 ms, long before the five seconds pass, so there is no HTTP
    // status and it reads as 0.
    const Reply r = me(200);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error, QNetworkReply::NoError);
}

TEST_F(FaultsTest, DelayCombinesWithAStatus)
{
    // Both rules apply to one request: the delay does not use it up before the status rule sees
    // it.
    server().faults().delayNext("GET", QStringLiteral("/api/v3/me"), std::chrono::milliseconds(50));
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 502);
    EXPECT_EQ(me().status, 502);
}

TEST_F(FaultsTest, DroppedConnection)
{
    // Qt's client sends a request once more when the connection closes before any reply; drop that too.
    server().faults().dropNext("POST", QStringLiteral("/api/v3/token"), 2);
    // This one call uses up both drops, the first try and Qt's repeat, which is why the log shows
    // two entries and the next sign-in succeeds.
    const Reply r = signIn(seed::kAlice, QStringLiteral("sondrix-dev"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(server().requestLog().matching("/api/v3/token").size(), 2);
    EXPECT_EQ(signIn(seed::kAlice, QStringLiteral("sondrix-dev")).status, 200);
}

TEST_F(FaultsTest, TruncatedBody)
{
    server().faults().truncateNext("POST", QStringLiteral("/api/v3/token"));
    const Reply r = signIn(seed::kAlice, QStringLiteral("sondrix-dev"));
    EXPECT_NE(r.error, QNetworkReply::NoError);
    // The part that did arrive is no complete JSON, and json() reports that as a discarded value.
    EXPECT_TRUE(r.json().is_discarded());
}

TEST_F(FaultsTest, StalledRequestNeverAnswersButTheServerGoesOn)
{
    server().faults().stallNext("GET", QStringLiteral("/api/v3/me"));
    const Reply stalled = me(300);
    EXPECT_EQ(stalled.status, 0);
    EXPECT_NE(stalled.error, QNetworkReply::NoError);
    // The stall was for one request, so the next one on the same path is answered although the
    // first never was.
    EXPECT_EQ(me().status, 200);
}

}  // namespace
}  // namespace sondrix::devserver::testing
