// Our OpenID Connect sign-in against the stand-in server's fake provider: proof key, scopes, the loopback
// listener and the whole flow through a browser that follows the redirects.
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

#include "client/oidc/auth_code_flow.h"
#include "client/oidc/loopback_listener.h"
#include "client/oidc/pkce.h"
#include "signin_fixture.h"

namespace sondrix::ui::testing {
namespace {

using namespace client::oidc;

// A SHA-256 digest has 32 bytes, which base64url writes as 43 characters plus one "=" of padding;
// the challenge has to leave that padding out.
TEST(Pkce, ChallengeIsTheUnpaddedBase64UrlOfTheSha256)
{
    // The worked example of the proof-key standard.
    EXPECT_EQ(challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const Pkce a = makePkce();
    const Pkce b = makePkce();
    // 64 characters lie within the 43 to 128 that the standard allows for a verifier.
    EXPECT_EQ(a.verifier.size(), 64);
    EXPECT_NE(a.verifier, b.verifier);
    // With only these characters the verifier needs no percent-encoding, so the text that was
    // hashed and the text sent in the form body are the same.
    static const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]+$"));
    EXPECT_TRUE(unreserved.match(a.verifier).hasMatch()) << a.verifier.toStdString();
    EXPECT_EQ(a.challenge, challengeFor(a.verifier));
}

// Listed scopes come first, in their order and without a check against the provider's list;
// supported standard scopes not yet present follow. With openid listed twice and openid and email
// supported, openid is kept once and email is added. Without a supported list nothing is added.
TEST(RequestedScopes, ListedScopesThenTheSupportedStandardOnes)
{
    const struct {
        const char* what;
        QStringList listed;
        rest::Json metadata;
        QStringList expected;
    } cases[] = {
        {"email not supported",
         {"offline_access"},
         {{"scopes_supported", {"openid", "profile"}}},
         {"offline_access", "openid", "profile"}},
        {"listed scope kept even if unsupported", {"email"}, {{"scopes_supported", {"openid"}}}, {"email", "openid"}},
        {"no duplicates", {"openid", "openid"}, {{"scopes_supported", {"openid", "email"}}}, {"openid", "email"}},
        {"no supported list", {"a"}, rest::Json::object(), {"a"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requestedScopes(c.listed, c.metadata), c.expected) << c.what;
    }
}

// The values contain characters that have a meaning in a query: a bare "+" is often read as a
// blank, and a bare "&" would cut the nonce after "n". The endpoint's own query, tenant=a+b, has
// to survive next to the added parameters.
TEST(AuthorizationUrl, CarriesEveryParameterEncoded)
{
    const client::OidcClient oidc({{"authorization_endpoint", "http://127.0.0.1:1/authorize?tenant=a+b"}},
                                  QStringLiteral("my client"));
    AuthorizationParams params{redirectAddress(4242), {"openid", "profile"}, "s+1", "n&2", "ch"};
    const QUrlQuery query(authorizationUrl(oidc, params));
    EXPECT_EQ(query.queryItemValue("tenant"), QStringLiteral("a+b"));
    // FullyDecoded is needed for the comparison with the original text, since the default decoding
    // leaves some percent sequences, such as the one for "&", as they are.
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), QStringLiteral("http://localhost:4242/"));
    EXPECT_EQ(query.queryItemValue("client_id", QUrl::FullyDecoded), QStringLiteral("my client"));
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("openid profile"));
    EXPECT_EQ(query.queryItemValue("state", QUrl::FullyDecoded), QStringLiteral("s+1"));
    EXPECT_EQ(query.queryItemValue("nonce", QUrl::FullyDecoded), QStringLiteral("n&2"));
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));

    // The address is meant for a browser, so an endpoint with a file scheme has to be refused with
    // an exception before any URL is returned.
    const client::OidcClient broken({{"authorization_endpoint", "file:///etc/passwd"}}, QStringLiteral("c"));
    EXPECT_THROW(authorizationUrl(broken, params), client::OidcException);
}

// Sends one raw request to the listener and returns the whole answer.
QByteArray rawRequest(const QHostAddress& host, quint16 port, const QByteArray& request)
{
    // The listener lives in the same thread, so the socket is polled through waitUntil; a blocking
    // wait on the socket would keep the listener from answering. If no connection comes about, the
    // result is empty.
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        return {};
    }
    socket.write(request);
    QByteArray answer;
    // Every poll adds what has arrived so far, and the end of the answer is recognised by the
    // listener closing the connection. The last readAll after the loop picks up bytes that came in
    // between the final read and the disconnect.
    EXPECT_TRUE(waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    })) << "the listener kept the connection open";
    return answer + socket.readAll();
}

// Four requests go in and one completion comes out. The stray path and the foreign state are
// answered but not reported, the first request with state "good" delivers c1, and the later one
// with c2 changes nothing.
TEST(LoopbackListener, AnswersEveryRequestButCompletesOnlyItsStateOnce)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.listen());
    listener.expectState(QStringLiteral("good"));
    QStringList completed;
    QObject::connect(&listener, &LoopbackListener::redirected, [&](const QString& q) { completed << q; });

    const QByteArray stray = rawRequest(QHostAddress::LocalHost, listener.port(), "GET /favicon.ico HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(stray.startsWith("HTTP/1.1 200 OK")) << stray.toStdString();
    EXPECT_TRUE(stray.contains("Sondrix has been authorized successfully"));
    EXPECT_TRUE(stray.contains("<title>Authorization Successful</title>"));
    rawRequest(QHostAddress::LocalHost, listener.port(), "GET /?code=x&state=other HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(completed.isEmpty());

    // A browser may resolve "localhost" to the IPv6 loopback address, so that address is used for
    // the valid redirect when the listener has it; otherwise the request goes over IPv4 again.
    const QHostAddress second = listener.listensOnIpv6() ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost;
    rawRequest(second, listener.port(), "GET /?code=c1&state=good HTTP/1.1\r\nHost: localhost\r\n\r\n");
    rawRequest(QHostAddress::LocalHost, listener.port(), "GET /?code=c2&state=good HTTP/1.1\r\n\r\n");
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(QUrlQuery(completed.first()).queryItemValue("code"), QStringLiteral("c1"));
}

TEST(LoopbackListener, RefusesAnOversizedHead)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.listen());
    // "GET /?" adds 6 bytes, so the request is 16 bytes over the limit. It has no line end at all,
    // which means the limit has to apply while the head is still incomplete.
    const QByteArray huge = "GET /?" + QByteArray(LoopbackListener::maxHeadBytes + 10, 'a');
    const QByteArray answer = rawRequest(QHostAddress::LocalHost, listener.port(), huge);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 431")) << answer.left(40).toStdString();
}

TEST(FindAvailablePort, YieldsAPortThatCanBeBound)
{
    const quint16 port = findAvailablePort();
    ASSERT_NE(port, 0);
    QTcpServer probe;
    // Binding works only if findAvailablePort has already released the port it reports.
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, port));
}

class OidcFlowTest : public SignInTest {
protected:
    client::OidcClient discover()
    {
        // The list is kept in a local variable because first refers into it. At least one provider
        // must be published, since the first entry is taken without a check.
        const auto providers = server().oidc().serverListProviders();
        const auto& first = providers.begin().value();
        return runTask(client::OidcClient::discover(client::ApiClient::httpClient(),
                                                    QString::fromStdString(first["config_url"].get<std::string>()),
                                                    QString::fromStdString(first["client_id"].get<std::string>())));
    }
};

// One call to authenticate covers the browser, the redirect to the listener and the code exchange.
// The test then compares what the browser was asked to open with what the token endpoint received.
TEST_F(OidcFlowTest, SignsInThroughTheBrowserWithAProofKeyTheProviderChecks)
{
    server().oidc().setAutoApprove(seed::kAlice);
    const client::OidcClient oidc = discover();
    const rest::Json tokens =
        runTask(authenticate(oidc, {"openid", "profile"}, browser, client::ApiClient::httpClient()));
    ASSERT_TRUE(tokens.contains("access_token"));
    ASSERT_TRUE(tokens.contains("expires_at"));
    // expires_at is a point in time in seconds since the epoch, not a lifetime, so it can be
    // compared with the clock directly.
    EXPECT_GT(tokens["expires_at"].get<qint64>(), QDateTime::currentSecsSinceEpoch());

    ASSERT_EQ(browser.opened.size(), 1);
    const QUrlQuery asked(browser.opened.first());
    EXPECT_EQ(asked.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    const QUrl redirect(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), QStringLiteral("localhost"));
    EXPECT_EQ(redirect.path(), QStringLiteral("/"));

    // The exchange sent the verifier whose challenge the provider was given.
    const auto exchanges = server().requestLog().matching("/oidc/devid/token", "POST");
    ASSERT_EQ(exchanges.size(), 1);
    // The token request's body is form-encoded, which has the same shape as a URL query and can be
    // parsed as one.
    const QUrlQuery form(QString::fromUtf8(exchanges.first().body));
    EXPECT_EQ(challengeFor(form.queryItemValue("code_verifier")), asked.queryItemValue("code_challenge"));

    EXPECT_TRUE(tokens.contains("id_token"));
}

// With refuse set, the browser notes the address but loads nothing, so no redirect will ever
// arrive. The flow has to fail on the opener's answer instead of waiting for the listener.
TEST_F(OidcFlowTest, AnOpenerThatCannotLaunchFailsTheSignIn)
{
    browser.refuse = true;
    const client::OidcClient oidc = discover();
    try {
        runTask(authenticate(oidc, {"openid"}, browser, client::ApiClient::httpClient()));
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Could not launch http://127.0.0.1:")) << e.what();
    }
}

}  // namespace
}  // namespace sondrix::ui::testing
