#pragma once
// The log of the latest requests the server received, in arrival order, exactly as they came in: method,
// raw target (path and query, still encoded), headers and body. Tests read it to check what a client sent.
// It is a bounded ring: past its entry limit or its byte limit the oldest entries go, so a long run or a
// flood of large bodies cannot grow it without end. It lives in memory only and is never printed, since
// it holds credentials.
// THREADING: used on the server's thread only.
#include <QList>

#include "devserver/http_message.h"

namespace sondrix::devserver {

struct LoggedRequest {
    QByteArray method;
    QByteArray target;
    QByteArray rawPath;
    QByteArray rawQuery;
    HeaderList headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body parsed as JSON (a discarded value when it is not JSON).
    Json json() const;
};

class RequestLog {
public:
    // A limit of 0 entries switches the log off.
    explicit RequestLog(qsizetype maxEntries = 10000, qint64 maxBytes = 64LL * 1024 * 1024);

    void setLimits(qsizetype maxEntries, qint64 maxBytes);
    qsizetype maxEntries() const { return maxEntries_; }
    qint64 maxBytes() const { return maxBytes_; }
    // Bytes of target, headers and body held now.
    qint64 bytes() const { return bytes_; }

    void record(const HttpRequest& request);
    const QList<LoggedRequest>& entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    // The last request whose raw path equals `rawPath` (and method, when given), or null.
    const LoggedRequest* last(const QByteArray& rawPath, const QByteArray& method = {}) const;
    QList<LoggedRequest> matching(const QByteArray& rawPath, const QByteArray& method = {}) const;
    void clear();

private:
    void trim();

    QList<LoggedRequest> entries_;
    qsizetype maxEntries_;
    qint64 maxBytes_;
    qint64 bytes_ = 0;
};

}  // namespace sondrix::devserver
