// Choosing the server: suggestions, exact matches, connecting and a failed fetch.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "signin_fixture.h"
#include "support/app_services.h"
#include "ui/signin/server_selection_widget.h"

namespace sondrix::ui::testing {
namespace {

client::ServerConfig server(const QString& name, bool development = false)
{
    client::ServerConfig c;
    c.name = name;
    c.corvane_url = QStringLiteral("http://127.0.0.1:9/") + name;
    c.is_development = development;
    return c;
}

// The connecting test refers to "Tamsel Lab" as kServers[1], so the order matters. The two Tamsel
// entries share a prefix, which makes the skipped development server visible in the results.
const std::vector<client::ServerConfig> kServers = {server("ab"), server("Tamsel Lab"), server("Tamsel Dev", true),
                                                    server("Beamline")};

QStringList names(const std::vector<client::ServerConfig>& servers)
{
    QStringList out;
    for (const auto& s : servers) {
        out << s.name;
    }
    return out;
}

// Suggestions and the exact match follow different rules for the same text. Suggestions trim it
// and look for it anywhere in a name, ignoring case: "  bea" becomes "bea", just long enough, and
// "mline" is found inside "Beamline". The exact match ignores case too but keeps blanks, and it
// also finds development servers.
TEST(ServerSuggestions, MatchTrimmedTextOfThreeOrMoreAndSkipDevelopmentServers)
{
    const struct {
        const char* text;
        QStringList suggested;
        QString selected;  // empty: none
    } cases[] = {
        {"ab", {}, "ab"},                     // too short to suggest, but an exact name
        {"tam", {"Tamsel Lab"}, ""},          // the development server is never suggested
        {"TAMSEL DEV", {}, "Tamsel Dev"},     // yet typing its name in any case selects it
        {"Tamsel Lab ", {"Tamsel Lab"}, ""},  // trailing blank: suggested, not an exact match
        {"  bea", {"Beamline"}, ""},
        {"mline", {"Beamline"}, ""},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(names(serverSuggestions(kServers, text)), c.suggested) << c.text;
        const auto match = exactServerMatch(kServers, text);
        // No match is turned into a null QString, which compares equal to the empty text in the
        // table.
        EXPECT_EQ(match ? match->name : QString(), c.selected) << c.text;
    }
}

class ServerSelectionTest : public SignInTest {
protected:
    // With an empty source the widget fetches the published list itself. The screen comes back
    // once loading has ended, whether it is ready or failed, so each test checks the phase it
    // needs.
    std::unique_ptr<ServerSelectionWidget> makeScreen(ServerSelectionWidget::ServerListSource source = {})
    {
        auto screen = std::make_unique<ServerSelectionWidget>(sondrix::testing::processWideServices(), nullptr,
                                                              std::move(source));
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->phase() != ServerSelectionWidget::Phase::loading; }));
        return screen;
    }
};

TEST_F(ServerSelectionTest, ChoosingASuggestionAndConnectingStoresTheServerAndOpensTheLogin)
{
    // The lambda captures nothing. A captured variable would live in the lambda object and not in
    // the coroutine, and could be gone by the time the coroutine resumes.
    auto screen = makeScreen([]() -> QCoro::Task<std::vector<client::ServerConfig>> { co_return kServers; });
    ASSERT_EQ(screen->phase(), ServerSelectionWidget::Phase::ready);

    // Without a selection the button does nothing.
    screen->connectButton()->click();
    processEventsFor(std::chrono::milliseconds(50));  // nothing may happen
    EXPECT_TRUE(navigator.routes.isEmpty());

    QTest::keyClicks(screen->serverField(), QStringLiteral("tams"));
    // "tams" fits both Tamsel entries, but only the one that is not a development server is
    // listed.
    ASSERT_EQ(screen->suggestionList()->count(), 1);
    EXPECT_FALSE(screen->nextSelection());
    emit screen->suggestionList()->itemClicked(screen->suggestionList()->item(0));
    EXPECT_EQ(screen->serverField()->text(), QStringLiteral("Tamsel Lab"));
    ASSERT_TRUE(screen->nextSelection());

    // Editing after choosing clears the choice, unless the text is again an exact name.
    QTest::keyClick(screen->serverField(), Qt::Key_Backspace);
    // The text is now "Tamsel La", which is no exact name; the "b" typed next completes the name
    // and selects the server again without a click in the list.
    EXPECT_FALSE(screen->nextSelection());
    QTest::keyClicks(screen->serverField(), QStringLiteral("b"));
    ASSERT_TRUE(screen->nextSelection());

    screen->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty(); }));
    EXPECT_EQ(navigator.routes, QStringList{"/login"});
    EXPECT_EQ(core::SettingsManager::getServerName(), QStringLiteral("Tamsel Lab"));
    ASSERT_TRUE(client::currentServer());
    EXPECT_EQ(client::currentServer()->corvane_url, kServers[1].corvane_url);
    // Connecting also has to move the API client to the new address, or the login page would talk
    // to the previous server.
    EXPECT_EQ(client::ApiClient::httpAuth().options().baseUrl, kServers[1].corvane_url);
}

TEST_F(ServerSelectionTest, AChoiceThatCannotBeSavedIsShownOnTheScreen)
{
    // A folder where the settings file belongs.
    const QString settings = QDir(home.basePath()).filePath(core::SettingsManager::settingsFileName());
    // The result is ignored because the file may not exist yet. If it does, it has to go first,
    // since mkpath cannot create a folder where a file of that name stands.
    QFile::remove(settings);
    ASSERT_TRUE(QDir().mkpath(settings));
    auto screen = makeScreen([]() -> QCoro::Task<std::vector<client::ServerConfig>> { co_return kServers; });
    QTest::keyClicks(screen->serverField(), QStringLiteral("Tamsel Lab"));
    // Choosing still works, as it writes nothing; only the connect step runs into the blocked
    // path, and it must then stay on this screen.
    ASSERT_TRUE(screen->nextSelection());
    screen->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->saveErrorText().isEmpty(); }));
    EXPECT_TRUE(screen->saveErrorText().startsWith(QLatin1String("The server choice could not be saved: ")))
        << screen->saveErrorText().toStdString();
    EXPECT_TRUE(navigator.routes.isEmpty());
}

// No source is passed, so the list comes over HTTP from the fixture's server. The upper-case name
// yields no suggestion, yet it selects the entry with its original spelling.
TEST_F(ServerSelectionTest, TheStandInServersListIsFetchedAndItsDevelopmentServerSelectedByName)
{
    auto screen = makeScreen();
    ASSERT_EQ(screen->phase(), ServerSelectionWidget::Phase::ready);
    QTest::keyClicks(screen->serverField(), kLocal.toUpper());
    EXPECT_EQ(screen->suggestionList()->count(), 0);
    ASSERT_TRUE(screen->nextSelection());
    EXPECT_EQ(screen->nextSelection()->name, kLocal);
}

TEST_F(ServerSelectionTest, AFailedFetchIsShownAndLogged)
{
    // Has to be set before makeScreen, which starts the fetch and returns only after it has ended.
    server().faults().failNext("GET", QStringLiteral("/server_addresses_1.1.json"), 500);
    auto screen = makeScreen();
    EXPECT_EQ(screen->phase(), ServerSelectionWidget::Phase::failed);
    EXPECT_EQ(screen->bodyText(), QStringLiteral("Error while fetching server addresses"));
    EXPECT_TRUE(appLog().contains(QLatin1String("Error while fetching server addresses: ")));
}

}  // namespace
}  // namespace sondrix::ui::testing
