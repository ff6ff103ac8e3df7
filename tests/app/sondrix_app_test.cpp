/*
 * Puts the application widget into a real main window and checks what a user would notice: the
 * theme at the start and after a toggle, the fade between themes, the launch screen, and the
 * closing of the window. Each test with a window loads the settings from a private home first,
 * because the start theme comes from them. Theme results are read from the application's palette,
 * which the whole process shares. The last test needs none of this and only maps system locales to
 * supported ones.
 */
#include <QApplication>
#include <QFile>
#include <QMainWindow>

#include <gtest/gtest.h>

#include "app/sondrix_app.h"
#include "browser/local_db_manager.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/theme.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/app/navigator.h"
#include "ui/app/theme_fade.h"

using namespace sondrix;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

namespace {

class SondrixAppTest : public sondrix::testing::TempHomeTest {};

TEST_F(SondrixAppTest, StartsInTheStoredTheme)
{
    // All cases share one home, so the one with nothing stored has to come first.
    const struct {
        const char* what;
        std::optional<bool> stored;
        bool dark;
    } cases[] = {
        {"nothing stored", std::nullopt, true},
        {"light stored", false, false},
        {"dark stored", true, true},
    };
    for (const auto& c : cases) {
        sondrix::testing::restartServices();
        runTask(core::SettingsManager::init());
        if (c.stored) {
            runTask(core::SettingsManager::setIsDarkMode(*c.stored));
            // Restarting before the second init makes the value come from the store, not from
            // memory left by the setter.
            sondrix::testing::restartServices();
            runTask(core::SettingsManager::init());
        }
        QMainWindow window;
        app::SondrixApp* sondrixApp = new app::SondrixApp(new core::ThemeNotifier(&window), &window, new QWidget);
        window.setCentralWidget(sondrixApp);
        const QColor expected = core::buildTheme(c.dark).palette.color(QPalette::Window);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), expected) << c.what;
    }
}

TEST_F(SondrixAppTest, AThemeToggleRestylesTheApplication)
{
    runTask(core::SettingsManager::init());
    QMainWindow window;
    auto* theme = new core::ThemeNotifier(&window);
    window.setCentralWidget(new app::SondrixApp(theme, &window, new QWidget));
    const bool dark = theme->isDark();
    theme->toggleTheme();
    // Read right after the toggle with no wait: the palette has to change at once.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), core::buildTheme(!dark).palette.color(QPalette::Window));
}

TEST_F(SondrixAppTest, AThemeToggleFadesOverTheWholeWindowWithoutTakingClicks)
{
    runTask(core::SettingsManager::init());
    QMainWindow window;
    auto* theme = new core::ThemeNotifier(&window);
    auto* sondrixApp = new app::SondrixApp(theme, &window, new QWidget);
    window.setCentralWidget(sondrixApp);
    window.resize(400, 300);
    window.show();
    // The fade widget is made by the first toggle; the second one below starts the same widget
    // again.
    EXPECT_EQ(sondrixApp->themeFade(), nullptr);
    theme->toggleTheme();
    ui::ThemeFade* fade = sondrixApp->themeFade();
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isRunning());
    EXPECT_EQ(fade->parentWidget(), &window);
    EXPECT_EQ(fade->geometry(), window.rect());
    // childAt() passes over widgets that are transparent to the mouse. The fade covers the whole
    // window here, so not finding it at the centre shows that clicks go past it.
    EXPECT_NE(window.childAt(window.rect().center()), fade);
    // The fade ends by itself on the real clock.
    EXPECT_TRUE(waitUntil([&] { return !fade->isRunning(); }, std::chrono::seconds(5)));
    theme->toggleTheme();
    EXPECT_EQ(sondrixApp->themeFade(), fade);
    EXPECT_TRUE(fade->isRunning());
}

TEST_F(SondrixAppTest, TheWindowShowsTheLaunchScreenUnderItsTitleAndTheNavigatorIsReachable)
{
    runTask(core::SettingsManager::init());
    QMainWindow window;
    app::SondrixApp* sondrixApp = app::callRunApp(window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tamsel"));
    EXPECT_EQ(window.centralWidget(), sondrixApp);
    EXPECT_EQ(sondrixApp->navigator().currentPage()->objectName(), QStringLiteral("LaunchScreen"));
    EXPECT_EQ(core::navigatorKey().currentState(), &sondrixApp->navigator());
    // Deleting the widget while the window still lives shows that it withdraws its navigator from
    // the global key. A deleted child leaves its parent, so the window does not delete it again.
    delete sondrixApp;
    EXPECT_EQ(core::navigatorKey().currentState(), nullptr);
}

TEST_F(SondrixAppTest, ClosingTheWindowClosesTheUnusedDatabaseBeforeTheExitProceeds)
{
    runTask(core::SettingsManager::init());
    QMainWindow window;
    app::SondrixApp* sondrixApp = new app::SondrixApp(new core::ThemeNotifier(&window), &window, new QWidget);
    window.setCentralWidget(sondrixApp);
    window.show();
    ASSERT_FALSE(browser::LocalDbManager::hasInstance());

    ::testing::internal::CaptureStdout();
    window.close();
    const bool closed = waitUntil([&] { return !window.isVisible(); });
    // The capture ends before the first assertion that can leave the test from here on, so a
    // failure does not keep the output redirected.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(closed);
    EXPECT_NE(out.find("database disconnected"), std::string::npos) << out;
    // No manager existed before the close, so closing creates one and shuts it down, without
    // making a database file.
    ASSERT_TRUE(browser::LocalDbManager::hasInstance());
    EXPECT_TRUE(browser::LocalDbManager::instance().executor().isClosed());
    EXPECT_FALSE(QFile::exists(home.basePath() + QStringLiteral("/sql/corvane_db.sql")));
    EXPECT_TRUE(sondrixApp->exitHandled());
}

TEST(SupportedLocaleTest, EnglishOfTheUnitedStatesOrElseOfGreatBritain)
{
    // Australian English and German both fall back to British English, so sharing the language
    // makes no difference to the fallback.
    const struct {
        QLocale system;
        QLocale expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English, QLocale::UnitedStates)},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {QLocale(QLocale::English, QLocale::Australia), QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedKingdom)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::supportedLocale(c.system), c.expected) << c.system.name().toStdString();
    }
}

}  // namespace
