/*
 * Reads scopes and manages the user groups that belong to them. Single-scope calls put the uid
 * into the path with fillPath, and typed sends the call and decodes the reply. Group changes share
 * one path and differ by method, with the group uids in a JSON body.
 */
#include "rest/api/scopes_api.h"

namespace sondrix::rest::api {

namespace {
const QByteArray kJson = "application/json";
const QString kMembers = QStringLiteral("/api/v3/scopes/{scope_uid}/members/usergroups");
}  // namespace

QCoro::Task<TypedResponse<List<ScopeReadV3>>> ScopesApi::getScopesApiV3ScopesGet(
    const List<ScopeInclude>& include) const
{
    // The include list is encoded here, before any task exists, so a failure such as ArgumentError
    // is thrown straight from this call and not as an HttpFailure. Two values become one
    // ListParameter of two elements with format "multi".
    http::QueryParameters query{{QStringLiteral("name"), QString()},
                                {QStringLiteral("include"), encodeCollectionQueryParameter(serializers(), include)}};
    return typed<List<ScopeReadV3>>({"GET", QStringLiteral("/api/v3/scopes"), std::move(query)});
}

QCoro::Task<TypedResponse<ScopeReadV3>> ScopesApi::getScopeApiV3ScopesScopeUidGet(const QString& scopeUid) const
{
    return typed<ScopeReadV3>(
        {"GET", fillPath(QStringLiteral("/api/v3/scopes/{scope_uid}"), {{QStringLiteral("scope_uid"), scopeUid}})});
}

QCoro::Task<TypedResponse<List<UserGroupRead>>> ScopesApi::getScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsGet(
    const QString& scopeUid) const
{
    return typed<List<UserGroupRead>>({"GET", fillPath(kMembers, {{QStringLiteral("scope_uid"), scopeUid}})});
}

QCoro::Task<TypedResponse<List<UserGroupRead>>> ScopesApi::addScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsPost(
    const List<QString>& usergroupUids, const QString& scopeUid) const
{
    // json keeps its own copy of the uids, because the body is encoded later, inside send.
    return typed<List<UserGroupRead>>(
        {"POST", fillPath(kMembers, {{QStringLiteral("scope_uid"), scopeUid}}), {}, json(usergroupUids), kJson});
}

QCoro::Task<TypedResponse<List<UserGroupRead>>>
ScopesApi::removeScopeUsergroupsApiV3ScopesScopeUidMembersUsergroupsDelete(const List<QString>& usergroupUids,
                                                                           const QString& scopeUid) const
{
    // The uids to remove stand only in the body of this DELETE. For scope "s1" and groups "g1" and
    // "g2", the path ends in "/s1/members/usergroups" and the body lists both groups.
    return typed<List<UserGroupRead>>(
        {"DELETE", fillPath(kMembers, {{QStringLiteral("scope_uid"), scopeUid}}), {}, json(usergroupUids), kJson});
}

}  // namespace sondrix::rest::api
