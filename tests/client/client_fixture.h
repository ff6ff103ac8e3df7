#pragma once
// A stand-in server per test, an API client of the test's own pointed at it (with its own HTTP client and
// hooks), an in-memory credential store of its own and a navigator that records the routes it is sent to.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <memory>
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/uncaught_errors.h"
#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"
#include "support/app_log.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::client::testing {

namespace seed = devserver::seed;
using sondrix::testing::processEventsFor;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

class RecordingNavigator : public core::RouteNavigator {
public:
    void pushReplacementNamed(const QString& route) override { routes << route; }
    QStringList routes;
};

class ClientTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<devserver::DevServer>();
        ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
        auto store = std::make_unique<InMemorySecretStore>();
        secrets = store.get();
        persistence.open(std::move(store));
        ServerConfig config;
        config.name = QStringLiteral("Local");
        config.corvane_url = server_->baseUrl();
        currentServer() = config;
        http_ = std::make_unique<rest::http::HttpClient>(ApiClient::authOptions(server_->baseUrl()));
        api_ = std::make_unique<ApiClient>(*http_, hooks, persistence);
        core::navigatorKey().attach(&navigator);
    }
    void TearDown() override
    {
        // Sign-outs started by the interceptors run on; let them end before the client goes.
        processEventsFor(std::chrono::milliseconds(100));
        // So do remembered writes of the tokens.
        runTask(persistence.serial([]() -> QCoro::Task<> { co_return; }));
        core::navigatorKey().detach(&navigator);
        api_.reset();
        http_.reset();
        currentServer().reset();
        rememberMe() = true;
    }

    ApiClient& api() { return *api_; }
    rest::http::HttpClient& http() { return *http_; }
    devserver::DevServer& server() { return *server_; }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task), std::chrono::seconds(60));
    }

    void signIn(const QString& user = seed::kAdmin) { run(api().login(user, QStringLiteral("sondrix-dev"))); }

    // Requests for the path, in arrival order.
    QList<devserver::LoggedRequest> requests(const QByteArray& path, const QByteArray& method = {}) const
    {
        return server_->requestLog().matching(path, method);
    }
    int refreshGrants() const
    {
        int n = 0;
        for (const auto& r : requests("/api/v3/token", "POST")) {
            n += r.body.contains("grant_type=refresh_token") ? 1 : 0;
        }
        return n;
    }

    // Everything the application log wrote so far.
    static QString appLog() { return sondrix::testing::appLogText(); }

    InMemorySecretStore* secrets = nullptr;
    RecordingNavigator navigator;
    ApiClientHooks hooks;
    TokenPersistence persistence;
    std::unique_ptr<devserver::DevServer> server_;
    std::unique_ptr<rest::http::HttpClient> http_;
    std::unique_ptr<ApiClient> api_;
};

}  // namespace sondrix::client::testing
