// The launch against the stand-in server: a stored sign-in is resumed, missing or unknown servers lead to
// the server selection, no stored sign-in to the login page, and no network to the error view and a retry.
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "signin_fixture.h"
#include "support/app_services.h"
#include "ui/signin/launch_screen.h"

namespace sondrix::ui::testing {
namespace {

class LaunchTest : public SignInTest {
protected:
    // Starts the screen and waits until it navigated or stopped on a view.
    void launch(core::ConnectionType type = core::ConnectionType::wifi)
    {
        // The probe decides what network the launch sees, so no test depends on the machine's real
        // connection.
        conn_ = std::make_unique<core::ConnCheck>(std::make_unique<FixedProbe>(QList{type}), false);
        screen_ = std::make_unique<LaunchScreen>(sondrix::testing::processWideServices(), conn_.get());
        // Creating the screen is enough to start the launch. A launch that navigates keeps the
        // progress view, so either a route or another view marks the end. A failed wait leaves
        // only this helper, and the calling test still goes on to its own checks.
        ASSERT_TRUE(
            waitUntil([&] { return !navigator.routes.isEmpty() || screen_->view() != LaunchScreen::View::progress; },
                      std::chrono::seconds(30)));
    }
    // As after a restart: the settings and the credential store keep their content, memory starts empty.
    void restart()
    {
        processEventsFor(std::chrono::milliseconds(100));  // detached work of the old screen runs out first
        // The secrets are copied out before the services restart, because the store that holds
        // them is replaced by a new one below.
        const auto kept = secrets->values;
        sondrix::testing::restartServices();
        runTask(core::SettingsManager::init());
        auto store = std::make_unique<client::InMemorySecretStore>();
        store->values = kept;
        // The plain pointer has to be taken before the store is moved into StoredTokens;
        // afterwards the local pointer is empty. Tests use it to read and plant secrets without
        // owning them.
        secrets = store.get();
        runTask(client::StoredTokens::init(std::move(store)));
        // Routes from before the restart are dropped, so launch() does not take an old one for the
        // end of the new run.
        navigator.routes.clear();
    }
    // The screen is given a plain pointer to the check. Members are destroyed in reverse order, so
    // declaring the check first lets it outlive the screen at the end of a test.
    std::unique_ptr<core::ConnCheck> conn_;
    std::unique_ptr<LaunchScreen> screen_;
};

TEST_F(LaunchTest, AStoredPasswordSignInIsResumed)
{
    useServer(kLocal);
    runTask(api().login(seed::kAlice, kPassword));
    // After this the signed-in user is gone from memory, so the user found below can only come
    // from the stored tokens.
    restart();
    launch();
    EXPECT_EQ(navigator.routes, QStringList{"/homepage"});
    ASSERT_TRUE(api().signedInUser());
    EXPECT_EQ((*api().signedInUser())->sub, seed::kAlice);
    EXPECT_EQ(client::currentServer()->name, kLocal);
}

TEST_F(LaunchTest, TheFirstRouteFollowsWhatIsStored)
{
    // A null log text means that the row checks no log line. The rows move one step further each:
    // nothing chosen, a choice the server list does not know, and a known server without tokens.
    const struct {
        const char* what;
        std::optional<QString> server;
        QString route;
        const char* logged;
    } cases[] = {
        {"no server", std::nullopt, "/server_selection", "No server provider selected"},
        {"a server no longer listed", QStringLiteral("Gone Lab"), "/server_selection", nullptr},
        {"a server without a sign-in", kLocal, "/login", nullptr},
    };
    for (const auto& c : cases) {
        restart();
        // Settings outlive restart(), so the server chosen by the row before has to be removed, or
        // "no server" would hold only as the first row.
        core::SettingsManager::removeServerInfo();
        if (c.server) {
            runTask(core::SettingsManager::setServerName(*c.server));
        }
        launch();
        EXPECT_EQ(navigator.routes, QStringList{c.route}) << c.what;
        // Going to another page is not an error: the screen stays on its progress view.
        EXPECT_EQ(screen_->view(), LaunchScreen::View::progress) << c.what;
        if (c.logged) {
            EXPECT_TRUE(appLog().contains(QLatin1String(c.logged))) << c.what;
        }
    }
}

TEST_F(LaunchTest, SingleSignOnTokensNeedAProviderTheServerStillLists)
{
    useServer(kLocal);
    runTask(core::SettingsManager::setOidcProviderName(QStringLiteral("Retired ID")));
    // The tokens are planted before restart(), which carries the store's content over. They expire
    // an hour from now, 3600 seconds, so the missing provider and not an old token decides the
    // outcome.
    secrets->values = {{"accessToken", "a"},
                       {"refreshToken", "r"},
                       {"expiresAt", QString::number(QDateTime::currentSecsSinceEpoch() + 3600)},
                       {"tokenType", client::tokenTypeText(client::TokenType::oidcToken)},
                       {"idToken", "i"}};
    restart();
    launch();
    EXPECT_EQ(navigator.routes, QStringList{"/server_selection"});
    EXPECT_TRUE(appLog().contains(QLatin1String("No oidc provider selected, redirecting to server selection page.")));
    // The server choice is dropped too, so the next launch also leads to the selection.
    EXPECT_FALSE(core::SettingsManager::getServerName());
}

TEST_F(LaunchTest, WithoutNetworkTheErrorViewRetriesOnceItIsBack)
{
    useServer(kLocal);
    launch(core::ConnectionType::none);
    ASSERT_EQ(screen_->view(), LaunchScreen::View::error);
    EXPECT_TRUE(navigator.routes.isEmpty());
    EXPECT_TRUE(appLog().contains(QLatin1String("No internet connection")));
    ASSERT_TRUE(screen_->retryButton());
    EXPECT_EQ(screen_->retryButton()->toolTip(), QStringLiteral("Retry"));

    // The network comes back as a new check with a wifi probe and a new screen built on it. The
    // server is still stored but no sign-in is, so the launch gets as far as the login page.
    auto* probe = new FixedProbe({core::ConnectionType::wifi});
    conn_ = std::make_unique<core::ConnCheck>(std::unique_ptr<core::ConnectivityProbe>(probe), false);
    screen_ = std::make_unique<LaunchScreen>(sondrix::testing::processWideServices(), conn_.get());
    ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty(); }));
    EXPECT_EQ(navigator.routes, QStringList{"/login"});
}

TEST_F(LaunchTest, AServerFailureDuringTheCheckShowsTheErrorView)
{
    useServer(kLocal);
    runTask(api().login(seed::kAlice, kPassword));
    restart();
    // Set after the login and the restart, so that the failure is left for the launch itself to
    // meet.
    server().faults().failNext("GET", QStringLiteral("/server_addresses_1.1.json"), 500);
    launch();
    // A list that could not be fetched says nothing about the chosen server. The launch must
    // therefore not go to the server selection, as it does for a server that is missing from the
    // list.
    EXPECT_EQ(screen_->view(), LaunchScreen::View::error);
    EXPECT_TRUE(navigator.routes.isEmpty());
}

TEST_F(LaunchTest, AServerThatNeverAnswersEndsInTheErrorViewWithRetry)
{
    useServer(kLocal);
    // The plain client starts with a bound on a silent server; the test shortens it.
    auto& plain = client::ApiClient::httpClient().options();
    EXPECT_EQ(plain.receiveTimeout, std::chrono::milliseconds(std::chrono::seconds(30)));
    plain.receiveTimeout = std::chrono::milliseconds(300);
    // Holds up one request only. The attempt started by "Retry" is answered, finds no stored
    // sign-in and ends on the login page.
    server().faults().stallNext("GET", QStringLiteral("/server_addresses_1.1.json"));
    launch();
    EXPECT_EQ(screen_->view(), LaunchScreen::View::error);
    EXPECT_TRUE(navigator.routes.isEmpty());
    ASSERT_TRUE(screen_->retryButton());
    EXPECT_EQ(screen_->retryButton()->toolTip(), QStringLiteral("Retry"));
    screen_->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty(); }));
    EXPECT_EQ(navigator.routes, QStringList{"/login"});
}

TEST_F(LaunchTest, LoggingOutDuringTheLaunchNeverEndsOnTheHomePage)
{
    useServer(kLocal);
    runTask(api().login(seed::kAlice, kPassword));
    restart();
    // Keeps the user request open for 300 milliseconds, so the log-out arrives while the sign-in
    // is still being checked.
    server().faults().delayNext("GET", QStringLiteral("/api/v3/me"), std::chrono::milliseconds(300));
    // The screen is built by hand because launch() would wait for a route first, and the click has
    // to come before that.
    conn_ = std::make_unique<core::ConnCheck>(std::make_unique<FixedProbe>(QList{core::ConnectionType::wifi}), false);
    screen_ = std::make_unique<LaunchScreen>(sondrix::testing::processWideServices(), conn_.get());
    screen_->logOutButton()->click();
    ASSERT_TRUE(waitUntil([&] { return navigator.routes.contains(QStringLiteral("/login")); }));
    // A screen that was logged out of stays "running" (it decides nothing more), so there is no end to wait
    // for: give the delayed check time to answer and the launch to run out.
    processEventsFor(std::chrono::seconds(2));
    EXPECT_FALSE(navigator.routes.contains(QStringLiteral("/homepage"))) << navigator.routes.join(",").toStdString();
}

TEST_F(LaunchTest, AnUnopenablePreferenceStoreGetsItsOwnViewWithCancelAndReset)
{
    // A plain file where the store's folder belongs cannot be opened as the store.
    QDir().mkpath(core::getNoSqlDir());
    QFile blocker(QDir(core::getNoSqlDir()).filePath(core::StorageService::storeSubfolder()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a store");
    blocker.close();
    useServer(kLocal);
    launch();
    ASSERT_EQ(screen_->view(), LaunchScreen::View::storageError);
    EXPECT_EQ(screen_->statusText(), QStringLiteral("The user preferences database could not be opened."));
    EXPECT_EQ(screen_->retryButton()->text(), QStringLiteral("Retry"));

    screen_->resetButton()->click();
    QMessageBox* box = nullptr;
    // The dialog appears some time after the click. The condition assigns as it tests, so when the
    // wait ends the box is already in hand.
    ASSERT_TRUE(waitUntil([&] { return (box = screen_->findChild<QMessageBox*>(QStringLiteral("resetDialog"))); }));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Reset user preferences"));
    EXPECT_EQ(box->text(),
              QStringLiteral("This clears your local preferences and \"last viewed file\" history so the app can start "
                             "with a fresh user preferences database. Your datasets and files on the server are not "
                             "affected.\n\nContinue?"));
    EXPECT_TRUE(box->informativeText().isEmpty());
    QStringList actions;
    for (QAbstractButton* button : box->buttons()) {
        actions.append(button->text());
    }
    // The order of a message box's buttons differs between platforms, so the texts are sorted
    // before they are compared.
    actions.sort();
    EXPECT_EQ(actions, (QStringList{"Cancel", "Reset"}));
    // "Reset" is drawn in red: its label's pixels are the only strongly red ones of the button.
    auto* reset = box->findChild<QPushButton*>(QStringLiteral("resetConfirmButton"));
    ASSERT_NE(reset, nullptr);
    // The style has to be applied before the size hint is read, since it can change the size.
    // grab() then draws the button at that size.
    reset->ensurePolished();
    reset->resize(reset->sizeHint());
    const QImage shot = reset->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Strong red with little green and blue: 200, 40, 40 counts, while white, grey and
            // black do not, because their three channels are equal.
            red += c.red() > 150 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 10);
    box->reject();
    processEventsFor(std::chrono::milliseconds(100));  // nothing may follow: the view stays
    EXPECT_EQ(screen_->view(), LaunchScreen::View::storageError);
    EXPECT_TRUE(navigator.routes.isEmpty());

    // "Reset" clears the store and starts again.
    screen_->resetButton()->click();
    ASSERT_TRUE(waitUntil([&] { return (box = screen_->findChild<QMessageBox*>(QStringLiteral("resetDialog"))); }));
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QLatin1String("Reset")) {
            button->click();
        }
    }
    // The view is still storageError at the click, so leaving the progress view cannot serve as
    // the sign here. Waiting for the error view as well lets a failed restart show up at once in
    // the comparison below, not after the full wait.
    ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty() || screen_->view() == LaunchScreen::View::error; }));
    // Ending at the login page shows that the chosen server survived the reset; without one the
    // launch would go to the server selection.
    EXPECT_EQ(navigator.routes, QStringList{"/login"});
}

}  // namespace
}  // namespace sondrix::ui::testing

namespace sondrix::ui::testing {
namespace {

// The controller alone, without a screen: what it reports and how each run ends.
TEST_F(LaunchTest, TheControllerReportsItsStepsAndTheOutcomeWithoutAScreen)
{
    using O = LaunchController::Outcome;
    // The last step shows how far a run came before it ended. Only the outcome "route" carries a
    // route, and the other two leave it empty.
    const struct {
        const char* what;
        std::optional<QString> server;
        core::ConnectionType network;
        O outcome;
        QString route;
        QString lastStep;
    } cases[] = {
        {"no server", std::nullopt, core::ConnectionType::wifi, O::changeServer, {}, QStringLiteral("server")},
        {"no network", kLocal, core::ConnectionType::none, O::error, {}, QStringLiteral("network")},
        {"no stored sign-in", kLocal, core::ConnectionType::wifi, O::route, QStringLiteral("/login"),
         QStringLiteral("sign-in")},
    };
    for (const auto& c : cases) {
        restart();
        core::SettingsManager::removeServerInfo();
        if (c.server) {
            runTask(core::SettingsManager::setServerName(*c.server));
        }
        // Declared before the controller, which keeps a pointer to it, so it is destroyed after
        // it.
        core::ConnCheck conn(std::make_unique<FixedProbe>(QList{c.network}), false);
        LaunchController controller(sondrix::testing::processWideServices(), &conn);
        QStringList steps;
        // Connected before run(), or the first step, "settings", could be missed.
        QObject::connect(&controller, &LaunchController::stepStarted, [&](const QString& s) { steps << s; });
        const LaunchController::Result result = runTask(controller.run());
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.route, c.route) << c.what;
        ASSERT_FALSE(steps.isEmpty()) << c.what;
        EXPECT_EQ(steps.first(), QStringLiteral("settings")) << c.what;
        EXPECT_EQ(steps.last(), c.lastStep) << c.what;
        // Three states: no value when the run ended before the sign-in was looked at, false when
        // it looked and found none. The first two rows stop too early to have an answer.
        EXPECT_EQ(controller.signedIn(), c.outcome == O::route ? std::optional<bool>(false) : std::nullopt) << c.what;
        // The controller only returns the route; opening the page is left to whoever runs it.
        EXPECT_TRUE(navigator.routes.isEmpty()) << c.what;
    }
}

}  // namespace
}  // namespace sondrix::ui::testing
