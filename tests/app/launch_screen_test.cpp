/*
 * Runs the launch screen with a fixed connectivity answer and a navigator that records route names
 * instead of showing pages. A screen starts its work when it is constructed, so the tests build
 * one and then wait for an effect: a recorded route, a visible retry button or a line in the
 * application log. Navigator key and services are shared beyond a single test, which is why the
 * fixture attaches and detaches and the route cases restart the services.
 */
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/app_logger.h"
#include "core/conn_check.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "support/app_log.h"
#include "support/app_services.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/signin/launch_screen.h"

using namespace sondrix;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

namespace {

// Gives the same answer to each check, including the one a retry makes, so the machine's own
// network has no say.
class FixedProbe : public core::ConnectivityProbe {
public:
    explicit FixedProbe(QList<core::ConnectionType> types) : types_(std::move(types)) {}
    QCoro::Task<QList<core::ConnectionType>> checkConnectivity() override { co_return types_; }

private:
    QList<core::ConnectionType> types_;
};

// Keeps the routes in order, so a second navigation would show as a second entry.
class RecordingNavigator : public core::RouteNavigator {
public:
    void pushReplacementNamed(const QString& route) override { routes.append(route); }
    QStringList routes;
};

QString appLog()
{
    return sondrix::testing::appLogText();
}

class LaunchScreenTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override { core::navigatorKey().attach(&navigator); }
    // The key is reached from outside the fixture and must not keep a pointer to a navigator about
    // to be destroyed.
    void TearDown() override { core::navigatorKey().detach(&navigator); }

    RecordingNavigator navigator;
};

TEST_F(LaunchScreenTest, PicksTheFirstRouteFromTheStoredServer)
{
    const struct {
        const char* what;
        std::optional<QString> server;
        QString route;
    } cases[] = {
        // With a server chosen the launch fetches the published server list; tests/ui_signin runs those
        // paths against the stand-in server.
        {"no server chosen", std::nullopt, QStringLiteral("/server_selection")},
    };
    for (const auto& c : cases) {
        sondrix::testing::restartServices();
        navigator.routes.clear();
        if (c.server) {
            runTask(core::SettingsManager::init());
            runTask(core::SettingsManager::setServerName(*c.server));
            sondrix::testing::restartServices();
        }
        core::ConnCheck conn(std::make_unique<FixedProbe>(QList{core::ConnectionType::wifi}), false);
        ui::LaunchScreen screen(sondrix::testing::processWideServices(), &conn);
        EXPECT_EQ(screen.statusText(), QStringLiteral("Initializing Sondrix..."));
        ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty(); })) << c.what;
        // The whole list is compared: the right route followed by another one fails as well.
        EXPECT_EQ(navigator.routes, QStringList{c.route}) << c.what;
        EXPECT_TRUE(core::StorageService::instance().isInitialized()) << c.what;
    }
    EXPECT_TRUE(appLog().contains(QLatin1String("No server provider selected, redirecting to server selection page")));
}

TEST_F(LaunchScreenTest, WithoutConnectionItShowsTheErrorAndRetries)
{
    core::ConnCheck conn(std::make_unique<FixedProbe>(QList{core::ConnectionType::none}), false);
    ui::LaunchScreen screen(sondrix::testing::processWideServices(), &conn);
    // The screen itself is not shown, so isVisible() would be false; isVisibleTo() asks whether
    // the button would appear if it were.
    ASSERT_TRUE(waitUntil([&] { return !screen.isRunning() && screen.retryButton()->isVisibleTo(&screen); }));
    EXPECT_EQ(screen.statusText(), QStringLiteral("Something went wrong while initializing Sondrix."));
    EXPECT_TRUE(navigator.routes.isEmpty());
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QLatin1String("Error while initializing Sondrix: ")));
    EXPECT_TRUE(log.contains(QLatin1String("No internet connection")));

    screen.retryButton()->click();
    // The log still holds the first attempt's line, so a count of two shows that the click led to
    // another check.
    ASSERT_TRUE(waitUntil([&] { return appLog().count(QLatin1String("No internet connection")) == 2; }));
    // The log line can come before the attempt has ended, so its end is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return !screen.isRunning(); }));
    EXPECT_TRUE(screen.retryButton()->isVisibleTo(&screen));
    EXPECT_TRUE(navigator.routes.isEmpty());
}

}  // namespace
