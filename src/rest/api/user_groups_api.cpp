/*
 * Manages user groups along with the scopes and users attached to them. Methods that address one
 * group fill its uid into one of three path templates, and the HTTP method then selects reading,
 * adding or removing. Typed calls decode the reply, and those that change scopes or users read it
 * as a list of the same type as the matching read. Deleting a group returns the raw reply.
 */
#include "rest/api/user_groups_api.h"

namespace sondrix::rest::api {

namespace {
const QByteArray kJson = "application/json";
// Must match the placeholder in the three templates below; otherwise fillPath finds nothing to
// replace and the braces stay in the path.
const QString kUid = QStringLiteral("usergroup_uid");
const QString kOne = QStringLiteral("/api/v3/usergroups/{usergroup_uid}");
const QString kScopes = QStringLiteral("/api/v3/usergroups/{usergroup_uid}/scopes");
const QString kUsers = QStringLiteral("/api/v3/usergroups/{usergroup_uid}/users");
}  // namespace

QCoro::Task<TypedResponse<List<UserGroupRead>>> UserGroupsApi::getUsergroupsApiV3UsergroupsGet() const
{
    // The name filter is fixed, so choosing among groups is left to the caller.
    return typed<List<UserGroupRead>>(
        {"GET", QStringLiteral("/api/v3/usergroups"), {{QStringLiteral("name"), QString()}}});
}

QCoro::Task<TypedResponse<UserGroupRead>> UserGroupsApi::createUsergroupApiV3UsergroupsPost(
    const UserGroupCreate& userGroupCreate) const
{
    return typed<UserGroupRead>({"POST", QStringLiteral("/api/v3/usergroups"), {}, json(userGroupCreate), kJson});
}

QCoro::Task<TypedResponse<UserGroupRead>> UserGroupsApi::updateUsergroupApiV3UsergroupsUsergroupUidPatch(
    const QString& usergroupUid, const UserGroupUpdate& userGroupUpdate) const
{
    // The uid is encoded into the path at once, while the body is encoded only when send runs its
    // builder.
    return typed<UserGroupRead>({"PATCH", fillPath(kOne, {{kUid, usergroupUid}}), {}, json(userGroupUpdate), kJson});
}

QCoro::Task<http::HttpResponse> UserGroupsApi::deleteUsergroupApiV3UsergroupsUsergroupUidDelete(
    const QString& usergroupUid) const
{
    // Goes through undecoded, so the caller has to look at the raw reply for any details.
    return undecoded({"DELETE", fillPath(kOne, {{kUid, usergroupUid}})});
}

QCoro::Task<TypedResponse<List<ScopeReadV3>>> UserGroupsApi::getUsergroupScopesApiV3UsergroupsUsergroupUidScopesGet(
    const QString& usergroupUid) const
{
    return typed<List<ScopeReadV3>>({"GET", fillPath(kScopes, {{kUid, usergroupUid}})});
}

QCoro::Task<TypedResponse<List<ScopeReadV3>>> UserGroupsApi::addScopesToGroupApiV3UsergroupsUsergroupUidScopesPost(
    const QString& usergroupUid, const List<QString>& scopeUuids) const
{
    // One request carries the whole list: for group "g1" and two scopes, it posts an array of two
    // strings to "/api/v3/usergroups/g1/scopes".
    return typed<List<ScopeReadV3>>({"POST", fillPath(kScopes, {{kUid, usergroupUid}}), {}, json(scopeUuids), kJson});
}

QCoro::Task<TypedResponse<List<ScopeReadV3>>>
UserGroupsApi::removeScopesFromGroupApiV3UsergroupsUsergroupUidScopesDelete(const QString& usergroupUid,
                                                                            const List<QString>& scopeUuids) const
{
    // Same path and body form as adding; only the method differs, so a wrong method here would
    // reverse the effect. The scopes to remove are named only in the body.
    return typed<List<ScopeReadV3>>({"DELETE", fillPath(kScopes, {{kUid, usergroupUid}}), {}, json(scopeUuids), kJson});
}

QCoro::Task<TypedResponse<List<UserReadV3>>> UserGroupsApi::getUsergroupUsersApiV3UsergroupsUsergroupUidUsersGet(
    const QString& usergroupUid) const
{
    return typed<List<UserReadV3>>({"GET", fillPath(kUsers, {{kUid, usergroupUid}})});
}

QCoro::Task<TypedResponse<List<UserReadV3>>> UserGroupsApi::addUsersToGroupApiV3UsergroupsUsergroupUidUsersPost(
    const QString& usergroupUid, const List<QString>& subs) const
{
    // The strings in subs identify the users and are sent in the caller's order, with no check for
    // duplicates or an empty list.
    return typed<List<UserReadV3>>({"POST", fillPath(kUsers, {{kUid, usergroupUid}}), {}, json(subs), kJson});
}

QCoro::Task<TypedResponse<List<UserReadV3>>> UserGroupsApi::removeUsersFromGroupApiV3UsergroupsUsergroupUidUsersDelete(
    const QString& usergroupUid, const List<QString>& subs) const
{
    // As with scopes, the DELETE body is the only place that says which users to remove, so it
    // must not be dropped.
    return typed<List<UserReadV3>>({"DELETE", fillPath(kUsers, {{kUid, usergroupUid}}), {}, json(subs), kJson});
}

}  // namespace sondrix::rest::api
