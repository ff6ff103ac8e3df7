#pragma once
// The log of every request the server received, in arrival order, exactly as it came in: method, raw
// target (path and query, still encoded), headers and body. Tests read it to check what a client sent.
// It lives in memory only and is never printed, since it holds credentials.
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
    void record(const HttpRequest& request);
    const QList<LoggedRequest>& entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    // The last request whose raw path equals `rawPath` (and method, when given), or null.
    const LoggedRequest* last(const QByteArray& rawPath, const QByteArray& method = {}) const;
    QList<LoggedRequest> matching(const QByteArray& rawPath, const QByteArray& method = {}) const;
    void clear() { entries_.clear(); }

private:
    QList<LoggedRequest> entries_;
};

}  // namespace sondrix::devserver
