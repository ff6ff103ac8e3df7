/*
 * Lists users and updates a user's own data or password, each as one OperationCall that typed
 * sends and decodes.
 */
#include "rest/api/user_api.h"

namespace sondrix::rest::api {

namespace {
const QByteArray kJson = "application/json";
}

QCoro::Task<TypedResponse<List<UserRead>>> UserApi::getUsersApiV2UsersGet() const
{
    // There are no paging arguments, so users beyond the first 500 cannot be reached through this
    // method.
    return typed<List<UserRead>>({"GET",
                                  QStringLiteral("/api/v2/users/"),
                                  {{QStringLiteral("offset"), qint64(0)}, {QStringLiteral("limit"), qint64(500)}}});
}

QCoro::Task<TypedResponse<Json>> UserApi::updateMeApiV2UserMePatch(const UserUpdateMe& userUpdateMe,
                                                                   const QString& username) const
{
    // Uses query and body together: the user name goes into the query and the changed values into
    // the JSON body.
    return typed<Json>({"PATCH",
                        QStringLiteral("/api/v2/user/me"),
                        {{QStringLiteral("username"), username}},
                        json(userUpdateMe),
                        kJson});
}

QCoro::Task<TypedResponse<Json>> UserApi::updatePasswordApiV2UserUpdatePasswordPatch(
    const UserPasswordUpdate& userPasswordUpdate) const
{
    // Unlike the update above, this sends no user name in the query; all input is in the body.
    return typed<Json>({"PATCH", QStringLiteral("/api/v2/user/update_password"), {}, json(userPasswordUpdate), kJson});
}

}  // namespace sondrix::rest::api
