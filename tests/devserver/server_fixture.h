#pragma once
// A stand-in server on 127.0.0.1:0 per test and a small client that sends one request and waits for it.
#include <memory>
#include <optional>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace sondrix::devserver::testing {

using Json = devserver::Json;

struct Reply {
    int status = 0;  // 0: no HTTP reply (connection error)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                return h.second;
            }
        }
        return {};
    }
    std::string detail() const
    {
        const Json j = json();
        return j.is_object() && j.contains("detail") && j["detail"].is_string() ? j["detail"].get<std::string>() : "";
    }
};

struct Request {
    QByteArray method = "GET";
    QByteArray target = {};  // path and query as they go on the wire
    QByteArray body = {};
    QByteArray contentType = {};
    QByteArray token = {};  // bearer token; empty: no Authorization header
    QList<QPair<QByteArray, QByteArray>> headers = {};
    std::optional<int> timeoutMs = {};
};

Reply send(QNetworkAccessManager& nam, const QString& baseUrl, const Request& request);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;

    DevServer& server() { return *server_; }
    ServerState& state() { return server_->state(); }
    Reply send(const Request& request) { return testing::send(nam_, server_->baseUrl(), request); }
    Reply get(const QByteArray& target, const QByteArray& token) { return send({"GET", target, {}, {}, token}); }
    Reply sendJson(const QByteArray& method, const QByteArray& target, const Json& body, const QByteArray& token)
    {
        return send({method, target, QByteArray::fromStdString(body.dump()), "application/json", token});
    }
    // A bearer token for the sample user.
    QByteArray tokenFor(const QString& sub) { return server_->issueTokens(sub).accessToken; }
    // A password sign-in through the token operation.
    Reply signIn(const QString& user, const QString& password);

    sondrix::testing::FakeClock clock_{core::fromEpochMicros(1'800'000'000'000'000)};
    std::unique_ptr<DevServer> server_;
    QNetworkAccessManager nam_;
};

}  // namespace sondrix::devserver::testing
