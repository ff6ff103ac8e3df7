#pragma once
// Knobs with which a test makes the server misbehave for the next N matching requests: answer with a
// given status and body, wait before answering, drop the connection, cut the body short, never answer, send
// half the body and then nothing, or change the normal answer (headers, status, body) before it goes out.
// THREADING: used on the server's thread only.
#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "devserver/http_message.h"

namespace sondrix::devserver {

struct FaultRule {
    enum class Kind { Status, Delay, Drop, Truncate, Stall, StallBody, Rewrite };

    Kind kind = Kind::Status;
    QByteArray method;  // empty: any method
    // The decoded path; a trailing "*" matches every path that starts with what comes before it.
    QString path;
    int remaining = 1;  // requests still to affect; negative: every request
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay{0};
    // Kind::Rewrite: edits the normal answer to the request.
    std::function<void(const HttpRequest&, HttpResponse&)> rewrite;

    bool matches(const HttpRequest& request) const;
};

class FaultKnobs {
public:
    // The next `count` requests that match get `status` with `body` instead of their normal answer.
    void failNext(const QByteArray& method, const QString& path, int status, const QByteArray& body = {}, int count = 1,
                  const QByteArray& contentType = "application/json");
    // The next `count` matching requests are answered normally, after `delay`.
    void delayNext(const QByteArray& method, const QString& path, std::chrono::milliseconds delay, int count = 1);
    void dropNext(const QByteArray& method, const QString& path, int count = 1);
    void truncateNext(const QByteArray& method, const QString& path, int count = 1);
    void stallNext(const QByteArray& method, const QString& path, int count = 1);
    // The head and half the body go out, then nothing more while the connection stays open.
    void stallBodyNext(const QByteArray& method, const QString& path, int count = 1);
    // The normal answer passes `rewrite` first: repeated or wrong headers, another status, another body.
    void rewriteNext(const QByteArray& method, const QString& path,
                     std::function<void(const HttpRequest&, HttpResponse&)> rewrite, int count = 1);
    void add(const FaultRule& rule);
    void clear();

    // The first rule that matches, used up by one; the rules that only delay come separately, so a
    // delay can combine with any other rule.
    std::optional<FaultRule> take(const HttpRequest& request);
    std::optional<FaultRule> takeDelay(const HttpRequest& request);

private:
    std::optional<FaultRule> takeWhere(const HttpRequest& request, bool delays);
    QList<FaultRule> rules_;
};

}  // namespace sondrix::devserver
