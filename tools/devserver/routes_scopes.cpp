// Scope operations: the older interface under "/api/v2/" (paths end in "/") and the newer one under
// "/api/v3/scopes" (paths do not).
#include "devserver/dev_server.h"
#include "devserver/routes.h"
#include "devserver/wire.h"

namespace sondrix::devserver {

namespace {
// Serves the scope operations of both interfaces on the scope list in the shared ServerState.
// Handlers for one scope obtain it here or through requireManagedScope, which adds the right to
// change it; an unknown scope gives 404, one the user may not see gives 403. The older handlers
// take the scope from the query, the newer ones from the path. Direct members are stored in the
// scope, but the link to a user group is stored in the group, so the group handlers change groups
// and leave the scope record alone.
Scope& requireVisibleScope(RouteCall& call, const QString& uuid)
{
    Scope* scope = call.state.scope(uuid);
    if (!scope) {
        throwDetail(404, QStringLiteral("Scope %1 not found").arg(uuid));
    }
    if (!call.state.canSee(*call.user, *scope)) {
        throwDetail(403, QStringLiteral("No access to this scope"));
    }
    return *scope;
}

// Administrators manage every scope; scope administrators the scopes they belong to.
Scope& requireManagedScope(RouteCall& call, const QString& uuid)
{
    // Visibility is tested first, so an unknown or hidden scope is reported as such before the
    // question of permission comes up.
    Scope& scope = requireVisibleScope(call, uuid);
    if (call.user->isAdmin()) {
        return scope;
    }
    // Role and membership are both needed: a scope administrator who is not a member of this scope
    // gets 403, and so does a member without the role.
    if (hasRole(*call.user, {"scope_admin"}) && call.state.isMember(*call.user, scope)) {
        return scope;
    }
    throwDetail(403, QStringLiteral("Not enough permissions"));
}

// Looks through all groups, because a scope holds no list of the groups attached to it.
Json groupsOfScope(const ServerState& state, const QString& scopeUuid)
{
    Json out = Json::array();
    for (const Group& g : state.groups) {
        if (g.scopes.contains(scopeUuid)) {
            out.push_back(wire::userGroupRead(g));
        }
    }
    return out;
}

// Returns the repeated "include" parameters in request order, or an empty list when there are
// none. One unknown value rejects the whole request.
QStringList includeValues(const HttpRequest& request)
{
    static const QStringList known{QStringLiteral("schemas"), QStringLiteral("users"), QStringLiteral("usergroups"),
                                   QStringLiteral("members")};
    const QStringList values = request.queryValues(QStringLiteral("include"));
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!known.contains(values[i])) {
            // The position becomes part of the error location: include=users&include=foo reports
            // query, include, 1.
            throwValidation({QStringLiteral("query"), QStringLiteral("include"), QString::number(i)},
                            QStringLiteral("value is not a valid enumeration member; permitted: 'schemas', "
                                           "'users', 'usergroups', 'members'"),
                            QStringLiteral("type_error.enum"));
        }
    }
    return values;
}

HttpResponse listScopesV2(RouteCall& call)
{
    const qint64 offset = optionalQueryInteger(call.request, QStringLiteral("offset")).value_or(0);
    const auto limit = optionalQueryInteger(call.request, QStringLiteral("limit"));
    Json out = Json::array();
    qint64 index = 0;
    for (const Scope& s : call.state.scopes) {
        if (!call.state.canSee(*call.user, s)) {
            continue;
        }
        // Only visible scopes reach this count, so paging is over what the user can see and hidden
        // scopes leave no gaps. With A to D visible, offset 1 and limit 2, A is skipped and B and
        // C are returned.
        if (index++ < offset) {
            continue;
        }
        // Tested before adding, so a limit of 0 gives an empty array.
        if (limit && static_cast<qint64>(out.size()) >= *limit) {
            break;
        }
        out.push_back(wire::scopeReadWithUsers(call.state, s));
    }
    return HttpResponse::json(200, out);
}

HttpResponse readScopeV2(RouteCall& call)
{
    const Scope& s = requireVisibleScope(call, queryText(call.request, QStringLiteral("scope_uuid")));
    return HttpResponse::json(200, wire::scopeReadWithUsers(call.state, s));
}

// The role is tested before the body is read, so a user without the right gets no validation
// messages. Nothing is stored until the bucket is known to exist and both uuid and name are
// unused.
HttpResponse createScopeV2(RouteCall& call)
{
    requireRole(*call.user, {"admin", "superuser", "scope_admin"});
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    Scope s;
    s.name = r.text("name");
    s.uuid = r.text("uuid");
    s.description = r.text("description");
    s.bucketUuid = r.text("bucket_uuid");
    if (s.name.trimmed().isEmpty()) {
        throwValidation({QStringLiteral("body"), QStringLiteral("name")}, QStringLiteral("name must not be empty"),
                        QStringLiteral("value_error"));
    }
    if (!call.state.bucket(s.bucketUuid)) {
        throwDetail(404, QStringLiteral("Bucket %1 not found").arg(s.bucketUuid));
    }
    if (call.state.scope(s.uuid)) {
        throwDetail(409, QStringLiteral("Scope %1 already exists").arg(s.uuid));
    }
    for (const Scope& other : call.state.scopes) {
        // The comparison is exact, so "Lab" and "lab" can exist side by side.
        if (other.name == s.name) {
            throwDetail(409, QStringLiteral("A scope named %1 already exists").arg(s.name));
        }
    }
    s.created = s.modified = call.server.nowMicros();
    // Without this entry a scope administrator could be refused by requireManagedScope for the
    // scope just created. Administrators pass there without being members.
    if (!call.user->isAdmin()) {
        s.users.append(call.user->sub);  // its creator manages it
    }
    call.state.scopes.append(s);
    // Answers from the stored scope, which now includes the creator's membership.
    return HttpResponse::json(200, wire::scopeReadWithUsers(call.state, call.state.scopes.last()));
}

HttpResponse updateScopeV2(RouteCall& call)
{
    Scope& s = requireManagedScope(call, queryText(call.request, QStringLiteral("scope_uuid")));
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    // Read as a group before the first assignment; a field without a value leaves the stored one
    // alone.
    const auto name = r.optionalText("name");
    const auto description = r.optionalText("description");
    const auto archived = r.optionalBoolean("archived");
    if (name) {
        s.name = *name;
    }
    if (description) {
        s.description = *description;
    }
    if (archived) {
        // Archiving can be undone by sending false. While the flag is set, createDataset refuses
        // new datasets for the scope.
        s.archived = *archived;
    }
    s.modified = call.server.nowMicros();
    return HttpResponse::json(200, wire::scopeReadWithUsers(call.state, s));
}

HttpResponse assignSchemaV2(RouteCall& call)
{
    Scope& s = requireManagedScope(call, queryText(call.request, QStringLiteral("scope_uuid")));
    const QString schemaUuid = queryText(call.request, QStringLiteral("schema_uuid"));
    if (!call.state.schema(schemaUuid)) {
        throwDetail(404, QStringLiteral("Schema %1 not found").arg(schemaUuid));
    }
    // A scope has at most one schema, so this replaces an earlier one. The schema was looked up
    // first, so that the stored uuid refers to an existing record; deleteSchema keeps it that way
    // by refusing while a scope uses the schema.
    s.schemaUuid = schemaUuid;
    s.modified = call.server.nowMicros();
    return HttpResponse::json(200, Json{{"detail", "Schema assigned"}});
}

HttpResponse removeSchemaV2(RouteCall& call)
{
    Scope& s = requireManagedScope(call, queryText(call.request, QStringLiteral("scope_uuid")));
    // Resetting an empty value does nothing, so removing a schema from a scope without one also
    // succeeds.
    s.schemaUuid.reset();
    s.modified = call.server.nowMicros();
    return HttpResponse::json(200, Json{{"detail", "Schema removed"}});
}

HttpResponse assignMembersV2(RouteCall& call)
{
    Scope& s = requireManagedScope(call, queryText(call.request, QStringLiteral("scope_uuid")));
    const QString username = queryText(call.request, QStringLiteral("username"));
    if (!call.state.user(username)) {
        throwDetail(404, QStringLiteral("User %1 not found").arg(username));
    }
    // Keeps each name in the list once, which lets removeMembersV2 take out a single entry and be
    // done.
    if (s.users.contains(username)) {
        throwDetail(409, QStringLiteral("%1 is already a member").arg(username));
    }
    s.users.append(username);
    return HttpResponse::json(200, Json{{"detail", "Member assigned"}});
}

HttpResponse removeMembersV2(RouteCall& call)
{
    Scope& s = requireManagedScope(call, queryText(call.request, QStringLiteral("scope_uuid")));
    const QString username = queryText(call.request, QStringLiteral("username"));
    // removeOne reports whether it found the name, so one call serves as both the test and the
    // removal.
    if (!s.users.removeOne(username)) {
        throwDetail(404, QStringLiteral("%1 is not a member").arg(username));
    }
    return HttpResponse::json(200, Json{{"detail", "Member removed"}});
}

HttpResponse listScopes(RouteCall& call)
{
    // A missing name becomes the empty text, which is contained in every name, so the filter then
    // lets all visible scopes through.
    const QString name = optionalQueryText(call.request, QStringLiteral("name")).value_or(QString());
    // Checked once before the loop, so a wrong value is reported even when no scope would be
    // listed.
    const QStringList include = includeValues(call.request);
    Json out = Json::array();
    for (const Scope& s : call.state.scopes) {
        if (!call.state.canSee(*call.user, s) || !s.name.contains(name, Qt::CaseInsensitive)) {
            continue;
        }
        out.push_back(wire::scopeReadV3(call.state, s, include));
    }
    return HttpResponse::json(200, out);
}

HttpResponse readScope(RouteCall& call)
{
    // The key has to be spelled like the placeholder in the route table below.
    const Scope& s = requireVisibleScope(call, call.params.value(QStringLiteral("scope_uid")));
    return HttpResponse::json(200, wire::scopeReadV3(call.state, s, {}));
}

HttpResponse listScopeGroups(RouteCall& call)
{
    const Scope& s = requireVisibleScope(call, call.params.value(QStringLiteral("scope_uid")));
    return HttpResponse::json(200, groupsOfScope(call.state, s.uuid));
}

HttpResponse addScopeGroups(RouteCall& call)
{
    // Constant because the scope itself is not changed; only the groups' lists are.
    const Scope& s = requireManagedScope(call, call.params.value(QStringLiteral("scope_uid")));
    const QStringList uids = jsonTextListBody(call.request);
    // A full pass of checks comes before any change, so the request applies completely or not at
    // all: with [g1, unknown] the answer is 404 and g1 is untouched.
    for (const QString& uid : uids) {
        if (!call.state.group(uid)) {
            throwDetail(404, QStringLiteral("User group %1 not found").arg(uid));
        }
    }
    for (const QString& uid : uids) {
        // Needs no null test: the loop above found every uid, and no group has been removed since.
        Group* g = call.state.group(uid);
        // Also covers a uid given twice in one request, which is attached only once.
        if (!g->scopes.contains(s.uuid)) {
            g->scopes.append(s.uuid);
        }
    }
    return HttpResponse::json(200, groupsOfScope(call.state, s.uuid));
}

HttpResponse removeScopeGroups(RouteCall& call)
{
    const Scope& s = requireManagedScope(call, call.params.value(QStringLiteral("scope_uid")));
    const QStringList uids = jsonTextListBody(call.request);
    for (const QString& uid : uids) {
        // Unknown groups are passed over, and a group that was not attached stays as it is, so
        // repeating the request gives the same result.
        if (Group* g = call.state.group(uid)) {
            g->scopes.removeAll(s.uuid);
        }
    }
    return HttpResponse::json(200, groupsOfScope(call.state, s.uuid));
}

}  // namespace

// Paths in braces fill call.params under the name between the braces, which the newer handlers
// look up; renaming a placeholder means changing both places.
void registerScopeRoutes(Router& router)
{
    static const RouteEntry routes[] = {
        {"GET", "/api/v2/scopes/", listScopesV2},
        {"GET", "/api/v2/scope/", readScopeV2},
        {"POST", "/api/v2/scope/", createScopeV2},
        {"PATCH", "/api/v2/scope/", updateScopeV2},
        {"PUT", "/api/v2/scope/assign_schema/", assignSchemaV2},
        {"DELETE", "/api/v2/scope/remove_schema/", removeSchemaV2},
        {"PUT", "/api/v2/scope/assign_members/", assignMembersV2},
        {"DELETE", "/api/v2/scope/remove_members/", removeMembersV2},
        {"GET", "/api/v3/scopes", listScopes},
        {"GET", "/api/v3/scopes/{scope_uid}", readScope},
        {"GET", "/api/v3/scopes/{scope_uid}/members/usergroups", listScopeGroups},
        {"POST", "/api/v3/scopes/{scope_uid}/members/usergroups", addScopeGroups},
        {"DELETE", "/api/v3/scopes/{scope_uid}/members/usergroups", removeScopeGroups},
    };
    addRoutes(router, routes);
}

}  // namespace sondrix::devserver
