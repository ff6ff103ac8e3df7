/*
 * Builds one request description per user operation and hands it to the base class, which returns
 * the task that yields the reply. Operations with a reply model go through `typed`, naming the
 * type to decode; the delete goes through `undecoded`. No function here awaits anything itself:
 * path and body are prepared during the call, and the caller awaits the returned task.
 */
#include "rest/api/users_api.h"

namespace sondrix::rest::api {

namespace {
// Content type passed beside each JSON body; operations without a body leave it out.
const QByteArray kJson = "application/json";
// Must match the `{sub}` placeholder in the path templates below, since `fillPath` is given the
// value under this key.
const QString kSub = QStringLiteral("sub");
}  // namespace

QCoro::Task<TypedResponse<List<UserReadV3>>> UsersApi::getUsersApiV3UsersGet() const
{
    return typed<List<UserReadV3>>({"GET",
                                    QStringLiteral("/api/v3/users"),
                                    {{QStringLiteral("name"), QString()}, {QStringLiteral("email"), QString()}}});
}

QCoro::Task<TypedResponse<UserReadV3>> UsersApi::createUserApiV3UsersPost(const UserCreateV3& userCreateV3) const
{
    // The empty third slot holds the place that named parameters take in the list call, so the
    // body and its content type stay fourth and fifth.
    return typed<UserReadV3>({"POST", QStringLiteral("/api/v3/users"), {}, json(userCreateV3), kJson});
}

QCoro::Task<TypedResponse<UserReadV3>> UsersApi::updateUserApiV3UsersSubPatch(const QString& sub,
                                                                              const UserUpdateV3& userUpdateV3) const
{
    return typed<UserReadV3>(
        {"PATCH", fillPath(QStringLiteral("/api/v3/users/{sub}"), {{kSub, sub}}), {}, json(userUpdateV3), kJson});
}

QCoro::Task<http::HttpResponse> UsersApi::deleteUserApiV3UsersSubDelete(const QString& sub) const
{
    // No model type is given, so the caller gets the plain HTTP response.
    return undecoded({"DELETE", fillPath(QStringLiteral("/api/v3/users/{sub}"), {{kSub, sub}})});
}

QCoro::Task<TypedResponse<List<UserGroupRead>>> UsersApi::getUserUsergroupsApiV3UsersSubUsergroupsGet(
    const QString& sub) const
{
    return typed<List<UserGroupRead>>(
        {"GET", fillPath(QStringLiteral("/api/v3/users/{sub}/usergroups"), {{kSub, sub}})});
}

QCoro::Task<TypedResponse<List<ScopeReadV3>>> UsersApi::getUserScopesApiV3UsersSubScopesGet(const QString& sub) const
{
    return typed<List<ScopeReadV3>>(
        {"GET",
         fillPath(QStringLiteral("/api/v3/users/{sub}/scopes"), {{kSub, sub}}),
         {{QStringLiteral("show_archived"), false}, {QStringLiteral("show_public"), false}}});
}

}  // namespace sondrix::rest::api
