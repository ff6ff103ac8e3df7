/*
 * Turns the server's records into the JSON bodies it sends, and converts between microsecond
 * counts and ISO-8601 text. The bodies nest: a dataset holds its scope, a scope its bucket and
 * schema, a bucket its resource. Records refer to each other by uuid or sub, and the links are
 * looked up in the passed state at each call. A link that leads nowhere does not fail; the key is
 * left out, set to null or filled with a placeholder, depending on the body. Absent optional
 * values likewise vanish in some bodies and become null in others, so each function's choice is
 * part of its format.
 */
#include "devserver/wire.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace sondrix::devserver::wire {

namespace {
std::string s(const QString& text)
{
    return text.toStdString();
}

// Rounds towards minus infinity, where plain division cuts towards zero, so instants before 1970
// still leave a remainder of 0 or more: -1 / 1000 is 0, but here it gives -1. The divisor must not
// be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
}  // namespace

// Splits the instant into whole milliseconds for QDateTime and the 0 to 999 microseconds it cannot
// hold. For t = -1 that is ms = -1 and micros = 999, giving 1969-12-31T23:59:59.999999Z.
std::string isoTime(Micros t)
{
    const qint64 ms = floorDiv(t, 1000);
    const int micros = static_cast<int>(t - ms * 1000);
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    QString out = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0) {
        // The digits follow the milliseconds directly, so they need leading zeros: 7 microseconds
        // after .123 must read .123007, not .1237.
        out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    out += QLatin1Char('Z');
    return out.toStdString();
}

std::optional<Micros> parseIsoTime(const QString& text)
{
    // Compiled once and kept for later calls. The time is optional as a block, a zone may also
    // follow a bare date, and a fraction of more than nine digits does not match.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?(Z|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // A group that took no part in the match converts to 0, so a bare date means midnight and
    // missing seconds mean zero. The pattern checks digits only; month 13 or hour 24 is caught by
    // the validity test below.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // The fields are first read as if they were UTC and in whole seconds; the fraction and the
    // zone are applied afterwards.
    qint64 micros = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
    // Padding or cutting to six digits makes the fraction a count of microseconds: "5" becomes
    // 500000, and "123456789" becomes 123456, cut rather than rounded.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    if (!m.captured(7).isEmpty()) {
        micros += fraction.toLongLong();
    }
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        // Without the colon "+05:30" and "+0530" read alike: the sign at position 0, then two
        // digits each for hours and minutes, here 19800 seconds.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int offset = sign * (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60);
        // A zone ahead of UTC means an earlier instant, so the offset is subtracted: 12:00+02:00
        // is 10:00 UTC.
        micros -= static_cast<qint64>(offset) * 1'000'000;
    }
    return micros;
}

std::string isoDate(Micros t, int offsetSeconds)
{
    // Shifting the instant and then reading its UTC date gives the local date: 23:30 UTC with an
    // offset of 3600 falls on the next day.
    const qint64 ms = floorDiv(t, 1000) + static_cast<qint64>(offsetSeconds) * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).date().toString(Qt::ISODate).toStdString();
}

// A text that is present but empty stays an empty string.
Json text(const std::optional<QString>& value)
{
    return value ? Json(s(*value)) : Json(nullptr);
}

Json textList(const QStringList& values)
{
    // Started as an array explicitly, because a default Json is null and an empty list has to be
    // sent as [].
    Json out = Json::array();
    for (const QString& v : values) {
        out.push_back(s(v));
    }
    return out;
}

// A missing email or an empty role leaves its key out instead of sending null. The result also
// serves as the creator inside resources and as the user entry inside V3 scopes.
Json userReadV3(const User& user)
{
    Json j;
    j["firstname"] = s(user.firstname);
    j["lastname"] = s(user.lastname);
    if (user.email) {
        j["email"] = s(*user.email);
    }
    if (!user.role.isEmpty()) {
        j["role"] = s(user.role);
    }
    j["sub"] = s(user.sub);
    j["is_enabled"] = user.enabled;
    j["created"] = isoTime(user.created);
    j["modified"] = isoTime(user.modified);
    return j;
}

// The same user under other keys: sub goes out as "username" and enabled as "active", and the user
// type is sent but not the role.
Json userRead(const User& user)
{
    Json j;
    j["username"] = s(user.sub);
    j["firstname"] = s(user.firstname);
    j["lastname"] = s(user.lastname);
    if (user.email) {
        j["email"] = s(*user.email);
    }
    j["created"] = isoTime(user.created);
    j["modified"] = isoTime(user.modified);
    j["user_type"] = s(user.userType);
    j["active"] = user.enabled;
    return j;
}

// Unlike the email of a user, a missing description is sent as null. The group's lists of users
// and scopes are not part of this body.
Json userGroupRead(const Group& group)
{
    Json j;
    j["uid"] = s(group.uid);
    j["name"] = s(group.name);
    j["description"] = text(group.description);
    j["is_external"] = group.isExternal;
    j["created"] = isoTime(group.created);
    j["modified"] = isoTime(group.modified);
    return j;
}

// Absent optional values are left out at both levels, in the attributes and in the schema itself.
Json schemaReadV3(const Schema& schema)
{
    Json attributes = Json::array();
    for (const SchemaAttribute& a : schema.attributes) {
        Json attr;
        attr["name"] = s(a.name);
        if (a.description) {
            attr["description"] = s(*a.description);
        }
        attr["is_required"] = a.isRequired;
        attr["type"] = s(a.type);
        if (a.regexValidation) {
            attr["regex_validation"] = s(*a.regexValidation);
        }
        if (a.acceptedValues) {
            attr["accepted_values"] = textList(*a.acceptedValues);
        }
        attributes.push_back(attr);
    }
    Json j;
    j["uuid"] = s(schema.uuid);
    j["name"] = s(schema.name);
    if (schema.description) {
        j["description"] = s(*schema.description);
    }
    // Each inner pair becomes a key with its value. The attributes remain an array even when the
    // schema has none.
    j["schema"] = Json{{"attributes", attributes}, {"restrict_attributes", schema.restrictAttributes}};
    j["deprecated"] = schema.deprecated;
    if (schema.deprecatedDate) {
        j["deprecated_date"] = isoTime(*schema.deprecatedDate);
    }
    j["created"] = isoTime(schema.created);
    j["modified"] = isoTime(schema.modified);
    return j;
}

// Uses other keys than schemaReadV3: the name is sent as "attribute_name" and the accepted values
// as "default_values". Attribute types and descriptions, the restriction flag and the deprecation
// are not sent.
Json schemaRead(const Schema& schema)
{
    Json attributes = Json::array();
    for (const SchemaAttribute& a : schema.attributes) {
        Json attr;
        attr["attribute_name"] = s(a.name);
        attr["is_required"] = a.isRequired;
        if (a.acceptedValues) {
            attr["default_values"] = textList(*a.acceptedValues);
        }
        if (a.regexValidation) {
            attr["regex_validation"] = s(*a.regexValidation);
        }
        attributes.push_back(attr);
    }
    Json j;
    j["uuid"] = s(schema.uuid);
    j["name"] = s(schema.name);
    // Here the description is a string in either case; an absent one becomes "" rather than a
    // missing key.
    j["description"] = s(schema.description.value_or(QString()));
    j["schema"] = Json{{"attributes", attributes}};
    j["created"] = isoTime(schema.created);
    j["modified"] = isoTime(schema.modified);
    return j;
}

// The caller decides `canManage`; it is copied unchanged into both permissions.
Json resourceRead(const ServerState& state, const Resource& resource, bool canManage)
{
    Json j;
    j["name"] = s(resource.name);
    j["type"] = s(resource.type);
    j["resource_uuid"] = s(resource.uuid);
    j["endpoint"] = s(resource.endpoint);
    if (resource.region) {
        j["region"] = s(*resource.region);
    }
    j["access_key"] = s(resource.accessKey);
    if (const User* creator = state.user(resource.createdBy)) {
        j["created_by"] = userReadV3(*creator);
    } else {
        // When the creator's sub matches no user, a placeholder keeps "created_by" a complete user
        // object. It carries the original sub, and its zero times come out as
        // 1970-01-01T00:00:00.000Z.
        User gone;
        gone.sub = resource.createdBy;
        gone.firstname = QStringLiteral("Former");
        gone.lastname = QStringLiteral("user");
        j["created_by"] = userReadV3(gone);
    }
    // Unset differs from false: an unset flag sends no key.
    if (resource.isPublic) {
        j["public"] = *resource.isPublic;
    }
    j["permissions"] = Json{{"can_create_buckets", canManage}, {"can_add_users", canManage}};
    return j;
}

Json bucketRead(const ServerState& state, const Bucket& bucket, bool canManage)
{
    Json j;
    j["name"] = s(bucket.name);
    if (bucket.isPublic) {
        j["public"] = *bucket.isPublic;
    }
    j["bucket_uuid"] = s(bucket.uuid);
    // A resource that cannot be found leaves the key out, where bucketInfo would fill in defaults.
    if (const Resource* resource = state.resource(bucket.resourceUuid)) {
        j["resource"] = resourceRead(state, *resource, canManage);
    }
    return j;
}

Json bucketInfo(const ServerState& state, const QString& bucketUuid)
{
    const Bucket* bucket = state.bucket(bucketUuid);
    // The resource is reached through the bucket, so an unknown bucket means both sets of defaults
    // apply.
    const Resource* resource = bucket ? state.resource(bucket->resourceUuid) : nullptr;
    Json res;
    res["name"] = resource ? s(resource->name) : "default";
    res["type"] = resource ? s(resource->type) : "AWS";
    res["resource_uuid"] = resource ? s(resource->uuid) : "default";
    res["endpoint"] = resource ? s(resource->endpoint) : "default";
    if (resource && resource->region) {
        res["region"] = s(*resource->region);
    }
    Json j;
    j["name"] = bucket ? s(bucket->name) : "default";
    if (bucket && bucket->isPublic) {
        j["public"] = *bucket->isPublic;
    }
    j["bucket_uuid"] = bucket ? s(bucket->uuid) : "default";
    j["resource"] = res;
    return j;
}

Json scopeRead(const ServerState& state, const Scope& scope)
{
    Json j;
    j["name"] = s(scope.name);
    j["uuid"] = s(scope.uuid);
    j["description"] = s(scope.description);
    j["archived"] = scope.archived;
    j["bucket"] = bucketInfo(state, scope.bucketUuid);
    j["created"] = isoTime(scope.created);
    j["modified"] = isoTime(scope.modified);
    // A scope without a schema and one whose schema uuid finds nothing both send null.
    const Schema* schema = scope.schemaUuid ? state.schema(*scope.schemaUuid) : nullptr;
    j["schema"] = schema ? schemaRead(*schema) : Json(nullptr);
    return j;
}

Json scopeReadWithUsers(const ServerState& state, const Scope& scope)
{
    Json j = scopeRead(state, scope);
    Json users = Json::array();
    for (const QString& sub : scope.users) {
        // Subs without a user record are skipped, so the list can be shorter than the scope's own.
        // Only direct members are listed, not those who belong through a group.
        if (const User* u = state.user(sub)) {
            users.push_back(userRead(*u));
        }
    }
    j["users"] = users;
    return j;
}

Json scopeReadV3(const ServerState& state, const Scope& scope, const QStringList& include)
{
    Json j;
    j["name"] = s(scope.name);
    j["description"] = s(scope.description);
    if (scope.restricted) {
        j["is_restricted"] = *scope.restricted;
    }
    j["is_archived"] = scope.archived;
    j["uid"] = s(scope.uuid);
    j["created"] = isoTime(scope.created);
    j["modified"] = isoTime(scope.modified);
    // Returning here omits "included" altogether. A list holding only unknown names goes on and
    // sends it as an empty object.
    if (include.isEmpty()) {
        return j;
    }

    Json users = Json::array();
    for (const QString& sub : scope.users) {
        if (const User* u = state.user(sub)) {
            users.push_back(userReadV3(*u));
        }
    }
    Json groups = Json::array();
    // The link is stored on the group's side, so finding a scope's groups means going through all
    // of them.
    for (const Group& g : state.groups) {
        if (g.scopes.contains(scope.uuid)) {
            groups.push_back(userGroupRead(g));
        }
    }
    Json included = Json::object();
    if (include.contains(QLatin1String("schemas"))) {
        // An array although a scope has at most one schema; it stays empty when there is none.
        Json schemas = Json::array();
        if (const Schema* schema = scope.schemaUuid ? state.schema(*scope.schemaUuid) : nullptr) {
            schemas.push_back(schemaReadV3(*schema));
        }
        included["schemas"] = schemas;
    }
    if (include.contains(QLatin1String("users"))) {
        included["users"] = users;
    }
    if (include.contains(QLatin1String("usergroups"))) {
        included["usergroups"] = groups;
    }
    if (include.contains(QLatin1String("members"))) {
        // Repeats the two lists under one key, so "members" can be asked for together with "users"
        // or "usergroups".
        included["members"] = Json{{"users", users}, {"usergroups", groups}};
    }
    j["included"] = included;
    return j;
}

// The link and its validity come from the caller and are independent; each is left out on its own
// when empty or unset. A missing checksum or etag is sent as null instead.
Json fileRead(const FileVersion& file, const QString& downloadLink, std::optional<double> linkValidity)
{
    Json j;
    j["name"] = s(file.name);
    j["uuid"] = s(file.uuid);
    j["filename"] = s(file.filename);
    j["immutable"] = file.immutable;
    j["file_generator"] = s(file.fileGenerator);
    j["version_id"] = file.versionId;
    j["creator"] = s(file.creator);
    j["collected"] = isoTime(file.collected);
    j["size"] = file.size;
    j["type"] = s(file.type);
    j["ranking"] = file.ranking;
    j["created"] = isoTime(file.created);
    j["modified"] = isoTime(file.modified);
    j["md5_checksum"] = text(file.md5);
    j["etag"] = text(file.etag);
    j["status"] = s(file.status);
    if (!downloadLink.isEmpty()) {
        j["S3_link"] = s(downloadLink);
    }
    if (linkValidity) {
        j["S3_validity"] = *linkValidity;
    }
    return j;
}

// The caller supplies `fileJson` and so decides how a file is written, for instance with or
// without a download link. It is called once for each file that filesOf returns, in that order.
Json datasetRead(const ServerState& state, const Dataset& dataset,
                 const std::function<Json(const FileVersion&)>& fileJson)
{
    Json j;
    j["uuid"] = s(dataset.uuid);
    if (dataset.altUid) {
        j["alt_uid"] = s(*dataset.altUid);
    }
    j["collected"] = isoTime(dataset.collected);
    j["name"] = s(dataset.name);
    j["creator"] = s(dataset.creator);
    if (dataset.description) {
        j["description"] = s(*dataset.description);
    }
    if (dataset.notes) {
        j["notes"] = s(*dataset.notes);
    }
    j["keywords"] = textList(dataset.keywords);
    j["ranking"] = dataset.ranking;
    j["created"] = isoTime(dataset.created);
    j["modified"] = isoTime(dataset.modified);
    if (const Scope* scope = state.scope(dataset.scopeUuid)) {
        j["scope"] = scopeRead(state, *scope);
    }
    if (dataset.attributes) {
        Json attributes = Json::object();
        // Pairs become object keys, so of two pairs with the same key the later value wins. A
        // present but empty list sends {}, an absent one no key.
        for (const auto& [key, value] : *dataset.attributes) {
            attributes[s(key)] = s(value);
        }
        j["attributes"] = attributes;
    }
    Json files = Json::array();
    for (const FileVersion* f : state.filesOf(dataset.uuid)) {
        files.push_back(fileJson(*f));
    }
    j["files"] = files;
    return j;
}

Json apiTokenRead(const ApiToken& token)
{
    Json j;
    j["uid"] = s(token.uid);
    j["name"] = s(token.name);
    j["owner"] = s(token.owner);
    // A token without a recorded validation sends null here. The stored hash is not part of the
    // body.
    j["last_validated"] = token.lastValidated ? Json(isoTime(*token.lastValidated)) : Json(nullptr);
    return j;
}

Json userLogRead(const ServerState& state, const LogDeposit& deposit, const QString& downloadLink,
                 std::optional<double> linkValidity)
{
    Json j;
    j["key"] = s(deposit.key);
    if (deposit.reason) {
        j["reason"] = s(*deposit.reason);
    }
    j["status"] = s(deposit.status);
    User fallback;
    fallback.sub = deposit.username;
    fallback.firstname = deposit.username;
    fallback.lastname = QString();
    const User* user = state.user(deposit.username);
    j["user"] = userRead(user ? *user : fallback);
    if (!downloadLink.isEmpty()) {
        j["url"] = s(downloadLink);
    }
    if (linkValidity) {
        j["url_expiration_timestamp"] = *linkValidity;
    }
    j["created"] = isoTime(deposit.created);
    return j;
}

}  // namespace sondrix::devserver::wire
