/*
 * Holds the sign-in tokens in memory and mirrors them as up to five entries in a credential store.
 * A token response or a load fills the fields of StoredTokens; writes work on a Snapshot copied
 * when they are requested, so one write never mixes two sign-ins. Loads, writes and removals all
 * pass through TokenPersistence::serial, which runs them one after another in the order of the
 * calls. The store must be opened first, as store() throws without one.
 */
#include "client/token_store.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTextStream>
#include <array>
#include <stdexcept>
#include "core/app_logger.h"
#include "core/home_bound.h"
#include "core/uncaught_errors.h"

namespace sondrix::client {

namespace {

const QString kAccess = QStringLiteral("accessToken");
const QString kRefresh = QStringLiteral("refreshToken");
const QString kExpires = QStringLiteral("expiresAt");
const QString kType = QStringLiteral("tokenType");
const QString kId = QStringLiteral("idToken");

void console(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

QString millisText(const QDateTime& time)
{
    // Milliseconds since the epoch do not depend on the time zone, so a set saved in one zone
    // loads as the same instant in another. loadFromStorage parses this text back as a decimal
    // integer.
    return QString::number(time.toMSecsSinceEpoch());
}

QCoro::Task<> removeAll(TokenPersistence& p)
{
    // The list must name each key that writeSnapshot writes; an entry left out here would survive
    // a sign-out.
    for (const QString& key : {kAccess, kRefresh, kExpires, kType, kId}) {
        co_await p.store().remove(key);
    }
}

// Filled by position at its places of use: access, refresh, id, expires, type. The first three
// share one type, so a changed order would still compile and store tokens under the wrong keys.
struct Snapshot {
    std::optional<QString> access, refresh, id;
    std::optional<QDateTime> expires;
    std::optional<TokenType> type;
};

QCoro::Task<> writeSnapshot(TokenPersistence& p, Snapshot s)
{
    // A set that cannot be written whole is not written at all; an older remembered set goes too, so that
    // the next start never resumes tokens that no longer belong together.
    if (!s.access || !s.refresh || !s.expires) {
        co_await removeAll(p);
        // Names only the first gap: with both the refresh token and the expiry absent, the message
        // says refreshToken.
        const QString missing = !s.access ? kAccess : !s.refresh ? kRefresh : kExpires;
        throw std::invalid_argument((QStringLiteral("cannot persist tokens without ") + missing).toStdString());
    }
    // A missing type is written as "null", which matches no type text on loading, so the load then
    // leaves tokenType as it was.
    const std::array<std::pair<QString, QString>, 4> entries{{
        {kAccess, *s.access},
        {kRefresh, *s.refresh},
        {kExpires, millisText(*s.expires)},
        {kType, s.type ? tokenTypeText(*s.type) : QStringLiteral("null")},
    }};
    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and the clean-up has to await.
    std::exception_ptr error;
    try {
        for (const auto& [key, value] : entries) {
            co_await p.store().write(key, value);
        }
        if (s.id) {
            co_await p.store().write(kId, *s.id);
        } else {
            // An id token of an earlier sign-in must not stay beside the new tokens.
            co_await p.store().remove(kId);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // A failing clean-up is only logged, so that the caller gets the error of the write that
        // caused it.
        try {
            co_await removeAll(p);
        } catch (...) {
            core::logger().error(QStringLiteral("Could not remove a partly written token set"));
        }
        std::rethrow_exception(error);
    }
}

}  // namespace

TokenPersistence& TokenPersistence::instance()
{
    static TokenPersistence p;
    return p;
}

void TokenPersistence::open(std::unique_ptr<SecretStore> store)
{
    // The first store stays: a later call drops the one it is given. A null store selects the
    // keychain.
    if (store_) {
        return;
    }
    store_ = store ? std::move(store) : std::make_unique<KeychainSecretStore>();
    available_ = true;
}

SecretStore& TokenPersistence::store()
{
    if (!store_) {
        throw SecretStoreError(QStringLiteral("the token store was not initialised"));
    }
    return *store_;
}

QCoro::Task<> TokenPersistence::serial(std::function<QCoro::Task<>()> op)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The new tail is set before the first suspension, so the place in the queue is fixed by the
    // call. With A running, B waits for A's future and C for B's, not A's. An operation must not
    // await serial() itself: it would wait for its own end.
    const auto previous = tail_;
    tail_ = promise->future();
    if (previous && !previous->isFinished()) {
        co_await *previous;
    }
    std::exception_ptr error;
    try {
        co_await op();
    } catch (...) {
        error = std::current_exception();
    }
    // Finished after a failure as well, so the next operation runs regardless; the error reaches
    // only the caller of the failed one.
    promise->finish();
    if (error) {
        std::rethrow_exception(error);
    }
}

void TokenPersistence::reset()
{
    store_.reset();
    available_ = true;
    tail_.reset();
}

QString tokenTypeText(TokenType type)
{
    // These texts are the stored form as well as the printed one: loadFromStorage compares against
    // them, so a changed text would leave sets saved earlier without a recognised type.
    return type == TokenType::oidcToken ? QStringLiteral("TokenType.oidcToken")
                                        : QStringLiteral("TokenType.corvaneToken");
}

bool& rememberMe()
{
    // Handed out by reference, so callers set it through the function. startPersist() asks it;
    // toStorage() writes whatever its value.
    static bool value = true;
    return value;
}

QCoro::Task<> StoredTokens::init(std::unique_ptr<SecretStore> secretStore)
{
    TokenPersistence::instance().open(std::move(secretStore));
    co_return;
}

bool StoredTokens::persistenceAvailable()
{
    return TokenPersistence::instance().available();
}

void StoredTokens::resetForTests()
{
    TokenPersistence::instance().reset();
    rememberMe() = true;
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    core::home_bound::registerReset(core::home_bound::Rank::storedSignIn, &StoredTokens::resetForTests);
}  // namespace

QCoro::Task<> StoredTokens::loadFromStorage()
{
    // Everything is read into locals first, so a failed read leaves the tokens in memory as they
    // were.
    std::optional<QString> access, refresh, expires, id, type;
    bool unavailable = false;
    std::function<QCoro::Task<>()> load = [&]() -> QCoro::Task<> {
        try {
            auto& store = persistence_.store();
            access = co_await store.read(kAccess);
            refresh = co_await store.read(kRefresh);
            expires = co_await store.read(kExpires);
            id = co_await store.read(kId);
            type = co_await store.read(kType);
        } catch (const SecretStoreUnavailable& e) {
            unavailable = true;
            core::logger().warning(QStringLiteral("The credential store is not available; no stored sign-in is used"),
                                   QString::fromUtf8(e.what()));
        }
    };
    co_await persistence_.serial(std::move(load));
    if (unavailable) {
        persistence_.markUnavailable();
        console(QStringLiteral("loaded token type: ") +
                (tokenType ? tokenTypeText(*tokenType) : QStringLiteral("null")));
        co_return;
    }
    std::optional<QDateTime> expiry;
    if (expires) {
        bool ok = false;
        const qint64 ms = expires->toLongLong(&ok);
        // Thrown before any field is assigned: an unreadable expiry does not leave a half-loaded
        // sign-in behind.
        if (!ok) {
            throw std::invalid_argument("the stored token expiry is not a decimal integer");
        }
        expiry = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    }
    accessToken = access;
    refreshToken = refresh;
    idToken = id;
    expiresAt = expiry;
    for (TokenType t : {TokenType::oidcToken, TokenType::corvaneToken}) {
        if (type && *type == tokenTypeText(t)) {
            tokenType = t;
        }
    }
    // Called after the fields are set, so a callback that looks at them sees the loaded sign-in.
    if (idToken && onIdToken) {
        onIdToken(*idToken);
    }
    console(QStringLiteral("loaded token type: ") + (tokenType ? tokenTypeText(*tokenType) : QStringLiteral("null")));
}

QCoro::Task<> StoredTokens::toStorage()
{
    Snapshot s{accessToken, refreshToken, idToken, expiresAt, tokenType};
    // writeSnapshot takes the snapshot by value, so its coroutine owns a copy while it is
    // suspended.
    std::function<QCoro::Task<>()> write = [p = &persistence_, s]() { return writeSnapshot(*p, s); };
    co_await persistence_.serial(std::move(write));
}

void StoredTokens::startPersist()
{
    if (!rememberMe() || !persistence_.available() || !persistence_.isOpen()) {
        return;
    }
    // Copied now, as the write may have to wait its turn while the fields change. Two quick calls
    // are written in order, so the later set is the one that remains.
    Snapshot s{accessToken, refreshToken, idToken, expiresAt, tokenType};
    core::detach(persistence_.serial([p = &persistence_, s]() -> QCoro::Task<> {
        // Nobody awaits this task, so failures end here as warnings and the sign-in goes on from
        // memory.
        try {
            co_await writeSnapshot(*p, s);
        } catch (const SecretStoreUnavailable& e) {
            p->markUnavailable();
            core::logger().warning(QStringLiteral("The credential store is not available; the sign-in is not kept"),
                                   QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            core::logger().warning(QStringLiteral("Could not persist the sign-in tokens"), QString::fromUtf8(e.what()));
        }
    }));
}

QCoro::Task<> StoredTokens::setFromCorvaneResponse(const rest::TokenResponse& response)
{
    accessToken = response->accessToken;
    refreshToken = response->refreshToken;
    // The response counts in seconds and Qt in milliseconds: 1700000000 becomes 1700000000000.
    expiresAt = QDateTime::fromMSecsSinceEpoch(response->expiresAt * 1000).toLocalTime();
    tokenType = TokenType::corvaneToken;
    startPersist();
    co_return;
}

QCoro::Task<> StoredTokens::setFromOidcResponse(const rest::Json& response)
{
    // A member that is absent or not a string gives none, which clears the field, so no token of
    // an earlier sign-in stays beside the new ones.
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = response.find(key);
        if (it == response.end() || !it->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(it->get<std::string>());
    };
    const auto exp = response.find("expires_at");
    // Checked before any field changes, so a refused response leaves the current sign-in intact. A
    // number with a fraction part, such as 1700000000.0, is refused too.
    if (!response.is_object() || exp == response.end() || !exp->is_number_integer()) {
        throw std::invalid_argument("the token response has no integer \"expires_at\"");
    }
    accessToken = text("access_token");
    refreshToken = text("refresh_token");
    idToken = text("id_token");
    expiresAt = QDateTime::fromMSecsSinceEpoch(exp->get<qint64>() * 1000).toLocalTime();
    tokenType = TokenType::oidcToken;
    if (idToken && onIdToken) {
        onIdToken(*idToken);
    }
    startPersist();
    co_return;
}

QCoro::Task<> StoredTokens::discard()
{
    // Memory first: a credential store that fails to delete must not keep the user signed in.
    accessToken.reset();
    refreshToken.reset();
    expiresAt.reset();
    idToken.reset();
    tokenType.reset();
    bool unavailable = false;
    std::function<QCoro::Task<>()> remove = [&]() -> QCoro::Task<> {
        try {
            co_await removeAll(persistence_);
        } catch (const SecretStoreUnavailable&) {
            unavailable = true;
        }
    };
    // Queued behind writes already requested, so a pending one cannot put the tokens back after
    // the removal. An error other than an unavailable store reaches the caller, with memory
    // already cleared.
    co_await persistence_.serial(std::move(remove));
    if (unavailable) {
        persistence_.markUnavailable();
    }
}

}  // namespace sondrix::client
