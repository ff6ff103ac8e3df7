/*
 * Builds the theme for both brightnesses and compares its colours, palette and style sheet with
 * fixed values and with one another, then drives ThemeNotifier against the stored settings. The
 * notifier tests imitate a new start of the application with restartServices followed by
 * SettingsManager::init, so a flag seen afterwards must have outlived the restart. In each of them
 * init runs before the flag is read or written and before a notifier is built.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/settings_manager.h"
#include "core/theme.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::runTask;

namespace {

class ThemeTest : public sondrix::testing::TempHomeTest {};

TEST_F(ThemeTest, OverriddenRolesOfBothBrightnesses)
{
    struct Case {
        const char* role;
        QColor ColorScheme::*member;
        // Both values are 0xAARRGGBB with full alpha, the form that QColor::rgba returns, so alpha
        // takes part in the comparison.
        QRgb dark;
        QRgb light;
    };
    const Case cases[] = {
        {"primary", &ColorScheme::primary, 0xFF60BAEA, 0xFF1788C5},
        {"surfaceVariant", &ColorScheme::surfaceVariant, 0xFF31302F, 0xFFF3F2F1},
        {"background", &ColorScheme::background, 0xFF31302F, 0xFFF3F2F1},
        {"surface", &ColorScheme::surface, 0xFF31302F, 0xFFF3F2F1},
        {"surfaceContainer", &ColorScheme::surfaceContainer, 0xFF31302F, 0xFFF3F2F1},
        {"onInverseSurface", &ColorScheme::onInverseSurface, 0xFF181818, 0xFFFFFFFF},
        {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, 0xFF181818, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        // The parentheses are needed because .* binds more loosely than a member call: without
        // them c.member.rgba() would be parsed first.
        EXPECT_EQ((buildTheme(true).scheme.*c.member).rgba(), c.dark);
        EXPECT_EQ((buildTheme(false).scheme.*c.member).rgba(), c.light);
    }
    // Roles without an override stay those of the seed's baseline scheme.
    EXPECT_EQ(buildTheme(false).scheme.outline, baselineColorScheme(false).outline);
    EXPECT_EQ(buildTheme(true).scheme.error, baselineColorScheme(true).error);
    EXPECT_EQ(baselineColorScheme(false).primary.rgba(), themeSeedColor);
}

TEST_F(ThemeTest, PaletteAndStyleFollowTheScheme)
{
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const Theme t = buildTheme(dark);
        EXPECT_EQ(t.scheme.dark, dark);
        EXPECT_EQ(t.appBarBackground, t.scheme.surfaceContainer);
        EXPECT_EQ(t.palette.color(QPalette::Active, QPalette::Window), t.scheme.surface);
        EXPECT_EQ(t.palette.color(QPalette::Active, QPalette::Highlight), t.scheme.primary);
        EXPECT_EQ(t.palette.color(QPalette::Active, QPalette::PlaceholderText), t.hint);
        // QColor::name gives lower-case #rrggbb without alpha, and the sheet must spell the colour
        // in just that form.
        EXPECT_TRUE(t.styleSheet.contains(t.appBarBackground.name()));
        // Text must stand out from its background in both brightnesses.
        const QColor text = t.palette.color(QPalette::Active, QPalette::Text);
        const QColor base = t.palette.color(QPalette::Active, QPalette::Base);
        EXPECT_GT(std::abs(text.lightness() - base.lightness()), 128);
        // For example, a surface of 0xFF31302F has lightness (49 + 47) / 2 = 48 and counts as
        // dark, while 0xFFF3F2F1 has (243 + 241) / 2 = 242 and counts as light.
        EXPECT_EQ(t.palette.color(QPalette::Active, QPalette::Window).lightness() < 128, dark);
    }
}

TEST_F(ThemeTest, NotifierStartsFromTheStoredFlag)
{
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool expectedDark;
    };
    // The case with nothing stored has to stay first: the rounds share one fixture, and the later
    // ones leave a stored flag behind.
    const Case cases[] = {
        {"nothing stored", std::nullopt, true}, {"stored false", false, false}, {"stored true", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sondrix::testing::restartServices();
        runTask(SettingsManager::init());
        if (c.stored) {
            runTask(SettingsManager::setIsDarkMode(*c.stored));
        }
        sondrix::testing::restartServices();
        runTask(SettingsManager::init());
        ThemeNotifier notifier;
        EXPECT_EQ(notifier.isDark(), c.expectedDark);
        EXPECT_EQ(notifier.getTheme().scheme.dark, c.expectedDark);
    }
}

TEST_F(ThemeTest, ToggledThemeIsTheThemeOfTheNextStart)
{
    runTask(SettingsManager::init());
    ThemeNotifier notifier;
    QSignalSpy spy(&notifier, &ThemeNotifier::changed);
    // The checks below count on a dark start, which is the default when nothing is stored.
    ASSERT_TRUE(notifier.isDark());
    notifier.toggleTheme();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(notifier.isDark());
    EXPECT_FALSE(SettingsManager::getIsDarkMode());

    sondrix::testing::restartServices();
    runTask(SettingsManager::init());
    ThemeNotifier nextStart;
    EXPECT_FALSE(nextStart.isDark());

    // Twice toggled: back to the first theme, and the first value stored again.
    nextStart.toggleTheme();
    nextStart.toggleTheme();
    EXPECT_FALSE(nextStart.isDark());
    // The two toggles write true and then false with no wait between them, so reading false after
    // the restart shows that the later write won.
    sondrix::testing::restartServices();
    runTask(SettingsManager::init());
    EXPECT_FALSE(SettingsManager::getIsDarkMode());
}

}  // namespace
