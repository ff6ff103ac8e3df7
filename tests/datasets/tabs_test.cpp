/*
 * Checks how a strip of dataset tabs behaves when tabs are opened, replaced, moved and closed, and
 * the small sums behind wheel steps and tab widths. The tests build a Strip, which fills an
 * OpenedDatasetsNotifier with numbered datasets, act on it directly or through the tab actions,
 * then read back the order, the current tab and the live-tab state. The number sits in the last
 * twelve digits of the uuid, so view() and the readers in Strip have to agree on that format.
 * Signal spies are attached after the set-up, so they count just the step under test.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "datasets/opened_datasets_notifier.h"
#include "datasets/tab_actions.h"
#include "support/qt_print.h"

namespace ds = sondrix::datasets;
using sondrix::browser::DatasetDB;

namespace {

// The number is padded with zeros to twelve decimal digits, so view(20) ends in 000000000020 and
// right(12).toInt() gives 20 again. Two calls with the same number make different objects with one
// uuid. An empty name falls back to "dataset N".
sondrix::browser::DatasetDBPtr view(int i, QString name = {})
{
    auto d = std::make_shared<DatasetDB>();
    d->uuid = QStringLiteral("abcdef00-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    d->name = name.isEmpty() ? QStringLiteral("dataset %1").arg(i) : name;
    return d;
}

// A notifier with tabs 0 .. n-1 open and tab `current` current.
struct Strip {
    // The preference is captured by value and stays fixed for the life of the Strip.
    explicit Strip(int n, int current = -1, bool showLive = true) : opened([showLive] { return showLive; })
    {
        for (int i = 0; i < n; ++i) {
            opened.addNewDataset(std::make_shared<ds::OpenedDataset>(view(i)));
        }
        // Tabs were added in order from 0, so here the index of a tab equals its dataset number.
        // With -1 the current tab is left as the additions made it.
        if (current >= 0) {
            opened.setCurrentViewDataset(opened.openedDatasets()[size_t(current)]);
        }
    }
    // The dataset numbers of the tabs, in order.
    std::vector<int> order() const
    {
        std::vector<int> out;
        for (const auto& t : opened.openedDatasets()) {
            out.push_back(t->datasetUuid().right(12).toInt());
        }
        return out;
    }
    int currentNumber() const
    {
        // Dataset numbers start at 0, which leaves -1 free to mean that no tab is current.
        const auto c = opened.currentViewDataset();
        return c ? c->datasetUuid().right(12).toInt() : -1;
    }
    ds::OpenedDatasetsNotifier opened;
};

TEST(OpenedDatasetsModelTest, TheTwentyFirstTabDropsTheLeftmostEvenAfterAReorder)
{
    // Twenty tabs fill the strip. The move gives the order 5, 0, 1, 2, 3, 4, 6 and so on, so
    // dataset 20 pushes out 5, although 0 was opened first: position decides, not age.
    Strip s(20, 5);
    s.opened.reorderDataset(5, 0);  // the fifth-opened tab is now leftmost, tab 0 second
    s.opened.addNewDataset(std::make_shared<ds::OpenedDataset>(view(20)));
    ASSERT_EQ(s.opened.openedDatasets().size(), 20u);
    EXPECT_EQ(s.order().front(), 0);
    EXPECT_EQ(s.order().back(), 20);
    EXPECT_EQ(s.currentNumber(), 20);
    EXPECT_EQ(s.opened.getDatasetIfOpened(view(5)->uuid), nullptr);
}

TEST(OpenedDatasetsModelTest, AnOpenDatasetKeepsItsTabAndShowsItOverTheLiveTab)
{
    Strip s(3, 0);
    // Holds the tab object itself, to show later that the same object became current and no new
    // one took its place.
    const auto tab1 = s.opened.openedDatasets()[1];
    s.opened.updateLiveDataset(view(9));
    ASSERT_TRUE(s.opened.isLiveTabSelected());
    // The uuid is that of tab 1, but the object and its name are new. The open tab wins: the count
    // stays 3 and the name stays "dataset 1".
    s.opened.addNewDataset(std::make_shared<ds::OpenedDataset>(view(1, QStringLiteral("other object"))));
    EXPECT_EQ(s.opened.openedDatasets().size(), 3u);
    EXPECT_EQ(s.opened.currentViewDataset(), tab1);
    EXPECT_EQ(tab1->name(), QStringLiteral("dataset 1"));
    EXPECT_FALSE(s.opened.isLiveTabSelected());
}

TEST(OpenedDatasetsModelTest, ReplacingTheCurrentDatasetKeepsTheFocusScopeAndMakesANewPanel)
{
    Strip s(2, 0);
    // The tab object survives the replacement; its focus node stays, while the content generation
    // changes and the panel state returns to its defaults.
    const auto tab0 = s.opened.currentViewDataset();
    const auto focus = tab0->focusNode();
    const auto generation = tab0->contentGeneration();
    tab0->panelState().showHiddenFiles = true;
    s.opened.replaceCurrentlyViewedDataset(view(1));
    EXPECT_EQ(s.opened.currentViewDataset(), tab0);
    EXPECT_EQ(tab0->focusNode(), focus);
    EXPECT_NE(tab0->contentGeneration(), generation);
    EXPECT_FALSE(tab0->panelState().showHiddenFiles);
    EXPECT_EQ(s.order(), (std::vector<int>{1, 1}));  // open twice, no de-duplication

    // With no current tab to replace, the call opens one and makes it current.
    ds::OpenedDatasetsNotifier empty([] { return true; });
    empty.replaceCurrentlyViewedDataset(view(4));
    ASSERT_EQ(empty.openedDatasets().size(), 1u);
    EXPECT_EQ(empty.currentViewDataset(), empty.openedDatasets().front());
}

TEST(OpenedDatasetsModelTest, ANewerViewOfAnOpenDatasetKeepsThePanelAndAClosedOneChangesNothing)
{
    Strip s(2, 1);
    const auto tab1 = s.opened.currentViewDataset();
    tab1->panelState().selectedVersionKey = QStringLiteral("f_1");
    QSignalSpy spy(&s.opened, &ds::OpenedDatasetsNotifier::changed);
    // A match by uuid swaps the data inside the tab, so the selected version survives, unlike in a
    // replacement. Dataset 7 has no tab, and the count of signals stays at 1.
    s.opened.updateDatasetDb(view(1, QStringLiteral("renamed")));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(tab1->name(), QStringLiteral("renamed"));
    EXPECT_EQ(tab1->panelState().selectedVersionKey, QStringLiteral("f_1"));
    s.opened.updateDatasetDb(view(7));
    EXPECT_EQ(spy.count(), 1);
}

TEST(OpenedDatasetsModelTest, TheLiveTabIsShownOnlyWhileThePreferenceSaysSo)
{
    // The live dataset is stored in both rounds; the preference decides just whether its tab gets
    // selected. Tab 1 stays the current view dataset, and no focus is asked for.
    for (const bool showLive : {true, false}) {
        Strip s(2, 1, showLive);
        QSignalSpy focus(&s.opened, &ds::OpenedDatasetsNotifier::focusRequested);
        s.opened.updateLiveDataset(view(8));
        ASSERT_NE(s.opened.liveDataset(), nullptr);
        EXPECT_EQ(s.opened.isLiveTabSelected(), showLive) << showLive;
        EXPECT_EQ(focus.count(), 0);
        EXPECT_EQ(s.currentNumber(), 1);
    }
}

TEST(OpenedDatasetsModelTest, ClosingAllTabsShowsTheLiveTab)
{
    Strip s(3, 2);
    s.opened.removeAllDatasets();
    EXPECT_TRUE(s.opened.openedDatasets().empty());
    EXPECT_EQ(s.opened.currentViewDataset(), nullptr);
    EXPECT_TRUE(s.opened.isLiveTabSelected());
}

// One close on a fresh strip. The value closed is an index and may lie past the end; expectScroll
// is the index that closeTab returns, counted after the removal, or -1 where there is nothing to
// scroll to.
struct CloseCase {
    int count;
    int current;
    int closed;
    int expectCurrent;  // dataset number, -1: none
    bool expectLive;
    int expectScroll;
};

TEST(TabActionsTest, ClosingATabChoosesItsNeighbour)
{
    // In the third case tabs 0, 1, 2 lose 1, which leaves 0, 2. The right neighbour, dataset 2,
    // becomes current and now has index 1, hence the scroll target 1.
    const CloseCase cases[] = {
        {1, 0, 0, -1, true, -1},  // the only tab: the live tab
        {3, 2, 2, 1, false, 1},   // rightmost current: its left neighbour
        {3, 1, 1, 2, false, 1},   // current in the middle: its right neighbour
        {3, 0, 2, 0, false, -1},  // not current: the current tab stays
        {3, 0, 5, 0, false, -1},  // not open: nothing
    };
    for (const auto& c : cases) {
        Strip s(c.count, c.current);
        const int scroll = ds::closeTab(s.opened, c.closed);
        const std::string where = "closing " + std::to_string(c.closed) + " of " + std::to_string(c.count);
        EXPECT_EQ(s.currentNumber(), c.expectCurrent) << where;
        EXPECT_EQ(s.opened.isLiveTabSelected(), c.expectLive) << where;
        EXPECT_EQ(scroll, c.expectScroll) << where;
        // An index past the end closes nothing, so the full count is expected there.
        const size_t left = c.closed < c.count ? size_t(c.count - 1) : size_t(c.count);
        EXPECT_EQ(s.opened.openedDatasets().size(), left) << where;
    }
}

TEST(TabActionsTest, RemovingTheCurrentTabDirectlyLeavesNoClosedTabCurrent)
{
    Strip s(3, 1);
    // Unlike closeTab, the notifier's own removal picks no neighbour. It clears the current tab,
    // so a caller that wants one selected has to choose it.
    s.opened.removeDatasetAtIndex(1);
    EXPECT_EQ(s.opened.currentViewDataset(), nullptr);
    EXPECT_EQ(s.opened.currentIndex(), -1);
    s.opened.removeDatasetAtIndex(7);  // out of range: nothing
    EXPECT_EQ(s.opened.openedDatasets().size(), 2u);
}

TEST(TabActionsTest, ClosingTabsToTheRightOrAllOthersKeepsTheClickedTabCurrent)
{
    // The current tab 4 is among those closed, so the clicked tab 1 has to take over.
    Strip right(5, 4);
    ds::closeTabsToTheRight(right.opened, 1);
    EXPECT_EQ(right.order(), (std::vector<int>{0, 1}));
    EXPECT_EQ(right.currentNumber(), 1);

    Strip others(5, 0);
    QSignalSpy spy(&others.opened, &ds::OpenedDatasetsNotifier::changed);
    ds::closeOtherTabs(others.opened, 2);
    EXPECT_EQ(others.order(), (std::vector<int>{2}));
    EXPECT_EQ(others.currentNumber(), 2);
    // One signal for the selection plus four for the removed tabs 0, 1, 3 and 4 makes five.
    EXPECT_EQ(spy.count(), 5);  // made current, then one per removed tab
}

TEST(TabActionsTest, TheSelectedTabStaysSelectedAcrossAMove)
{
    struct Case {
        int selected, from, to, expected;
    };
    // The target is the index after the tab was taken out. Moving 0 to 3 turns 0 1 2 3 4 into 1 2
    // 3 0 4, so selected tab 2 drops to index 1; moving 4 to 1 gives 0 4 1 2 3 and lifts it to 3.
    const Case cases[] = {
        {0, 0, 4, 4},  // the selected tab itself moves to the end
        {2, 0, 3, 1},  // a tab from the left moves across it
        {2, 4, 1, 3},  // a tab from the right moves across it
        {2, 3, 4, 2},  // a move beside it
        {2, 0, 2, 1},  // lands on its place from the left
        {2, 4, 2, 3},  // lands on its place from the right
    };
    for (const auto& c : cases) {
        Strip s(5, c.selected);
        s.opened.reorderDataset(c.from, c.to);
        EXPECT_EQ(s.opened.currentIndex(), c.expected) << c.selected << " " << c.from << "->" << c.to;
    }
}

TEST(TabActionsTest, WheelAndWidthMaths)
{
    // The sign of the delta picks the direction and its size does not matter: -1 moves a whole
    // tab, as -120 does. The result is held within 0 and count - 1.
    EXPECT_EQ(ds::wheelTarget(2, 120, 3), 2);   // at the last tab
    EXPECT_EQ(ds::wheelTarget(0, -120, 3), 0);  // at the first
    EXPECT_EQ(ds::wheelTarget(1, 120, 3), 2);
    EXPECT_EQ(ds::wheelTarget(1, -1, 3), 0);
    EXPECT_EQ(ds::wheelTarget(1, 0, 3), 1);

    // Widths stay between 100 and the given maximum. In the third case just the text before the
    // line break counts; the whole text would be far wider than 148.
    EXPECT_EQ(ds::tabWidth(QStringLiteral("ab"), 300), 100);
    EXPECT_EQ(ds::tabWidth(QString(40, QLatin1Char('x')), 300), 300);
    EXPECT_EQ(ds::tabWidth(QStringLiteral("abcdefghij\nmore text on the second line"), 300), 148);
    // Without a stored value the maximum is 300; 50 is raised to the lower bound of 100, and 640
    // passes unchanged.
    EXPECT_EQ(ds::maxTabWidthFrom(std::nullopt), 300);
    EXPECT_EQ(ds::maxTabWidthFrom(50), 100);
    EXPECT_EQ(ds::maxTabWidthFrom(640), 640);
}

}  // namespace
