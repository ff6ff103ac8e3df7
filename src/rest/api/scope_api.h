#pragma once
// The older scope operations under "/api/v2/" (every path ends in "/"): the scope is named by the query
// parameter "scope_uuid", and membership changes one user name per request.
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class ScopeApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    // Always asks for offset 0 and no limit.
    QCoro::Task<TypedResponse<List<ScopeReadWithUsers>>> getScopesApiV2ScopesGet() const;
    QCoro::Task<TypedResponse<ScopeReadWithUsers>> getScopeApiV2ScopeGet(const QString& scopeUuid) const;
    QCoro::Task<TypedResponse<Json>> createScopeApiV2ScopePost(const ScopeCreate& scopeCreate) const;
    QCoro::Task<TypedResponse<Json>> updateScopeApiV2ScopePatch(const ScopeUpdate& scopeUpdate,
                                                                const QString& scopeUuid) const;
    QCoro::Task<TypedResponse<Json>> assignSchemaToScopeApiV2ScopeAssignSchemaPut(const QString& schemaUuid,
                                                                                  const QString& scopeUuid) const;
    QCoro::Task<TypedResponse<Json>> removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(const QString& scopeUuid) const;
    QCoro::Task<TypedResponse<Json>> assignUserToScopeApiV2ScopeAssignMembersPut(const QString& scopeUuid,
                                                                                 const QString& username) const;
    QCoro::Task<TypedResponse<Json>> removeUserFromScopeApiV2ScopeRemoveMembersDelete(const QString& scopeUuid,
                                                                                      const QString& username) const;
};

}  // namespace sondrix::rest::api
