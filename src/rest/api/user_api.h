#pragma once
// The older user operations under "/api/v2/" (only the user list's path ends in "/").
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class UserApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Asks for the first 500 users only (offset 0, limit 500).
    QCoro::Task<TypedResponse<List<UserRead>>> getUsersApiV2UsersGet() const;
    QCoro::Task<TypedResponse<Json>> updateMeApiV2UserMePatch(const UserUpdateMe& userUpdateMe,
                                                              const QString& username) const;
    QCoro::Task<TypedResponse<Json>> updatePasswordApiV2UserUpdatePasswordPatch(
        const UserPasswordUpdate& userPasswordUpdate) const;
};

}  // namespace sondrix::rest::api
