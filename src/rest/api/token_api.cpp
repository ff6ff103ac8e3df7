/*
 * Requests a token with a form body. Both overloads end in the one that takes a TokenRequest,
 * which wraps the form in a function that send calls to encode the body.
 */
#include "rest/api/token_api.h"

namespace sondrix::rest::api {

QCoro::Task<TypedResponse<TokenResponse>> TokenApi::getTokenApiV3TokenPost(const TokenRequest& request) const
{
    // The capture is a copy because send may run this after the caller's request is gone; the
    // other overload passes a temporary.
    auto form = [request]() -> http::RequestBody {
        http::FormFields fields{{QStringLiteral("grant_type"), request.grantType}};
        // Presence decides, not content: an optional holding an empty string is still sent.
        if (request.username) {
            fields.emplace_back(QStringLiteral("username"), *request.username);
        }
        if (request.password) {
            fields.emplace_back(QStringLiteral("password"), *request.password);
        }
        if (request.refreshToken) {
            fields.emplace_back(QStringLiteral("refresh_token"), *request.refreshToken);
        }
        fields.emplace_back(QStringLiteral("client_id"), request.clientId);
        fields.emplace_back(QStringLiteral("client_secret"), request.clientSecret);
        return fields;
    };
    // The last argument clears secured, so send stores an empty list under "secure".
    return typed<TokenResponse>(
        {"POST", QStringLiteral("/api/v3/token"), {}, form, QByteArray("application/x-www-form-urlencoded"), false});
}

QCoro::Task<TypedResponse<TokenResponse>> TokenApi::getTokenApiV3TokenPost(const QString& grantType,
                                                                           std::optional<QString> username,
                                                                           std::optional<QString> password,
                                                                           std::optional<QString> refreshToken) const
{
    // The values are matched by position, so reordering the optional fields of TokenRequest would
    // silently swap them. A caller with client credentials needs the other overload.
    return getTokenApiV3TokenPost(
        TokenRequest{grantType, std::move(username), std::move(password), std::move(refreshToken), {}, {}});
}

}  // namespace sondrix::rest::api
