/*
 * Runs the tab strip over a real notifier and real panels and checks that the bar, the opened
 * datasets and the shown panel stay in step. The fixture's factory counts the panels and keeps the
 * state handed to them, which tells a rebuilt panel from a kept one. Changes come from both sides:
 * the strip follows the notifier, while drags, the wheel, the menu and keyboard intents change the
 * notifier. One test checks the divider rule alone, as a table of cases.
 */
#include <QApplication>
#include <QHelpEvent>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "datasets/tab_actions.h"
#include "opened_fixture.h"
#include "support/app_services.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/opened/dataset_tab_style.h"
#include "ui/opened/multi_tab.h"

namespace sondrix::ui::opened::testing {
namespace {

namespace ds = sondrix::datasets;

// A strip whose panels are real panels over fake views, and which remembers what state each panel got.
struct StripFixture : ::testing::Test {
    StripFixture()
        : opened([] { return true; }),
          strip(
              sondrix::testing::tabsOnly(&opened), nullptr,
              [this](DatasetDBPtr d, bool isLive, ds::FocusNode node, ds::PanelState state,
                     OpenedDatasetsPanel::SaveState save, QWidget* parent) -> QWidget* {
                  ++panelsMade;
                  statesGiven.push_back(state);
                  return new OpenedDatasetsPanel(d, isLive, node, opened, nullptr, state, std::move(save),
                                                 fakeOptions(), parent);
              },
              false)
    {
        strip.resize(800, 600);
        // Visibility and keyboard focus can be tested just in a window that is shown.
        strip.show();
    }
    void open(int i) { opened.addNewDataset(std::make_shared<ds::OpenedDataset>(datasets[size_t(i)])); }
    // Gives null while the strip shows a text or anything else that is not a panel.
    OpenedDatasetsPanel* panel() const { return qobject_cast<OpenedDatasetsPanel*>(strip.shownContent()); }

    // In each dataset the b file is newer than the a file, so a panel starts on b and its next
    // file wraps round to a.
    std::vector<DatasetDBPtr> datasets = [] {
        std::vector<DatasetDBPtr> out;
        for (int i = 0; i < 4; ++i) {
            auto d = makeDataset(i);
            addFile(d, QStringLiteral("a%1").arg(i), 1, QStringLiteral("a.txt"), 1);
            addFile(d, QStringLiteral("b%1").arg(i), 1, QStringLiteral("b.txt"), 2);
            out.push_back(d);
        }
        return out;
    }();
    ds::OpenedDatasetsNotifier opened;
    // Declared before the strip, as the notifier is: the factory writes to these members, so they
    // must exist before the strip and outlive it.
    int panelsMade = 0;
    std::vector<ds::PanelState> statesGiven;
    MultiTab strip;
};

TEST_F(StripFixture, TextsBeforeAndAfterTheTabs)
{
    EXPECT_EQ(strip.shownText(), kStartText);
    EXPECT_FALSE(strip.tabBar()->isVisible());
    open(0);
    EXPECT_TRUE(strip.tabBar()->isVisible());
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->dataset()->uuid, datasets[0]->uuid);
    ds::closeTab(opened, 0);
    EXPECT_EQ(strip.shownText(), kStartText);
    opened.addNewDataset(std::make_shared<ds::OpenedDataset>(datasets[1]));
    // A dataset stays open from here on but none is current, which gives another text than having
    // no tabs.
    opened.leaveLiveTabQuietly();
    opened.setCurrentViewDataset(nullptr);
    opened.reorderDataset(0, 0);  // any notification
    EXPECT_EQ(strip.shownText(), kNoDatasetsText);
}

TEST_F(StripFixture, OnlyTheShownTabHasAPanelAndATabShownAgainShowsItsFile)
{
    open(0);
    open(1);
    EXPECT_EQ(panelsMade, 2);
    // Objects released with deleteLater are still found as children until their deferred deletion
    // is delivered, so that is forced before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(strip.findChildren<OpenedDatasetsPanel*>().size(), 1u) << "the left tab's panel is gone";
    // Tab 1 moves to its second file.
    panel()->selectNextFile();
    ASSERT_EQ(panel()->selectedFile()->uuid, QStringLiteral("a1"));
    strip.tabBar()->setCurrentIndex(0);
    EXPECT_EQ(panel()->dataset()->uuid, datasets[0]->uuid);
    strip.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(panel()->selectedFile()->uuid, QStringLiteral("a1"));
    // The panel was built anew, and the key a1_1 in the state it received is what brought it back
    // to its file.
    EXPECT_EQ(statesGiven.back().selectedVersionKey, QStringLiteral("a1_1"));
}

TEST_F(StripFixture, TheBarFollowsTheModelAndDragsReorderIt)
{
    for (int i = 0; i < 3; ++i) {
        open(i);
    }
    ASSERT_EQ(strip.tabBar()->count(), 3);
    EXPECT_EQ(strip.tabBar()->tabText(2), QStringLiteral("dataset 2"));
    EXPECT_EQ(strip.tabBar()->currentIndex(), 2);
    const int made = panelsMade;
    // The order 0, 1, 2 becomes 2, 0, 1. The current tab is the one that moved, so the current
    // index goes from 2 to 0.
    strip.tabBar()->moveTab(2, 0);  // as a drag does
    EXPECT_EQ(opened.getUUIDS().front(), datasets[2]->uuid);
    EXPECT_EQ(opened.currentIndex(), 0);
    EXPECT_EQ(strip.tabBar()->currentIndex(), 0);
    EXPECT_EQ(panelsMade, made) << "a reorder keeps the panel";

    // The tabs are now 2, 0, 1, and index 1 is dataset 0. Closing to its right removes dataset 1,
    // and the tab the menu was used on is current afterwards.
    strip.runMenuAction(1, QStringLiteral("Close tabs to the right"));
    EXPECT_EQ(strip.tabBar()->count(), 2);
    EXPECT_EQ(opened.currentIndex(), 1);
}

// The wheel steps one tab and stops at the ends; a drop keeps tooltips off for 100 ms.
TEST_F(StripFixture, TheWheelStepsThroughTheTabsAndADropQuietsTheTooltips)
{
    for (int i = 0; i < 3; ++i) {
        open(i);
    }
    DatasetTabBar* bar = strip.tabBar();
    // The direction comes from the sign of the delta and its size does not matter: -1 below moves
    // a whole tab, just as -120 does. Negative steps go towards the first tab.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(20, 10), bar->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &event);
    };
    wheel(120);  // at the last tab
    EXPECT_EQ(opened.currentIndex(), 2);
    wheel(-120);
    EXPECT_EQ(opened.currentIndex(), 1);
    wheel(0);
    EXPECT_EQ(opened.currentIndex(), 1);
    wheel(-1);
    wheel(-120);  // at the first tab
    EXPECT_EQ(opened.currentIndex(), 0);

    const QPoint start = bar->tabRect(0).center();
    // The drag ends at the right edge of the last tab, half a width past its centre, so that the
    // dragged tab passes it.
    const QPoint end = bar->tabRect(2).center() + QPoint(bar->tabRect(2).width() / 2, 0);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    // The way is split into ten moves with the left button held, the last of which lands on the
    // end point. Qt begins a tab drag once the pointer has moved far enough from the press.
    for (int step = 1; step <= 10; ++step) {
        QMouseEvent move(QEvent::MouseMove, start + (end - start) * step / 10, bar->mapToGlobal(start), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, end);
    ASSERT_EQ(opened.getUUIDS().back(), datasets[0]->uuid) << "the drag moved the first tab to the end";
    EXPECT_EQ(opened.currentIndex(), 2) << "the dragged current tab stays current";
    EXPECT_TRUE(bar->isReordering());
    // The event is sent by hand within the quiet time, so it does not depend on how long the
    // pointer rests.
    QHelpEvent tip(QEvent::ToolTip, bar->tabRect(1).center(), bar->mapToGlobal(bar->tabRect(1).center()));
    QApplication::sendEvent(bar, &tip);
    EXPECT_FALSE(QToolTip::isVisible());
    // Nothing is called to end the quiet time; it has to run out by itself.
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return !bar->isReordering(); }));
}

TEST(TabDivider, NotOnTheSelectedTabTheOneAfterItOrTheFirstWhileLive)
{
    // The last three cases take the first tab and the live state apart: either one alone keeps the
    // divider, and both together remove it.
    const struct {
        bool selected, afterSelected, first, live, divider;
    } cases[] = {
        {false, false, false, false, true}, {true, false, false, false, false}, {false, true, false, false, false},
        {false, false, true, false, true},  {false, false, true, true, false},  {false, false, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tabHasDivider(c.selected, c.afterSelected, c.first, c.live), c.divider)
            << c.selected << c.afterSelected << c.first << c.live;
    }
}

TEST_F(StripFixture, CloseKeyClosesTheCurrentTabAlsoBehindTheLiveTab)
{
    open(0);
    open(1);
    ASSERT_TRUE(dispatchIntent(panel(), HomeIntent::CloseTabIntent));
    EXPECT_EQ(opened.getUUIDS(), QStringList{datasets[0]->uuid});
    opened.updateLiveDataset(datasets[3]);
    ASSERT_TRUE(opened.isLiveTabSelected());
    auto* live = panel();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isLive());
    // The live tab itself is not closed. The intent acts on the current ordinary tab behind it,
    // here dataset 0, the last one open.
    ASSERT_TRUE(dispatchIntent(live, HomeIntent::CloseTabIntent));
    EXPECT_TRUE(opened.openedDatasets().empty());
    EXPECT_EQ(panel(), live) << "the live tab stays shown";
    // No tab: nothing.
    EXPECT_TRUE(dispatchIntent(live, HomeIntent::CloseTabIntent));
    EXPECT_FALSE(dispatchIntent(nullptr, HomeIntent::CloseTabIntent));
}

TEST_F(StripFixture, ANewPanelTakesTheKeyboardFocusSoTheKeysKeepWorking)
{
    // Qt gives keyboard focus to a widget just in the active window.
    QApplication::setActiveWindow(&strip);
    open(0);
    // The focus may arrive after open has returned, so it is waited for.
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return panel() && panel()->hasFocus(); }));
    auto* before = panel();
    // This builds a new panel in the same tab. The old one held the focus, and without passing it
    // on the next key would reach no panel.
    opened.replaceCurrentlyViewedDataset(datasets[1]);  // as the arrow keys do
    ASSERT_NE(panel(), before);
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return panel()->hasFocus(); }));
    // The intent starts at the widget that has the focus, as a key press would.
    EXPECT_TRUE(dispatchIntent(QApplication::focusWidget(), HomeIntent::NextFileIntent));
}

TEST_F(StripFixture, OnlyViewedPanelsRefresh)
{
    open(0);
    auto* ordinary = panel();
    opened.updateLiveDataset(datasets[3]);
    auto* live = panel();
    ASSERT_NE(ordinary, live);
    // The current tab keeps refreshing while the live tab is shown, and so does the live tab.
    EXPECT_TRUE(ordinary->isDatasetViewed());
    EXPECT_TRUE(live->isDatasetViewed());
    // Both panel pointers are used after this switch, so the strip has to keep both panels alive.
    strip.tabBar()->setCurrentIndex(0);
    opened.setCurrentViewDataset(opened.openedDatasets().front());
    EXPECT_FALSE(live->isDatasetViewed());
    // The live panel still exists, but a refresher whose panel is not viewed turns the tick down.
    EXPECT_FALSE(live->refresher().tickLocal());
    EXPECT_TRUE(ordinary->refresher().tickLocal());
}

}  // namespace
}  // namespace sondrix::ui::opened::testing
