#pragma once
// One sign-in through the system browser: the authorisation-code flow with a proof key (S256), received on a
// loopback listener that is bound for the whole flow, and the code exchange at the provider's token endpoint.
// THREADING: main thread only (coroutines over the listener and the plain HTTP client).
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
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

// Lets the one who started a flow give it up while it waits for the browser (the user closed the tab).
class FlowCancel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return cancelled_; }

signals:
    void cancelled();

private:
    bool cancelled_ = false;
};

// What a flow given up through its FlowCancel fails with; its listener is closed by then.
class FlowCancelled : public std::runtime_error {
public:
    FlowCancelled() : std::runtime_error("the sign-in was cancelled") {}
};

// Runs the flow to its end and yields the provider's token response, with "expires_at" (seconds since the
// epoch) worked out from "expires_in" when the reply has none. Waits for the redirect without a time-out,
// unless `cancel` gives it up (FlowCancelled).
// Fails with std::runtime_error("Could not launch <address>") when the opener cannot open the address, with
// OidcException for an error redirect or a refused exchange, or with the HTTP failure of the exchange.
QCoro::Task<rest::Json> authenticate(OidcClient client, QStringList scopes, UrlOpener& opener,
                                     rest::http::HttpClient& plain, QPointer<FlowCancel> cancel = nullptr);

}  // namespace sondrix::client::oidc
