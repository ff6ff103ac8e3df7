/*
 * Checks the tabs of OpenedDatasetsNotifier: which one is current after an add, what happens to a
 * uuid that is already open, the limit on their number and when changed is sent. The helper tab()
 * derives the uuid from a number, so two calls with the same number give different objects for one
 * dataset.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "datasets/opened_datasets_notifier.h"
#include "support/qt_print.h"

namespace ds = sondrix::datasets;

namespace {

std::shared_ptr<ds::OpenedDataset> tab(int i)
{
    return std::make_shared<ds::OpenedDataset>(
        QStringLiteral("abcdef00-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
        QStringLiteral("dataset %1").arg(i));
}

TEST(OpenedDatasetsNotifierTest, StartsEmptyWithTheLiveTabSelected)
{
    ds::OpenedDatasetsNotifier n;
    EXPECT_TRUE(n.openedDatasets().empty());
    EXPECT_EQ(n.currentViewDataset(), nullptr);
    EXPECT_TRUE(n.isLiveDatasetSelected());
}

TEST(OpenedDatasetsNotifierTest, AddingSelectsTheTabAndAnOpenDatasetKeepsItsTab)
{
    ds::OpenedDatasetsNotifier n;
    QSignalSpy spy(&n, &ds::OpenedDatasetsNotifier::changed);
    const auto first = tab(1);
    testing::internal::CaptureStdout();
    n.addNewDataset(first);
    n.addNewDataset(tab(2));
    n.addNewDataset(tab(1));  // same uuid, another object
    const std::string out = testing::internal::GetCapturedStdout();

    // The third add only moves the selection back to an existing tab, yet it is signalled as well:
    // three signals, two tabs.
    EXPECT_EQ(spy.count(), 3);
    ASSERT_EQ(n.openedDatasets().size(), 2u);
    EXPECT_EQ(n.currentViewDataset(), first);
    EXPECT_FALSE(n.isLiveDatasetSelected());
    EXPECT_NE(out.find("set new current view: dataset 2"), std::string::npos) << out;
    EXPECT_EQ(n.getDatasetIfOpened(first->datasetUuid()), first);
    // The lookup is case-sensitive; the letters in the uuid made by tab() give toUpper something
    // to change.
    EXPECT_EQ(n.getDatasetIfOpened(first->datasetUuid().toUpper()), nullptr);
}

TEST(OpenedDatasetsNotifierTest, BeyondTwentyTabsTheOldestIsDropped)
{
    ds::OpenedDatasetsNotifier n;
    // The loop includes the limit itself, so it adds one tab too many: tabs 0 to 20 for a limit of
    // 20, of which tab 0 must go.
    for (int i = 0; i <= ds::OpenedDatasetsNotifier::maxOpenedDatasets; ++i) {
        n.addNewDataset(tab(i));
    }
    ASSERT_EQ(n.openedDatasets().size(), static_cast<size_t>(ds::OpenedDatasetsNotifier::maxOpenedDatasets));
    EXPECT_EQ(n.getDatasetIfOpened(tab(0)->datasetUuid()), nullptr);
    EXPECT_EQ(n.openedDatasets().front()->datasetUuid(), tab(1)->datasetUuid());
    EXPECT_EQ(n.currentViewDataset()->datasetUuid(), tab(20)->datasetUuid());
}

TEST(OpenedDatasetsNotifierTest, ClearingTheCurrentTabDoesNotNotify)
{
    ds::OpenedDatasetsNotifier n;
    n.addNewDataset(tab(1));
    QSignalSpy spy(&n, &ds::OpenedDatasetsNotifier::changed);
    n.setCurrentViewDataset(nullptr);
    EXPECT_EQ(n.currentViewDataset(), nullptr);
    EXPECT_EQ(spy.count(), 0);
    // Clearing the selection left the tab open, so it can still be taken from the list and
    // selected again.
    n.setCurrentViewDataset(n.openedDatasets().front());
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
