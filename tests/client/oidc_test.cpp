#include "client_fixture.h"

#include "devserver/oidc_provider.h"

namespace sondrix::client::testing {
namespace {

class OidcRefreshTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        const auto& config = server().oidc();
        currentServer()->selectedProvider = OpenIdConfig{QStringLiteral("Dev ID"),
                                                         config.discoveryUrl(),
                                                         QStringLiteral("sondrix-desktop"),
                                                         QStringLiteral("corvane"),
                                                         {QStringLiteral("openid")}};
        hooks.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
    }
    // A single sign-on whose tokens are inside their last 120 seconds.
    void signInExpiring(const QByteArray& refreshToken = {})
    {
        const auto t = server().issueTokens(seed::kAlice, QStringLiteral("devid"), QStringLiteral("sondrix-desktop"));
        run(api().tokens().setFromOidcResponse(
            rest::Json{{"access_token", t.accessToken.toStdString()},
                       {"refresh_token", (refreshToken.isEmpty() ? t.refreshToken : refreshToken).toStdString()},
                       {"id_token", "the-id-token"},
                       {"expires_at", QDateTime::currentSecsSinceEpoch() + 60}}));
        api().setOAuthToken(QString::fromUtf8(t.accessToken));
        server().requestLog().clear();
    }
    QList<QUrl> opened;
};

TEST_F(OidcRefreshTest, ExpiringTokenIsRefreshedWithTheProvider)
{
    signInExpiring();
    const QString before = *api().tokens().accessToken;
    EXPECT_EQ((run(api().getUserMe()))->sub, seed::kAlice);
    EXPECT_NE(*api().tokens().accessToken, before);
    EXPECT_EQ(api().tokens().tokenType, TokenType::oidcToken);
    const auto* me = server().requestLog().last("/api/v3/me", "GET");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->header("X-ID-Token"), "the-id-token");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OidcRefreshTest, InvalidGrantSignsOutThroughTheBrowser)
{
    signInExpiring("not-a-refresh-token");
    EXPECT_ANY_THROW(run(api().getUserMe()));
    EXPECT_TRUE(waitUntil([&] { return navigator.routes == QStringList{QStringLiteral("/login")}; }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.front().toString().contains(QLatin1String("id_token_hint=the-id-token")));
    EXPECT_FALSE(currentServer()->selectedProvider);
    EXPECT_FALSE(http().options().headers.contains("X-ID-Token"));
}

TEST_F(OidcRefreshTest, SignOutWithoutBrowserOpensNothing)
{
    signInExpiring();
    run(api().logOut(false, false));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(api().tokens().accessToken);
}

}  // namespace
}  // namespace sondrix::client::testing
