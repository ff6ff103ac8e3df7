/*
 * Tests how the running version is judged against a published list and what the checker widget
 * then does about it. decideVersionAction() and formatCountdown() are checked as plain functions
 * with tables of cases. The widget tests give VersionCheckerWidget the callbacks of a Harness,
 * which count fetches, offers and shutdowns, and drive its countdown with fake timers, so no test
 * waits for real minutes or ends the process. The flag that an offer was already made is shared by
 * all checkers, so the fixture resets it around each test.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/support/updates_dialog.h"
#include "ui/support/version_check.h"

namespace sondrix::ui {
namespace {

using client::SondrixVersion;
using client::SondrixVersionInfo;

SondrixVersion entry(bool deprecated = false, bool forced = false)
{
    SondrixVersion v;
    v.releaseDate = QStringLiteral("2026-01-02");
    v.status = QStringLiteral("stable");
    v.deprecated = deprecated;
    v.forceUpdate = forced;
    v.changelog = QStringLiteral("Fixes.");
    return v;
}

// By default the latest version is 1.3.0 and the minimum 1.0.0, whatever the entries say; the
// latest need not be among them.
SondrixVersionInfo list(std::vector<std::pair<QString, SondrixVersion>> versions, QString latest = "1.3.0",
                        QString minimum = "1.0.0")
{
    return SondrixVersionInfo{std::move(latest), std::move(minimum), std::move(versions)};
}

TEST(VersionCheckDecision, ForcedOfferedOrNothing)
{
    struct Case {
        const char* what;
        const char* current;
        SondrixVersionInfo info;
        VersionAction expected;
    };
    // The minimum decides only for versions missing from the list: 0.9.0 is merely offered updates
    // when listed, but forced when not. The bound is inclusive, so an unlisted 1.0.0 is not
    // forced. A deprecated or forced entry wins even over being the latest, and 1.3.0-beta.1 ranks
    // below 1.3.0, so it is offered the release.
    const Case cases[] = {
        {"current is latest", "1.3.0", list({{"1.3.0", entry()}}), VersionAction::none},
        {"listed below minimum, not forced", "0.9.0", list({{"0.9.0", entry()}, {"1.3.0", entry()}}),
         VersionAction::offerUpdates},
        {"listed and deprecated", "1.2.0", list({{"1.2.0", entry(true)}}), VersionAction::forceUpdate},
        {"listed and forced, even when latest", "1.3.0", list({{"1.3.0", entry(false, true)}}),
         VersionAction::forceUpdate},
        {"unlisted below minimum", "0.9.0", list({{"1.3.0", entry()}}), VersionAction::forceUpdate},
        {"unlisted at minimum", "1.0.0", list({{"1.3.0", entry()}}), VersionAction::offerUpdates},
        {"unlisted at minimum and latest", "1.0.0", list({}, "1.0.0"), VersionAction::none},
        {"pre-release of the latest", "1.3.0-beta.1", list({{"1.3.0", entry()}}), VersionAction::offerUpdates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decideVersionAction(QString::fromLatin1(c.current), c.info), c.expected);
    }
    // A running version that can't be parsed throws instead of counting as old, which would force
    // an update.
    EXPECT_ANY_THROW(decideVersionAction(QStringLiteral("unknown"), list({{"1.3.0", entry()}})));
}

TEST(VersionCheckDecision, CountdownText)
{
    // Minutes and seconds are both padded to two digits: 250 is 4 * 60 + 10, so "04:10".
    const std::pair<int, const char*> cases[] = {
        {300, "05:00"}, {61, "01:01"}, {9, "00:09"}, {0, "00:00"}, {250, "04:10"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatCountdown(seconds), QString::fromLatin1(text));
    }
}

// A checker whose outside world is the test's: connectivity, list, running version and the exit.
struct Harness {
    bool connected = true;
    int fetches = 0;
    int updatesShown = 0;
    int shutdowns = 0;
    QString current = QStringLiteral("1.0.0");
    SondrixVersionInfo info = list({{"1.3.0", entry()}});

    // The callbacks capture this, so the harness must outlive the checker and stay where it is;
    // the tests declare it first. They read the fields when called, so a test can change
    // connected, current or info between two checks.
    VersionCheckServices services()
    {
        VersionCheckServices s;
        s.isConnected = [this]() -> QCoro::Task<bool> { co_return connected; };
        s.fetch = [this]() -> QCoro::Task<SondrixVersionInfo> {
            ++fetches;
            co_return SondrixVersionInfo(info);  // co_return of an lvalue would move from it
        };
        s.currentVersion = [this] { return current; };
        s.showUpdates = [this](QWidget*) { ++updatesShown; };
        s.shutdown = [this] { ++shutdowns; };
        s.checkIntervalMs = 3'600'000;  // the test runs the checks itself
        return s;
    }
};

class VersionChecker : public ::testing::Test {
protected:
    // Without the reset, an offer made in one test would silence the offers of the next.
    void SetUp() override { VersionCheckerWidget::updatesDialogShown() = false; }
    void TearDown() override { VersionCheckerWidget::updatesDialogShown() = false; }

    // The countdown ticks once a second of this clock.
    testing::FakeTimers timers;
};

// Needs an open dialog; the label is found by its object name, so renaming it in the dialog breaks
// this lookup.
QString countdownText(VersionCheckerWidget& checker)
{
    return checker.updateRequiredDialog()->findChild<QLabel*>(QStringLiteral("countdown"))->text();
}

TEST_F(VersionChecker, AForcedUpdateCountsDownAndEndsTheApplication)
{
    Harness h;
    h.current = QStringLiteral("0.9.0");  // unlisted, below the minimum
    h.info.versions[0].second.features = {QStringLiteral("Tabs")};
    VersionCheckerWidget checker(new QWidget, h.services());
    // The checker starts its first check by itself, so the dialog appears once the event loop has
    // run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.updateRequiredDialog() != nullptr; }));
    QDialog* dialog = checker.updateRequiredDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Update Required"));
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
        texts << l->text();
    }
    for (const char* shown : {"Current version: ", "0.9.0", "Latest version: ", "1.3.0",
                              "Release date: ", "Changelog:", "New features:", "• Tabs"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(shown))) << shown;
    }
    EXPECT_TRUE(checker.countdownRunning());

    // "OK" closes the dialog, the countdown goes on, and the next check shows the time that is left.
    QPushButton* ok = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("OK")) {
            ok = b;
        }
    }
    ASSERT_TRUE(ok);
    ok->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.updateRequiredDialog() == nullptr; }));
    // Leaves exactly 199 seconds, which a reopened dialog has to carry on from rather than start
    // again.
    timers.advance(std::chrono::seconds(VersionCheckerWidget::countdownSeconds - 199));
    EXPECT_EQ(checker.remainingSeconds(), 199);
    testing::runTask(checker.checkVersion());
    ASSERT_TRUE(checker.updateRequiredDialog());
    EXPECT_TRUE(countdownText(checker).startsWith(QStringLiteral("The app will shut down in 0")));
    // A second check while the dialog is up opens no second dialog.
    QDialog* again = checker.updateRequiredDialog();
    testing::runTask(checker.checkVersion());
    EXPECT_EQ(checker.updateRequiredDialog(), again);

    timers.advance(std::chrono::seconds(199));
    EXPECT_EQ(checker.remainingSeconds(), 0);
    EXPECT_EQ(h.shutdowns, 0);  // at zero, the next tick ends the application
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(h.shutdowns, 1);
    EXPECT_EQ(countdownText(checker), QStringLiteral("The app will shut down in 00:00 minutes."));
    // The timer must stop after the shutdown call, or each further second would call it again.
    timers.advance(std::chrono::seconds(10));
    EXPECT_EQ(h.shutdowns, 1);
    EXPECT_EQ(h.updatesShown, 0);
}

// The default 1.0.0 is unlisted, at the minimum and below 1.3.0, so each check ends in an offer.
TEST_F(VersionChecker, NewerVersionsAreOfferedOncePerRunAcrossCheckers)
{
    Harness h;
    VersionCheckerWidget login(new QWidget, h.services());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.updatesShown == 1; }));
    VersionCheckerWidget home(new QWidget, h.services());
    // The second fetch shows that the new checker ran its own check. The count rises before the
    // decision is made, so one more check is run to its end before the offers are counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.fetches == 2; }));
    testing::runTask(home.checkVersion());
    EXPECT_EQ(h.updatesShown, 1);
    EXPECT_FALSE(home.updateRequiredDialog());
    EXPECT_FALSE(home.countdownRunning());
}

TEST_F(VersionChecker, OfflineSkipsAndUnreadableVersionsChangeNothing)
{
    Harness h;
    // Set before the checker exists, because it starts a check of its own.
    h.connected = false;
    VersionCheckerWidget checker(new QWidget, h.services());
    testing::runTask(checker.checkVersion());
    EXPECT_EQ(h.fetches, 0);

    h.connected = true;
    h.current = QStringLiteral("unknown");
    // An entry that is both deprecated and forced would demand an update if it matched, but
    // "unknown" makes decideVersionAction() throw, and the check ends with no dialog and no offer.
    h.info = list({{"1.3.0", entry(true, true)}});
    testing::runTask(checker.checkVersion());
    EXPECT_EQ(h.fetches, 1);
    EXPECT_FALSE(checker.updateRequiredDialog());
    EXPECT_EQ(h.updatesShown, 0);
}

TEST_F(VersionChecker, DisposingTheRouteStopsItsCountdown)
{
    Harness h;
    h.current = QStringLiteral("0.9.0");
    auto checker = std::make_unique<VersionCheckerWidget>(new QWidget, h.services());
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker->countdownRunning(); }));
    checker.reset();
    // One second past the full countdown is when a surviving timer would call shutdown; the
    // harness is still alive to count it.
    timers.advance(std::chrono::seconds(VersionCheckerWidget::countdownSeconds + 1));
    EXPECT_EQ(h.shutdowns, 0);
}

TEST(LatestVersionBlock, WithoutTheLatestEntry)
{
    QWidget parent;
    // The latest version is 1.3.0 but only 1.0.0 is listed, so there are no details to show and
    // the returned block is the message label itself.
    QWidget* block = buildLatestVersionBlock(list({{"1.0.0", entry()}}, "1.3.0"), QStringLiteral("1.0.0"), &parent);
    auto* label = qobject_cast<QLabel*>(block);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Unable to get latest version information."));
}

}  // namespace
}  // namespace sondrix::ui
