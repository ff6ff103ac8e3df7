#pragma once
// The tokens of the current sign-in, held in memory and, while "Remember me" is set, persisted in the
// credential store under "accessToken", "refreshToken", "expiresAt", "tokenType" and "idToken".
// A persisted set is always whole: a write that cannot complete leaves no key behind, and writes and removals
// run one after another in the order they were asked for.
// THREADING: main thread only.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include "client/secret_store.h"
#include "rest/json.h"
#include "rest/model/all_models.h"

namespace sondrix::client {

enum class TokenType { oidcToken, corvaneToken };

// "TokenType." followed by the member's name.
QString tokenTypeText(TokenType type);

// The process-wide "Remember me" flag; true at every start.
bool& rememberMe();

// Where token sets persist: the credential store, whether it turned out to be usable, and the queue that runs
// its operations one after another, in the order they were asked for.
class TokenPersistence {
public:
    // The process-wide persistence; its store opens with StoredTokens::init.
    static TokenPersistence& instance();

    // Opens the store on the first call (the system keychain unless a store is given); later calls do nothing.
    void open(std::unique_ptr<SecretStore> store = nullptr);
    // False once the credential store turned out to be unavailable: sign-ins then last for the session only.
    bool available() const { return available_; }
    void markUnavailable() { available_ = false; }
    bool isOpen() const { return store_ != nullptr; }
    // The open store; fails with SecretStoreError before open().
    SecretStore& store();
    // Runs `op` after every operation asked for before it.
    QCoro::Task<> serial(std::function<QCoro::Task<>()> op);
    // Closes the store and forgets its state.
    void reset();

private:
    std::unique_ptr<SecretStore> store_;
    bool available_ = true;
    std::optional<QFuture<void>> tail_;
};

class StoredTokens {
public:
    explicit StoredTokens(TokenPersistence& persistence = TokenPersistence::instance()) : persistence_(persistence) {}

    // Opens the process-wide store on the first call of a run (the system keychain unless a store is given);
    // later calls do nothing.
    static QCoro::Task<> init(std::unique_ptr<SecretStore> store = nullptr);
    // False once the process-wide credential store turned out to be unavailable.
    static bool persistenceAvailable();
    static void resetForTests();

    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> idToken;
    std::optional<TokenType> tokenType;

    // Called with the identity token whenever one is set or loaded (the API client's header).
    std::function<void(const QString&)> onIdToken;

    // Without a credential service this counts as "no stored tokens" and logs a warning.
    QCoro::Task<> loadFromStorage();
    QCoro::Task<> toStorage();
    // Fields change at once; the persistent write (only while rememberMe() holds) is started, not awaited.
    QCoro::Task<> setFromCorvaneResponse(const rest::TokenResponse& response);
    // Fails with std::invalid_argument when "expires_at" is missing or not an integer.
    QCoro::Task<> setFromOidcResponse(const rest::Json& response);
    // Forgets the tokens in memory at once, then removes the persisted set; fails with the store's error
    // (the tokens in memory are gone all the same).
    QCoro::Task<> discard();

    bool hasAccessToken() const { return accessToken.has_value(); }

private:
    void startPersist();

    TokenPersistence& persistence_;
};

}  // namespace sondrix::client
