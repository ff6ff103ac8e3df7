/*
 * Runs the local server from accepted socket to sent reply. Each new socket becomes an
 * HttpConnection child of the server, which hands complete requests to handle; that logs them,
 * applies any delay and passes them to answer, where an injected fault may replace or distort the
 * reply. Otherwise dispatch tries signed storage links, then the published pages, then the route
 * table, with a bearer check for secured routes. Tokens, users and stored objects live in state_,
 * and all expiry times come from one replaceable clock. The port is part of every generated URL,
 * so listen must succeed before links or lists are built.
 */
#include "devserver/dev_server.h"

#include <cstdio>

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include "devserver/http_connection.h"
#include "devserver/oidc_provider.h"
#include "devserver/routes.h"

namespace sondrix::devserver {

namespace {
// Draws each byte from the system generator and encodes without padding: 32 bytes give 43
// characters, all of which can stand in a header or a query value without escaping.
QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw) {
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Joins the three parts with newlines, for example "GET\nraw/a.h5\n4600", and returns the
// HMAC-SHA256 as 64 hex digits. Because the method and expiry are part of the message, a link
// signed for GET does not verify for PUT, nor with a later expiry.
QByteArray linkSignature(const QByteArray& key, const QByteArray& method, const QString& objectKey, qint64 expires)
{
    const QByteArray message = method + '\n' + objectKey.toUtf8() + '\n' + QByteArray::number(expires);
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

// Encodes segment by segment so that the slashes stay path separators: "run 1/a.h5" becomes
// "run%201/a.h5". Encoding the whole key at once would turn each "/" into "%2F".
QString encodeObjectKey(const QString& objectKey)
{
    QStringList parts;
    for (const QString& part : objectKey.split(QLatin1Char('/'))) {
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(part)));
    }
    return parts.join(QLatin1Char('/'));
}

// Code and message go into the XML unescaped, so pass only text without "<" or "&"; the callers
// here use fixed strings.
HttpResponse storageError(int status, const QByteArray& code, const QByteArray& message)
{
    return HttpResponse::text(status,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code + "</Code><Message>" +
                                  message + "</Message></Error>",
                              "application/xml");
}
}  // namespace

// options_ is declared before log_, so it already holds the moved-in values when the log reads its
// limits. The link key is drawn anew for each server object, so a link signed by one instance does
// not verify on another.
DevServer::DevServer(DevServerOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      log_(options_.requestLogEntries, options_.requestLogBytes),
      linkKey_(randomToken(32))
{
    // Set before any connection can exist, since each connection receives a pointer to this
    // budget.
    budget_.limit = options_.maxBufferedBytes;
    connect(&tcp_, &QTcpServer::newConnection, this, &DevServer::onNewConnection);
    if (options_.seedBasic) {
        state_.seedBasic(options_.samplePassword);
    }
    oidc_ = std::make_unique<OidcProvider>(*this);
    // Registration order matters: the first route that matches a request answers it, so a broader
    // pattern added earlier would hide a later one.
    registerDatasetRoutes(router_);
    registerScopeRoutes(router_);
    registerUserRoutes(router_);
    registerAccountRoutes(router_);
    oidc_->registerRoutes(router_);
}

// Left to QObject, the children would be deleted only after this class's members, budget_ among
// them, were already gone.
DevServer::~DevServer()
{
    close();
    // The connections report to the byte budget when they go, so they go before it does.
    qDeleteAll(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly));
}

bool DevServer::listen(quint16 port)
{
    return tcp_.listen(QHostAddress(QHostAddress::LocalHost), port);
}

// Stops accepting first, so no connection can join after the list is taken. The list is a separate
// copy, not a live view of the children. Called from the destructor too, so it has to work when
// nothing is listening.
void DevServer::close()
{
    tcp_.close();
    const auto connections = findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly);
    for (HttpConnection* c : connections) {
        c->drop();
    }
}

quint16 DevServer::port() const
{
    return tcp_.serverPort();
}

// Built from the current port on every call; before listen succeeds the port is 0.
QString DevServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString DevServer::errorString() const
{
    return tcp_.errorString();
}

// Token and link expiry both go through here, so a clock given in the options moves them together.
// That clock is held by plain pointer and must outlive the server.
Micros DevServer::nowMicros() const
{
    const core::Clock& clock = options_.clock ? *options_.clock : core::Clock::system();
    return core::toEpochMicros(clock.now());
}

// Adds a pair without touching the user's earlier ones, so several sessions can exist side by
// side. With a lifetime of 3600, a pair issued at second 1000 has an access token that expires at
// 4600; the refresh token is stored with no expiry.
IssuedTokens DevServer::issueTokens(const QString& sub, const QString& issuer, const QString& clientId)
{
    IssuedTokens t;
    t.accessToken = randomToken(32);
    t.refreshToken = randomToken(32);
    t.expiresAt = nowSeconds() + options_.tokenLifetimeSeconds;
    state_.accessTokens.insert(t.accessToken, {sub, t.expiresAt, issuer});
    state_.refreshTokens.insert(t.refreshToken, {sub, issuer, clientId});
    return t;
}

// Both the user and the issuer must match, so sessions from another provider survive. API tokens
// are kept elsewhere and are not affected.
void DevServer::revokeSessions(const QString& sub, const QString& issuer)
{
    state_.accessTokens.removeIf([&](const auto& it) { return it.value().sub == sub && it.value().issuer == issuer; });
    state_.refreshTokens.removeIf([&](const auto& it) { return it.value().sub == sub && it.value().issuer == issuer; });
}

// Accepts two kinds of credential in the same header: a session's access token, looked up
// directly, or else an API token, found by its hash. No usable credential gives 401, a known but
// disabled user 403.
User& DevServer::authenticate(const HttpRequest& request)
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) {
        HttpResponse r = HttpResponse::detail(401, QStringLiteral("Not authenticated"));
        r.setHeader("WWW-Authenticate", "Bearer");
        throw HttpError{r};
    }
    const QByteArray token = header.mid(7).trimmed();
    QString sub;
    const auto grant = state_.accessTokens.constFind(token);
    // The expiry second itself no longer counts: a token expiring at 4600 fails at 4600. An
    // expired token goes on to the API token search, like an unknown one.
    if (grant != state_.accessTokens.constEnd() && grant->expiresAt > nowSeconds()) {
        sub = grant->sub;
    } else {
        // API tokens are held as SHA-256 hashes, so the presented token is hashed before
        // comparing.
        const QByteArray hash = QCryptographicHash::hash(token, QCryptographicHash::Sha256);
        for (ApiToken& apiToken : state_.apiTokens) {
            if (apiToken.tokenHash == hash) {
                // Stamped on the match alone, before the owner is looked up, so it also moves when
                // the owner turns out to be disabled.
                apiToken.lastValidated = nowMicros();
                sub = apiToken.owner;
                break;
            }
        }
    }
    // An unmatched token and a token whose user no longer exists end in the same 401.
    User* user = sub.isEmpty() ? nullptr : state_.user(sub);
    if (!user) {
        HttpResponse r = HttpResponse::detail(401, QStringLiteral("Could not validate credentials"));
        r.setHeader("WWW-Authenticate", "Bearer");
        throw HttpError{r};
    }
    if (!user->enabled) {
        throwDetail(403, QStringLiteral("User account is disabled"));
    }
    return *user;
}

QString DevServer::signedLink(const QByteArray& method, const QString& objectKey, qint64* expiresAt) const
{
    // The expiry travels in the query and is also signed, over the plain object key rather than
    // its encoded form; serveStorage has to arrive at the same three values.
    const qint64 expires = nowSeconds() + options_.linkLifetimeSeconds;
    if (expiresAt) {
        *expiresAt = expires;
    }
    return QStringLiteral("%1/storage/%2?expires=%3&signature=%4")
        .arg(baseUrl(), encodeObjectKey(objectKey))
        .arg(expires)
        .arg(QString::fromLatin1(linkSignature(linkKey_, method, objectKey, expires)));
}

// Counts the children on demand, so there is no counter to keep in step. Sockets turned away in
// onNewConnection are not HttpConnection objects and do not count.
int DevServer::connectionCount() const
{
    return static_cast<int>(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly).size());
}

void DevServer::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied
    // until it returns null.
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        // A limit of 0 switches the check off. With 256, the connection that would be number 257
        // is turned away.
        if (options_.maxConnections > 0 && connectionCount() >= options_.maxConnections) {
            // Moves the socket from the listener to this object, which owns it until the
            // disconnect deletes it.
            socket->setParent(this);
            const QByteArray body = R"({"detail":"Too many connections"})";
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Connected before disconnectFromHost, because the disconnect may complete at once and
            // the signal would be missed. disconnectFromHost itself lets the pending reply go out
            // first.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            continue;
        }
        // Not leaked: the server owns the connection as its child, which is also how close and
        // connectionCount find it.
        new HttpConnection(
            socket, [this](HttpConnection* c, HttpRequest r) { handle(c, std::move(r)); }, this, &budget_,
            options_.idleTimeout);
    }
}

void DevServer::handle(HttpConnection* connection, HttpRequest request)
{
    log_.record(request);
    // The client may go away during a delay; the guard then turns null and answer returns without
    // doing anything.
    QPointer<HttpConnection> guard(connection);
    if (const auto delay = faults_.takeDelay(request)) {
        // The lambda copies the request, as this call's own copy is gone when the timer fires.
        // With this as context, the timer does not fire into a destroyed server.
        QTimer::singleShot(delay->delay, this, [this, guard, request]() { answer(guard, request); });
        return;
    }
    answer(guard, request);
}

// Drop, Stall and Status never reach dispatch, so the request changes no server state. Truncate,
// StallBody and Rewrite run it fully first, so a PUT is stored even though the client gets a
// damaged reply.
void DevServer::answer(QPointer<HttpConnection> connection, const HttpRequest& request)
{
    if (!connection) {
        return;
    }
    if (const auto fault = faults_.take(request)) {
        switch (fault->kind) {
            case FaultRule::Kind::Drop:
                // Status 0 in the echoed line means that no reply was sent.
                echo(request, 0);
                connection->drop();
                return;
            case FaultRule::Kind::Stall:
                echo(request, 0);
                connection->stall();
                return;
            case FaultRule::Kind::Truncate: {
                HttpResponse r = dispatch(request);
                echo(request, r.status);
                connection->respondTruncated(r);
                return;
            }
            case FaultRule::Kind::Status: {
                HttpResponse r = HttpResponse::text(fault->status, fault->body, fault->contentType);
                echo(request, r.status);
                connection->respond(r);
                return;
            }
            case FaultRule::Kind::StallBody: {
                HttpResponse r = dispatch(request);
                echo(request, r.status);
                connection->respondStalled(r);
                return;
            }
            case FaultRule::Kind::Rewrite: {
                HttpResponse r = dispatch(request);
                // The rewrite function is optional; without one the normal reply goes out
                // unchanged. It runs before the echo, so the printed status is the rewritten one.
                if (fault->rewrite) {
                    fault->rewrite(request, r);
                }
                echo(request, r.status);
                connection->respond(r);
                return;
            }
            // Delays are taken in handle, so this case just falls through to the normal reply
            // below.
            case FaultRule::Kind::Delay:
                break;
        }
    }
    const HttpResponse response = dispatch(request);
    echo(request, response.status);
    connection->respond(response);
}

// Turns every outcome into a response: HttpError carries its own reply and needs its own catch, as
// it is not a std::exception, and any std::exception becomes a 500. Storage comes first because
// its links carry their own credential.
HttpResponse DevServer::dispatch(const HttpRequest& request)
{
    try {
        if (request.rawPath.startsWith("/storage/")) {
            return serveStorage(request);
        }
        bool handled = false;
        HttpResponse published = servePublished(request, handled);
        if (handled) {
            return published;
        }

        QHash<QString, QString> params;
        bool pathKnown = false;
        const Route* route = router_.find(request, params, pathKnown);
        if (!route) {
            // A path that exists only for other methods gives 405, an unknown path 404. Both are
            // decided before authentication, so neither needs a token.
            return HttpResponse::detail(pathKnown ? 405 : 404,
                                        pathKnown ? QStringLiteral("Method Not Allowed") : QStringLiteral("Not Found"));
        }
        // The user stays null on a route that is not secured, so such a handler must not
        // dereference it.
        RouteCall call{*this, state_, request, params, nullptr};
        if (route->secured) {
            call.user = &authenticate(request);
        }
        return route->handler(call);
    } catch (const HttpError& error) {
        return error.response;
    } catch (const std::exception& e) {
        return HttpResponse::detail(500, QStringLiteral("Internal server error: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Checks run in a fixed order: credentials present, no second credential, signature, expiry, and
// only then the method. A link signed for a method other than GET or PUT therefore passes the
// signature and still ends in 405.
HttpResponse DevServer::serveStorage(const HttpRequest& request)
{
    const QString objectKey = request.path().mid(QStringLiteral("/storage/").size());
    bool ok = false;
    // A missing value becomes an empty string, which fails to parse, so absent and malformed
    // expiries are refused alike.
    const qint64 expires = request.queryValue(QStringLiteral("expires")).value_or(QString()).toLongLong(&ok);
    const QByteArray signature = request.queryValue(QStringLiteral("signature")).value_or(QString()).toLatin1();
    const QByteArray& method = request.method;
    if (!ok || signature.isEmpty()) {
        return storageError(403, "AccessDenied", "Query-string authentication required");
    }
    // As object stores do: a signed link is its own credential, and a bearer token sent along is refused.
    if (request.hasHeader("Authorization")) {
        return storageError(400, "InvalidArgument", "Only one auth mechanism allowed");
    }
    // Recomputed from what the request itself says, so changing the method, key or expiry gives a
    // different result.
    const QByteArray expected = linkSignature(linkKey_, method, objectKey, expires);
    // Compares keyed hashes of the two signatures instead of the signatures, so the point where
    // the comparison stops says nothing about how many leading digits were right.
    if (expected.size() != signature.size() ||
        QMessageAuthenticationCode::hash(expected, linkKey_, QCryptographicHash::Sha256) !=
            QMessageAuthenticationCode::hash(signature, linkKey_, QCryptographicHash::Sha256)) {
        return storageError(403, "SignatureDoesNotMatch", "The request signature does not match");
    }
    // Comes after the signature check, so the number is known to be one this server signed. The
    // expiry second itself still works: a link for 4600 fails from 4601.
    if (expires < nowSeconds()) {
        return storageError(403, "AccessDenied", "Request has expired");
    }

    if (request.method == "PUT") {
        // An existing object under the same key is replaced.
        state_.objects.insert(objectKey, request.body);
        HttpResponse r = HttpResponse::empty(200);
        // The ETag is the MD5 of the content in hex, inside the double quotes that the header's
        // syntax requires.
        r.setHeader("ETag", '"' + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex() + '"');
        return r;
    }
    if (request.method != "GET") {
        return storageError(405, "MethodNotAllowed", "The method is not allowed");
    }
    QByteArray content;
    // Kept apart from the content so that an empty file counts as found.
    bool found = false;
    // Files on disk take precedence over objects held in memory. They are read afresh for each
    // request, so a file that is still growing is served at its current length. If the first match
    // cannot be opened, the search stops and the in-memory objects are tried.
    for (const FileVersion& f : state_.files) {
        if (f.objectKey == objectKey && !f.diskPath.isEmpty()) {
            QFile file(f.diskPath);
            if (file.open(QIODevice::ReadOnly)) {
                content = file.readAll();
                found = true;
            }
            break;
        }
    }
    if (!found) {
        const auto it = state_.objects.constFind(objectKey);
        if (it == state_.objects.constEnd()) {
            return storageError(404, "NoSuchKey", "The key does not exist");
        }
        content = *it;
    }
    HttpResponse r = HttpResponse::text(200, content, "application/octet-stream");
    r.setHeader("ETag", '"' + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex() + '"');
    return r;
}

// Sets handled to true up front and back to false only when nothing matched; the empty response
// returned then is ignored by dispatch. Methods other than GET go on to the router.
HttpResponse DevServer::servePublished(const HttpRequest& request, bool& handled)
{
    handled = true;
    if (request.method == "GET" && request.rawPath == "/server_addresses_1.1.json") {
        return HttpResponse::json(200, serverList());
    }
    if (request.method == "GET" && request.rawPath == "/sondrix_versions.json") {
        return HttpResponse::json(200, versionList());
    }
    if (request.method == "GET" && request.rawPath == "/releases") {
        return HttpResponse::text(200,
                                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sondrix releases</title>"
                                  "</head><body><h1>Sondrix releases</h1><h2>0.2.0</h2><p>Live plots follow growing "
                                  "files.</p><h2>0.1.0</h2><p>First release.</p></body></html>",
                                  "text/html; charset=utf-8");
    }
    handled = false;
    return {};
}

// Both entries point at this same server and differ in allow_password_flow, so a client can show
// either sign-in form. Built per call because the address depends on the port.
Json DevServer::serverList() const
{
    Json providers = oidc_->serverListProviders();
    Json local;
    local["corvane_url"] = baseUrl().toStdString();
    local["is_development"] = true;
    local["allow_password_flow"] = true;
    local["openid_providers"] = providers;
    Json ssoOnly;
    ssoOnly["corvane_url"] = baseUrl().toStdString();
    ssoOnly["is_development"] = true;
    ssoOnly["allow_password_flow"] = false;
    ssoOnly["openid_providers"] = providers;
    return Json{{"server_addresses", Json{{"Local devserver", local}, {"Local devserver (single sign-on)", ssoOnly}}}};
}

Json DevServer::versionList() const
{
    const std::string base = baseUrl().toStdString();
    // Builds the links for one version: "0.1.0" gives sondrix-0.1.0.exe, while the deb name uses
    // underscores, sondrix_0.1.0_amd64.deb.
    auto downloads = [&](const std::string& v) {
        return Json{{"windows", Json{{"url", base + "/downloads/sondrix-" + v + ".exe"}}},
                    {"macos", Json{{"url", base + "/downloads/sondrix-" + v + ".pkg"}}},
                    {"linux", Json{{"appimage_url", base + "/downloads/sondrix-" + v + ".AppImage"},
                                   {"deb_url", base + "/downloads/sondrix_" + v + "_amd64.deb"}}}};
    };
    Json versions;
    versions["0.1.0"] = Json{{"release_date", "2026-09-01"},
                             {"status", "stable"},
                             {"deprecated", false},
                             {"force_update", false},
                             {"downloads", downloads("0.1.0")},
                             {"changelog", "First release."},
                             {"features", Json::array({"Dataset browser"})}};
    versions["0.2.0-beta.1"] = Json{{"release_date", "2026-11-15"},
                                    {"status", "beta"},
                                    {"deprecated", false},
                                    {"force_update", false},
                                    {"downloads", downloads("0.2.0-beta.1")},
                                    {"changelog", "Live plots.\nFaster heat maps."},
                                    {"features", Json::array({"Live tab", "Heat-map colour bar"})}};
    // Has no features member, unlike the other two, so readers of the list must cope without it.
    versions["0.2.0"] = Json{{"release_date", "2026-12-01"},
                             {"status", "stable"},
                             {"deprecated", false},
                             {"force_update", false},
                             {"downloads", downloads("0.2.0")},
                             {"changelog", "Live plots follow growing files."}};
    // latest_version has to name a key of versions. The /releases page repeats version numbers and
    // notes as fixed text and must be changed alongside.
    return Json{{"latest_version", "0.2.0"},
                {"minimum_supported_version", "0.0.1"},  // low, so a development build is never forced to update
                {"releases_url", base + "/releases"},
                {"versions", versions}};
}

void DevServer::echo(const HttpRequest& request, int status) const
{
    if (!options_.echoRequests) {
        return;
    }
    std::fprintf(stdout, "%s %s -> %d\n", request.method.constData(), request.rawPath.constData(), status);
    // Flushed per line, since output to a pipe or file would otherwise sit in the buffer.
    std::fflush(stdout);
}

}  // namespace sondrix::devserver
