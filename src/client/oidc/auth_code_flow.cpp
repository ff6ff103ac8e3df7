/*
 * Signs a user in through the system browser and returns the provider's token response.
 * authenticate binds the loopback listener first, because its port is part of the redirect
 * address, then opens the authorisation address and waits for the redirect. The code it brings is
 * exchanged at the token endpoint together with the proof-key verifier, which is not sent before
 * that. A FlowCancel ends the wait through the same signal as a redirect, and its flag tells the
 * two apart.
 */
#include "client/oidc/auth_code_flow.h"

#include <memory>
#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QUrlQuery>

#include "client/oidc/loopback_listener.h"
#include "client/oidc/pkce.h"

namespace sondrix::client::oidc {

namespace {

// The addresses come from provider metadata, so this keeps other schemes, such as file, from the
// opener and the HTTP client. QUrl holds schemes in lower case, so "HTTPS" passes too.
bool isWebUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

std::optional<QString> metadataText(const rest::Json& metadata, const char* key)
{
    const auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QStringList requestedScopes(const QStringList& providerScopes, const rest::Json& metadata)
{
    QStringList scopes;
    for (const QString& scope : providerScopes) {
        if (!scope.isEmpty() && !scopes.contains(scope)) {
            scopes.append(scope);
        }
    }
    const auto supported = metadata.find("scopes_supported");
    if (supported == metadata.end() || !supported->is_array()) {
        return scopes;
    }
    // With the provider scopes "api" and "openid" and a supported list of "openid" and "email",
    // the result is "api", "openid", "email": "profile" is not listed and "openid" is already
    // there.
    for (const char* standard : {"openid", "profile", "email"}) {
        const QString name = QString::fromLatin1(standard);
        bool listed = false;
        for (const auto& entry : *supported) {
            listed = listed || (entry.is_string() && entry.get<std::string>() == standard);
        }
        if (listed && !scopes.contains(name)) {
            scopes.append(name);
        }
    }
    return scopes;
}

QUrl redirectAddress(quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("localhost"));
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    return url;
}

QUrl authorizationUrl(const OidcClient& client, const AuthorizationParams& params)
{
    const auto endpoint = metadataText(client.metadata(), "authorization_endpoint");
    QUrl url(endpoint.value_or(QString()));
    if (!endpoint || !isWebUrl(url)) {
        throw OidcException(QStringLiteral("invalid_configuration"),
                            QStringLiteral("no usable authorization endpoint"));
    }
    // Every value is percent-encoded by hand: QUrlQuery leaves '+' alone, which a provider reads as a space.
    const std::pair<const char*, QString> items[] = {{"response_type", QStringLiteral("code")},
                                                     {"client_id", client.clientId()},
                                                     {"redirect_uri", params.redirectUri.toString()},
                                                     {"scope", params.scopes.join(QLatin1Char(' '))},
                                                     {"state", params.state},
                                                     {"nonce", params.nonce},
                                                     {"code_challenge", params.codeChallenge},
                                                     {"code_challenge_method", QStringLiteral("S256")}};
    // A query the endpoint already has stays in front: "tenant=a" grows to
    // "tenant=a&response_type=code" and so on.
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto& [key, value] : items) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void FlowCancel::cancel()
{
    if (!cancelled_) {
        // Set before the signal, because the waiting flow can resume inside the emit and asks
        // isCancelled() at once. A second call emits nothing.
        cancelled_ = true;
        emit cancelled();
    }
}

QCoro::Task<rest::Json> authenticate(OidcClient client, QStringList scopes, UrlOpener& opener,
                                     rest::http::HttpClient& plain, QPointer<FlowCancel> cancel)
{
    // Checked before the browser opens, so that nobody goes through a sign-in whose code could not
    // be exchanged.
    const auto tokenEndpoint = metadataText(client.metadata(), "token_endpoint");
    if (!tokenEndpoint || !isWebUrl(QUrl(*tokenEndpoint))) {
        throw OidcException(QStringLiteral("invalid_configuration"), QStringLiteral("no usable token endpoint"));
    }
    auto listener = std::make_unique<LoopbackListener>();
    if (!listener->listen()) {
        throw std::runtime_error("Could not listen on a loopback port for the sign-in redirect");
    }
    // Only the challenge, a hash of the verifier, travels through the browser; the code alone is
    // then not enough for the exchange.
    const Pkce pkce = makePkce();
    AuthorizationParams params;
    params.redirectUri = redirectAddress(listener->port());
    params.scopes = scopes;
    params.state = randomUnreserved(32);
    params.nonce = randomUnreserved(32);
    params.codeChallenge = pkce.challenge;
    const QUrl address = authorizationUrl(client, params);
    // The listener has to know the state before the browser can answer.
    listener->expectState(params.state);

    if (cancel && cancel->isCancelled()) {
        throw FlowCancelled();
    }
    if (!opener.openUrl(address)) {
        throw std::runtime_error("Could not launch " + address.toString().toStdString());
    }
    // The listener is the connection's context, so the lambda's raw pointer is not used after the
    // listener is gone. If the FlowCancel is destroyed during the wait, the QPointer turns null
    // and the flow goes on waiting for the browser.
    if (cancel) {
        // Giving up ends the wait like a redirect would, with nothing in it.
        QObject::connect(cancel, &FlowCancel::cancelled, listener.get(),
                         [l = listener.get()] { emit l->redirected(QString()); });
    }
    const QString redirectQuery = co_await qCoro(listener.get(), &LoopbackListener::redirected);
    listener->close();
    // Must come before the query is read: a cancelled wait yields an empty one, which would be
    // reported as a redirect without a code.
    if (cancel && cancel->isCancelled()) {
        throw FlowCancelled();
    }

    const QUrlQuery query(redirectQuery);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        throw OidcException(error, QStringLiteral("the provider refused the sign-in"));
    }
    // Decoded here because the form encoding adds its own escapes: "4%2Fab" is read as "4/ab";
    // left encoded, it would go out as "4%252Fab".
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        throw OidcException(QStringLiteral("invalid_response"), QStringLiteral("the redirect carried no code"));
    }

    auto request = plain.compose("POST", *tokenEndpoint);
    request.contentType = "application/x-www-form-urlencoded";
    // The provider expects the same redirect_uri as in the authorisation address, so both come
    // from `params`. It hashes code_verifier and compares the result with the challenge it
    // received there.
    request.data = rest::http::FormFields{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                          {QStringLiteral("code"), code},
                                          {QStringLiteral("redirect_uri"), params.redirectUri.toString()},
                                          {QStringLiteral("client_id"), client.clientId()},
                                          {QStringLiteral("code_verifier"), pkce.verifier}};
    const QString refusal = QStringLiteral("the provider refused the code exchange");
    co_return co_await fetchTokenResponse(plain, std::move(request), refusal);
}

}  // namespace sondrix::client::oidc
