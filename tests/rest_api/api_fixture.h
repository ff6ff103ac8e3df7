#pragma once
// A stand-in server on 127.0.0.1:0 per test, an HTTP client pointed at it and a client root over that client.
#include <memory>

#include <gtest/gtest.h>

#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"
#include "rest/api/corvane_client.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace sondrix::rest::api::testing {

using devserver::LoggedRequest;
namespace seed = devserver::seed;

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<devserver::DevServer>();
        ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
        http::BaseOptions base;
        base.baseUrl = server_->baseUrl();
        base.connectTimeout = std::chrono::seconds(20);
        base.receiveTimeout = std::chrono::seconds(30);
        http_ = std::make_unique<http::HttpClient>(base);
        root_ = std::make_unique<CorvaneClient>(*http_);
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return sondrix::testing::runTask(std::move(task), std::chrono::seconds(60));
    }
    // Signs the root in as the sample user.
    QByteArray signInAs(const QString& sub)
    {
        const QByteArray token = server_->issueTokens(sub).accessToken;
        root_->setOAuthToken(QString::fromUtf8(token));
        return token;
    }
    const LoggedRequest& lastRequest() const { return server_->requestLog().entries().last(); }
    qsizetype requestCount() const { return server_->requestLog().size(); }

    devserver::DevServer& server() { return *server_; }
    http::HttpClient& http() { return *http_; }
    CorvaneClient& root() { return *root_; }

    std::unique_ptr<devserver::DevServer> server_;
    std::unique_ptr<http::HttpClient> http_;
    std::unique_ptr<CorvaneClient> root_;
};

// The failure that `task` ends with; fails the test when it succeeds.
template <class T>
std::optional<http::HttpFailure> failureOf(QCoro::Task<T> task)
{
    try {
        sondrix::testing::runTask(std::move(task), std::chrono::seconds(60));
    } catch (const http::HttpFailure& f) {
        return f;
    }
    ADD_FAILURE() << "the operation did not fail";
    return std::nullopt;
}

}  // namespace sondrix::rest::api::testing
