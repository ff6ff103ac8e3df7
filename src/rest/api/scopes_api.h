#pragma once
// The newer scope operations under "/api/v3/scopes" (no path ends in "/"): the scope's uid stands in the path,
// and user groups are added and removed by a JSON array of their uids.
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class ScopesApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Sends "name" empty, then one "include" pair per value in order.
    QCoro::Task<TypedResponse<List<ScopeReadV3>>> getScopesApiV3ScopesGet(const List<ScopeInclude>& include) const;
    QCoro::Task<TypedResponse<ScopeReadV3>> getScopeApiV3ScopesScopeUidGet(const QString& scopeUid) const;
    QCoro::Task<TypedResponse<List<UserGroupRead>>> getScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsGet(
        const QString& scopeUid) const;
    QCoro::Task<TypedResponse<List<UserGroupRead>>> addScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsPost(
        const List<QString>& usergroupUids, const QString& scopeUid) const;
    QCoro::Task<TypedResponse<List<UserGroupRead>>> removeScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsDelete(
        const List<QString>& usergroupUids, const QString& scopeUid) const;
};

}  // namespace sondrix::rest::api
