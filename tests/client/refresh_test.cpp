/*
 * Signs a client in against a development server and checks when it renews its access token, holds
 * requests back, sends them again or ends the sign-in. A token close to its expiry is renewed
 * before a request leaves, while a 401 is answered by one renewal and one resend. Tests arm the
 * server's faults after signing in, so that the sign-in itself is not hit, then judge the client
 * by the server's request log, the stored tokens and the routes it navigated to.
 */
#include "client_fixture.h"

namespace sondrix::client::testing {
namespace {

using rest::http::HttpFailure;

// Starts `count` user-list requests at once; yields how many succeeded and the failures of the others.
struct Outcome {
    int ok = 0;
    QStringList failures;
};

// The task writes to the caller's Outcome through a reference after it resumes, so that Outcome
// must outlive the task. Adding exactly one success or one failure per request is what lets
// concurrently() tell when all of them have ended.
QCoro::Task<> listUsers(ApiClient& api, Outcome& out)
{
    try {
        co_await api.getUsersV3();
        ++out.ok;
    } catch (const HttpFailure& f) {
        out.failures << f.message();
    }
}

class RefreshTest : public ClientTest {
protected:
    Outcome concurrently(int count)
    {
        Outcome out;
        // No task is awaited before the next one starts, so the requests overlap and meet the same
        // expiring token.
        for (int i = 0; i < count; ++i) {
            core::detach(listUsers(api(), out));
        }
        // Successes and failures both count towards the end: with six requests, 5 + 1 ends the
        // wait just as 6 + 0 does. The tasks still write to the local Outcome until then, so it is
        // returned only afterwards.
        EXPECT_TRUE(waitUntil([&] { return out.ok + out.failures.size() == count; }, std::chrono::seconds(60)));
        return out;
    }
    // Signs in with tokens already inside their last 120 seconds.
    void signInExpiring()
    {
        signIn();
        // 60 seconds left is less than 120, so the next secured request has to renew the token
        // first.
        api().tokens().expiresAt = QDateTime::currentDateTime().addSecs(60);
        // Drops the sign-in's own traffic, so that later counts cover only what the test sends.
        server().requestLog().clear();
    }
};

TEST_F(RefreshTest, ExpiringTokenIsRefreshedOnceForConcurrentRequests)
{
    signInExpiring();
    const QString before = *api().tokens().accessToken;
    const Outcome out = concurrently(6);
    EXPECT_EQ(out.ok, 6) << out.failures.join(QLatin1Char('|')).toStdString();
    // The server honours a refresh token once: a second refresh would have signed the user out.
    EXPECT_EQ(refreshGrants(), 1);
    ASSERT_TRUE(api().tokens().accessToken);
    EXPECT_NE(*api().tokens().accessToken, before);
    const auto users = requests("/api/v3/users", "GET");
    ASSERT_EQ(users.size(), 6);
    // All six requests carry the renewed token, which shows that they were held until the refresh
    // had ended.
    for (const auto& r : users) {
        EXPECT_EQ(r.header("Authorization"), "Bearer " + api().tokens().accessToken->toUtf8());
    }
}

TEST_F(RefreshTest, RefreshThatStaysExpiringAbortsTheRequest)
{
    signInExpiring();
    // The renewed token gets a lifetime of 60 too, again below 120, so the check after the refresh
    // still finds it expiring and the request is given up instead of refreshed once more.
    server().setTokenLifetime(60);
    const Outcome out = concurrently(1);
    EXPECT_EQ(out.failures, QStringList{QStringLiteral("token was not refreshed, request aborted.")});
    EXPECT_EQ(requests("/api/v3/users").size(), 0);
}

TEST_F(RefreshTest, TokenPathsGoOutWithoutRefresh)
{
    signInExpiring();
    run(api().getApiKeys());
    EXPECT_EQ(refreshGrants(), 0);
}

TEST_F(RefreshTest, First401IsRefreshedAndSentAgain)
{
    signIn();
    // Without a count the fault hits one request, so the resend gets the real answer.
    server().faults().failNext("GET", QStringLiteral("/api/v3/users"), 401, R"({"detail":"Not authenticated"})");
    const auto users = run(api().getUsersV3());
    EXPECT_FALSE(users.empty());
    EXPECT_EQ(refreshGrants(), 1);
    const auto sent = requests("/api/v3/users", "GET");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + api().tokens().accessToken->toUtf8());
    EXPECT_TRUE(api().signedInUser());
}

TEST_F(RefreshTest, Second401SignsOut)
{
    signIn();
    // The closing 2 refuses both the first request and its resend.
    server().faults().failNext("GET", QStringLiteral("/api/v3/users"), 401, R"({"detail":"Not authenticated"})", 2);
    try {
        run(api().getUsersV3());
        FAIL();
    } catch (const HttpFailure& f) {
        EXPECT_EQ(f.statusCode(), 401);
        // The mark belongs to the resend, so the failure that reaches the caller is that of the
        // second attempt.
        EXPECT_EQ(f.requestOptions().extra.value(QStringLiteral("is401Retry")).toBool(), true);
    }
    // The sign-out may finish after the request has failed, so its effects are waited for.
    EXPECT_TRUE(waitUntil([&] { return !api().tokens().accessToken && !api().signedInUser(); }));
    EXPECT_TRUE(waitUntil([&] { return navigator.routes == QStringList{QStringLiteral("/login")}; }));
    EXPECT_EQ(refreshGrants(), 1);
}

TEST_F(RefreshTest, RefusedRefreshSignsOut)
{
    signInExpiring();
    server().faults().failNext("POST", QStringLiteral("/api/v3/token"), 400, R"({"detail":"Invalid refresh token"})");
    const Outcome out = concurrently(3);
    EXPECT_EQ(out.ok, 0);
    EXPECT_EQ(out.failures.size(), 3);
    // The three requests share one refused grant and fail with it; none of them tries a grant of
    // its own.
    EXPECT_EQ(refreshGrants(), 1);
    EXPECT_TRUE(waitUntil([&] { return navigator.routes == QStringList{QStringLiteral("/login")}; }));
    EXPECT_FALSE(api().tokens().accessToken);
    EXPECT_TRUE(secrets->values.isEmpty());
}

TEST_F(RefreshTest, RefreshGrantAnswered401DoesNotWaitForItself)
{
    signIn();
    const QString token = *api().tokens().accessToken;
    server().faults().failNext("GET", QStringLiteral("/api/v3/users"), 401, "{}");
    server().faults().failNext("POST", QStringLiteral("/api/v3/token"), 401, "{}");
    const auto started = std::chrono::steady_clock::now();
    // The refresh fails and ends; the request fails with it, and the sign-in stays as it was.
    EXPECT_THROW(run(api().getUsersV3()), HttpFailure);
    // A 401 on the grant that led to another refresh would wait for the one in flight until the
    // timeout, so ending sooner shows that it did not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, api().refreshTimeout());
    EXPECT_EQ(refreshGrants(), 1);
    EXPECT_EQ(api().tokens().accessToken, token);
    EXPECT_TRUE(navigator.routes.isEmpty());
}

TEST_F(RefreshTest, DroppedConnectionMapsToNetworkError)
{
    signIn();
    // The network layer sends an idempotent request once more on a dropped kept-alive connection.
    server().faults().dropNext("GET", QStringLiteral("/api/v3/users"), 3);
    const auto message =
        run(runApiAction([this]() -> QCoro::Task<> { co_await api().getUsersV3(); }, QStringLiteral("load the users")));
    EXPECT_EQ(message,
              QStringLiteral("Network connection error. Please check your internet connection and try again."));
    // A lost connection says nothing about the token, so no renewal is tried.
    EXPECT_EQ(refreshGrants(), 0);
}

TEST_F(RefreshTest, NoExpiryStoredSendsWithoutRefresh)
{
    signIn();
    // With no expiry to compare against, the client cannot call the token expiring; it logs that
    // and sends the request.
    api().tokens().expiresAt.reset();
    EXPECT_NO_THROW(run(api().getUsersV3()));
    EXPECT_EQ(refreshGrants(), 0);
    EXPECT_TRUE(appLog().contains(QLatin1String("checking if token expired but no expiration is available")));
}

}  // namespace
}  // namespace sondrix::client::testing
