/*
 * Installs the authorisation interceptors on an HTTP client and later searches that same list for
 * the one that takes the OAuth token.
 */
#include "rest/api/corvane_client.h"

#include "rest/auth/auth_interceptors.h"

namespace sondrix::rest::api {

CorvaneClient::CorvaneClient(http::HttpClient& httpClient) : http_(&httpClient), serializers_(&standardSerializers())
{
    // The list belongs to the HTTP client, so a second CorvaneClient on it appends four more.
    auto& list = http_->interceptors();
    list.push_back(std::make_shared<auth::OAuthInterceptor>());
    list.push_back(std::make_shared<auth::BasicAuthInterceptor>());
    list.push_back(std::make_shared<auth::BearerAuthInterceptor>());
    list.push_back(std::make_shared<auth::ApiKeyAuthInterceptor>());
}

void CorvaneClient::setOAuthToken(const QString& accessToken)
{
    for (const auto& interceptor : http_->interceptors()) {
        if (auto* oauth = dynamic_cast<auth::OAuthInterceptor*>(interceptor.get())) {
            oauth->tokens.insert(QStringLiteral("OAuth2PasswordBearer"), accessToken);
            // Later OAuth interceptors stay untouched.
            return;
        }
    }
}

}  // namespace sondrix::rest::api
