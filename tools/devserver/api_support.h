#pragma once
// The pieces every REST handler shares: the route table (method, exact path with placeholders, whether
// the bearer token is needed), the call a handler receives, readers for JSON bodies and query values
// that answer invalid input with the validation body (422), and the role checks.
// THREADING: used on the server's thread only.
#include <functional>
#include <optional>
#include <span>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "devserver/http_message.h"
#include "devserver/server_state.h"

namespace sondrix::devserver {

class DevServer;

struct RouteCall {
    DevServer& server;
    ServerState& state;
    const HttpRequest& request;
    QHash<QString, QString> params;  // placeholder name -> decoded path segment
    User* user = nullptr;            // the signed-in caller of a secured route
};

// Thrown by the readers and checks below; the dispatcher sends its reply.
struct HttpError {
    HttpResponse response;
};

using RouteHandler = std::function<HttpResponse(RouteCall&)>;

struct Route {
    QByteArray method;
    QStringList pattern;  // segments; "{name}" is a placeholder; a trailing "" is the trailing "/"
    bool secured = true;
    RouteHandler handler;
};

class Router {
public:
    void add(const QByteArray& method, const QString& path, RouteHandler handler, bool secured = true);
    // The route for the request, with its placeholders filled; `pathKnown` tells whether another method
    // would have matched the path.
    const Route* find(const HttpRequest& request, QHash<QString, QString>& params, bool& pathKnown) const;

private:
    QList<Route> routes_;
};

// One row of a route table: what Router::add takes, with a plain function as the handler.
struct RouteEntry {
    const char* method;
    const char* path;
    HttpResponse (*handler)(RouteCall&);
    bool secured = true;
};

// Adds the rows in their order (the first route that matches a request answers it).
void addRoutes(Router& router, std::span<const RouteEntry> rows);

[[noreturn]] void throwDetail(int status, const QString& message);
[[noreturn]] void throwValidation(const QStringList& loc, const QString& msg, const QString& type);

// Query values. A required value that is missing fails with 422 "field required".
QString queryText(const HttpRequest& request, const QString& key);
std::optional<QString> optionalQueryText(const HttpRequest& request, const QString& key);
qint64 queryInteger(const HttpRequest& request, const QString& key);
std::optional<qint64> optionalQueryInteger(const HttpRequest& request, const QString& key);
bool queryBool(const HttpRequest& request, const QString& key);
std::optional<bool> optionalQueryBool(const HttpRequest& request, const QString& key);

// The body as JSON; 422 when it is not JSON or not of the expected kind.
Json jsonBody(const HttpRequest& request);
Json jsonObjectBody(const HttpRequest& request);
QStringList jsonTextListBody(const HttpRequest& request);

// Member readers of a JSON object body. A JSON null counts as a missing key.
class BodyReader {
public:
    explicit BodyReader(const Json& object) : object_(object) {}

    QString text(const char* key) const;
    std::optional<QString> optionalText(const char* key) const;
    qint64 integer(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    bool boolean(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;
    Micros dateTime(const char* key) const;
    std::optional<Micros> optionalDateTime(const char* key) const;
    std::optional<QStringList> optionalTextList(const char* key) const;
    std::optional<TextPairs> optionalTextMap(const char* key) const;
    std::optional<QList<QPair<QString, QStringList>>> optionalTextListMap(const char* key) const;
    bool has(const char* key) const;
    const Json* member(const char* key) const;

private:
    [[noreturn]] void missing(const char* key) const;
    [[noreturn]] void wrongType(const char* key, const char* type, const char* msg) const;
    const Json& object_;
};

// 403 unless the caller has one of the roles.
void requireRole(const User& user, std::initializer_list<const char*> roles);
bool hasRole(const User& user, std::initializer_list<const char*> roles);

}  // namespace sondrix::devserver
