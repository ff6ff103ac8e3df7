/*
 * Covers the client's sign-in from the password login to the sign-out: which tokens and user it
 * keeps, how refused logins turn into typed exceptions with readable messages, how a stored
 * sign-in is taken up again, and what is left after leaving. It also checks that passwords and
 * tokens stay out of the log text. Most cases run against the fixture's development server, with
 * faults armed just before the call under test, and read the result from the client, the
 * credential store, the navigator and the request log.
 */
#include "client_fixture.h"

#include "client/token_interceptors.h"

namespace sondrix::client::testing {
namespace {

TEST_F(ClientTest, PasswordSignInKeepsUserAndRemembersTokens)
{
    signIn();
    ASSERT_TRUE(api().signedInUser());
    EXPECT_EQ((*api().signedInUser())->sub, seed::kAdmin);
    EXPECT_EQ(api().tokens().tokenType, TokenType::corvaneToken);
    // The tokens reach the credential store in their own time, so the test waits for all four
    // values: access token, refresh token, expiry and token type.
    ASSERT_TRUE(waitUntil([&] { return secrets->values.size() == 4; }));
    EXPECT_EQ(secrets->values.value(QStringLiteral("accessToken")), api().tokens().accessToken);
    const auto* me = server().requestLog().last("/api/v3/me", "GET");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->header("Authorization"), "Bearer " + api().tokens().accessToken->toUtf8());
}

// One refused login: the status the token endpoint answers with, and the exception class and start
// of the message that must come of it. The name becomes the last part of the test's name.
struct LoginCase {
    const char* name;
    int status;  // 0: connection drop
    const char* expectedClass;
    const char* expectedPrefix;
};

class LoginFailure : public ClientTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginFailure, MapsToItsMessage)
{
    const LoginCase& c = GetParam();
    if (c.status == 0) {
        server().faults().dropNext("POST", QStringLiteral("/api/v3/token"));
    } else {
        server().faults().failNext("POST", QStringLiteral("/api/v3/token"), c.status, R"({"detail":"no"})");
    }
    try {
        signIn();
        FAIL() << "sign-in succeeded";
    } catch (const AppException& e) {
        // The text form is the class name, a colon and the message, as in
        // "AuthenticationException: Invalid username or password." Only the start is compared,
        // since "Login failed: " is followed by details that vary.
        EXPECT_TRUE(e.toString().startsWith(QString::fromUtf8(c.expectedClass) + QStringLiteral(": ") +
                                            QString::fromUtf8(c.expectedPrefix)))
            << e.toString().toStdString();
    }
    EXPECT_FALSE(api().signedInUser());
    // A refused password is no expired token: even the 401 case must not set off a refresh.
    EXPECT_EQ(refreshGrants(), 0);
}

// The last argument names each test after its case; GoogleTest accepts only letters, digits and
// underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Statuses, LoginFailure,
    ::testing::Values(LoginCase{"bad_credentials", 400, "AuthenticationException", "Invalid username or password."},
                      LoginCase{"forbidden", 403, "ForbiddenException", "Access denied by server."},
                      LoginCase{"unauthorised_no_refresh", 401, "ServerException", "Login failed: "},
                      LoginCase{"server_error", 500, "ServerException", "Login failed: "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ClientTest, LoginWithoutServerIsNetworkError)
{
    // The address is read while the server still listens and set again after it closes, so the
    // login goes to a port where nothing answers.
    const QString url = server().baseUrl();
    server().close();
    api().updateCorvaneUrl(url);
    EXPECT_THROW(signIn(), NetworkException);
}

TEST_F(ClientTest, WrongPasswordIsReadable)
{
    try {
        run(api().login(seed::kAdmin, QStringLiteral("wrong")));
        FAIL();
    } catch (const AuthenticationException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid username or password."));
    }
    // The attempted password doubles as the search word, so any log line containing "wrong" would
    // fail this check too.
    EXPECT_FALSE(appLog().contains(QLatin1String("wrong")));
}

TEST_F(ClientTest, TheFetchedUserIsKeptAsWellAsReturned)
{
    // Signs in as a user other than the fixture's default, which is the admin, so a fixed or
    // left-over user would be noticed.
    signIn(seed::kAlice);
    const rest::UserReadV3 me = run(api().getUserMe());
    EXPECT_EQ(me->sub, seed::kAlice);
    ASSERT_TRUE(api().signedInUser());
    EXPECT_EQ((*api().signedInUser())->sub, seed::kAlice);
    EXPECT_EQ(*api().signedInUser(), me);
}

TEST_F(ClientTest, GetUserMeMapsForbidden)
{
    signIn();
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 403);
    EXPECT_THROW(run(api().getUserMe()), ForbiddenException);
}

TEST_F(ClientTest, CheckIfLoggedIn)
{
    // Only an access token: no request at all.
    secrets->values.insert(QStringLiteral("accessToken"), QStringLiteral("x"));
    EXPECT_FALSE(run(api().checkIfLoggedIn()));
    EXPECT_EQ(server().requestLog().size(), 0);

    // Tokens issued on the server's side and put straight into the store stand for a sign-in kept
    // from an earlier run: the client has to load them itself.
    const auto issued = server().issueTokens(seed::kAlice);
    // The expiry is stored as text and multiplied by 1000, from seconds to milliseconds; the token
    // type is stored with its enum name in front.
    secrets->values = {{QStringLiteral("accessToken"), QString::fromUtf8(issued.accessToken)},
                       {QStringLiteral("refreshToken"), QString::fromUtf8(issued.refreshToken)},
                       {QStringLiteral("expiresAt"), QString::number(issued.expiresAt * 1000)},
                       {QStringLiteral("tokenType"), QStringLiteral("TokenType.corvaneToken")}};
    // Any success other than 200 counts as not signed in, with a body or without.
    server().faults().failNext("GET", QStringLiteral("/api/v3/me"), 204, {}, 1, {});
    EXPECT_FALSE(run(api().checkIfLoggedIn()));
    // The body is a complete user, so it is the status 202 alone that makes the answer no.
    server().faults().failNext(
        "GET", QStringLiteral("/api/v3/me"), 202,
        R"({"firstname":"A","lastname":"L","email":"a@x","role":"user","sub":"alice",)"
        R"("is_enabled":true,"created":"2024-01-01T00:00:00Z","modified":"2024-01-01T00:00:00Z"})");
    EXPECT_FALSE(run(api().checkIfLoggedIn()));
    // Both faults are used up, so the server now answers for real. The stored tokens were not
    // written again, which shows that the two refused checks left them usable.
    EXPECT_TRUE(run(api().checkIfLoggedIn()));
    EXPECT_EQ((*api().signedInUser())->sub, seed::kAlice);
}

TEST_F(ClientTest, LogOutForgetsEverythingAndHonoursPushLoginPage)
{
    bool cleared = false;
    hooks.clearQuerySelection = [&] { cleared = true; };
    signIn();
    api().setIdToken(QStringLiteral("id"));
    // Waits until something has been stored; otherwise the empty store checked after the sign-out
    // could simply mean that nothing had been written yet.
    ASSERT_TRUE(waitUntil([&] { return !secrets->values.isEmpty(); }));
    // The false second argument keeps the client from navigating, while the rest of the sign-out
    // still takes place.
    run(api().logOut(true, false));
    EXPECT_TRUE(navigator.routes.isEmpty());
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(api().signedInUser());
    EXPECT_FALSE(api().tokens().accessToken);
    EXPECT_TRUE(secrets->values.isEmpty());
    // The ID token travels as a default header of the shared HTTP client, so it has to be removed
    // there as well, or later requests would still carry it.
    EXPECT_FALSE(http().options().headers.contains("X-ID-Token"));
    // Called with its defaults, the sign-out does go to the login page, even though nobody is
    // signed in any more.
    run(api().logOut());
    EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("/login")});
}

TEST_F(ClientTest, AfterSignOutSecuredRequestsAreNotSent)
{
    signIn();
    run(api().logOut(false, false));
    // Cleared after the sign-out, so the empty log at the end means that neither the user request
    // nor a refresh grant was sent.
    server().requestLog().clear();
    try {
        run(api().getUsersV3());
        FAIL();
    } catch (const rest::http::HttpFailure& f) {
        EXPECT_EQ(f.message(), QStringLiteral("token was not refreshed, request aborted."));
        // The failure never had a reply, yet it still maps to a readable message: the action's
        // name is put into "Could not ...: " in front of the client's own text.
        EXPECT_EQ(
            mapHttpError(f, QStringLiteral("load the users"))->toString(),
            QStringLiteral("ServerException: Could not load the users: token was not refreshed, request aborted."));
    }
    EXPECT_EQ(server().requestLog().size(), 0);
}

TEST_F(ClientTest, ChangeServerEndsOnServerSelection)
{
    signIn();
    run(api().changeServer());
    // The list holds exactly one route, so the sign-out that is part of changing servers must not
    // show the login page on the way.
    EXPECT_EQ(navigator.routes, QStringList{QStringLiteral("/server_selection")});
    EXPECT_FALSE(api().tokens().accessToken);
}

TEST_F(ClientTest, FailedExchangeOfTokenEndpointIsRedactedInLog)
{
    // The error reply itself carries a token, so the log has to hide the reply's body and not just
    // the request's.
    server().faults().failNext("POST", QStringLiteral("/api/v3/token"), 500, R"({"detail":"x","access_token":"leak"})");
    EXPECT_THROW(signIn(), ServerException);
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QLatin1String("<redacted: auth endpoint>"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("sondrix-dev")));
    EXPECT_FALSE(log.contains(QLatin1String("leak")));
}

TEST(FormatRequestResponse, RedactsBodiesWithSecrets)
{
    // A reply built by hand is enough, as the formatter only reads it and no request is sent.
    rest::http::HttpResponse reply;
    reply.statusCode = 422;
    reply.requestOptions.method = "POST";
    reply.requestOptions.baseUrl = QStringLiteral("http://127.0.0.1:1");
    reply.requestOptions.path = QStringLiteral("/api/v3/users");
    // The path is not the token endpoint, so here it is the password in the body that calls for
    // redaction.
    reply.requestOptions.data = rest::Json{{"email", "e"}, {"password", "hunter2"}};
    reply.data = rest::Json{{"detail", "bad"}};
    rest::http::HttpClient http;
    ApiClientHooks hooks;
    const ApiClient api(http, hooks);
    const QString text = formatRequestResponse(reply, api);
    EXPECT_FALSE(text.contains(QLatin1String("hunter2")));
    EXPECT_TRUE(text.contains(QLatin1String("request url: 127.0.0.1/api/v3/users,")));
}

}  // namespace
}  // namespace sondrix::client::testing
