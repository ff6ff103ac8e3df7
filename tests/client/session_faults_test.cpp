// The sign-in survives a bad moment of the server: a refresh that fails for a passing reason keeps the
// tokens, a 401 for a token renewed meanwhile is answered with the current one, one grant is ever in flight,
// and a sign-out completes even when the credential store fails.
#include <functional>

#include "client_fixture.h"

namespace sondrix::client::testing {
namespace {

using rest::http::HttpFailure;

class SessionFaultsTest : public ClientTest {
protected:
    // The outcome of listing the users: its failure, if any.
    struct Listing {
        bool done = false;
        std::optional<HttpFailure> failure;
    };
    static QCoro::Task<> listUsers(ApiClient& api, std::shared_ptr<Listing> out)
    {
        try {
            co_await api.getUsersV3();
        } catch (const HttpFailure& f) {
            out->failure = f;
        }
        out->done = true;
    }
    std::shared_ptr<Listing> startListing()
    {
        auto out = std::make_shared<Listing>();
        core::detach(listUsers(api(), out));
        return out;
    }
    void expectStillSignedIn(const QString& accessToken)
    {
        ASSERT_TRUE(api().tokens().accessToken);
        EXPECT_EQ(*api().tokens().accessToken, accessToken);
        EXPECT_TRUE(api().tokens().refreshToken);
        EXPECT_TRUE(secrets->values.contains(QStringLiteral("refreshToken")));
        EXPECT_TRUE(navigator.routes.isEmpty()) << navigator.routes.join(QLatin1Char(',')).toStdString();
    }
};

TEST_F(SessionFaultsTest, PassingFaultOfTheRefreshKeepsTheSignIn)
{
    struct Case {
        const char* name;
        std::function<void(devserver::FaultKnobs&)> fault;
    } cases[] = {
        {"server error", [](auto& k) { k.failNext("POST", QStringLiteral("/api/v3/token"), 500, "{}"); }},
        {"reply that is not JSON",
         [](auto& k) {
             k.failNext("POST", QStringLiteral("/api/v3/token"), 200, "<html>proxy</html>", 1, "text/html");
         }},
        {"dropped connection", [](auto& k) { k.dropNext("POST", QStringLiteral("/api/v3/token"), 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigator.routes.clear();
        signIn();
        const QString token = *api().tokens().accessToken;
        server().requestLog().clear();
        server().faults().clear();
        // The access token is refused for good: sending it again would earn the 401 that signs out.
        server().faults().failNext("GET", QStringLiteral("/api/v3/users"), 401, R"({"detail":"Not authenticated"})", 2);
        c.fault(server().faults());
        const auto out = startListing();
        ASSERT_TRUE(waitUntil([&] { return out->done; }, std::chrono::seconds(60)));
        ASSERT_TRUE(out->failure);
        EXPECT_NE(out->failure->statusCode(), 401);
        EXPECT_TRUE(out->failure->message().startsWith(QLatin1String("The sign-in could not be renewed")))
            << out->failure->message().toStdString();
        // The refused token is not sent again, and the refresh grant went out once.
        EXPECT_EQ(requests("/api/v3/users").size(), 1);
        EXPECT_EQ(refreshGrants(), 1);
        processEventsFor(std::chrono::milliseconds(50));  // no sign-out may follow
        expectStillSignedIn(token);
    }
}

TEST_F(SessionFaultsTest, ExpiringTokenWithAPassingRefreshFaultAbortsOnlyTheRequest)
{
    signIn();
    const QString token = *api().tokens().accessToken;
    api().tokens().expiresAt = QDateTime::currentDateTime().addSecs(60);
    server().requestLog().clear();
    server().faults().dropNext("POST", QStringLiteral("/api/v3/token"), 2);
    const auto out = startListing();
    ASSERT_TRUE(waitUntil([&] { return out->done; }, std::chrono::seconds(60)));
    ASSERT_TRUE(out->failure);
    EXPECT_EQ(out->failure->message(), QStringLiteral("token was not refreshed, request aborted."));
    EXPECT_EQ(refreshGrants(), 1);
    expectStillSignedIn(token);
}

TEST_F(SessionFaultsTest, A401ForATokenRenewedMeanwhileIsSentAgainWithTheCurrentOne)
{
    signIn();
    server().requestLog().clear();
    // The first user listing goes out with the old token and its 401 arrives after another request's 401
    // has renewed the token.
    server().faults().delayNext("GET", QStringLiteral("/api/v3/users"), std::chrono::milliseconds(600));
    server().faults().failNext("GET", QStringLiteral("/api/v3/users"), 401, R"({"detail":"Not authenticated"})");
    server().faults().failNext("GET", QStringLiteral("/api/v3/schemas"), 401, R"({"detail":"Not authenticated"})");
    const QByteArray old = "Bearer " + api().tokens().accessToken->toUtf8();
    const auto users = startListing();
    ASSERT_TRUE(waitUntil([&] { return requests("/api/v3/users").size() == 1; }));
    EXPECT_NO_THROW(run(api().getSchemas()));
    ASSERT_TRUE(waitUntil([&] { return users->done; }, std::chrono::seconds(60)));
    EXPECT_FALSE(users->failure) << users->failure->message().toStdString();
    EXPECT_EQ(refreshGrants(), 1);
    const auto sent = requests("/api/v3/users", "GET");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Authorization"), old);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + api().tokens().accessToken->toUtf8());
}

TEST_F(SessionFaultsTest, FlightStaysUntilItsGrantAnswersThoughWaitersGaveUp)
{
    api().setRefreshTimeout(std::chrono::milliseconds(200));
    signIn();
    const QString token = *api().tokens().accessToken;
    api().tokens().expiresAt = QDateTime::currentDateTime().addSecs(60);
    server().requestLog().clear();
    server().faults().delayNext("POST", QStringLiteral("/api/v3/token"), std::chrono::milliseconds(1500));
    const auto started = std::chrono::steady_clock::now();
    const auto first = startListing();
    ASSERT_TRUE(waitUntil([&] { return first->done; }, std::chrono::seconds(60)));
    // The waiter gave up well before the grant answered ...
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    ASSERT_TRUE(first->failure);
    EXPECT_EQ(first->failure->message(), QStringLiteral("token was not refreshed, request aborted."));
    // ... and a request started meanwhile joins the same grant instead of sending a second one.
    const auto second = startListing();
    ASSERT_TRUE(waitUntil([&] { return second->done; }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return api().tokens().accessToken != token; }, std::chrono::seconds(60)));
    EXPECT_EQ(refreshGrants(), 1);
    EXPECT_NO_THROW(run(api().getUsersV3()));
    EXPECT_EQ(refreshGrants(), 1);
}

TEST_F(SessionFaultsTest, SignOutCompletesWhenTheCredentialStoreCannotDelete)
{
    signIn();
    secrets->failRemove = true;
    EXPECT_NO_THROW(run(api().logOut(false, true)));
    EXPECT_FALSE(api().tokens().accessToken);
    EXPECT_FALSE(api().tokens().refreshToken);
    EXPECT_FALSE(api().signedInUser());
    EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("/login")});
    EXPECT_TRUE(appLog().contains(QLatin1String("remove failed")));
}

}  // namespace
}  // namespace sondrix::client::testing
