/*
 * Drives StoredTokens through sign-in, load and discard, and checks both its in-memory fields and
 * the key/value text that reaches an in-memory credential store. The fields can be read as soon as
 * a call has run, but the writes behind it go on in the background, so tests that inspect the
 * store after a sign-in call settle() first. The remember-me switch outlives a single test and is
 * put back afterwards. The cases cover whole and partial sets, a failing write, unreadable stored
 * text and an absent credential service.
 */
#include <gtest/gtest.h>

#include "client/token_store.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::client {
namespace {

using testing::runTask;

// expiresAt is given in seconds; the token set turns it into milliseconds before storing it.
rest::TokenResponse corvaneReply(const QString& access, const QString& refresh, qint64 expiresAt)
{
    return rest::TokenResponse([&](rest::TokenResponseBuilder& b) {
        b.set(&rest::TokenResponseFields::accessToken, access);
        b.set(&rest::TokenResponseFields::refreshToken, refresh);
        b.set(&rest::TokenResponseFields::expiresAt, expiresAt);
    });
}

// A token set over a persistence of its own, with an in-memory credential store.
class TokenStoreTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        auto store = std::make_unique<InMemorySecretStore>();
        // The raw pointer is taken before the move, since open() takes over ownership. It lets
        // tests seed, inspect and break the store from outside.
        secrets = store.get();
        persistence.open(std::move(store));
    }
    void TearDown() override
    {
        // Writes still running use the store and the persistence, which go away with the fixture,
        // so they are let through first. The switch is reset because other tests count on it being
        // true without setting it.
        settle();
        rememberMe() = true;
    }

    // Persistent writes are started, not awaited: wait until every operation asked for so far is through.
    void settle()
    {
        // Serial operations run one after another, so this empty one finishes only after those
        // queued before it.
        runTask(persistence.serial([]() -> QCoro::Task<> { co_return; }));
    }

    InMemorySecretStore* secrets = nullptr;
    TokenPersistence persistence;
    // Declared after persistence because it is handed that object at construction, and members are
    // built in declaration order.
    StoredTokens tokens{persistence};
};

TEST_F(TokenStoreTest, RememberedPasswordSignInPersistsWholeSet)
{
    // Seeded by hand so that its absence at the end proves the sign-in removed it.
    secrets->values.insert(QStringLiteral("idToken"), QStringLiteral("stale-id"));
    runTask(tokens.setFromCorvaneResponse(corvaneReply(QStringLiteral("a1"), QStringLiteral("r1"), 1'700'000'000)));
    settle();
    EXPECT_EQ(tokens.accessToken, QStringLiteral("a1"));
    EXPECT_EQ(tokens.tokenType, TokenType::corvaneToken);
    EXPECT_EQ(secrets->values.value(QStringLiteral("accessToken")), QStringLiteral("a1"));
    EXPECT_EQ(secrets->values.value(QStringLiteral("refreshToken")), QStringLiteral("r1"));
    // Seconds became milliseconds, kept as decimal text: 1700000000 * 1000 = 1700000000000.
    EXPECT_EQ(secrets->values.value(QStringLiteral("expiresAt")), QStringLiteral("1700000000000"));
    EXPECT_EQ(secrets->values.value(QStringLiteral("tokenType")), QStringLiteral("TokenType.corvaneToken"));
    // An identity token of an earlier single sign-on does not belong to this set.
    EXPECT_FALSE(secrets->values.contains(QStringLiteral("idToken")));
}

TEST_F(TokenStoreTest, OidcSignInStoresIdTokenAndSetsHeader)
{
    QString header;
    // Set before the sign-in so that it sees the identity token of this response.
    tokens.onIdToken = [&](const QString& t) { header = t; };
    runTask(tokens.setFromOidcResponse(
        rest::Json{{"access_token", "a"}, {"refresh_token", "r"}, {"id_token", "i"}, {"expires_at", 1800000000}}));
    settle();
    EXPECT_EQ(header, QStringLiteral("i"));
    EXPECT_EQ(secrets->values.value(QStringLiteral("idToken")), QStringLiteral("i"));
    EXPECT_EQ(secrets->values.value(QStringLiteral("tokenType")), QStringLiteral("TokenType.oidcToken"));
    // An expiry given as text is refused, and the exception travels out of the task through
    // runTask.
    EXPECT_THROW(runTask(tokens.setFromOidcResponse(rest::Json{{"access_token", "a"}, {"expires_at", "soon"}})),
                 std::invalid_argument);
}

TEST_F(TokenStoreTest, NotRememberedWritesNothing)
{
    rememberMe() = false;
    // An expiry one second after the epoch is accepted: taking over a set does not check whether
    // it has already run out.
    runTask(tokens.setFromCorvaneResponse(corvaneReply(QStringLiteral("a"), QStringLiteral("r"), 1)));
    settle();
    EXPECT_TRUE(secrets->values.isEmpty());
    EXPECT_EQ(tokens.accessToken, QStringLiteral("a"));
}

TEST_F(TokenStoreTest, IncompleteSetIsNotPersistedAndOlderSetGoes)
{
    runTask(tokens.setFromCorvaneResponse(corvaneReply(QStringLiteral("old"), QStringLiteral("old-r"), 1)));
    // The first set has to be in the store before the second arrives, or an empty store at the end
    // would not show a removal.
    settle();
    // A provider that sends no refresh token: the older remembered set must not stay beside it.
    runTask(tokens.setFromOidcResponse(rest::Json{{"access_token", "new"}, {"expires_at", 5}}));
    settle();
    EXPECT_TRUE(secrets->values.isEmpty()) << secrets->values.keys().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(tokens.accessToken, QStringLiteral("new"));
}

TEST_F(TokenStoreTest, FailedWriteLeavesNoHalfSet)
{
    runTask(tokens.setFromCorvaneResponse(corvaneReply(QStringLiteral("a1"), QStringLiteral("r1"), 1)));
    settle();
    // Only this one key fails, so other keys of the new set may be written. The result must still
    // be an empty store, with neither a2 beside r1 nor the whole earlier set left.
    secrets->failWriteOfKey = QStringLiteral("refreshToken");
    runTask(tokens.setFromCorvaneResponse(corvaneReply(QStringLiteral("a2"), QStringLiteral("r2"), 2)));
    settle();
    EXPECT_TRUE(secrets->values.isEmpty());
}

TEST_F(TokenStoreTest, LoadRestoresFieldsAndKeepsKindOnUnknownText)
{
    // The kind text matches no known token type, so tokenType stays as it was, here unset. The
    // idToken key is absent, which is no error.
    secrets->values = {{QStringLiteral("accessToken"), QStringLiteral("a")},
                       {QStringLiteral("refreshToken"), QStringLiteral("r")},
                       {QStringLiteral("expiresAt"), QStringLiteral("1700000000123")},
                       {QStringLiteral("tokenType"), QStringLiteral("TokenType.somethingElse")}};
    runTask(tokens.loadFromStorage());
    EXPECT_EQ(tokens.refreshToken, QStringLiteral("r"));
    ASSERT_TRUE(tokens.expiresAt);
    EXPECT_EQ(tokens.expiresAt->toMSecsSinceEpoch(), 1700000000123);
    EXPECT_FALSE(tokens.tokenType);
    EXPECT_FALSE(tokens.idToken);

    // Loading again into the same object shows that a missing key clears its field: the expiry of
    // the first load does not survive.
    secrets->values.remove(QStringLiteral("expiresAt"));
    secrets->values.insert(QStringLiteral("tokenType"), QStringLiteral("TokenType.oidcToken"));
    runTask(tokens.loadFromStorage());
    EXPECT_FALSE(tokens.expiresAt);
    EXPECT_EQ(tokens.tokenType, TokenType::oidcToken);
}

TEST_F(TokenStoreTest, UnreadableExpiryFailsTheLoad)
{
    // Unlike a missing expiry or an unknown kind, expiry text that cannot be parsed makes the load
    // throw.
    secrets->values.insert(QStringLiteral("expiresAt"), QStringLiteral("tomorrow"));
    EXPECT_THROW(runTask(tokens.loadFromStorage()), std::invalid_argument);
}

TEST_F(TokenStoreTest, WithoutCredentialServiceNothingIsStoredAndSignInStillWorks)
{
    secrets->unavailable = true;
    // The load absorbs the missing service instead of throwing, and available() reads false
    // afterwards. Sign-in and discard then work on the in-memory fields alone.
    EXPECT_NO_THROW(runTask(tokens.loadFromStorage()));
    EXPECT_FALSE(tokens.accessToken);
    EXPECT_FALSE(persistence.available());
    runTask(tokens.setFromCorvaneResponse(corvaneReply(QStringLiteral("a"), QStringLiteral("r"), 1)));
    settle();
    EXPECT_EQ(tokens.accessToken, QStringLiteral("a"));
    EXPECT_NO_THROW(runTask(tokens.discard()));
    EXPECT_FALSE(tokens.accessToken);
}

TEST_F(TokenStoreTest, DiscardAfterPendingWriteLeavesNothing)
{
    runTask(tokens.setFromOidcResponse(
        rest::Json{{"access_token", "a"}, {"refresh_token", "r"}, {"id_token", "i"}, {"expires_at", 9}}));
    // No settling: the discard queues behind the write that is still running.
    runTask(tokens.discard());
    settle();
    EXPECT_TRUE(secrets->values.isEmpty());
    // Each optional counts as true when it holds a value, so a single leftover field fails the
    // check.
    EXPECT_FALSE(tokens.accessToken || tokens.refreshToken || tokens.expiresAt || tokens.idToken || tokens.tokenType);
}

}  // namespace
}  // namespace sondrix::client
