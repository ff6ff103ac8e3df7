// The token issue: password and refresh-token grants, rotation, expiry through the lifetime knob, and the
// statuses with which tokens and sign-ins are refused.
#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

// Each test gets its own fixture object and drives the server through whole requests, so what is
// checked is the status, body and headers a client would see. First sign-ins go through the
// inherited signIn(); this class adds only the renewal step that follows them.
class TokenTest : public ServerTest {
protected:
    Reply refresh(const std::string& refreshToken)
    {
        // The form is put together by hand, so the token is percent-encoded: a '+', '&' or '='
        // inside it would otherwise be read as form syntax. The whole reply is returned because
        // callers check refusals as well as successes.
        const QByteArray form =
            "grant_type=refresh_token&refresh_token=" + encodeQueryComponent(QString::fromStdString(refreshToken)) +
            "&client_id=&client_secret=";
        return send({"POST", "/api/v3/token", form, "application/x-www-form-urlencoded", {}});
    }
};

TEST_F(TokenTest, PasswordGrantAnswersTheTokenReply)
{
    const Reply r = signIn(seed::kAlice, QStringLiteral("sondrix-dev"));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json body = r.json();
    // Keys are gathered in iteration order and compared as a list, so a reordered, missing or
    // additional key fails the test.
    std::vector<std::string> keys;
    for (const auto& item : body.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "refresh_token", "expires_at", "token_type"}));
    EXPECT_TRUE(body["expires_at"].is_number_integer());
    // expires_at is an absolute time in seconds, not a duration. Exact equality needs the server's
    // clock to stand still between the sign-in and this line.
    EXPECT_EQ(body["expires_at"].get<qint64>(), server().nowSeconds() + 3600);
    EXPECT_EQ(get("/api/v3/me", QByteArray::fromStdString(body["access_token"].get<std::string>())).json()["sub"],
              "alice");
}

TEST_F(TokenTest, RefusedSignIns)
{
    // 400 answers credentials that do not match and a grant type that is not offered, 403 a
    // disabled account, and 422 a body that lacks a required field or is not a form. A wrong
    // password and an unknown user get the same status.
    const struct {
        const char* name;
        QByteArray form;
        QByteArray contentType;
        int status;
    } cases[] = {
        {"wrong password", "grant_type=password&username=alice&password=nope", "application/x-www-form-urlencoded",
         400},
        {"unknown user", "grant_type=password&username=zed&password=sondrix-dev", "application/x-www-form-urlencoded",
         400},
        {"disabled account", "grant_type=password&username=bob&password=sondrix-dev",
         "application/x-www-form-urlencoded", 403},
        {"no grant type", "username=alice&password=sondrix-dev", "application/x-www-form-urlencoded", 422},
        {"no password", "grant_type=password&username=alice", "application/x-www-form-urlencoded", 422},
        {"unknown grant", "grant_type=client_credentials", "application/x-www-form-urlencoded", 400},
        {"JSON instead of a form", R"({"grant_type":"password"})", "application/json", 422},
    };
    for (const auto& c : cases) {
        const Reply r = send({"POST", "/api/v3/token", c.form, c.contentType, {}});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.toStdString();
        EXPECT_TRUE(r.json().contains("detail")) << c.name;
    }
}

TEST_F(TokenTest, RefreshTokensRotate)
{
    const Json first = signIn(seed::kAlice, QStringLiteral("sondrix-dev")).json();
    const Reply renewed = refresh(first["refresh_token"]);
    ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
    const Json second = renewed.json();
    EXPECT_NE(second["refresh_token"], first["refresh_token"]);
    EXPECT_NE(second["access_token"], first["access_token"]);
    // The order matters: the spent token and the invented one are refused first, and the last line
    // then shows that those refusals did not invalidate the successor.
    EXPECT_EQ(refresh(first["refresh_token"]).status, 400);  // used once already
    EXPECT_EQ(refresh("made-up").status, 400);
    EXPECT_EQ(refresh(second["refresh_token"]).status, 200);
}

TEST_F(TokenTest, TokenLifetimeKnobMakesTokensExpire)
{
    // Set before the sign-in, because the expiry is already part of the sign-in's reply.
    server().setTokenLifetime(60);
    const Json tokens = signIn(seed::kAlice, QStringLiteral("sondrix-dev")).json();
    EXPECT_EQ(tokens["expires_at"].get<qint64>(), server().nowSeconds() + 60);
    const QByteArray access = QByteArray::fromStdString(tokens["access_token"].get<std::string>());
    EXPECT_EQ(get("/api/v3/me", access).status, 200);
    // 61 is one second past the lifetime of 60, so the result does not hang on whether the
    // boundary second still counts.
    clock_.advance(std::chrono::seconds(61));
    const Reply expired = get("/api/v3/me", access);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.detail(), "Could not validate credentials");
    EXPECT_EQ(expired.header("WWW-Authenticate"), "Bearer");
    // The refresh token outlives the access token.
    EXPECT_EQ(refresh(tokens["refresh_token"]).status, 200);
}

TEST_F(TokenTest, RefusedTokens)
{
    EXPECT_EQ(get("/api/v3/me", "not-a-token").status, 401);
    // The header travels in the list of extra headers and the bearer argument stays empty, so the
    // request carries a scheme other than Bearer.
    EXPECT_EQ(send({"GET", "/api/v3/me", {}, {}, {}, {{"Authorization", "Basic YWxpY2U6eA=="}}}).status, 401);
    const QByteArray bobToken = tokenFor(seed::kBob);  // issued, then the account is disabled
    // 403 rather than 401, the same status a disabled account gets when it signs in.
    EXPECT_EQ(get("/api/v3/me", bobToken).status, 403);
}

TEST_F(TokenTest, TheTokenIssueNeedsNoAuthorizationButAcceptsOne)
{
    const QByteArray form = "grant_type=password&username=alice&password=sondrix-dev&client_id=&client_secret=";
    // The last argument is a bearer token that was never issued. On /api/v3/me such a token gives
    // 401; here it is ignored, so a client still sending an old token can sign in again.
    const Reply r = send({"POST", "/api/v3/token", form, "application/x-www-form-urlencoded", "stale-token"});
    EXPECT_EQ(r.status, 200);
}

TEST_F(TokenTest, ApiTokensWorkAsBearerTokensUntilDeleted)
{
    const QByteArray session = tokenFor(seed::kAlice);
    const Json created = sendJson("POST", "/api/v3/api-tokens", Json{{"name", "agent"}}, session).json();
    // The creation reply is the one place the token text can be taken from, so it is kept here for
    // the requests below.
    const QByteArray apiToken = QByteArray::fromStdString(created["api_token"].get<std::string>());
    EXPECT_EQ(get("/api/v3/me", apiToken).json()["sub"], "alice");
    const Json listed = get("/api/v3/api-tokens?sub=alice", session).json();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(listed[0].contains("api_token"));  // shown once, never listed
    // The token has been used once by now, in the /me request above; an entry without such a time
    // has null here.
    EXPECT_TRUE(listed[0]["last_validated"].is_string());
    const QByteArray uid = QByteArray::fromStdString(created["uid"].get<std::string>());
    // Deletion goes by uid, not by the token text, and the next request with the token is refused.
    EXPECT_EQ(send({"DELETE", "/api/v3/api-tokens/" + uid, {}, {}, session}).status, 204);
    EXPECT_EQ(get("/api/v3/me", apiToken).status, 401);
}

TEST_F(TokenTest, PasswordChangeTakesEffect)
{
    const QByteArray token = tokenFor(seed::kAlice);
    const Json wrong{{"username", "alice"}, {"password", "not-it"}, {"new_password", "another-one"}};
    // The refused changes come before the accepted one. Had this one taken effect, the accepted
    // request below would fail, since it still gives the old password.
    EXPECT_EQ(sendJson("PATCH", "/api/v2/user/update_password", wrong, token).status, 401);
    const Json other{{"username", "carol"}, {"password", "sondrix-dev"}, {"new_password", "another-one"}};
    // The body names another account than the one the token belongs to, which is refused with 403
    // instead of 401.
    EXPECT_EQ(sendJson("PATCH", "/api/v2/user/update_password", other, token).status, 403);
    const Json right{{"username", "alice"}, {"password", "sondrix-dev"}, {"new_password", "another-one"}};
    EXPECT_EQ(sendJson("PATCH", "/api/v2/user/update_password", right, token).status, 200);
    EXPECT_EQ(signIn(seed::kAlice, QStringLiteral("sondrix-dev")).status, 400);
    EXPECT_EQ(signIn(seed::kAlice, QStringLiteral("another-one")).status, 200);
}

TEST(SamplePassword, IsASetting)
{
    // The setting is handed over at construction, so this test builds its own server instead of
    // using the fixture's.
    DevServerOptions options;
    options.samplePassword = QStringLiteral("chosen-here");
    DevServer server(options);
    EXPECT_TRUE(server.state().user(seed::kAlice)->checkPassword(QStringLiteral("chosen-here")));
    // The chosen password replaces the usual one; it is not accepted beside it.
    EXPECT_FALSE(server.state().user(seed::kAlice)->checkPassword(QStringLiteral("sondrix-dev")));
    EXPECT_FALSE(server.state().user(seed::kAlice)->passwordHash.contains("chosen-here"));
}

}  // namespace
}  // namespace sondrix::devserver::testing
