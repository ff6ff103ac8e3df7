/*
 * Connects the sign-in screens to objects a test can inspect. SetUp starts the server, publishes
 * its address, initialises tokens and settings, and registers the browser and the navigator in
 * process-wide places where the screens find them. A test normally calls useServer before it
 * builds a page, then reads the outcome from navigator, browser, secrets and the server's request
 * log. TearDown lets pending work finish before it takes the registrations back.
 */
#pragma once
// A stand-in server per test with its published server list, the API client and the token store (in memory)
// pointed at it, fresh settings and preference store, and a browser that follows the provider's redirects.
#include <memory>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <gtest/gtest.h>

#include "client/api_client.h"
#include "client/oidc/url_opener.h"
#include "client/secret_store.h"
#include "core/app_logger.h"
#include "core/conn_check.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "devserver/dev_server.h"
#include "devserver/oidc_provider.h"
#include "devserver/seed_ids.h"
#include "support/app_log.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/signin/url_openers.h"

namespace sondrix::ui::testing {

namespace seed = devserver::seed;
using sondrix::testing::processEventsFor;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

inline const QString kLocal = QStringLiteral("Local devserver");
inline const QString kSsoOnly = QStringLiteral("Local devserver (single sign-on)");
inline const QString kPassword = QStringLiteral("sondrix-dev");

class RecordingNavigator : public core::RouteNavigator {
public:
    // Routes are only appended, so comparing the whole list with a single entry also shows that no
    // second navigation took place.
    void pushReplacementNamed(const QString& route) override { routes << route; }
    QStringList routes;
};

class FixedProbe : public core::ConnectivityProbe {
public:
    explicit FixedProbe(QList<core::ConnectionType> answer) : types(std::move(answer)) {}
    // Answers with the current value of types, so a test can change the result between two calls.
    QCoro::Task<QList<core::ConnectionType>> checkConnectivity() override { co_return types; }
    QList<core::ConnectionType> types;
};

// Plays the system browser: loads the address and follows each redirect itself (up to 5), so the
// provider's answer reaches the loopback listener.
class FollowingBrowser : public client::oidc::UrlOpener {
public:
    bool openUrl(const QUrl& address) override
    {
        // Noted before the refusal, so a refused address counts as opened too. Otherwise the call
        // returns true while the page is still loading, and the redirects follow later from the
        // event loop.
        opened << address;
        if (refuse) {
            return false;
        }
        get(address, 5);
        return true;
    }
    QList<QUrl> opened;
    QList<QUrl> visited;
    bool refuse = false;

private:
    // Starting with 5 hops left, at most six addresses are visited: the first one and five
    // redirects.
    void get(const QUrl& url, int hopsLeft)
    {
        visited << url;
        QNetworkRequest request(url);
        // Qt would otherwise be free to follow redirects itself, and the addresses in between
        // would be missing from visited.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = nam_.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url, hopsLeft] {
            // Deferred, because the reply is still emitting its own signal here and must not be
            // deleted directly.
            reply->deleteLater();
            const QByteArray location = reply->rawHeader("Location");
            if (!location.isEmpty() && hopsLeft > 0) {
                get(url.resolved(QUrl(QString::fromUtf8(location))), hopsLeft - 1);
            }
        });
    }
    QNetworkAccessManager nam_;
};

class SignInTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<devserver::DevServer>();
        ASSERT_TRUE(server_->listen()) << server_->errorString().toStdString();
        // Remembered before it is overwritten, because the published address is shared by the
        // whole process and TearDown has to restore it.
        previousBase_ = client::publishedBaseUrl();
        client::setPublishedBaseUrl(server_->baseUrl());
        auto store = std::make_unique<client::InMemorySecretStore>();
        // The pointer is taken before the move, after which store is empty. It does not own the
        // store and is valid only as long as the token code keeps it.
        secrets = store.get();
        runTask(client::StoredTokens::init(std::move(store)));
        runTask(core::SettingsManager::init());
        setSsoUrlOpener(&browser);
        core::navigatorKey().attach(&navigator);
    }
    void TearDown() override
    {
        // Sign-outs started by the screens run on; let them end before the client goes.
        processEventsFor(std::chrono::milliseconds(100));
        // The navigator and the browser are members of the fixture, so the global places must let
        // go of them before the fixture is destroyed.
        core::navigatorKey().detach(&navigator);
        setSsoUrlOpener(nullptr);
        client::setPublishedBaseUrl(previousBase_);
    }

    client::ApiClient& api() { return client::ApiClient::instance(); }
    devserver::DevServer& server() { return *server_; }

    // The published entry of that name, made current as the server selection would.
    client::ServerConfig useServer(const QString& name)
    {
        // Fetches the list from the published address, so it works only after SetUp has pointed
        // that address at this test's server.
        const auto configs = runTask(client::ServerInfoMgr::getConfigs());
        for (const auto& c : configs) {
            if (c.name == name) {
                runTask(core::SettingsManager::setServerName(name));
                client::currentServer() = c;
                api().updateCorvaneUrl(c.corvane_url);
                return c;
            }
        }
        // FAIL cannot be used in a function that returns a value. The test is marked as failed but
        // goes on with an empty configuration.
        ADD_FAILURE() << "no published server " << name.toStdString();
        return {};
    }

    static QString appLog() { return sondrix::testing::appLogText(); }

    client::InMemorySecretStore* secrets = nullptr;
    RecordingNavigator navigator;
    FollowingBrowser browser;
    std::unique_ptr<devserver::DevServer> server_;
    QString previousBase_;
};

}  // namespace sondrix::ui::testing
