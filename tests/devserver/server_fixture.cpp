/*
 * Runs HTTP requests against a DevServer started for the current test and returns plain Reply
 * values. SetUp() must have succeeded first, since the fixture's helpers use server_; they all end
 * in the free send(), which blocks until the reply finishes or a time limit passes. That wait has
 * to let Qt events run, or the reply would never finish.
 */
#include "server_fixture.h"

#include <QUrl>

#include "support/run_task.h"

namespace sondrix::devserver::testing {

Reply send(QNetworkAccessManager& nam, const QString& baseUrl, const Request& request)
{
    // The target is already percent-encoded, so a sequence such as %2F reaches the server
    // unchanged.
    QNetworkRequest req(QUrl::fromEncoded(baseUrl.toUtf8() + request.target, QUrl::StrictMode));
    if (!request.contentType.isEmpty()) {
        req.setRawHeader("Content-Type", request.contentType);
    }
    if (!request.token.isEmpty()) {
        req.setRawHeader("Authorization", "Bearer " + request.token);
    }
    for (const auto& h : request.headers) {
        req.setRawHeader(h.first, h.second);
    }
    // Redirects are not followed, so a test sees the 3xx status itself.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The default 20 s ends a stalled transfer before the 30 s wait below gives up.
    req.setTransferTimeout(request.timeoutMs.value_or(20000));
    // POST, PUT and PATCH pass their body even when it is empty; other methods pass one only if it
    // has content.
    QNetworkReply* reply =
        request.body.isEmpty() && request.method != "POST" && request.method != "PUT" && request.method != "PATCH"
            ? nam.sendCustomRequest(req, request.method)
            : nam.sendCustomRequest(req, request.method, request.body);
    const bool finished = sondrix::testing::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(30));
    Reply out;
    if (!finished) {
        reply->abort();
        out.error = QNetworkReply::TimeoutError;
    } else {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.error = reply->error();
        out.body = reply->readAll();
        out.headers = reply->rawHeaderPairs();
    }
    reply->deleteLater();
    return out;
}

void ServerTest::SetUp()
{
    DevServerOptions options;
    // The server keeps this pointer; clock_ is declared before server_ and so outlives it.
    options.clock = &clock_;
    server_ = std::make_unique<DevServer>(options);
    ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
}

Reply ServerTest::signIn(const QString& user, const QString& password)
{
    const QByteArray form = "grant_type=password&username=" + encodeQueryComponent(user) +
                            "&password=" + encodeQueryComponent(password) + "&client_id=&client_secret=";
    return send({"POST", "/api/v3/token", form, "application/x-www-form-urlencoded", {}});
}

}  // namespace sondrix::devserver::testing
