#include "devserver/request_log.h"

namespace sondrix::devserver {

QByteArray LoggedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

bool LoggedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

Json LoggedRequest::json() const
{
    return Json::parse(body.toStdString(), nullptr, false);
}

void RequestLog::record(const HttpRequest& request)
{
    entries_.append({request.method, request.target, request.rawPath, request.rawQuery, request.headers, request.body});
}

const LoggedRequest* RequestLog::last(const QByteArray& rawPath, const QByteArray& method) const
{
    for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
        const LoggedRequest& e = entries_[i];
        if (e.rawPath == rawPath && (method.isEmpty() || e.method == method)) return &e;
    }
    return nullptr;
}

QList<LoggedRequest> RequestLog::matching(const QByteArray& rawPath, const QByteArray& method) const
{
    QList<LoggedRequest> out;
    for (const LoggedRequest& e : entries_) {
        if (e.rawPath == rawPath && (method.isEmpty() || e.method == method)) out.append(e);
    }
    return out;
}

}  // namespace sondrix::devserver
