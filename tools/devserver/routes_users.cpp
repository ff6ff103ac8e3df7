// Schemas, users (newer and older interface) and user groups.
#include <QRegularExpression>

#include "devserver/dev_server.h"
#include "devserver/routes.h"
#include "devserver/wire.h"

namespace sondrix::devserver {

namespace {
// Manages schemas, users and user groups in the shared ServerState. A typical write handler checks
// the caller's role, looks up the record, reads the body into optional values, validates them and
// only then assigns, so that a refused request changes nothing. Groups hold the links to their
// users and scopes as lists of identifiers, which are resolved to records when an answer is built.
// Deleting a record therefore has to consider who still refers to it: deleteSchema refuses while a
// scope uses the schema, and deleteUser clears the user out of groups, scopes and tokens.
void requireManager(const User& user)
{
    requireRole(user, {"admin", "superuser", "scope_admin"});
}
// The stricter gate: scope administrators pass requireManager but not this one. It guards account
// changes by administrators and the deletion of schemas and groups.
void requireAdmin(const User& user)
{
    requireRole(user, {"admin", "superuser"});
}

// Exact, case-sensitive match, so "Admin" is refused. Both createUser and updateUser call it
// before storing a role, since the role checks compare against these same texts.
void checkRole(const QString& role)
{
    static const QStringList roles{QStringLiteral("admin"), QStringLiteral("scope_admin"), QStringLiteral("user"),
                                   QStringLiteral("superuser")};
    if (!roles.contains(role)) {
        throwValidation({QStringLiteral("body"), QStringLiteral("role")},
                        QStringLiteral("value is not a valid enumeration member; permitted: 'admin', 'scope_admin', "
                                       "'user', 'superuser'"),
                        QStringLiteral("type_error.enum"));
    }
}

// Turns the "schema" part of a request into a list of attributes. It returns a complete list or
// throws at the first bad entry, so callers can assign the result directly. The flag
// "restrict_attributes" lies in the same object but is read by the callers.
QList<SchemaAttribute> readDefinition(const Json& definition)
{
    if (!definition.is_object()) {
        throwValidation({QStringLiteral("body"), QStringLiteral("schema")}, QStringLiteral("value is not a valid dict"),
                        QStringLiteral("type_error.dict"));
    }
    QList<SchemaAttribute> out;
    const BodyReader def(definition);
    const Json* attributes = def.member("attributes");
    // A definition without attributes is valid and gives an empty list.
    if (!attributes) {
        return out;
    }
    if (!attributes->is_array()) {
        throwValidation({QStringLiteral("body"), QStringLiteral("schema"), QStringLiteral("attributes")},
                        QStringLiteral("value is not a valid list"), QStringLiteral("type_error.list"));
    }
    for (const Json& item : *attributes) {
        if (!item.is_object()) {
            throwValidation({QStringLiteral("body"), QStringLiteral("schema"), QStringLiteral("attributes")},
                            QStringLiteral("value is not a valid dict"), QStringLiteral("type_error.dict"));
        }
        const BodyReader a(item);
        SchemaAttribute attr;
        attr.name = a.text("name");
        attr.description = a.optionalText("description");
        // An attribute is optional unless the definition says otherwise.
        attr.isRequired = a.optionalBoolean("is_required").value_or(false);
        attr.type = a.text("type");
        if (attr.type != QLatin1String("string") && attr.type != QLatin1String("string_array")) {
            throwValidation({QStringLiteral("body"), QStringLiteral("schema"), QStringLiteral("attributes"),
                             QStringLiteral("type")},
                            QStringLiteral("value is not a valid enumeration member; permitted: 'string', "
                                           "'string_array'"),
                            QStringLiteral("type_error.enum"));
        }
        attr.regexValidation = a.optionalText("regex_validation");
        // Compiled here only to test it, so a broken pattern is refused when the schema is saved
        // and never reaches the stored definition.
        if (attr.regexValidation && !QRegularExpression(*attr.regexValidation).isValid()) {
            throwValidation({QStringLiteral("body"), QStringLiteral("schema"), QStringLiteral("attributes"),
                             QStringLiteral("regex_validation")},
                            QStringLiteral("invalid regular expression"), QStringLiteral("value_error"));
        }
        attr.acceptedValues = a.optionalTextList("accepted_values");
        out.append(attr);
    }
    return out;
}

// The reference points into the state's list; adding or removing schemas can invalidate it, which
// is why deleteSchema copies the uuid first.
Schema& requireSchema(RouteCall& call, const QString& uuid)
{
    Schema* s = call.state.schema(uuid);
    if (!s) {
        throwDetail(404, QStringLiteral("Schema %1 not found").arg(uuid));
    }
    return *s;
}

User& requireUser(RouteCall& call, const QString& sub)
{
    User* u = call.state.user(sub);
    if (!u) {
        throwDetail(404, QStringLiteral("User %1 not found").arg(sub));
    }
    return *u;
}

Group& requireGroup(RouteCall& call, const QString& uid)
{
    Group* g = call.state.group(uid);
    if (!g) {
        throwDetail(404, QStringLiteral("User group %1 not found").arg(uid));
    }
    return *g;
}

// Identifiers that no longer resolve to a scope are left out, so the answer can be shorter than
// the stored list.
Json scopesOfGroup(const ServerState& state, const Group& group)
{
    Json out = Json::array();
    for (const QString& uuid : group.scopes) {
        if (const Scope* s = state.scope(uuid)) {
            out.push_back(wire::scopeReadV3(state, *s, {}));
        }
    }
    return out;
}

// Resolves the stored names like scopesOfGroup does, skipping those without an account.
Json usersOfGroup(const ServerState& state, const Group& group)
{
    Json out = Json::array();
    for (const QString& sub : group.users) {
        if (const User* u = state.user(sub)) {
            out.push_back(wire::userReadV3(*u));
        }
    }
    return out;
}

HttpResponse listSchemas(RouteCall& call)
{
    const QString name = optionalQueryText(call.request, QStringLiteral("name")).value_or(QString());
    const bool withDeprecated = optionalQueryBool(call.request, QStringLiteral("include_deprecated")).value_or(false);
    Json out = Json::array();
    for (const Schema& s : call.state.schemas) {
        // Deprecated schemas stay stored and usable by uuid, but are listed only on request.
        if (s.deprecated && !withDeprecated) {
            continue;
        }
        // Without a name parameter the text is empty and every schema passes.
        if (!s.name.contains(name, Qt::CaseInsensitive)) {
            continue;
        }
        out.push_back(wire::schemaReadV3(s));
    }
    return HttpResponse::json(200, out);
}

HttpResponse createSchema(RouteCall& call)
{
    requireManager(*call.user);
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    Schema s;
    s.uuid = r.text("uuid");
    s.name = r.text("name");
    s.description = r.optionalText("description");
    // The definition is optional; without it the schema keeps its default attributes and
    // restriction flag.
    if (const Json* def = r.member("schema")) {
        s.attributes = readDefinition(*def);
        s.restrictAttributes = BodyReader(*def).optionalBoolean("restrict_attributes").value_or(false);
    }
    // Tested after the body has been read in full, so a faulty definition is reported ahead of a
    // uuid conflict.
    if (call.state.schema(s.uuid)) {
        throwDetail(409, QStringLiteral("Schema %1 already exists").arg(s.uuid));
    }
    s.created = s.modified = call.server.nowMicros();
    call.state.schemas.append(s);
    return HttpResponse::json(200, wire::schemaReadV3(s));
}

HttpResponse updateSchema(RouteCall& call)
{
    requireManager(*call.user);
    Schema& s = requireSchema(call, call.params.value(QStringLiteral("schema_uuid")));
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    const auto name = r.optionalText("name");
    const auto description = r.optionalText("description");
    const auto deprecated = r.optionalBoolean("deprecated");
    if (const Json* def = r.member("schema")) {
        // A supplied definition replaces the old one as a whole. Attributes that are not repeated
        // are gone, and leaving out "restrict_attributes" sets the flag to false even if it was
        // true before.
        s.attributes = readDefinition(*def);
        s.restrictAttributes = BodyReader(*def).optionalBoolean("restrict_attributes").value_or(false);
    }
    if (name) {
        s.name = *name;
    }
    if (description) {
        s.description = description;
    }
    if (deprecated) {
        // The date marks the change from active to deprecated, so sending true again keeps the
        // first date. The test needs the old flag and must stay ahead of the assignment below.
        if (*deprecated && !s.deprecated) {
            s.deprecatedDate = call.server.nowMicros();
        }
        if (!*deprecated) {
            // Reactivating clears the date; a later deprecation then gets a new one.
            s.deprecatedDate.reset();
        }
        s.deprecated = *deprecated;
    }
    s.modified = call.server.nowMicros();
    return HttpResponse::json(200, wire::schemaReadV3(s));
}

HttpResponse deleteSchema(RouteCall& call)
{
    requireAdmin(*call.user);
    const Schema& s = requireSchema(call, call.params.value(QStringLiteral("schema_uuid")));
    for (const Scope& scope : call.state.scopes) {
        // A scope without a schema holds an empty optional, which equals no uuid, so it never
        // blocks the deletion.
        if (scope.schemaUuid == s.uuid) {
            throwDetail(409, QStringLiteral("Schema is assigned to the scope %1").arg(scope.name));
        }
    }
    // Copied because `s` refers into the list that removeIf rearranges; comparing against `s`
    // while elements move could test the wrong uuid.
    const QString uuid = s.uuid;
    call.state.schemas.removeIf([&](const Schema& x) { return x.uuid == uuid; });
    return HttpResponse::empty(204);
}

// Both filters have to match. The name may be found in the login name, the first name or the last
// name, ignoring case.
HttpResponse listUsers(RouteCall& call)
{
    requireManager(*call.user);
    const QString name = optionalQueryText(call.request, QStringLiteral("name")).value_or(QString());
    const QString email = optionalQueryText(call.request, QStringLiteral("email")).value_or(QString());
    Json out = Json::array();
    for (const User& u : call.state.users) {
        const bool nameHit = u.sub.contains(name, Qt::CaseInsensitive) ||
                             u.firstname.contains(name, Qt::CaseInsensitive) ||
                             u.lastname.contains(name, Qt::CaseInsensitive);
        // A user without an email counts as having an empty one: kept when no email filter is
        // given, dropped as soon as there is one.
        if (!nameHit || !u.email.value_or(QString()).contains(email, Qt::CaseInsensitive)) {
            continue;
        }
        out.push_back(wire::userReadV3(u));
    }
    return HttpResponse::json(200, out);
}

HttpResponse createUser(RouteCall& call)
{
    requireAdmin(*call.user);
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    User u;
    u.firstname = r.text("firstname");
    u.lastname = r.text("lastname");
    u.email = r.text("email");
    // Without a role the new account is an ordinary user.
    u.role = r.optionalText("role").value_or(QStringLiteral("user"));
    checkRole(u.role);
    u.sub = r.text("sub");
    const QString password = r.text("password");
    // The trimmed text is used only for this test, so a name made of spaces is refused.
    if (u.sub.trimmed().isEmpty()) {
        throwValidation({QStringLiteral("body"), QStringLiteral("sub")}, QStringLiteral("sub must not be empty"),
                        QStringLiteral("value_error"));
    }
    // Eight characters pass, seven do not. QString counts UTF-16 units, so a character outside the
    // basic plane counts as two.
    if (password.size() < 8) {
        throwValidation({QStringLiteral("body"), QStringLiteral("password")},
                        QStringLiteral("ensure this value has at least 8 characters"),
                        QStringLiteral("value_error.any_str.min_length"));
    }
    // The sub is the key by which groups, scopes and tokens refer to a user, so it has to be
    // unique.
    if (call.state.user(u.sub)) {
        throwDetail(409, QStringLiteral("User %1 already exists").arg(u.sub));
    }
    u.setPassword(password);
    u.created = u.modified = call.server.nowMicros();
    call.state.users.append(u);
    return HttpResponse::json(200, wire::userReadV3(u));
}

// Lets an administrator change any account. The sub is not among the fields read, so the
// references held by groups, scopes and tokens stay valid.
HttpResponse updateUser(RouteCall& call)
{
    requireAdmin(*call.user);
    User& u = requireUser(call, call.params.value(QStringLiteral("sub")));
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    const auto firstname = r.optionalText("firstname");
    const auto lastname = r.optionalText("lastname");
    const auto email = r.optionalText("email");
    const auto password = r.optionalText("password");
    const auto role = r.optionalText("role");
    const auto enabled = r.optionalBoolean("is_enabled");
    // Role and password are checked before the first assignment; otherwise a bad password could
    // leave the new name already stored.
    if (role) {
        checkRole(*role);
    }
    if (password && password->size() < 8) {
        throwValidation({QStringLiteral("body"), QStringLiteral("password")},
                        QStringLiteral("ensure this value has at least 8 characters"),
                        QStringLiteral("value_error.any_str.min_length"));
    }
    if (firstname) {
        u.firstname = *firstname;
    }
    if (lastname) {
        u.lastname = *lastname;
    }
    if (email) {
        u.email = email;
    }
    if (password) {
        u.setPassword(*password);
    }
    if (role) {
        u.role = *role;
    }
    if (enabled) {
        // Disabling keeps the account together with its memberships, unlike deleteUser.
        u.enabled = *enabled;
    }
    u.modified = call.server.nowMicros();
    return HttpResponse::json(200, wire::userReadV3(u));
}

HttpResponse deleteUser(RouteCall& call)
{
    requireAdmin(*call.user);
    // A copy, since the user it comes from is destroyed in the next step while the name is still
    // needed for the clean-up.
    const QString sub = requireUser(call, call.params.value(QStringLiteral("sub"))).sub;
    call.state.users.removeIf([&](const User& x) { return x.sub == sub; });
    // Memberships are stored by name. If they stayed, a new account created later with the same
    // sub would inherit the groups and scopes of the deleted one.
    for (Group& g : call.state.groups) {
        g.users.removeAll(sub);
    }
    for (Scope& s : call.state.scopes) {
        s.users.removeAll(sub);
    }
    // Both token tables go as well, so no token is left that names the deleted account.
    call.state.accessTokens.removeIf([&](const auto& it) { return it.value().sub == sub; });
    call.state.refreshTokens.removeIf([&](const auto& it) { return it.value().sub == sub; });
    return HttpResponse::empty(204);
}

HttpResponse groupsOfUser(RouteCall& call)
{
    const User& u = requireUser(call, call.params.value(QStringLiteral("sub")));
    // Users may ask about themselves; asking about someone else takes a managing role. The lookup
    // comes first, so an unknown name gives 404 whatever the caller's role.
    if (u.sub != call.user->sub) {
        requireManager(*call.user);
    }
    Json out = Json::array();
    for (const Group& g : call.state.groups) {
        if (g.users.contains(u.sub)) {
            out.push_back(wire::userGroupRead(g));
        }
    }
    return HttpResponse::json(200, out);
}

HttpResponse scopesOfUser(RouteCall& call)
{
    const User& u = requireUser(call, call.params.value(QStringLiteral("sub")));
    if (u.sub != call.user->sub) {
        requireManager(*call.user);
    }
    const bool showArchived = optionalQueryBool(call.request, QStringLiteral("show_archived")).value_or(false);
    optionalQueryBool(call.request, QStringLiteral("show_public"));
    Json out = Json::array();
    for (const Scope& s : call.state.scopes) {
        // Membership is tested for the user named in the path, not for the caller, so a manager
        // sees that user's scopes and not their own.
        if (!call.state.isMember(u, s) || (s.archived && !showArchived)) {
            continue;
        }
        out.push_back(wire::scopeReadV3(call.state, s, {}));
    }
    return HttpResponse::json(200, out);
}

HttpResponse listUsersV2(RouteCall& call)
{
    requireManager(*call.user);
    const qint64 offset = optionalQueryInteger(call.request, QStringLiteral("offset")).value_or(0);
    // At most 100 users are returned unless the request sets a limit.
    const qint64 limit = optionalQueryInteger(call.request, QStringLiteral("limit")).value_or(100);
    Json out = Json::array();
    // The offset is a position in the stored user list. With 5 users, offset 3 and limit 10 return
    // the users at positions 3 and 4; a limit of 0 returns none.
    for (qsizetype i = offset; i < call.state.users.size() && static_cast<qint64>(out.size()) < limit; ++i) {
        // Keeps a negative offset from indexing before the list: offset -2 with limit 3 passes
        // over -2 and -1 and returns positions 0 to 2, as offset 0 would.
        if (i >= 0) {
            out.push_back(wire::userRead(call.state.users[i]));
        }
    }
    return HttpResponse::json(200, out);
}

// Self-service for names and email. Role, password and the enabled flag are not read here, so a
// user cannot raise their own rights this way.
HttpResponse updateMeV2(RouteCall& call)
{
    const QString username = queryText(call.request, QStringLiteral("username"));
    // Stands before the lookup, so an ordinary user gets the same 403 for any other name, whether
    // or not the account exists.
    if (username != call.user->sub && !call.user->isAdmin()) {
        throwDetail(403, QStringLiteral("You can only change your own account"));
    }
    User& u = requireUser(call, username);
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    const auto firstname = r.optionalText("firstname");
    const auto lastname = r.optionalText("lastname");
    const auto email = r.optionalText("email");
    // Only the presence of "@" is required; "a@b" passes.
    if (email && !email->contains(QLatin1Char('@'))) {
        throwValidation({QStringLiteral("body"), QStringLiteral("email")},
                        QStringLiteral("value is not a valid email address"), QStringLiteral("value_error.email"));
    }
    if (firstname) {
        u.firstname = *firstname;
    }
    if (lastname) {
        u.lastname = *lastname;
    }
    if (email) {
        u.email = email;
    }
    u.modified = call.server.nowMicros();
    return HttpResponse::json(200, wire::userRead(u));
}

HttpResponse updatePasswordV2(RouteCall& call)
{
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    const QString username = r.text("username");
    const QString password = r.text("password");
    const QString newPassword = r.text("new_password");
    // There is no exception for administrators here; they set another user's password through
    // updateUser, which does not ask for the old one.
    if (username != call.user->sub) {
        throwDetail(403, QStringLiteral("You can only change your own password"));
    }
    // The current password is demanded even though the caller is known, and is tested before the
    // length of the new one.
    if (!call.user->checkPassword(password)) {
        throwDetail(401, QStringLiteral("Incorrect password"));
    }
    if (newPassword.size() < 8) {
        throwValidation({QStringLiteral("body"), QStringLiteral("new_password")},
                        QStringLiteral("ensure this value has at least 8 characters"),
                        QStringLiteral("value_error.any_str.min_length"));
    }
    call.user->setPassword(newPassword);
    call.user->modified = call.server.nowMicros();
    return HttpResponse::json(200, Json{{"detail", "Password updated"}});
}

HttpResponse listGroups(RouteCall& call)
{
    const QString name = optionalQueryText(call.request, QStringLiteral("name")).value_or(QString());
    Json out = Json::array();
    for (const Group& g : call.state.groups) {
        // An empty name filter is contained in every group name, so leaving it out lists all
        // groups.
        if (g.name.contains(name, Qt::CaseInsensitive)) {
            out.push_back(wire::userGroupRead(g));
        }
    }
    return HttpResponse::json(200, out);
}

// The client chooses the uid. The body's members and scopes are not read; they are attached
// afterwards through the routes for group users and group scopes.
HttpResponse createGroup(RouteCall& call)
{
    requireManager(*call.user);
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    Group g;
    g.uid = r.text("uid");
    g.name = r.text("name");
    g.description = r.optionalText("description");
    if (call.state.group(g.uid)) {
        throwDetail(409, QStringLiteral("User group %1 already exists").arg(g.uid));
    }
    g.created = g.modified = call.server.nowMicros();
    call.state.groups.append(g);
    return HttpResponse::json(200, wire::userGroupRead(g));
}

// Changes only name and description. The uid cannot be changed here, and users and scopes have
// routes of their own.
HttpResponse updateGroup(RouteCall& call)
{
    requireManager(*call.user);
    Group& g = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid")));
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    const auto name = r.optionalText("name");
    const auto description = r.optionalText("description");
    if (name) {
        g.name = *name;
    }
    if (description) {
        g.description = description;
    }
    g.modified = call.server.nowMicros();
    return HttpResponse::json(200, wire::userGroupRead(g));
}

// Creating and changing a group takes a managing role, deleting it an administrator. The links to
// users and scopes are stored in the group and vanish with it, so no other records need cleaning.
HttpResponse deleteGroup(RouteCall& call)
{
    requireAdmin(*call.user);
    // Copies the uid out before the removal, because the group it belongs to is destroyed by it.
    const QString uid = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid"))).uid;
    call.state.groups.removeIf([&](const Group& x) { return x.uid == uid; });
    return HttpResponse::empty(204);
}

HttpResponse listGroupScopes(RouteCall& call)
{
    const Group& g = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid")));
    return HttpResponse::json(200, scopesOfGroup(call.state, g));
}

// Attaches scopes from the group's side; addScopeGroups writes the same list from the scope's
// side, so either route shows the result of the other.
HttpResponse addGroupScopes(RouteCall& call)
{
    requireManager(*call.user);
    Group& g = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid")));
    const QStringList uuids = jsonTextListBody(call.request);
    // All uuids are verified before the first is added, so one unknown scope leaves the group
    // unchanged.
    for (const QString& uuid : uuids) {
        if (!call.state.scope(uuid)) {
            throwDetail(404, QStringLiteral("Scope %1 not found").arg(uuid));
        }
    }
    for (const QString& uuid : uuids) {
        // Skips scopes already attached and repeats within the request: [a, a] adds one entry.
        if (!g.scopes.contains(uuid)) {
            g.scopes.append(uuid);
        }
    }
    return HttpResponse::json(200, scopesOfGroup(call.state, g));
}

HttpResponse removeGroupScopes(RouteCall& call)
{
    requireManager(*call.user);
    Group& g = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid")));
    for (const QString& uuid : jsonTextListBody(call.request)) {
        // A uuid that is not in the list, or belongs to no scope, is ignored. This also allows
        // entries to be removed whose scope no longer exists.
        g.scopes.removeAll(uuid);
    }
    return HttpResponse::json(200, scopesOfGroup(call.state, g));
}

HttpResponse listGroupUsers(RouteCall& call)
{
    const Group& g = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid")));
    return HttpResponse::json(200, usersOfGroup(call.state, g));
}

HttpResponse addGroupUsers(RouteCall& call)
{
    requireManager(*call.user);
    Group& g = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid")));
    const QStringList subs = jsonTextListBody(call.request);
    for (const QString& sub : subs) {
        // Only the exception matters here: an unknown name ends the request with 404 before any
        // user has been added.
        requireUser(call, sub);
    }
    for (const QString& sub : subs) {
        // Keeps the list free of duplicates, so usersOfGroup shows each member once.
        if (!g.users.contains(sub)) {
            g.users.append(sub);
        }
    }
    return HttpResponse::json(200, usersOfGroup(call.state, g));
}

HttpResponse removeGroupUsers(RouteCall& call)
{
    requireManager(*call.user);
    Group& g = requireGroup(call, call.params.value(QStringLiteral("usergroup_uid")));
    for (const QString& sub : jsonTextListBody(call.request)) {
        // Names are not looked up, so an entry can be removed even without a matching account.
        // Removing a non-member changes nothing, and the answer is the list that remains.
        g.users.removeAll(sub);
    }
    return HttpResponse::json(200, usersOfGroup(call.state, g));
}

}  // namespace

// Mounts both interfaces from one table. The names in braces are the keys under which handlers
// read call.params, so "sub", "schema_uuid" and "usergroup_uid" have to agree with the lookups
// above.
void registerUserRoutes(Router& router)
{
    static const RouteEntry routes[] = {
        {"GET", "/api/v3/schemas", listSchemas},
        {"POST", "/api/v3/schemas", createSchema},
        {"PATCH", "/api/v3/schemas/{schema_uuid}", updateSchema},
        {"DELETE", "/api/v3/schemas/{schema_uuid}", deleteSchema},
        {"GET", "/api/v3/users", listUsers},
        {"POST", "/api/v3/users", createUser},
        {"PATCH", "/api/v3/users/{sub}", updateUser},
        {"DELETE", "/api/v3/users/{sub}", deleteUser},
        {"GET", "/api/v3/users/{sub}/usergroups", groupsOfUser},
        {"GET", "/api/v3/users/{sub}/scopes", scopesOfUser},
        {"GET", "/api/v2/users/", listUsersV2},
        {"PATCH", "/api/v2/user/me", updateMeV2},
        {"PATCH", "/api/v2/user/update_password", updatePasswordV2},
        {"GET", "/api/v3/usergroups", listGroups},
        {"POST", "/api/v3/usergroups", createGroup},
        {"PATCH", "/api/v3/usergroups/{usergroup_uid}", updateGroup},
        {"DELETE", "/api/v3/usergroups/{usergroup_uid}", deleteGroup},
        {"GET", "/api/v3/usergroups/{usergroup_uid}/scopes", listGroupScopes},
        {"POST", "/api/v3/usergroups/{usergroup_uid}/scopes", addGroupScopes},
        {"DELETE", "/api/v3/usergroups/{usergroup_uid}/scopes", removeGroupScopes},
        {"GET", "/api/v3/usergroups/{usergroup_uid}/users", listGroupUsers},
        {"POST", "/api/v3/usergroups/{usergroup_uid}/users", addGroupUsers},
        {"DELETE", "/api/v3/usergroups/{usergroup_uid}/users", removeGroupUsers},
    };
    addRoutes(router, routes);
}

}  // namespace sondrix::devserver
