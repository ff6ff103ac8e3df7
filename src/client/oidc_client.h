#pragma once
// The least OpenID Connect client the API client needs: the provider's discovery document, the forced
// refresh-token grant against its token endpoint, and the logout address.
// THREADING: main thread only.
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>
#include "rest/http/http_client.h"
#include "rest/json.h"

namespace sondrix::client {

// A refusal by the provider, with its OAuth error code (for example "invalid_grant").
class OidcException : public std::runtime_error {
public:
    OidcException(QString code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(std::move(code))
    {
    }
    const QString& errorCode() const { return code_; }

private:
    QString code_;
};

// POSTs a token request and reads the provider's answer: a refusal with an OAuth error code becomes an
// OidcException whose message is `refusal`; a reply that is not a JSON object is an "invalid_response". The
// JSON gains "expires_at" from "expires_in" when absent.
QCoro::Task<rest::Json> fetchTokenResponse(rest::http::HttpClient& plain, rest::http::RequestOptions request,
                                           QString refusal);

class OidcClient {
public:
    OidcClient(rest::Json metadata, QString clientId) : metadata_(std::move(metadata)), clientId_(std::move(clientId))
    {
    }
    // GETs the discovery document with the plain client.
    static QCoro::Task<OidcClient> discover(rest::http::HttpClient& plain, const QString& configUrl,
                                            const QString& clientId);

    const rest::Json& metadata() const { return metadata_; }
    const QString& clientId() const { return clientId_; }
    // Always sends the refresh-token grant; the reply's JSON gains "expires_at" from "expires_in" when absent.
    QCoro::Task<rest::Json> refresh(rest::http::HttpClient& plain, const QString& refreshToken) const;
    // The end-session endpoint with "id_token_hint"; none when the provider names no such endpoint.
    std::optional<QUrl> logoutUrl(const std::optional<QString>& idToken) const;

private:
    std::optional<QString> endpoint(const char* key) const;
    rest::Json metadata_;
    QString clientId_;
};

}  // namespace sondrix::client
