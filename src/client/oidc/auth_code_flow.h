#pragma once
// One sign-in through the system browser: the authorisation-code flow with a proof key (S256), received on a
// loopback listener that is bound for the whole flow, and the code exchange at the provider's token endpoint.
// THREADING: main thread only (coroutines over the listener and the plain HTTP client).
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "client/oidc/url_opener.h"
#include "client/oidc_client.h"

namespace sondrix::client::oidc {

// The provider's listed scopes, then whichever of "openid", "profile" and "email" the discovery document lists
// as supported, each once.
QStringList requestedScopes(const QStringList& providerScopes, const rest::Json& metadata);

// "http://localhost:<port>/".
QUrl redirectAddress(quint16 port);

struct AuthorizationParams {
    QUrl redirectUri;
    QStringList scopes;
    QString state;
    QString nonce;
    QString codeChallenge;
};

// Fails with OidcException("invalid_configuration") when the provider names no http(s) authorisation address.
QUrl authorizationUrl(const OidcClient& client, const AuthorizationParams& params);

// Runs the flow to its end and yields the provider's token response, with "expires_at" (seconds since the
// epoch) worked out from "expires_in" when the reply has none. Waits for the redirect without a time-out.
// Fails with std::runtime_error("Could not launch <address>") when the opener cannot open the address, with
// OidcException for an error redirect or a refused exchange, or with the HTTP failure of the exchange.
QCoro::Task<rest::Json> authenticate(OidcClient client, QStringList scopes, UrlOpener& opener,
                                     rest::http::HttpClient& plain);

}  // namespace sondrix::client::oidc
