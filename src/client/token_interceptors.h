#pragma once
// The application's interceptors on the authenticated client: TokenInterceptor refreshes a token close to its
// expiry before the request goes out; InterceptorRequestError logs failed exchanges (without secrets), answers
// a 401 with one refresh and one re-send, and signs out when that does not help. SslErrorInterceptor sits on
// the plain client and passes every failure on.
// THREADING: main thread only.
#include <QString>
#include "client/log_redaction.h"
#include "rest/http/http_client.h"
#include "rest/http/interceptor.h"

namespace sondrix::client {

class ApiClient;

// The extra-map mark of the refresh-token request: it never passes through the 401 handling.
inline const QString kRefreshRequestMark = QStringLiteral("isRefreshRequest");
inline const QString kRetryMark = QStringLiteral("is401Retry");

class TokenInterceptor : public rest::http::Interceptor {
public:
    explicit TokenInterceptor(ApiClient& api) : api_(api) {}
    QCoro::Task<rest::http::RequestAction> onRequest(rest::http::RequestOptions& options) override;

private:
    ApiClient& api_;
};

class InterceptorRequestError : public rest::http::Interceptor {
public:
    InterceptorRequestError(ApiClient& api, rest::http::HttpClient& client) : api_(api), client_(client) {}
    QCoro::Task<rest::http::ErrorAction> onError(const rest::http::HttpFailure& failure) override;

private:
    ApiClient& api_;
    rest::http::HttpClient& client_;
};

class SslErrorInterceptor : public rest::http::Interceptor {
public:
    QCoro::Task<rest::http::ErrorAction> onError(const rest::http::HttpFailure& failure) override;
};

// Whether the stored token is within 120 s of its expiry (false, with a warning, when no expiry is stored).
bool isTokenExpired(const ApiClient& api);
bool isLoginRequest(const rest::http::RequestOptions& options);
// The refresh-token grant (by its form or its mark).
bool isRefreshRequest(const rest::http::RequestOptions& options);
// The log text of a failed exchange; request and reply data pass the masks of log_redaction.h.
QString formatRequestResponse(const rest::http::HttpResponse& response, const ApiClient& api);

}  // namespace sondrix::client
