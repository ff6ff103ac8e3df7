/*
 * Checks how switchToNeighbourDataset moves the shown dataset along the loaded entries; it returns
 * the index it moved to, or -1 when there is nothing to move to. The Keys fixture fills the list
 * with four entries, and each test sets up the tabs, switches and reads back the current one.
 */
#include <gtest/gtest.h>

#include "browser/ds_list_notifier.h"
#include "datasets/tab_actions.h"
#include "support/qt_print.h"

namespace ds = sondrix::datasets;
using sondrix::browser::DatasetDB;
using sondrix::browser::DatasetDBPtr;

namespace {

DatasetDBPtr entry(int i)
{
    auto d = std::make_shared<DatasetDB>();
    d->uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    d->name = QStringLiteral("entry %1").arg(i);
    // The time falls as i grows: entry 0 gets 1000 seconds and entry 3 gets 997, so in a list
    // sorted newest first the index equals i.
    d->collected = sondrix::rest::UtcDateTime::fromSecondsSinceEpoch(qint64(1000 - i));
    return d;
}

// The list holds entries 0 (newest) .. 3 (oldest).
struct Keys : ::testing::Test {
    Keys() : opened([] { return true; })
    {
        for (int i = 0; i < 4; ++i) {
            entries.push_back(entry(i));
        }
        list.addDatasets(entries);
    }
    // Gives an empty string without a current tab, so a comparison fails instead of reading
    // through null.
    QString currentName() const
    {
        const auto c = opened.currentViewDataset();
        return c ? c->name() : QString();
    }
    std::vector<DatasetDBPtr> entries;
    sondrix::browser::DsListNotifier list;
    ds::OpenedDatasetsNotifier opened;
};

TEST_F(Keys, WithoutATabTheNewestOpensInBothDirections)
{
    for (const bool older : {true, false}) {
        // Each direction needs a notifier of its own, because the switch opens a tab and so
        // changes the starting point.
        ds::OpenedDatasetsNotifier fresh([] { return true; });
        EXPECT_EQ(ds::switchToNeighbourDataset(fresh, list, older), 0);
        EXPECT_EQ(fresh.currentViewDataset()->dataset(), entries[0]);
    }
    sondrix::browser::DsListNotifier empty;
    EXPECT_EQ(ds::switchToNeighbourDataset(opened, empty, true), -1);
    EXPECT_TRUE(opened.openedDatasets().empty());
}

TEST_F(Keys, ArrowsReplaceTheCurrentTabAndStopAtTheEnds)
{
    opened.addNewDataset(std::make_shared<ds::OpenedDataset>(entries[2]));
    const auto tab = opened.currentViewDataset();
    opened.updateLiveDataset(entry(9));  // the live tab is shown
    // The step starts from the current tab's entry 2, not from the live dataset on show, and also
    // leaves the live tab.
    EXPECT_EQ(ds::switchToNeighbourDataset(opened, list, true), 3);
    EXPECT_EQ(opened.currentViewDataset(), tab) << "the same tab, no new one";
    EXPECT_EQ(currentName(), QStringLiteral("entry 3"));
    EXPECT_FALSE(opened.isLiveTabSelected());
    EXPECT_EQ(ds::switchToNeighbourDataset(opened, list, true), -1) << "the oldest loaded entry";
    EXPECT_EQ(currentName(), QStringLiteral("entry 3"));
    EXPECT_EQ(ds::switchToNeighbourDataset(opened, list, false), 2);
    EXPECT_EQ(opened.openedDatasets().size(), 1u);

    // A tab whose dataset the list does not hold: nothing.
    opened.addNewDataset(std::make_shared<ds::OpenedDataset>(entry(7)));
    EXPECT_EQ(ds::switchToNeighbourDataset(opened, list, true), -1);
    EXPECT_EQ(currentName(), QStringLiteral("entry 7"));
}

}  // namespace
