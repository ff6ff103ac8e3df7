/*
 * Decodes the targets and headers of requests for lookup and builds the replies the server sends.
 * Query text is split while still encoded and each piece is decoded afterwards, so an encoded
 * separator doesn't change the structure. Lookups scan the lists in arrival order, and repeated
 * names stay in them. On the reply side detail() and validation() go through json(), which sets
 * the body and the content type together.
 */
#include "devserver/http_message.h"

namespace sondrix::devserver {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

QByteArray percentDecode(const QByteArray& raw, bool plusIsBlank)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+' && plusIsBlank) {
            out.append(' ');
        } else if (c == '%' && i + 2 < raw.size()) {
            // Two hex digits must follow, so "%4" at the end stays as it is, and so does "%zz".
            // "%41" gives 4 * 16 + 1 = 65, an "A".
            const int hi = hexValue(raw[i + 1]);
            const int lo = hexValue(raw[i + 2]);
            if (hi < 0 || lo < 0) {
                out.append(c);
            } else {
                out.append(static_cast<char>(hi * 16 + lo));
                i += 2;
            }
        } else {
            out.append(c);
        }
    }
    return out;
}
}  // namespace

QString decodeQueryComponent(const QByteArray& raw)
{
    // The bytes are put together before the UTF-8 step, so "%C3%A9" becomes one letter, not two.
    return QString::fromUtf8(percentDecode(raw, true));
}

QueryList parseQuery(const QByteArray& rawQuery)
{
    QueryList out;
    if (rawQuery.isEmpty()) {
        return out;
    }
    for (const QByteArray& pair : rawQuery.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        // Only the first "=" divides: "x=y=z" is x with the value "y=z".
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) {
            out.append({decodeQueryComponent(pair), QString()});
        } else {
            out.append({decodeQueryComponent(pair.left(eq)), decodeQueryComponent(pair.mid(eq + 1))});
        }
    }
    return out;
}

QByteArray encodeQueryComponent(const QString& text)
{
    QByteArray out;
    static const char* hex = "0123456789ABCDEF";
    for (const char c : text.toUtf8()) {
        // Where char is signed, a byte above 127 would be negative and the shift below would index
        // before the start of hex.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out.append(c);
        } else if (u == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[u >> 4]);
            out.append(hex[u & 0x0f]);
        }
    }
    return out;
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    // A missing header looks like an empty one here; hasHeader() tells them apart.
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool HttpRequest::hasQueryKey(const QString& key) const
{
    for (const auto& q : query) {
        if (q.first == key) {
            return true;
        }
    }
    return false;
}

// nullopt means the key is absent; a key without a value gives an empty text. When a key repeats,
// the first one counts, and queryValues() returns them all in order.
std::optional<QString> HttpRequest::queryValue(const QString& key) const
{
    for (const auto& q : query) {
        if (q.first == key) {
            return q.second;
        }
    }
    return std::nullopt;
}

QStringList HttpRequest::queryValues(const QString& key) const
{
    QStringList out;
    for (const auto& q : query) {
        if (q.first == key) {
            out.append(q.second);
        }
    }
    return out;
}

QString HttpRequest::path() const
{
    // Decoding the whole path turns "%2F" into a plain slash, so "/a%2Fb" and "/a/b" read the same
    // here; segments keeps them apart. Fault rules match against this text.
    return QString::fromUtf8(percentDecode(rawPath, false));
}

bool HttpRequest::isJsonBody() const
{
    const QByteArray type = header("Content-Type").toLower();
    return type.startsWith("application/json") || type.contains("+json");
}

HttpResponse HttpResponse::json(int status, const Json& value)
{
    HttpResponse r;
    r.status = status;
    // dump() throws on a string that isn't valid UTF-8, so raw bytes have to be converted before
    // they get into value. The keys are written in the order they were added.
    r.body = QByteArray::fromStdString(value.dump());
    r.setHeader("Content-Type", "application/json");
    return r;
}

HttpResponse HttpResponse::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty()) {  // empty: a reply without the header
        r.setHeader("Content-Type", contentType);
    }
    return r;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse r;
    r.status = status;
    return r;
}

HttpResponse HttpResponse::detail(int status, const QString& message)
{
    return json(status, Json{{"detail", message.toStdString()}});
}

HttpResponse HttpResponse::validation(const QStringList& loc, const QString& msg, const QString& type)
{
    Json locJson = Json::array();
    for (const QString& part : loc) {
        // A part that reads as a whole number becomes a JSON number, as for a list index: "body",
        // "0", "name" gives ["body", 0, "name"].
        bool isInt = false;
        const int index = part.toInt(&isInt);
        if (isInt) {
            locJson.push_back(index);
        } else {
            locJson.push_back(part.toStdString());
        }
    }
    Json entry{{"loc", locJson}, {"msg", msg.toStdString()}, {"type", type.toStdString()}};
    return json(422, Json{{"detail", Json::array({entry})}});
}

// Replaces the first header of that name, whatever its case, and keeps the old spelling of the
// name. Repeated headers can therefore only be made by appending to headers directly.
HttpResponse& HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 422:
            return "Unprocessable Entity";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            // An unlisted code still gets some phrase, so the status line keeps its three parts.
            return "Status";
    }
}

}  // namespace sondrix::devserver
