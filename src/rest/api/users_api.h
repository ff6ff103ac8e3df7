#pragma once
// The user operations under "/api/v3/users"; a user is named by its `sub` in the path.
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class UsersApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Sends "name" and "email" empty.
    QCoro::Task<TypedResponse<List<UserReadV3>>> getUsersApiV3UsersGet() const;
    QCoro::Task<TypedResponse<UserReadV3>> createUserApiV3UsersPost(const UserCreateV3& userCreateV3) const;
    QCoro::Task<TypedResponse<UserReadV3>> updateUserApiV3UsersSubPatch(const QString& sub,
                                                                        const UserUpdateV3& userUpdateV3) const;
    // Undecoded: any accepted reply counts as success.
    QCoro::Task<http::HttpResponse> deleteUserApiV3UsersSubDelete(const QString& sub) const;
    QCoro::Task<TypedResponse<List<UserGroupRead>>> getUserUsergroupsApiV3UsersSubUsergroupsGet(
        const QString& sub) const;
    // Sends "show_archived" and "show_public" false.
    QCoro::Task<TypedResponse<List<ScopeReadV3>>> getUserScopesApiV3UsersSubScopesGet(const QString& sub) const;
};

}  // namespace sondrix::rest::api
