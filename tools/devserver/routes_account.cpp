// Token issue, the signed-in user, API tokens, object storage, log deposits and bug reports.
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include "devserver/dev_server.h"
#include "devserver/routes.h"
#include "devserver/wire.h"

namespace sondrix::devserver {

namespace {
// Turns 32 bytes from the system generator into 43 URL-safe characters, as the padding is left
// off. The buffer starts uninitialised, so the loop has to fill every byte; bounded(256) excludes
// its upper end and gives 0 to 255.
QByteArray randomSecret()
{
    QByteArray raw(32, Qt::Uninitialized);
    for (char& c : raw) {
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Returns the first field with this name and ignores later duplicates. `present` separates a field
// that was sent empty from one that was not sent, which the returned string alone cannot show.
QString formValue(const QueryList& form, const char* key, bool& present)
{
    for (const auto& p : form) {
        if (p.first == QLatin1String(key)) {
            present = true;
            return p.second;
        }
    }
    present = false;
    return {};
}

// Both grants answer through this function, so a client can read a sign-in and a refresh reply the
// same way.
Json tokenJson(const IssuedTokens& t)
{
    return Json{{"access_token", t.accessToken.toStdString()},
                {"refresh_token", t.refreshToken.toStdString()},
                {"expires_at", t.expiresAt},
                {"token_type", "bearer"}};
}

// Works from the form alone and never reads call.user, since a caller has no token yet. Each path
// either returns a reply or leaves through a throw, including the last line for an unknown grant.
HttpResponse issueToken(RouteCall& call)
{
    // The prefix test lets parameters such as "; charset=utf-8" follow the type. Any other body
    // type is reported as a missing grant_type, because no form fields are read from it.
    if (!call.request.header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded")) {
        throwValidation({QStringLiteral("body"), QStringLiteral("grant_type")}, QStringLiteral("field required"),
                        QStringLiteral("value_error.missing"));
    }
    const QueryList form = parseQuery(call.request.body);
    bool present = false;
    const QString grant = formValue(form, "grant_type", present);
    if (!present) {
        throwValidation({QStringLiteral("body"), QStringLiteral("grant_type")}, QStringLiteral("field required"),
                        QStringLiteral("value_error.missing"));
    }
    if (grant == QLatin1String("password")) {
        bool hasUser = false;
        bool hasPassword = false;
        const QString username = formValue(form, "username", hasUser);
        const QString password = formValue(form, "password", hasPassword);
        // One missing field is named per reply, username first: with neither sent the error names
        // "username", with only the username sent it names "password".
        if (!hasUser || !hasPassword) {
            throwValidation({QStringLiteral("body"), hasUser ? QStringLiteral("password") : QStringLiteral("username")},
                            QStringLiteral("field required"), QStringLiteral("value_error.missing"));
        }
        const User* user = call.state.user(username);
        // An unknown user and a wrong password get the same answer, so the reply does not show
        // which names exist. The disabled check comes afterwards, so only a caller with the right
        // password learns that an account is disabled.
        if (!user || !user->checkPassword(password)) {
            throwDetail(400, QStringLiteral("Incorrect username or password"));
        }
        if (!user->enabled) {
            throwDetail(403, QStringLiteral("User account is disabled"));
        }
        return HttpResponse::json(200, tokenJson(call.server.issueTokens(user->sub)));
    }
    if (grant == QLatin1String("refresh_token")) {
        bool hasToken = false;
        const QByteArray refresh = formValue(form, "refresh_token", hasToken).toLatin1();
        if (!hasToken) {
            throwValidation({QStringLiteral("body"), QStringLiteral("refresh_token")}, QStringLiteral("field required"),
                            QStringLiteral("value_error.missing"));
        }
        // The table can hold tokens of more than one issuer. One from another issuer is refused
        // here before the erase, so it stays usable where it belongs.
        const auto it = call.state.refreshTokens.constFind(refresh);
        if (it == call.state.refreshTokens.constEnd() || it->issuer != QLatin1String("corvane")) {
            throwDetail(400, QStringLiteral("Invalid refresh token"));
        }
        // Copy the subject first, because erasing makes `it` invalid. The token is spent from here
        // on, even when the user turns out to be gone or disabled below.
        const QString sub = it->sub;
        call.state.refreshTokens.erase(it);  // a refresh token works once; the reply carries its successor
        const User* user = call.state.user(sub);
        if (!user) {
            throwDetail(400, QStringLiteral("Invalid refresh token"));
        }
        if (!user->enabled) {
            throwDetail(403, QStringLiteral("User account is disabled"));
        }
        return HttpResponse::json(200, tokenJson(call.server.issueTokens(sub)));
    }
    throwDetail(400, QStringLiteral("Unsupported grant type"));
}

void requireAdmin(const User& user)
{
    requireRole(user, {"admin", "superuser"});
}

// A name that is safe as one component of an object key.
QString safeComponent(const QString& name)
{
    // Replacing comes before stripping dots: "../a b.txt" becomes ".._a_b.txt" and then
    // "_a_b.txt". A name made only of dots ends up empty and becomes "upload". The cut to 120
    // characters keeps the start, so a very long name loses its extension.
    QString out = name;
    out.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    while (out.startsWith(QLatin1Char('.'))) {
        out.remove(0, 1);
    }
    return out.isEmpty() ? QStringLiteral("upload") : out.left(120);
}

// Only a secured deposit gets a download link. signedLink also writes the link's expiry through
// the pointer, so it has to run before `expires` is read.
Json depositJson(RouteCall& call, const LogDeposit& d)
{
    if (d.status != QLatin1String("secured")) {
        return wire::userLogRead(call.state, d, QString(), std::nullopt);
    }
    qint64 expires = 0;
    const QString link = call.server.signedLink("GET", d.objectKey, &expires);
    return wire::userLogRead(call.state, d, link, static_cast<double>(expires));
}

HttpResponse readMe(RouteCall& call)
{
    return HttpResponse::json(200, wire::userReadV3(*call.user));
}

// Without a "sub" parameter the caller's own tokens are listed; naming another user needs an admin
// role. A subject that owns no tokens gives an empty array, not an error.
HttpResponse listApiTokens(RouteCall& call)
{
    const QString sub = optionalQueryText(call.request, QStringLiteral("sub")).value_or(call.user->sub);
    if (sub != call.user->sub) {
        requireAdmin(*call.user);
    }
    Json out = Json::array();
    for (const ApiToken& t : call.state.apiTokens) {
        if (t.owner == sub) {
            out.push_back(wire::apiTokenRead(t));
        }
    }
    return HttpResponse::json(200, out);
}

HttpResponse createApiToken(RouteCall& call)
{
    const Json body = jsonObjectBody(call.request);
    const QString name = BodyReader(body).text("name");
    // Trimming serves this check only: " ci " is accepted and stored with its spaces.
    if (name.trimmed().isEmpty()) {
        throwValidation({QStringLiteral("body"), QStringLiteral("name")}, QStringLiteral("name must not be empty"),
                        QStringLiteral("value_error"));
    }
    ApiToken t;
    t.uid = newUuid();
    t.name = name;
    t.owner = call.user->sub;
    // The secret leaves in this reply and cannot be read back later. The hash covers the encoded
    // text, not the 32 raw bytes behind it, so a check must hash the token exactly as the client
    // sends it.
    const QByteArray secret = randomSecret();
    t.tokenHash = QCryptographicHash::hash(secret, QCryptographicHash::Sha256);  // only the hash is kept
    call.state.apiTokens.append(t);
    return HttpResponse::json(200, Json{{"uid", t.uid.toStdString()},
                                        {"name", t.name.toStdString()},
                                        {"api_token", secret.toStdString()},
                                        {"owner", t.owner.toStdString()}});
}

HttpResponse deleteApiToken(RouteCall& call)
{
    const QString uid = call.params.value(QStringLiteral("api_token_uid"));
    for (qsizetype i = 0; i < call.state.apiTokens.size(); ++i) {
        const ApiToken& t = call.state.apiTokens[i];
        if (t.uid != uid) {
            continue;
        }
        // The owner may delete a token without a special role; anyone else needs an admin role.
        // This can only be decided once the token is found, so an unknown uid gives 404 whatever
        // the caller's role.
        if (t.owner != call.user->sub) {
            requireAdmin(*call.user);
        }
        // `t` refers into the list and is dead after the removal, and later entries shift down by
        // one. Returning at once avoids both problems.
        call.state.apiTokens.removeAt(i);
        return HttpResponse::empty(204);
    }
    throwDetail(404, QStringLiteral("API token %1 not found").arg(uid));
}

HttpResponse listResources(RouteCall& call)
{
    // A scope_admin may list resources but not create them. The isAdmin() flag passed on below
    // lets the writer tell such a caller from an admin.
    requireRole(*call.user, {"admin", "superuser", "scope_admin"});
    Json out = Json::array();
    for (const Resource& r : call.state.resources) {
        out.push_back(wire::resourceRead(call.state, r, call.user->isAdmin()));
    }
    return HttpResponse::json(200, out);
}

HttpResponse createResource(RouteCall& call)
{
    requireAdmin(*call.user);
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    Resource res;
    res.uuid = newUuid();
    res.name = r.text("name");
    res.type = r.text("type");
    static const QStringList types{QStringLiteral("VAD"), QStringLiteral("AWS"), QStringLiteral("AZURE"),
                                   QStringLiteral("SWIFT")};
    // The comparison is case-sensitive, so "AWS" passes and "aws" is refused.
    if (!types.contains(res.type)) {
        throwValidation({QStringLiteral("body"), QStringLiteral("type")},
                        QStringLiteral("value is not a valid enumeration member"), QStringLiteral("type_error.enum"));
    }
    res.endpoint = r.text("endpoint");
    res.region = r.optionalText("region");
    res.accessKey = r.text("access_key");
    r.text("secret_key");  // required, but this stand-in keeps no storage credentials
    res.isPublic = r.optionalBoolean("public");
    res.createdBy = call.user->sub;
    // Appended only after all fields have been read, so a request refused on the way leaves no
    // half-filled resource behind.
    call.state.resources.append(res);
    return HttpResponse::json(200, Json{{"resource_uuid", res.uuid.toStdString()}});
}

HttpResponse listBuckets(RouteCall& call)
{
    requireRole(*call.user, {"admin", "superuser", "scope_admin"});
    const auto resource = optionalQueryText(call.request, QStringLiteral("resource_uuid"));
    // An unknown resource gives 404, which keeps it apart from a known one without buckets, whose
    // list is empty. With no parameter the buckets of all resources are listed.
    if (resource && !call.state.resource(*resource)) {
        throwDetail(404, QStringLiteral("Resource %1 not found").arg(*resource));
    }
    Json out = Json::array();
    for (const Bucket& b : call.state.buckets) {
        if (!resource || b.resourceUuid == *resource) {
            out.push_back(wire::bucketRead(call.state, b, call.user->isAdmin()));
        }
    }
    return HttpResponse::json(200, out);
}

HttpResponse createBucket(RouteCall& call)
{
    requireAdmin(*call.user);
    const QString resource = queryText(call.request, QStringLiteral("resource_uuid"));
    const QString name = queryText(call.request, QStringLiteral("bucket_name"));
    const bool isPublic = queryBool(call.request, QStringLiteral("public"));
    // One character at each end plus 1 to 61 between them gives the 3 to 63 in the message. The
    // ends must be a letter or digit, so "my-logs" passes while "ab" and "-logs" do not.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$"));
    if (!valid.match(name).hasMatch()) {
        throwValidation({QStringLiteral("query"), QStringLiteral("bucket_name")},
                        QStringLiteral("bucket names have 3 to 63 lower-case letters, digits, '.' or '-'"),
                        QStringLiteral("value_error"));
    }
    if (!call.state.resource(resource)) {
        throwDetail(404, QStringLiteral("Resource %1 not found").arg(resource));
    }
    // Names are unique within one resource only; the same name may exist under two different
    // resources.
    for (const Bucket& b : call.state.buckets) {
        if (b.name == name && b.resourceUuid == resource) {
            throwDetail(409, QStringLiteral("Bucket %1 already exists").arg(name));
        }
    }
    Bucket b{newUuid(), name, isPublic, resource};
    call.state.buckets.append(b);
    return HttpResponse::json(200, Json{{"bucket_uuid", b.uuid.toStdString()}});
}

HttpResponse listLogDeposits(RouteCall& call)
{
    const QString username = queryText(call.request, QStringLiteral("username"));
    const qint64 offset = optionalQueryInteger(call.request, QStringLiteral("offset")).value_or(0);
    const qint64 limit = optionalQueryInteger(call.request, QStringLiteral("limit")).value_or(50);
    // An empty username differs from the caller's own subject, so it needs an admin role too; the
    // loop then skips its filter and lists the deposits of all users.
    if (username != call.user->sub) {
        requireAdmin(*call.user);
    }
    Json out = Json::array();
    qint64 index = 0;
    for (const LogDeposit& d : call.state.logDeposits) {
        if (!username.isEmpty() && d.username != username) {
            continue;
        }
        // Only deposits that passed the user filter are counted, so offset and limit page through
        // the filtered list. With five matches, offset 2 and limit 2, indexes 0 and 1 are skipped,
        // 2 and 3 are returned, and the loop stops at the next match.
        if (index++ < offset) {
            continue;
        }
        if (static_cast<qint64>(out.size()) >= limit) {
            break;
        }
        out.push_back(depositJson(call, d));
    }
    return HttpResponse::json(200, out);
}

// First step of a deposit: this records it and hands out a signed PUT link, the client uploads to
// that link, and confirmLogDeposit then marks it secured. Until then depositJson gives no download
// link.
HttpResponse createLogDeposit(RouteCall& call)
{
    const QString fileName = queryText(call.request, QStringLiteral("file_name"));
    const QString reason = queryText(call.request, QStringLiteral("reason"));
    LogDeposit d;
    // The fresh UUID keeps two uploads of the same file name apart. The client's name is cleaned
    // first, so it cannot add further path levels to the key.
    d.key = QStringLiteral("logs/%1/%2").arg(newUuid(), safeComponent(fileName));
    d.reason = reason;
    d.username = call.user->sub;
    d.created = call.server.nowMicros();
    d.objectKey = d.key;
    call.state.logDeposits.append(d);
    return HttpResponse::json(
        200, Json{{"key", d.key.toStdString()}, {"url", call.server.signedLink("PUT", d.objectKey).toStdString()}});
}

HttpResponse confirmLogDeposit(RouteCall& call)
{
    const QString key = queryText(call.request, QStringLiteral("key"));
    // Iterates by non-const reference, because the new status must land in the stored deposit and
    // not in a copy.
    for (LogDeposit& d : call.state.logDeposits) {
        if (d.key != key) {
            continue;
        }
        if (d.username != call.user->sub) {
            requireAdmin(*call.user);
        }
        // The upload must have arrived under the object key first, otherwise the deposit would be
        // listed with a link to nothing. Confirming again while the object is there succeeds and
        // changes nothing.
        if (!call.state.objects.contains(d.objectKey)) {
            throwDetail(400, QStringLiteral("Nothing was uploaded for this deposit"));
        }
        d.status = QStringLiteral("secured");
        return HttpResponse::json(200, Json{{"key", d.key.toStdString()}, {"status", "secured"}});
    }
    throwDetail(404, QStringLiteral("Log deposit not found"));
}

HttpResponse createBugReport(RouteCall& call)
{
    const Json body = jsonObjectBody(call.request);
    const BodyReader r(body);
    // Braced initialisers run left to right, so the subject is read before the description. The
    // sender comes from the signed-in user, not from the body.
    BugReport report{call.user->sub, r.text("subject"), r.text("description")};
    call.state.bugReports.append(report);
    return HttpResponse::json(201, Json{{"detail", "Bug report received"}});
}

}  // namespace

void registerAccountRoutes(Router& router)
{
    // issueToken is the one entry with an explicit false, and the one handler here that does not
    // use call.user. The others dereference that pointer without a null check, so they rely on a
    // signed-in user being set before they run.
    static const RouteEntry routes[] = {
        {"POST", "/api/v3/token", issueToken, false},
        {"GET", "/api/v3/me", readMe},
        {"GET", "/api/v3/api-tokens", listApiTokens},
        {"POST", "/api/v3/api-tokens", createApiToken},
        {"DELETE", "/api/v3/api-tokens/{api_token_uid}", deleteApiToken},
        {"GET", "/api/v2/S3/resource/read/", listResources},
        {"POST", "/api/v2/S3/resource/create/", createResource},
        {"GET", "/api/v2/S3/bucket/read/", listBuckets},
        {"POST", "/api/v2/S3/bucket/create/", createBucket},
        {"GET", "/api/v2/logs/", listLogDeposits},
        {"POST", "/api/v2/logs/deposit/create/", createLogDeposit},
        {"POST", "/api/v2/logs/deposit/confirm/", confirmLogDeposit},
        {"POST", "/api/v3/bug-reports", createBugReport},
    };
    addRoutes(router, routes);
}

}  // namespace sondrix::devserver
