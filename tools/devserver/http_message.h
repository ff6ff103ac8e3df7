#pragma once
// One HTTP/1.1 request as it arrived, and one reply to send. The request keeps the raw target so the
// request log can show exactly what a client put on the wire.
// THREADING: plain values; used on the server's thread.
#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace sondrix::devserver {

using Json = nlohmann::ordered_json;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;
using QueryList = QList<QPair<QString, QString>>;

// Decodes a URI query component: "+" is a blank, "%XX" a byte; the bytes are read as UTF-8.
QString decodeQueryComponent(const QByteArray& raw);
// Splits "a=1&b=&c" into ordered pairs (c gets an empty value).
QueryList parseQuery(const QByteArray& rawQuery);
// Encodes a text as a URI query component (letters, digits and -._~ stay, blank becomes "+").
QByteArray encodeQueryComponent(const QString& text);

struct HttpRequest {
    QByteArray method;
    QByteArray target;    // as sent: path and query, still encoded
    QByteArray rawPath;   // target before "?"
    QByteArray rawQuery;  // target after "?", empty when there is none
    bool hasQueryMark = false;
    QStringList segments;  // rawPath split at "/" and each piece percent-decoded; leading "" dropped
    QueryList query;
    HeaderList headers;
    QByteArray body;

    // Case-insensitive; the first header of that name, or empty.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    bool hasQueryKey(const QString& key) const;
    std::optional<QString> queryValue(const QString& key) const;
    QStringList queryValues(const QString& key) const;
    // The decoded path, for messages.
    QString path() const;
    bool isJsonBody() const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Sent without "Content-Length": the body ends when the connection closes.
    bool closeDelimited = false;

    static HttpResponse json(int status, const Json& value);
    static HttpResponse text(int status, const QByteArray& body, const QByteArray& contentType);
    static HttpResponse empty(int status);
    // {"detail": message}, the server's plain error body.
    static HttpResponse detail(int status, const QString& message);
    // {"detail": [{"loc": [...], "msg": ..., "type": ...}]}, the validation error body.
    static HttpResponse validation(const QStringList& loc, const QString& msg, const QString& type);

    HttpResponse& setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

QByteArray reasonPhrase(int status);

}  // namespace sondrix::devserver
