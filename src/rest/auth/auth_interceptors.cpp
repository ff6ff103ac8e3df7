/*
 * Runs before a request is sent and turns its security entries into headers or query parameters.
 * Each interceptor filters the entries through `getAuthInfo` with its own test, then looks up the
 * scheme name in its own credential map. The options are changed in place, and the chain goes on
 * whether or not a credential was found, so a request without a token is sent without one.
 */
#include "rest/auth/auth_interceptors.h"

namespace sondrix::rest::auth {

namespace {

const QString kType = QStringLiteral("type");
const QString kName = QStringLiteral("name");

// Flattens one entry to texts so that the tests can compare plain strings. A value that is not a
// map gives an empty entry, and a value with no text form becomes an empty string.
SecurityEntry toEntry(const QVariant& v)
{
    SecurityEntry entry;
    const QVariantMap map = v.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        entry.insert(it.key(), it.value().toString());
    }
    return entry;
}

// Sets "Authorization" from the first entry whose scheme name has a token.
void applyBearer(http::RequestOptions& options, const QList<SecurityEntry>& entries,
                 const QHash<QString, QString>& tokens)
{
    // Stops at the first match, because the header carries one token. With entries B then A and a
    // token for A only, B is passed over and A's token is sent. With no match the headers stay as
    // they were.
    for (const auto& entry : entries) {
        const auto it = tokens.constFind(entry.value(kName));
        if (it != tokens.cend()) {
            options.headers.set("Authorization", "Bearer " + it->toUtf8());
            return;
        }
    }
}

}  // namespace

QList<SecurityEntry> AuthInterceptor::getAuthInfo(const http::RequestOptions& options,
                                                  const std::function<bool(const SecurityEntry&)>& test)
{
    QList<SecurityEntry> out;
    // A request without this key is an unsecured one: the empty result leaves every interceptor
    // with nothing to apply.
    const auto it = options.extra.constFind(QStringLiteral("secure"));
    if (it == options.extra.cend()) {
        return out;
    }
    for (const QVariant& v : it->toList()) {
        SecurityEntry entry = toEntry(v);
        if (test(entry)) {
            // Moved only after the test has read it.
            out.append(std::move(entry));
        }
    }
    return out;
}

QCoro::Task<http::RequestAction> OAuthInterceptor::onRequest(http::RequestOptions& options)
{
    const auto entries = getAuthInfo(options, [](const SecurityEntry& e) {
        const QString type = e.value(kType);
        // Both spellings are accepted, in exactly this case; `oauth2PasswordBearer` below uses
        // "oauth2".
        return type == QLatin1String("oauth") || type == QLatin1String("oauth2");
    });
    applyBearer(options, entries, tokens);
    co_return http::RequestAction::next();
}

QCoro::Task<http::RequestAction> BasicAuthInterceptor::onRequest(http::RequestOptions& options)
{
    const auto entries = getAuthInfo(options, [](const SecurityEntry& e) {
        // Two forms count as Basic: type "http" with scheme "basic" in any letter case, or type
        // "basic" alone with no scheme needed.
        const QString type = e.value(kType);
        return (type == QLatin1String("http") &&
                e.value(QStringLiteral("scheme")).toLower() == QLatin1String("basic")) ||
               type == QLatin1String("basic");
    });
    for (const auto& entry : entries) {
        // Looked up only: no caller fills this map, and no header is set from it.
        (void)authInfo.value(entry.value(kName));
    }
    co_return http::RequestAction::next();
}

QCoro::Task<http::RequestAction> BearerAuthInterceptor::onRequest(http::RequestOptions& options)
{
    const auto entries = getAuthInfo(options, [](const SecurityEntry& e) {
        // The type must match exactly, while the scheme may be in any letter case, so "Bearer" and
        // "bearer" both pass.
        return e.value(kType) == QLatin1String("http") &&
               e.value(QStringLiteral("scheme")).toLower() == QLatin1String("bearer");
    });
    applyBearer(options, entries, tokens);
    co_return http::RequestAction::next();
}

QCoro::Task<http::RequestAction> ApiKeyAuthInterceptor::onRequest(http::RequestOptions& options)
{
    const auto entries =
        getAuthInfo(options, [](const SecurityEntry& e) { return e.value(kType) == QLatin1String("apiKey"); });
    // Unlike the bearer case this does not stop at the first match: every entry with a known key
    // is applied, so one request can carry several keys.
    for (const auto& entry : entries) {
        const auto it = apiKeys.constFind(entry.value(kName));
        if (it == apiKeys.cend()) {
            continue;
        }
        const QString keyName = entry.value(QStringLiteral("keyName"));
        // Only "query" selects the query string; any other value, or none, sends the key as a
        // header.
        if (entry.value(QStringLiteral("where")) == QLatin1String("query")) {
            auto& query = options.queryParameters;
            const auto same = [&](const auto& p) { return p.first == keyName; };
            // Drops earlier parameters of the same name so that the key appears once. With a=1,
            // k=x, k=y and key Z for k, the result is a=1, k=Z.
            query.erase(std::remove_if(query.begin(), query.end(), same), query.end());
            query.emplace_back(keyName, *it);
        } else {
            options.headers.set(keyName.toUtf8(), it->toUtf8());
        }
    }
    co_return http::RequestAction::next();
}

QVariantList oauth2PasswordBearer()
{
    // The name is the key under which `OAuthInterceptor::tokens` must hold the access token for
    // these operations to be authorized.
    return {QVariantMap{{kType, QStringLiteral("oauth2")}, {kName, QStringLiteral("OAuth2PasswordBearer")}}};
}

}  // namespace sondrix::rest::auth
