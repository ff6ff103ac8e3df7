#pragma once
// The signed-in user, GET "/api/v3/me".
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class MeApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    QCoro::Task<TypedResponse<UserReadV3>> getMeApiV3MeGet() const;
};

}  // namespace sondrix::rest::api
