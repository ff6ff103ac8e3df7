/*
 * Reads and changes scopes, their schema and their members through typed, which sends each call
 * and decodes the reply. The paths are constant and identifiers go into the query, so neither
 * fillPath nor the dot-segment check in send touches their values. Only creating and updating a
 * scope carry a JSON body; the assignments and removals are described by method, path and query
 * alone.
 */
#include "rest/api/scope_api.h"

namespace sondrix::rest::api {

namespace {
const QByteArray kJson = "application/json";
// Shared by every call here that names a scope, so a change to it alters all of those requests.
const QString kScopeUuid = QStringLiteral("scope_uuid");
}  // namespace

QCoro::Task<TypedResponse<List<ScopeReadWithUsers>>> ScopeApi::getScopesApiV2ScopesGet() const
{
    // The cast fixes the integer type of the query value instead of leaving a plain int to be
    // converted.
    return typed<List<ScopeReadWithUsers>>(
        {"GET", QStringLiteral("/api/v2/scopes/"), {{QStringLiteral("offset"), qint64(0)}}});
}

QCoro::Task<TypedResponse<ScopeReadWithUsers>> ScopeApi::getScopeApiV2ScopeGet(const QString& scopeUuid) const
{
    return typed<ScopeReadWithUsers>({"GET", QStringLiteral("/api/v2/scope/"), {{kScopeUuid, scopeUuid}}});
}

QCoro::Task<TypedResponse<Json>> ScopeApi::createScopeApiV2ScopePost(const ScopeCreate& scopeCreate) const
{
    return typed<Json>({"POST", QStringLiteral("/api/v2/scope/"), {}, json(scopeCreate), kJson});
}

QCoro::Task<TypedResponse<Json>> ScopeApi::updateScopeApiV2ScopePatch(const ScopeUpdate& scopeUpdate,
                                                                      const QString& scopeUuid) const
{
    // The scope to change is named in the query alone, and the body holds the new values.
    return typed<Json>(
        {"PATCH", QStringLiteral("/api/v2/scope/"), {{kScopeUuid, scopeUuid}}, json(scopeUpdate), kJson});
}

QCoro::Task<TypedResponse<Json>> ScopeApi::assignSchemaToScopeApiV2ScopeAssignSchemaPut(const QString& schemaUuid,
                                                                                        const QString& scopeUuid) const
{
    // The query order is the reverse of the parameter order. Both parameters are QString, so
    // swapped arguments would compile and name the wrong objects.
    return typed<Json>({"PUT",
                        QStringLiteral("/api/v2/scope/assign_schema/"),
                        {{kScopeUuid, scopeUuid}, {QStringLiteral("schema_uuid"), schemaUuid}}});
}

QCoro::Task<TypedResponse<Json>> ScopeApi::removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(
    const QString& scopeUuid) const
{
    // Only the scope is sent; the request does not say which schema to remove.
    return typed<Json>({"DELETE", QStringLiteral("/api/v2/scope/remove_schema/"), {{kScopeUuid, scopeUuid}}});
}

QCoro::Task<TypedResponse<Json>> ScopeApi::assignUserToScopeApiV2ScopeAssignMembersPut(const QString& scopeUuid,
                                                                                       const QString& username) const
{
    // No body goes with this PUT. Adding three users takes three calls, each with its own reply
    // and its own possible failure.
    return typed<Json>({"PUT",
                        QStringLiteral("/api/v2/scope/assign_members/"),
                        {{kScopeUuid, scopeUuid}, {QStringLiteral("username"), username}}});
}

QCoro::Task<TypedResponse<Json>> ScopeApi::removeUserFromScopeApiV2ScopeRemoveMembersDelete(
    const QString& scopeUuid, const QString& username) const
{
    return typed<Json>({"DELETE",
                        QStringLiteral("/api/v2/scope/remove_members/"),
                        {{kScopeUuid, scopeUuid}, {QStringLiteral("username"), username}}});
}

}  // namespace sondrix::rest::api
