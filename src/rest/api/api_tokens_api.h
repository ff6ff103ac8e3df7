#pragma once
// The signed-in user's API tokens under "/api/v3/api-tokens".
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class APITokensApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Sends "sub" only when given.
    QCoro::Task<TypedResponse<List<APITokenRead>>> getApiTokenApiV3ApiTokensGet(
        std::optional<QString> sub = std::nullopt) const;
    QCoro::Task<TypedResponse<APITokenCreateResponse>> createApiTokenApiV3ApiTokensPost(
        const APITokenCreate& apiTokenCreate) const;
    // Undecoded: any accepted reply counts as success.
    QCoro::Task<http::HttpResponse> deleteApiTokenApiV3ApiTokensApiTokenUidDelete(const QString& apiTokenUid) const;
};

}  // namespace sondrix::rest::api
