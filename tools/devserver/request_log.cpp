/*
 * Keeps recent requests in arrival order and answers lookups over them by raw path and method.
 * Recording appends an entry and adds its weight to a running byte total, then trimming drops the
 * oldest entries until both limits hold. That total stays right only while an entry is weighed the
 * same way on its way in and out, so stored entries must not be changed.
 */
#include "devserver/request_log.h"

namespace sondrix::devserver {

// The first match wins when a header is repeated. A missing header and one with an empty value
// both give an empty result; hasHeader tells them apart.
QByteArray LoggedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

bool LoggedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

Json LoggedRequest::json() const
{
    return Json::parse(body.toStdString(), nullptr, false);
}

namespace {

qint64 weight(const LoggedRequest& e)
{
    qint64 n = e.method.size() + e.target.size() + e.rawPath.size() + e.rawQuery.size() + e.body.size();
    for (const auto& h : e.headers) {
        n += h.first.size() + h.second.size();
    }
    return n;
}

}  // namespace

RequestLog::RequestLog(qsizetype maxEntries, qint64 maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

void RequestLog::setLimits(qsizetype maxEntries, qint64 maxBytes)
{
    maxEntries_ = maxEntries;
    maxBytes_ = maxBytes;
    trim();
}

void RequestLog::record(const HttpRequest& request)
{
    if (maxEntries_ <= 0) {
        return;
    }
    LoggedRequest entry{request.method,   request.target,  request.rawPath,
                        request.rawQuery, request.headers, request.body};
    // If the entry exceeds the byte limit even without its body, trim() empties the whole log,
    // this entry included.
    if (weight(entry) > maxBytes_) {
        // Kept without its body, so the request itself still shows.
        entry.body.clear();
    }
    bytes_ += weight(entry);
    entries_.append(std::move(entry));
    trim();
}

void RequestLog::trim()
{
    while (!entries_.isEmpty() && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
        bytes_ -= weight(entries_.first());
        entries_.removeFirst();
    }
}

void RequestLog::clear()
{
    entries_.clear();
    bytes_ = 0;
}

// The pointer refers into entries_, so use it before the next record(), setLimits() or clear();
// matching() returns copies instead.
const LoggedRequest* RequestLog::last(const QByteArray& rawPath, const QByteArray& method) const
{
    for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
        const LoggedRequest& e = entries_[i];
        if (e.rawPath == rawPath && (method.isEmpty() || e.method == method)) {
            return &e;
        }
    }
    return nullptr;
}

QList<LoggedRequest> RequestLog::matching(const QByteArray& rawPath, const QByteArray& method) const
{
    QList<LoggedRequest> out;
    for (const LoggedRequest& e : entries_) {
        if (e.rawPath == rawPath && (method.isEmpty() || e.method == method)) {
            out.append(e);
        }
    }
    return out;
}

}  // namespace sondrix::devserver
