/*
 * Matches requests to registered routes and turns query values and JSON bodies into typed values
 * for route handlers. Bad input leaves by exception: the readers throw an HttpError that already
 * holds the response, so a handler can use what it gets without checking for errors. The required
 * readers build on the optional ones or on the same converters, so both kinds accept the same
 * values and report the same type errors. Routes are tried in the order they were added.
 */
#include "devserver/api_support.h"

#include "devserver/wire.h"

namespace sondrix::devserver {

// The path is cut at its slashes and the empty piece before a leading slash is dropped, so
// "/dataset/{id}" becomes "dataset" and "{id}". A trailing slash leaves an empty last piece, which
// counts as a segment when matching. The secured flag is stored with the route; find does not act
// on it.
void Router::add(const QByteArray& method, const QString& path, RouteHandler handler, bool secured)
{
    QStringList pattern = path.split(QLatin1Char('/'));
    if (!pattern.isEmpty() && pattern.first().isEmpty()) {
        pattern.removeFirst();
    }
    routes_.append({method, pattern, secured, std::move(handler)});
}

void addRoutes(Router& router, std::span<const RouteEntry> rows)
{
    // Table order becomes matching order, so a row with fixed text must stand before a row of the
    // same method and length whose placeholder would also take that text.
    for (const RouteEntry& row : rows) {
        router.add(QByteArray(row.method), QString::fromLatin1(row.path), row.handler, row.secured);
    }
}

// Returns the first route whose segments and method both fit. On null, pathKnown tells a path that
// exists under another method from one that fits no route, and params is left untouched. The
// pointer leads into routes_, so a later add can invalidate it.
const Route* Router::find(const HttpRequest& request, QHash<QString, QString>& params, bool& pathKnown) const
{
    pathKnown = false;
    for (const Route& route : routes_) {
        if (route.pattern.size() != request.segments.size()) {
            continue;
        }
        // Collected afresh for each route, so values from a route that fails halfway never reach
        // params.
        QHash<QString, QString> found;
        bool ok = true;
        for (qsizetype i = 0; i < route.pattern.size() && ok; ++i) {
            const QString& want = route.pattern[i];
            const QString& got = request.segments[i];
            // A placeholder takes any one non-empty segment: "{id}" against "42" stores "42" under
            // "id". Other pieces must match exactly, including case.
            if (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) {
                ok = !got.isEmpty();
                found.insert(want.mid(1, want.size() - 2), got);
            } else {
                ok = want == got;
            }
        }
        if (!ok) {
            continue;
        }
        // Set before the method is compared, and the search goes on, since a later route may have
        // the same path with the right method.
        pathKnown = true;
        if (route.method == request.method) {
            params = found;
            return &route;
        }
    }
    return nullptr;
}

// Throws a finished response, so nothing after the call runs in the caller.
void throwDetail(int status, const QString& message)
{
    throw HttpError{HttpResponse::detail(status, message)};
}

void throwValidation(const QStringList& loc, const QString& msg, const QString& type)
{
    throw HttpError{HttpResponse::validation(loc, msg, type)};
}

namespace {
[[noreturn]] void missingQuery(const QString& key)
{
    throwValidation({QStringLiteral("query"), key}, QStringLiteral("field required"),
                    QStringLiteral("value_error.missing"));
}

// Either returns a value or throws, so callers may dereference the result at once. Empty text,
// "1.5" and numbers outside 64 bits all fail the conversion.
std::optional<qint64> toInteger(const QString& key, const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) {
        throwValidation({QStringLiteral("query"), key}, QStringLiteral("value is not a valid integer"),
                        QStringLiteral("type_error.integer"));
    }
    return value;
}

// Case does not matter, so "TRUE" passes, but words such as "yes" are refused.
bool toBool(const QString& key, const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1")) {
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("0")) {
        return false;
    }
    throwValidation({QStringLiteral("query"), key}, QStringLiteral("value could not be parsed to a boolean"),
                    QStringLiteral("type_error.bool"));
}
}  // namespace

// The dereference is sound because missingQuery never returns.
QString queryText(const HttpRequest& request, const QString& key)
{
    const auto value = request.queryValue(key);
    if (!value) {
        missingQuery(key);
    }
    return *value;
}

std::optional<QString> optionalQueryText(const HttpRequest& request, const QString& key)
{
    return request.queryValue(key);
}

qint64 queryInteger(const HttpRequest& request, const QString& key)
{
    return *toInteger(key, queryText(request, key));
}

// Absence gives nullopt, but a value that is present and malformed still throws; it is not treated
// as absent.
std::optional<qint64> optionalQueryInteger(const HttpRequest& request, const QString& key)
{
    const auto value = request.queryValue(key);
    if (!value) {
        return std::nullopt;
    }
    return toInteger(key, *value);
}

bool queryBool(const HttpRequest& request, const QString& key)
{
    return toBool(key, queryText(request, key));
}

std::optional<bool> optionalQueryBool(const HttpRequest& request, const QString& key)
{
    const auto value = request.queryValue(key);
    if (!value) {
        return std::nullopt;
    }
    return toBool(key, *value);
}

Json jsonBody(const HttpRequest& request)
{
    if (request.body.isEmpty()) {
        throwValidation({QStringLiteral("body")}, QStringLiteral("field required"),
                        QStringLiteral("value_error.missing"));
    }
    // With exceptions turned off, the parser marks bad input as discarded, which becomes a
    // validation error below instead of a parse exception.
    Json parsed = Json::parse(request.body.toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        throwValidation({QStringLiteral("body")}, QStringLiteral("Expecting value"),
                        QStringLiteral("value_error.jsondecode"));
    }
    return parsed;
}

// Needed because jsonBody accepts any valid JSON, including null, numbers and lists.
Json jsonObjectBody(const HttpRequest& request)
{
    Json body = jsonBody(request);
    if (!body.is_object()) {
        throwValidation({QStringLiteral("body")}, QStringLiteral("value is not a valid dict"),
                        QStringLiteral("type_error.dict"));
    }
    return body;
}

QStringList jsonTextListBody(const HttpRequest& request)
{
    const Json body = jsonBody(request);
    if (!body.is_array()) {
        throwValidation({QStringLiteral("body")}, QStringLiteral("value is not a valid list"),
                        QStringLiteral("type_error.list"));
    }
    QStringList out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (!body[i].is_string()) {
            // The location names the failing element by its zero-based index: ["a", 5] reports
            // body, 1.
            throwValidation({QStringLiteral("body"), QString::number(i)}, QStringLiteral("str type expected"),
                            QStringLiteral("type_error.str"));
        }
        out.append(QString::fromStdString(body[i].get<std::string>()));
    }
    return out;
}

// An explicit null counts as absent, so optional readers give nullopt for it and required ones
// answer "field required". The pointer leads into object_ and is valid only as long as that value
// is.
const Json* BodyReader::member(const char* key) const
{
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

bool BodyReader::has(const char* key) const
{
    return member(key) != nullptr;
}

void BodyReader::missing(const char* key) const
{
    throwValidation({QStringLiteral("body"), QString::fromLatin1(key)}, QStringLiteral("field required"),
                    QStringLiteral("value_error.missing"));
}

// Takes the type before the message, the reverse of throwValidation, and swaps them when passing
// them on.
void BodyReader::wrongType(const char* key, const char* type, const char* msg) const
{
    throwValidation({QStringLiteral("body"), QString::fromLatin1(key)}, QString::fromLatin1(msg),
                    QString::fromLatin1(type));
}

// Wrong types are already thrown by optionalText, so an empty result here can only mean absent or
// null.
QString BodyReader::text(const char* key) const
{
    const auto value = optionalText(key);
    if (!value) {
        missing(key);
    }
    return *value;
}

std::optional<QString> BodyReader::optionalText(const char* key) const
{
    const Json* m = member(key);
    if (!m) {
        return std::nullopt;
    }
    if (!m->is_string()) {
        wrongType(key, "type_error.str", "str type expected");
    }
    return QString::fromStdString(m->get<std::string>());
}

qint64 BodyReader::integer(const char* key) const
{
    const auto value = optionalInteger(key);
    if (!value) {
        missing(key);
    }
    return *value;
}

std::optional<qint64> BodyReader::optionalInteger(const char* key) const
{
    const Json* m = member(key);
    if (!m) {
        return std::nullopt;
    }
    // Stricter than the query reader: the string "3" and the float 3.0 are both refused.
    if (!m->is_number_integer()) {
        wrongType(key, "type_error.integer", "value is not a valid integer");
    }
    return m->get<qint64>();
}

bool BodyReader::boolean(const char* key) const
{
    const auto value = optionalBoolean(key);
    if (!value) {
        missing(key);
    }
    return *value;
}

std::optional<bool> BodyReader::optionalBoolean(const char* key) const
{
    const Json* m = member(key);
    if (!m) {
        return std::nullopt;
    }
    // Only JSON true and false pass; 1 and "true", which a query may use, do not.
    if (!m->is_boolean()) {
        wrongType(key, "type_error.bool", "value could not be parsed to a boolean");
    }
    return m->get<bool>();
}

Micros BodyReader::dateTime(const char* key) const
{
    const auto value = optionalDateTime(key);
    if (!value) {
        missing(key);
    }
    return *value;
}

std::optional<Micros> BodyReader::optionalDateTime(const char* key) const
{
    const Json* m = member(key);
    if (!m) {
        return std::nullopt;
    }
    // A value that is not a string becomes an empty result, so it gets the same error as text that
    // cannot be parsed.
    const auto parsed =
        m->is_string() ? wire::parseIsoTime(QString::fromStdString(m->get<std::string>())) : std::optional<Micros>();
    if (!parsed) {
        wrongType(key, "value_error.datetime", "invalid datetime format");
    }
    return parsed;
}

std::optional<QStringList> BodyReader::optionalTextList(const char* key) const
{
    const Json* m = member(key);
    if (!m) {
        return std::nullopt;
    }
    if (!m->is_array()) {
        wrongType(key, "type_error.list", "value is not a valid list");
    }
    QStringList out;
    for (const Json& item : *m) {
        if (!item.is_string()) {
            // The error names the list's key but not the element, unlike jsonTextListBody.
            wrongType(key, "type_error.str", "str type expected");
        }
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

// An absent map gives nullopt while {} gives an empty list of pairs, so callers can tell the two
// apart.
std::optional<TextPairs> BodyReader::optionalTextMap(const char* key) const
{
    const Json* m = member(key);
    if (!m) {
        return std::nullopt;
    }
    if (!m->is_object()) {
        wrongType(key, "type_error.dict", "value is not a valid dict");
    }
    TextPairs out;
    for (const auto& [k, v] : m->items()) {
        if (!v.is_string()) {
            wrongType(key, "type_error.str", "str type expected");
        }
        out.append({QString::fromStdString(k), QString::fromStdString(v.get<std::string>())});
    }
    return out;
}

std::optional<QList<QPair<QString, QStringList>>> BodyReader::optionalTextListMap(const char* key) const
{
    const Json* m = member(key);
    if (!m) {
        return std::nullopt;
    }
    if (!m->is_object()) {
        wrongType(key, "type_error.dict", "value is not a valid dict");
    }
    QList<QPair<QString, QStringList>> out;
    for (const auto& [k, v] : m->items()) {
        if (!v.is_array()) {
            wrongType(key, "type_error.list", "value is not a valid list");
        }
        QStringList values;
        for (const Json& item : v) {
            if (!item.is_string()) {
                // Errors inside a nested list are reported under the outer key, not under k.
                wrongType(key, "type_error.str", "str type expected");
            }
            values.append(QString::fromStdString(item.get<std::string>()));
        }
        out.append({QString::fromStdString(k), values});
    }
    return out;
}

// Role names are compared exactly, with case, and one match is enough. An empty list matches no
// user, so requireRole would then refuse everyone.
bool hasRole(const User& user, std::initializer_list<const char*> roles)
{
    for (const char* role : roles) {
        if (user.role == QLatin1String(role)) {
            return true;
        }
    }
    return false;
}

void requireRole(const User& user, std::initializer_list<const char*> roles)
{
    if (!hasRole(user, roles)) {
        throwDetail(403, QStringLiteral("Not enough permissions"));
    }
}

}  // namespace sondrix::devserver
