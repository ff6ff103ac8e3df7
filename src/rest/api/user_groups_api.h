#pragma once
// The user-group operations under "/api/v3/usergroups"; a group is named by its uid in the path, and scopes
// and users are added and removed by a JSON array of their identifiers.
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class UserGroupsApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Sends "name" empty.
    QCoro::Task<TypedResponse<List<UserGroupRead>>> getUsergroupsApiV3UsergroupsGet() const;
    QCoro::Task<TypedResponse<UserGroupRead>> createUsergroupApiV3UsergroupsPost(
        const UserGroupCreate& userGroupCreate) const;
    QCoro::Task<TypedResponse<UserGroupRead>> updateUsergroupApiV3UsergroupsUsergroupUidPatch(
        const QString& usergroupUid, const UserGroupUpdate& userGroupUpdate) const;
    // Undecoded: any accepted reply counts as success.
    QCoro::Task<http::HttpResponse> deleteUsergroupApiV3UsergroupsUsergroupUidDelete(const QString& usergroupUid) const;
    QCoro::Task<TypedResponse<List<ScopeReadV3>>> getUsergroupScopesApiV3UsergroupsUsergroupUidScopesGet(
        const QString& usergroupUid) const;
    QCoro::Task<TypedResponse<List<ScopeReadV3>>> addScopesToGroupApiV3UsergroupsUsergroupUidScopesPost(
        const QString& usergroupUid, const List<QString>& scopeUuids) const;
    QCoro::Task<TypedResponse<List<ScopeReadV3>>> removeScopesFromGroupApiV3UsergroupsUsergroupUidScopesDelete(
        const QString& usergroupUid, const List<QString>& scopeUuids) const;
    QCoro::Task<TypedResponse<List<UserReadV3>>> getUsergroupUsersApiV3UsergroupsUsergroupUidUsersGet(
        const QString& usergroupUid) const;
    QCoro::Task<TypedResponse<List<UserReadV3>>> addUsersToGroupApiV3UsergroupsUsergroupUidUsersPost(
        const QString& usergroupUid, const List<QString>& subs) const;
    QCoro::Task<TypedResponse<List<UserReadV3>>> removeUsersFromGroupApiV3UsergroupsUsergroupUidUsersDelete(
        const QString& usergroupUid, const List<QString>& subs) const;
};

}  // namespace sondrix::rest::api
