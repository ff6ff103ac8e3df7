/*
 * Talks to an OpenID Connect provider through a plain HTTP client. discover() loads the metadata
 * into an OidcClient; refresh() and logoutUrl() then look up their endpoints there and check them
 * at the time of use, so a document lacking one of them still yields a client. Token replies go
 * through fetchTokenResponse(), which turns provider refusals into OidcException.
 */
#include "client/oidc_client.h"

#include <QDateTime>
#include <QUrlQuery>

namespace sondrix::client {

namespace {

// QUrl stores the scheme in lower case, so "HTTPS" passes too, while a relative address has an
// empty scheme and fails.
bool isWebUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

}  // namespace

// clientId is read after the download has suspended the coroutine, so the referenced string must
// live until the task ends. An HTTP failure of the download passes through unchanged.
QCoro::Task<OidcClient> OidcClient::discover(rest::http::HttpClient& plain, const QString& configUrl,
                                             const QString& clientId)
{
    if (!isWebUrl(QUrl(configUrl))) {
        throw OidcException(QStringLiteral("invalid_configuration"),
                            QStringLiteral("discovery address is not http(s)"));
    }
    auto discovery = plain.compose("GET", configUrl);
    auto reply = co_await plain.fetch(std::move(discovery));
    const auto* json = std::get_if<rest::Json>(&reply.data);
    if (!json || !json->is_object()) {
        throw OidcException(QStringLiteral("invalid_configuration"), QStringLiteral("discovery document is not a map"));
    }
    co_return OidcClient(*json, clientId);
}

// A missing member and one that is not a string both give none; the text itself is not checked
// here.
std::optional<QString> OidcClient::endpoint(const char* key) const
{
    const auto it = metadata_.find(key);
    if (it == metadata_.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<rest::Json> fetchTokenResponse(rest::http::HttpClient& plain, rest::http::RequestOptions request,
                                           QString refusal)
{
    rest::http::HttpResponse reply;
    try {
        reply = co_await plain.fetch(std::move(request));
    } catch (const rest::http::HttpFailure& failure) {
        const auto& r = failure.response();
        // A failure without a response, such as a lost connection, leaves body null and is
        // rethrown as it came, so callers can tell it from a refusal by the provider.
        const auto* body = r ? std::get_if<rest::Json>(&r->data) : nullptr;
        if (body && body->is_object() && body->contains("error") && (*body)["error"].is_string()) {
            throw OidcException(QString::fromStdString((*body)["error"].get<std::string>()), refusal);
        }
        throw;
    }
    const auto* json = std::get_if<rest::Json>(&reply.data);
    if (!json || !json->is_object()) {
        throw OidcException(QStringLiteral("invalid_response"), QStringLiteral("token response is not a map"));
    }
    rest::Json out = *json;
    // With the clock at 1700000000 and "expires_in" 3600, "expires_at" becomes 1700003600. A value
    // that is not an integer adds nothing, so callers must cope with an absent "expires_at".
    if (!out.contains("expires_at") && out.contains("expires_in") && out["expires_in"].is_number_integer()) {
        out["expires_at"] = QDateTime::currentSecsSinceEpoch() + out["expires_in"].get<qint64>();
    }
    co_return out;
}

QCoro::Task<rest::Json> OidcClient::refresh(rest::http::HttpClient& plain, const QString& refreshToken) const
{
    const auto tokenEndpoint = endpoint("token_endpoint");
    if (!tokenEndpoint || !isWebUrl(QUrl(*tokenEndpoint))) {
        throw OidcException(QStringLiteral("invalid_configuration"), QStringLiteral("no usable token endpoint"));
    }
    auto request = plain.compose("POST", *tokenEndpoint);
    request.contentType = "application/x-www-form-urlencoded";
    request.data = rest::http::FormFields{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                          {QStringLiteral("refresh_token"), refreshToken},
                                          {QStringLiteral("client_id"), clientId_}};
    // Refresh tokens may be single-use: a grant sent twice can void the session.
    request.sendOnce = true;
    const QString refusal = QStringLiteral("the provider refused the refresh");
    co_return co_await fetchTokenResponse(plain, std::move(request), refusal);
}

std::optional<QUrl> OidcClient::logoutUrl(const std::optional<QString>& idToken) const
{
    const auto endSession = endpoint("end_session_endpoint");
    if (!endSession) {
        return std::nullopt;
    }
    QUrl url(*endSession);
    if (!isWebUrl(url)) {
        return std::nullopt;
    }
    // Starts from the query the endpoint already has: "?a=1" becomes "?a=1&id_token_hint=..."
    // instead of being replaced.
    QUrlQuery query(url);
    if (idToken) {
        query.addQueryItem(QStringLiteral("id_token_hint"), *idToken);
    }
    url.setQuery(query);
    return url;
}

}  // namespace sondrix::client
