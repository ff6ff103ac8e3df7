// The fake OpenID Connect provider, driven as a browser and a desktop client would: discovery, the
// authorisation-code flow with PKCE S256 to a loopback redirect, code exchange, refresh and logout.
#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

#include "devserver/oidc_provider.h"
#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

// PKCE asks for at least 43 characters, and a shorter verifier is refused below. It uses
// characters that need no form encoding, because exchange() inserts it as it is.
const QByteArray kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk-longer-than-43";

// The S256 challenge is the SHA-256 of the verifier in URL-safe base64. Its 32 bytes give 43
// characters once the padding is left out, as PKCE requires.
QByteArray challengeOf(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The helpers follow the flow: authorize() plays the browser and yields the code, exchange() plays
// the client and trades it for tokens, and signInThroughProvider() joins the two. The address and
// verifier must be the same in both steps for the exchange to succeed.
class OidcTest : public ServerTest {
protected:
    QByteArray path(const char* endpoint) { return "/oidc/devid/" + QByteArray(endpoint); }
    // Nothing has to listen on this port, as the tests read the redirect from its header and do
    // not follow it.
    QString redirect() const { return QStringLiteral("http://127.0.0.1:%1/").arg(54321); }

    // The challenge is always that of kVerifier, whatever method is named. The same text serves as
    // a query for GET and as the start of the form for POST.
    QByteArray authorizeQuery(const QString& redirectUri, const QByteArray& method = "S256",
                              const QString& state = QStringLiteral("st-1"))
    {
        return "response_type=code&client_id=sondrix-desktop&redirect_uri=" + encodeQueryComponent(redirectUri) +
               "&scope=openid+profile+email&state=" + encodeQueryComponent(state) +
               "&nonce=n-1&code_challenge=" + challengeOf(kVerifier) + "&code_challenge_method=" + method;
    }
    // The browser's part: the provider's redirect, read from its Location header.
    QUrlQuery authorize(const QString& redirectUri)
    {
        const Reply r = get(path("authorize") + "?" + authorizeQuery(redirectUri), {});
        EXPECT_EQ(r.status, 302) << r.body.toStdString();
        const QUrl location(QString::fromUtf8(r.header("Location")));
        // Without its query the location must be exactly the address that was asked for; code,
        // state or error are in the query part.
        EXPECT_EQ(location.toString(QUrl::RemoveQuery), redirectUri);
        return QUrlQuery(location);
    }
    Reply exchange(const QString& code, const QByteArray& verifier, const QString& redirectUri)
    {
        const QByteArray form = "grant_type=authorization_code&code=" + encodeQueryComponent(code) +
                                "&redirect_uri=" + encodeQueryComponent(redirectUri) +
                                "&client_id=sondrix-desktop&code_verifier=" + verifier;
        return send({"POST", path("token"), form, "application/x-www-form-urlencoded", {}});
    }
    Json signInThroughProvider()
    {
        // Automatic approval skips the sign-in page, so that authorize() gets its redirect at
        // once. Without it the provider would answer with the page and status 200.
        server().oidc().setAutoApprove(seed::kAlice);
        const QUrlQuery query = authorize(redirect());
        const Reply r = exchange(query.queryItemValue(QStringLiteral("code")), kVerifier, redirect());
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json();
    }
};

TEST_F(OidcTest, DiscoveryDocumentIsReachableFromTheServerList)
{
    // Follows the links as a client does: the server list names the configuration address, and
    // that document names the endpoints.
    const Json list = get("/server_addresses_1.1.json", {}).json();
    const Json provider = list["server_addresses"]["Local devserver"]["openid_providers"]["Dev ID"];
    const QByteArray configUrl = QByteArray::fromStdString(provider["config_url"].get<std::string>());
    const QByteArray base = server().baseUrl().toUtf8();
    ASSERT_TRUE(configUrl.startsWith(base));
    // The address is absolute while get() takes a path, so the base is cut off. The check above
    // makes sure that the cut falls in the right place.
    const Json discovery = get(configUrl.mid(base.size()), {}).json();
    // Built from the running server's base address, since the port is part of the issuer and of
    // the endpoints below it.
    const std::string issuer = (server().baseUrl() + QStringLiteral("/oidc/devid")).toStdString();
    EXPECT_EQ(discovery["issuer"], issuer);
    EXPECT_EQ(discovery["authorization_endpoint"], issuer + "/authorize");
    EXPECT_EQ(discovery["token_endpoint"], issuer + "/token");
    EXPECT_EQ(discovery["end_session_endpoint"], issuer + "/logout");
    EXPECT_EQ(discovery["code_challenge_methods_supported"], Json::array({"S256"}));
    EXPECT_EQ(discovery["scopes_supported"], Json::parse(R"(["openid","profile","email","offline_access"])"));
    EXPECT_EQ(provider["client_id"], "sondrix-desktop");
}

TEST_F(OidcTest, CodeFlowWithPkceGivesTokensTheServerAccepts)
{
    server().oidc().setAutoApprove(seed::kAlice);
    const QUrlQuery query = authorize(redirect());
    // The state comes back unchanged, which is how a client ties the answer to its own request.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")), QStringLiteral("st-1"));
    const QString code = query.queryItemValue(QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());

    const Reply r = exchange(code, kVerifier, redirect());
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json tokens = r.json();
    for (const char* key : {"access_token", "token_type", "expires_in", "refresh_token", "id_token"}) {
        EXPECT_TRUE(tokens.contains(key)) << key;
    }
    // A token that fails the check gives a discarded value, so this has to be ruled out before the
    // claims are read.
    const Json claims = server().oidc().verifyIdToken(QByteArray::fromStdString(tokens["id_token"].get<std::string>()));
    ASSERT_FALSE(claims.is_discarded());
    EXPECT_EQ(claims["sub"], "alice");
    EXPECT_EQ(claims["aud"], "sondrix-desktop");
    // The nonce was sent with the authorisation request, not with the exchange, so the provider
    // has to keep it together with the code.
    EXPECT_EQ(claims["nonce"], "n-1");
    const QByteArray access = QByteArray::fromStdString(tokens["access_token"].get<std::string>());
    const QByteArray idToken = QByteArray::fromStdString(tokens["id_token"].get<std::string>());
    // The provider's access token is accepted by the API like one from a password sign-in, and the
    // ID token travels beside it in a header of its own.
    const Reply me = send({"GET", "/api/v3/me", {}, {}, access, {{"X-ID-Token", idToken}}});
    EXPECT_EQ(me.json()["sub"], "alice");
    EXPECT_EQ(server().requestLog().entries().last().header("X-ID-Token"), idToken);

    EXPECT_EQ(exchange(code, kVerifier, redirect()).json()["error"], "invalid_grant");  // a code works once
}

TEST_F(OidcTest, CodeExchangeRefusals)
{
    server().oidc().setAutoApprove(seed::kAlice);
    // The wrong verifier is long enough to pass the length check, so it fails on the comparison
    // with the challenge. The other address is a valid loopback one, but not the one the code was
    // issued for.
    const struct {
        const char* name;
        QByteArray verifier;
        QString redirectAtExchange;
    } cases[] = {
        {"wrong verifier", "another-verifier-that-is-long-enough-to-pass-the-length-check", redirect()},
        {"short verifier", "short", redirect()},
        {"other redirect address", kVerifier, QStringLiteral("http://127.0.0.1:1/")},
    };
    for (const auto& c : cases) {
        // Each case needs a new code, because a failed exchange spends it. The second try below
        // has the right verifier and address, so the spent code is the one reason left for its
        // refusal.
        const QString code = authorize(redirect()).queryItemValue(QStringLiteral("code"));
        const Reply r = exchange(code, c.verifier, c.redirectAtExchange);
        EXPECT_EQ(r.status, 400) << c.name;
        EXPECT_EQ(r.json()["error"], "invalid_grant") << c.name;
        EXPECT_EQ(exchange(code, kVerifier, redirect()).status, 400) << c.name << ": the failed try used the code up";
    }
}

TEST_F(OidcTest, OnlyLoopbackRedirectAddressesAreAccepted)
{
    server().oidc().setAutoApprove(seed::kAlice);
    const struct {
        const char* uri;
        bool accepted;
    } cases[] = {
        {"http://localhost:5000/", true},
        {"http://127.0.0.1:5000/", true},
        {"http://[::1]:5000/", true},
        {"https://localhost:5000/", false},
        {"http://localhost/", false},
        {"http://localhost:5000/callback", false},
        {"http://127.0.0.1:5000/?next=x", false},
        {"http://user@localhost:5000/", false},
        {"http://attacker.example:5000/", false},
        {"http://127.0.0.2:5000/", false},
    };
    for (const auto& c : cases) {
        const Reply r = get(path("authorize") + "?" + authorizeQuery(QString::fromLatin1(c.uri)), {});
        if (c.accepted) {
            // With automatic approval on, a good address leads straight to the redirect, and no
            // page comes between.
            EXPECT_EQ(r.status, 302) << c.uri;
            EXPECT_TRUE(r.header("Location").startsWith(c.uri)) << c.uri;
        } else {
            // The error is shown at the provider itself, since an address that was refused must
            // not receive an answer, not even an error.
            EXPECT_EQ(r.status, 400) << c.uri;
            EXPECT_FALSE(r.header("Location").size()) << c.uri << ": never redirected";
        }
    }
}

TEST_F(OidcTest, FlowWithoutPkceS256IsSentBackWithAnError)
{
    server().oidc().setAutoApprove(seed::kAlice);
    // The empty method still sends the parameter, with no value after the equals sign. The
    // challenge is present in both rounds, so it is the method that is refused.
    for (const QByteArray& method : {QByteArray("plain"), QByteArray()}) {
        const Reply r = get(path("authorize") + "?" + authorizeQuery(redirect(), method), {});
        // Unlike a bad address, this fault is reported through the redirect: the address was
        // accepted, so the client gets the error with its own state and no code.
        ASSERT_EQ(r.status, 302);
        const QUrlQuery query(QUrl(QString::fromUtf8(r.header("Location"))));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("error")), QStringLiteral("invalid_request"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("state")), QStringLiteral("st-1"));
        EXPECT_FALSE(query.hasQueryItem(QStringLiteral("code")));
    }
}

TEST_F(OidcTest, SignInPageAsksForCredentialsAndEscapesWhatItEchoes)
{
    // The value would close a quoted attribute and open a tag if the page repeated it as it
    // stands. Automatic approval is off here, so the page is really shown.
    const QString hostileState = QStringLiteral("\"><script>alert(1)</script>");
    const QByteArray query = authorizeQuery(redirect(), "S256", hostileState);
    const Reply page = get(path("authorize") + "?" + query, {});
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    EXPECT_FALSE(page.body.contains("<script>"));
    EXPECT_TRUE(page.body.contains("&lt;script&gt;"));

    // The form sends the whole authorisation request again along with the credentials. A wrong
    // password gives the page once more with status 200, not a redirect.
    const Reply wrong = send(
        {"POST", path("authorize"), query + "&username=alice&password=nope", "application/x-www-form-urlencoded", {}});
    EXPECT_EQ(wrong.status, 200);
    EXPECT_TRUE(wrong.body.contains("Invalid username or password."));

    const Reply right = send({"POST",
                              path("authorize"),
                              query + "&username=alice&password=sondrix-dev",
                              "application/x-www-form-urlencoded",
                              {}});
    ASSERT_EQ(right.status, 302);
    const QUrlQuery back(QUrl(QString::fromUtf8(right.header("Location"))));
    // Full decoding is asked for because the default form may leave some characters
    // percent-encoded, and the comparison would then fail. The state must come back as it was
    // sent, since the escaping is for the page alone.
    EXPECT_EQ(back.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), hostileState);
    EXPECT_EQ(exchange(back.queryItemValue(QStringLiteral("code")), kVerifier, redirect()).status, 200);
}

TEST_F(OidcTest, RefreshRotatesAndStaysWithItsIssuer)
{
    const Json tokens = signInThroughProvider();
    const QByteArray refresh = QByteArray::fromStdString(tokens["refresh_token"].get<std::string>());
    auto refreshAtProvider = [&](const QByteArray& token) {
        return send({"POST",
                     path("token"),
                     "grant_type=refresh_token&client_id=sondrix-desktop&refresh_token=" + token,
                     "application/x-www-form-urlencoded",
                     {}});
    };
    // The first use returns a new refresh token and spends the old one, so the second use of the
    // old one is refused.
    const Reply renewed = refreshAtProvider(refresh);
    ASSERT_EQ(renewed.status, 200);
    EXPECT_NE(renewed.json()["refresh_token"], tokens["refresh_token"]);
    EXPECT_EQ(refreshAtProvider(refresh).json()["error"], "invalid_grant");

    // Neither token endpoint takes the other's refresh tokens.
    const QByteArray newer = QByteArray::fromStdString(renewed.json()["refresh_token"].get<std::string>());
    // The newer token is taken because it is still unused: the refusal then comes from its issuer
    // and not from its having been spent.
    EXPECT_EQ(send({"POST",
                    "/api/v3/token",
                    "grant_type=refresh_token&refresh_token=" + newer,
                    "application/x-www-form-urlencoded",
                    {}})
                  .status,
              400);
    const Json corvane = signIn(seed::kAlice, QStringLiteral("sondrix-dev")).json();
    // The other direction, with a fresh refresh token from the password sign-in.
    EXPECT_EQ(refreshAtProvider(QByteArray::fromStdString(corvane["refresh_token"].get<std::string>())).status, 400);
}

TEST_F(OidcTest, LogoutEndsTheProvidersSessions)
{
    const Json tokens = signInThroughProvider();
    const QByteArray access = QByteArray::fromStdString(tokens["access_token"].get<std::string>());
    const QByteArray corvaneAccess = tokenFor(seed::kAlice);

    // A hint that cannot be verified still gets the normal page, but no session ends and the count
    // stays at 0.
    EXPECT_EQ(get(path("logout") + "?id_token_hint=forged.token.here", {}).status, 200);
    EXPECT_EQ(server().oidc().logoutCount(), 0);
    EXPECT_EQ(get("/api/v3/me", access).status, 200);

    const Reply out = get(path("logout") + "?id_token_hint=" + QByteArray::fromStdString(tokens["id_token"]), {});
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(server().oidc().logoutCount(), 1);
    // The access token worked a moment ago, so this 401 is the effect of the logout with the
    // genuine ID token.
    EXPECT_EQ(get("/api/v3/me", access).status, 401);
    EXPECT_EQ(get("/api/v3/me", corvaneAccess).status, 200);  // the password sign-in is another session
}

}  // namespace
}  // namespace sondrix::devserver::testing
