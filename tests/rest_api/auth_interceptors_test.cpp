// The client root's authorisation interceptors: which requests get which credential.
#include "rest/auth/auth_interceptors.h"
#include "api_fixture.h"

namespace sondrix::rest::api::testing {
namespace {

namespace s = seed;

class AuthTest : public ApiTest {
protected:
    // A plain GET through the authenticated client with the given security list (none: no "secure" entry).
    LoggedRequest sendWith(std::optional<QVariantList> secure, const QString& path = QStringLiteral("/api/v3/me"))
    {
        http::RequestOptions o = http().compose("GET", path);
        // An empty list still stores a "secure" entry, while nullopt leaves the key out
        // altogether; the tests check both cases.
        if (secure) {
            o.extra.insert(QStringLiteral("secure"), *secure);
        }
        try {
            run(http().fetch(o));
        } catch (const http::HttpFailure&) {
            // Refused without a token: only the request matters.
        }
        // Returned by value, so a test can keep several results side by side while later requests
        // extend the log.
        return lastRequest();
    }
    // Returns the live object from the chain, so what a test inserts takes effect on the next
    // request. The result is null when no interceptor has type T.
    template <class T>
    T* interceptor()
    {
        for (const auto& i : http().interceptors()) {
            if (auto* p = dynamic_cast<T*>(i.get())) {
                return p;
            }
        }
        return nullptr;
    }
};

TEST_F(AuthTest, InterceptorsFollowTheClientsOwnInOrder)
{
    const auto& list = http().interceptors();
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_TRUE(dynamic_cast<http::ImplyContentTypeInterceptor*>(list[0].get()));
    EXPECT_TRUE(dynamic_cast<auth::OAuthInterceptor*>(list[1].get()));
    EXPECT_TRUE(dynamic_cast<auth::BasicAuthInterceptor*>(list[2].get()));
    EXPECT_TRUE(dynamic_cast<auth::BearerAuthInterceptor*>(list[3].get()));
    EXPECT_TRUE(dynamic_cast<auth::ApiKeyAuthInterceptor*>(list[4].get()));
}

TEST_F(AuthTest, NoHeaderBeforeTheFirstToken)
{
    EXPECT_FALSE(sendWith(auth::oauth2PasswordBearer()).hasHeader("Authorization"));
}

TEST_F(AuthTest, BearerOnlyForEntriesNamingTheStoredScheme)
{
    root().setOAuthToken(QStringLiteral("t1"));
    // The type is "oauth2" but no token is stored under the name "Other", so the pair of maps
    // shows that the name decides.
    const QVariantMap otherName{{QStringLiteral("type"), QStringLiteral("oauth2")},
                                {QStringLiteral("name"), QStringLiteral("Other")}};
    const QVariantMap oauthType{{QStringLiteral("type"), QStringLiteral("oauth")},
                                {QStringLiteral("name"), QStringLiteral("OAuth2PasswordBearer")}};

    EXPECT_EQ(sendWith(auth::oauth2PasswordBearer()).header("Authorization"), "Bearer t1");
    EXPECT_EQ(sendWith(QVariantList{oauthType}).header("Authorization"), "Bearer t1");
    // The first entry finds no token and the second does: a miss must not end the search.
    EXPECT_EQ(sendWith(QVariantList{otherName, oauthType}).header("Authorization"), "Bearer t1");
    EXPECT_FALSE(sendWith(QVariantList{otherName}).hasHeader("Authorization"));
    EXPECT_FALSE(sendWith(QVariantList()).hasHeader("Authorization"));
    EXPECT_FALSE(sendWith(std::nullopt).hasHeader("Authorization"));
}

TEST_F(AuthTest, LaterTokenReplacesTheEarlierForAllOperations)
{
    root().setOAuthToken(QStringLiteral("old"));
    // signInAs stores a second token through the same setter, so "old" must be gone from the next
    // request.
    const QByteArray token = signInAs(s::kAlice);
    const auto me = run(root().getMeApi().getMeApiV3MeGet());
    EXPECT_EQ(me.data.value()->sub, s::kAlice);
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + token);
}

TEST_F(AuthTest, TokenIssueCarriesNoBearerWhileATokenIsStored)
{
    signInAs(s::kAlice);
    // A refused request would throw out of run(), so the checks below are reached only after the
    // token was issued.
    run(root().getTokenApi().getTokenApiV3TokenPost(QStringLiteral("password"), s::kAlice,
                                                    server().options().samplePassword));
    EXPECT_FALSE(lastRequest().hasHeader("Authorization"));
    EXPECT_TRUE(lastRequest().body.startsWith("grant_type=password&username=alice&password="));
}

TEST_F(AuthTest, SetTokenWithoutOAuthInterceptorDoesNothing)
{
    auto& list = http().interceptors();
    // Position 1 holds the OAuth interceptor, as the order test above pins down. The list is a
    // reference to the live chain, so the erase affects the requests that follow.
    list.erase(list.begin() + 1);
    root().setOAuthToken(QStringLiteral("t"));
    EXPECT_FALSE(sendWith(auth::oauth2PasswordBearer()).hasHeader("Authorization"));
}

TEST_F(AuthTest, OtherMapsAreServedOnlyByTheirEntries)
{
    // The map key is what an entry's "name" refers to: "jwt" here is matched by the bearer entry
    // below.
    interceptor<auth::BearerAuthInterceptor>()->tokens.insert(QStringLiteral("jwt"), QStringLiteral("b1"));
    interceptor<auth::BasicAuthInterceptor>()->authInfo.insert(QStringLiteral("basic"),
                                                               {QStringLiteral("u"), QStringLiteral("p")});
    auto& keys = interceptor<auth::ApiKeyAuthInterceptor>()->apiKeys;
    // The space makes the query encoding visible: "k 1" has to arrive as "k+1".
    keys.insert(QStringLiteral("q"), QStringLiteral("k 1"));
    keys.insert(QStringLiteral("h"), QStringLiteral("k2"));
    const auto entry = [](std::initializer_list<std::pair<const char*, const char*>> kv) {
        QVariantMap m;
        for (const auto& [k, v] : kv) {
            m.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        }
        return m;
    };

    const LoggedRequest bearer =
        sendWith(QVariantList{entry({{"type", "http"}, {"scheme", "Bearer"}, {"name", "jwt"}})});
    EXPECT_EQ(bearer.header("Authorization"), "Bearer b1");

    const LoggedRequest basic =
        sendWith(QVariantList{entry({{"type", "http"}, {"scheme", "basic"}, {"name", "basic"}})});
    // No header is expected here even though the map holds a pair under "basic".
    EXPECT_FALSE(basic.hasHeader("Authorization"));

    // One request carries three entries, each handled by itself: "q" goes into the URL, "h" into a
    // header, and "none" has no stored key and adds nothing.
    const LoggedRequest keyed =
        sendWith(QVariantList{entry({{"type", "apiKey"}, {"name", "q"}, {"keyName", "api_key"}, {"where", "query"}}),
                              entry({{"type", "apiKey"}, {"name", "h"}, {"keyName", "X-Key"}, {"where", "header"}}),
                              entry({{"type", "apiKey"}, {"name", "none"}, {"keyName", "X-None"}})});
    EXPECT_EQ(keyed.target, "/api/v3/me?api_key=k+1");
    EXPECT_EQ(keyed.header("X-Key"), "k2");
    EXPECT_FALSE(keyed.hasHeader("X-None"));
}

TEST_F(AuthTest, EachGetterMakesANewObjectOverTheSameClient)
{
    const DatasetsApi a = root().getDatasetsApi();
    const DatasetsApi b = root().getDatasetsApi();
    EXPECT_NE(&a, &b);
    // Sharing one client means that a token or option set there reaches API objects made earlier
    // as well.
    EXPECT_EQ(&a.client(), &b.client());
    EXPECT_EQ(&a.client(), &http());
    EXPECT_EQ(&a.serializers(), &standardSerializers());
}

}  // namespace
}  // namespace sondrix::rest::api::testing
