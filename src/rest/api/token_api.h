#pragma once
// The token issue, POST "/api/v3/token": a form body and no security scheme, so no bearer token goes with it.
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

struct TokenRequest {
    QString grantType;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> refreshToken;
    QString clientId;
    QString clientSecret;
};

class TokenApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Form fields in order: grant_type, username, password, refresh_token (each only when given),
    // client_id, client_secret (always, empty by default).
    QCoro::Task<TypedResponse<TokenResponse>> getTokenApiV3TokenPost(const TokenRequest& request) const;
    QCoro::Task<TypedResponse<TokenResponse>> getTokenApiV3TokenPost(
        const QString& grantType, std::optional<QString> username = std::nullopt,
        std::optional<QString> password = std::nullopt, std::optional<QString> refreshToken = std::nullopt) const;
};

}  // namespace sondrix::rest::api
