#pragma once
// The values that travel through HttpClient: request options, the raw reply and the failure of a request.
// THREADING: plain values; copies may move between threads, but each request runs on its client's thread.
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "core/stack_trace.h"
#include "rest/json.h"

namespace sondrix::rest::http {

// Header names compare without regard to case; the first-set order is kept.
class Headers {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    bool contains(const QByteArray& name) const;
    std::optional<QByteArray> value(const QByteArray& name) const;
    // Replaces every earlier value of the name.
    void set(const QByteArray& name, const QByteArray& value);
    // Keeps earlier values of the name (a reply may repeat a header).
    void append(const QByteArray& name, const QByteArray& value) { entries_.emplace_back(name, value); }
    void remove(const QByteArray& name);
    // Later entries replace earlier ones of the same name.
    void merge(const Headers& other);
    const std::vector<Entry>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.empty(); }
    bool operator==(const Headers&) const = default;

private:
    std::vector<Entry> entries_;
};

// A list-valued query parameter: the elements in their JSON form, sent as one pair per element ("multi").
struct ListParameter {
    std::vector<Json> elements;
    QString format = QStringLiteral("multi");
};

using QueryValue = std::variant<QString, qint64, bool, ListParameter>;
// In wire order.
using QueryParameters = std::vector<std::pair<QString, QueryValue>>;

// Form fields in wire order.
using FormFields = std::vector<std::pair<QString, QString>>;

// No body, a JSON form, form fields, or raw bytes (uploads).
using RequestBody = std::variant<std::monostate, Json, FormFields, QByteArray>;

// How a reply body is handed back: decoded by its content type (JSON or text), or as raw bytes.
enum class ResponseType { Json, Bytes };

using Timeout = std::optional<std::chrono::milliseconds>;

// What a client applies to every request unless the request says otherwise.
struct BaseOptions {
    QString baseUrl;
    Timeout connectTimeout;
    Timeout receiveTimeout;
    Timeout sendTimeout;
    Headers headers;
};

struct RequestOptions {
    QByteArray method = "GET";
    QString baseUrl;
    // Relative to baseUrl, or an absolute http(s) URL.
    QString path;
    QueryParameters queryParameters;
    Headers headers;
    // Marks that interceptors read, e.g. "secure" (a QVariantList of QVariantMap of texts).
    QVariantMap extra;
    std::optional<QByteArray> contentType;
    RequestBody data;
    ResponseType responseType = ResponseType::Json;
    Timeout connectTimeout;
    Timeout receiveTimeout;
    Timeout sendTimeout;
    // Redirects followed at most; 0 follows none.
    int maxRedirects = 5;
    // The network layer never sends the body again by itself (it would after a dropped kept-alive
    // connection): for requests that must reach the server at most once, such as a single-use grant.
    bool sendOnce = false;

    // The URL as it goes on the wire (base URL, path and encoded query).
    QUrl uri() const;
    QByteArray encodedUri() const;
    // The body as it goes on the wire.
    QByteArray encodedBody() const;
};

// Reply bodies: none, decoded JSON, text, or raw bytes (ResponseType::Bytes).
using ResponseData = std::variant<std::monostate, Json, QString, QByteArray>;

struct RedirectRecord {
    QUrl location;
    int statusCode = 0;
    QByteArray method;
};

struct HttpResponse {
    RequestOptions requestOptions;
    int statusCode = 0;
    QString statusMessage;
    bool isRedirect = false;
    QList<RedirectRecord> redirects;
    Headers headers;
    QVariantMap extra;
    ResponseData data;

    bool hasData() const { return !std::holds_alternative<std::monostate>(data); }
    // The body as the log shows it: JSON compact, text as is, bytes by their size.
    QString dataText() const;
};

enum class HttpFailureKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadResponse,
    ConnectionError,
    Cancel,
    Unknown
};

QString failureKindName(HttpFailureKind kind);
// Whether a failure of this kind is the network's (no connection, or a time-out) rather than the server's
// answer: such a failure is shown to the user as a network error.
bool isNetworkFailure(HttpFailureKind kind);

// The failure of one request. A reply with a status outside 200..299 is a BadResponse carrying the reply.
class HttpFailure : public std::runtime_error {
public:
    HttpFailure(HttpFailureKind kind, RequestOptions options, QString message,
                std::optional<HttpResponse> response = std::nullopt, std::exception_ptr error = nullptr,
                core::StackTrace stackTrace = core::StackTrace::capture(1));

    HttpFailureKind kind() const { return kind_; }
    const RequestOptions& requestOptions() const { return options_; }
    const std::optional<HttpResponse>& response() const { return response_; }
    QString message() const { return message_; }
    // The cause, when the failure wraps another one.
    std::exception_ptr error() const { return error_; }
    const core::StackTrace& stackTrace() const { return stackTrace_; }
    std::optional<int> statusCode() const;

private:
    HttpFailureKind kind_;
    RequestOptions options_;
    QString message_;
    std::optional<HttpResponse> response_;
    std::exception_ptr error_;
    core::StackTrace stackTrace_;
};

// A URI query component: letters, digits and - . _ ~ stay, a blank becomes "+", every other byte %XX.
QByteArray encodeQueryComponent(const QString& text);
// The query text of the parameters in order ("multi" lists give one pair per element); empty without any.
QByteArray encodeQuery(const QueryParameters& parameters);
QByteArray encodeForm(const FormFields& fields);
// Base URL and path joined; a doubled "/" after the scheme's "://" is collapsed into one.
QString joinUrl(const QString& baseUrl, const QString& path);
// The text of an exception for messages.
QString describeException(const std::exception_ptr& error);

}  // namespace sondrix::rest::http
