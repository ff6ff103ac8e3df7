/*
 * Holds the data side of the HTTP client: headers, the encoding of URLs, queries and bodies, and
 * the failure type. A request's URL is built by joinUrl() and gets its query from encodeQuery();
 * queries and forms share appendPair() and so the same escaping. Header names compare without
 * regard to case throughout. The functions work on their arguments and members alone and do no
 * input or output.
 */
#include "rest/http/http_types.h"

#include <algorithm>

namespace sondrix::rest::http {

namespace {

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A JSON string goes in without its quotes, since dump() would add them: "a" gives a, while 5
// gives 5 and true gives true.
QString jsonQueryText(const Json& j)
{
    if (j.is_string()) {
        return fromUtf8(j.get_ref<const std::string&>());
    }
    return fromUtf8(j.dump());
}

void appendPair(QByteArray& out, const QString& key, const QString& value)
{
    // A written pair holds at least "=", so a non-empty buffer means that a pair precedes this
    // one.
    if (!out.isEmpty()) {
        out += '&';
    }
    out += encodeQueryComponent(key);
    out += '=';
    out += encodeQueryComponent(value);
}

}  // namespace

bool Headers::contains(const QByteArray& name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> Headers::value(const QByteArray& name) const
{
    // With repeated names the first entry wins.
    for (const auto& e : entries_) {
        if (sameName(e.first, name)) {
            return e.second;
        }
    }
    return std::nullopt;
}

void Headers::set(const QByteArray& name, const QByteArray& value)
{
    const auto same = [&](const Entry& x) { return sameName(x.first, name); };
    const auto it = std::find_if(entries_.begin(), entries_.end(), same);
    if (it == entries_.end()) {
        entries_.emplace_back(name, value);
        return;
    }
    // The first match keeps its place in the list and gets the new value; later entries of the
    // same name are erased, so one remains.
    it->second = value;
    entries_.erase(std::remove_if(std::next(it), entries_.end(), same), entries_.end());
}

void Headers::remove(const QByteArray& name)
{
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& x) { return sameName(x.first, name); }),
        entries_.end());
}

void Headers::merge(const Headers& other)
{
    // Goes through set(), so a name present in both takes the value from other, and the last one
    // if other repeats it.
    for (const auto& e : other.entries_) {
        set(e.first, e.second);
    }
}

// Escapes the UTF-8 bytes, not the characters: "é" is C3 A9 and becomes "%C3%A9". A space turns
// into "+", and a real plus sign into "%2B", so the two stay distinct.
QByteArray encodeQueryComponent(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and c
        // >> 4 would index before the table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Writes the pairs in the order of iteration. For the elements a and b under the key t, "multi"
// gives t=a&t=b, "pipes" t=a%7Cb, "ssv" t=a+b and the comma form t=a%2Cb, as the separator is
// escaped along with the elements. An empty list writes no pair under "multi" but "t=" in the
// joined forms.
QByteArray encodeQuery(const QueryParameters& parameters)
{
    QByteArray out;
    for (const auto& [key, value] : parameters) {
        if (const auto* text = std::get_if<QString>(&value)) {
            appendPair(out, key, *text);
        } else if (const auto* number = std::get_if<qint64>(&value)) {
            appendPair(out, key, QString::number(*number));
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            appendPair(out, key, *flag ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (const auto* list = std::get_if<ListParameter>(&value)) {
            if (list->format == QLatin1String("multi")) {
                for (const auto& element : list->elements) {
                    appendPair(out, key, jsonQueryText(element));
                }
            } else {
                // csv, ssv, tsv, pipes: one pair with the joined elements.
                const QString sep = list->format == QLatin1String("ssv")     ? QStringLiteral(" ")
                                    : list->format == QLatin1String("tsv")   ? QStringLiteral("\t")
                                    : list->format == QLatin1String("pipes") ? QStringLiteral("|")
                                                                             : QStringLiteral(",");
                QStringList texts;
                for (const auto& element : list->elements) {
                    texts << jsonQueryText(element);
                }
                appendPair(out, key, texts.join(sep));
            }
        }
    }
    return out;
}

QByteArray encodeForm(const FormFields& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        appendPair(out, name, value);
    }
    return out;
}

QString joinUrl(const QString& baseUrl, const QString& path)
{
    const bool absolute = path.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
                          path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    QString url = absolute ? path : baseUrl + path;
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0) {
        return url;
    }
    QString rest = url.mid(schemeEnd + 3);
    // Repeated because one pass leaves pairs behind: "////" becomes "//" first and then "/".
    while (rest.contains(QLatin1String("//"))) {
        rest.replace(QLatin1String("//"), QLatin1String("/"));
    }
    return url.left(schemeEnd + 3) + rest;
}

QByteArray RequestOptions::encodedUri() const
{
    // The path is already encoded where placeholders were filled; keep its bytes as they are.
    QByteArray url = joinUrl(baseUrl, path).toUtf8();
    const QByteArray query = encodeQuery(queryParameters);
    if (!query.isEmpty()) {
        // The path may bring its own query; the parameters are then added to it with "&".
        url += url.contains('?') ? '&' : '?';
        url += query;
    }
    return url;
}

QUrl RequestOptions::uri() const
{
    return QUrl::fromEncoded(encodedUri(), QUrl::TolerantMode);
}

// A JSON null is a body too, the four bytes "null"; no data gives empty bytes. dispatch()
// therefore looks at the kind of data, not at the length, to decide whether a body is sent.
QByteArray RequestOptions::encodedBody() const
{
    if (const auto* json = std::get_if<Json>(&data)) {
        return QByteArray::fromStdString(json->dump());
    }
    if (const auto* form = std::get_if<FormFields>(&data)) {
        return encodeForm(*form);
    }
    if (const auto* bytes = std::get_if<QByteArray>(&data)) {
        return *bytes;
    }
    return {};
}

QString HttpResponse::dataText() const
{
    if (const auto* json = std::get_if<Json>(&data)) {
        return fromUtf8(json->dump());
    }
    if (const auto* text = std::get_if<QString>(&data)) {
        return *text;
    }
    if (const auto* bytes = std::get_if<QByteArray>(&data)) {
        // Gives the size in place of binary content, which has no readable text form.
        return QStringLiteral("<%1 bytes>").arg(bytes->size());
    }
    return QStringLiteral("null");
}

// Tells failures of the connection or its time limits from the rest. BadResponse is not among
// them, since a reply did arrive.
bool isNetworkFailure(HttpFailureKind kind)
{
    switch (kind) {
        case HttpFailureKind::ConnectionTimeout:
        case HttpFailureKind::ReceiveTimeout:
        case HttpFailureKind::SendTimeout:
        case HttpFailureKind::ConnectionError:
            return true;
        case HttpFailureKind::BadResponse:
        case HttpFailureKind::Cancel:
        case HttpFailureKind::Unknown:
            break;
    }
    return false;
}

QString failureKindName(HttpFailureKind kind)
{
    switch (kind) {
        case HttpFailureKind::ConnectionTimeout:
            return QStringLiteral("connection timeout");
        case HttpFailureKind::SendTimeout:
            return QStringLiteral("send timeout");
        case HttpFailureKind::ReceiveTimeout:
            return QStringLiteral("receive timeout");
        case HttpFailureKind::BadResponse:
            return QStringLiteral("bad response");
        case HttpFailureKind::ConnectionError:
            return QStringLiteral("connection error");
        case HttpFailureKind::Cancel:
            return QStringLiteral("cancel");
        case HttpFailureKind::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}

// The base class is initialised before the members, so message is read for what() before it is
// moved into message_. A 404 reads "HTTP failure [bad response]: " and then the message.
HttpFailure::HttpFailure(HttpFailureKind kind, RequestOptions options, QString message,
                         std::optional<HttpResponse> response, std::exception_ptr error, core::StackTrace stackTrace)
    : std::runtime_error(
          (QStringLiteral("HTTP failure [") + failureKindName(kind) + QStringLiteral("]: ") + message).toStdString()),
      kind_(kind),
      options_(std::move(options)),
      message_(std::move(message)),
      response_(std::move(response)),
      error_(std::move(error)),
      stackTrace_(std::move(stackTrace))
{
}

std::optional<int> HttpFailure::statusCode() const
{
    if (response_) {
        return response_->statusCode;
    }
    return std::nullopt;
}

// Rethrowing is the way to look into an exception_ptr; the exception is caught again here and does
// not leave the function.
QString describeException(const std::exception_ptr& error)
{
    if (!error) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace sondrix::rest::http
