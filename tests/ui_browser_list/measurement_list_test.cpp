// The list widget over fake sources: empty states, the footer, loading more by scrolling, and tiles kept by
// the identity of their dataset object.
#include <QScrollBar>

#include <gtest/gtest.h>

#include "fake_list_sources.h"
#include "ui/browser/list/measurement_list.h"

namespace sondrix::browser::testing {
namespace {

using ui::browserlist::MeasurementList;
using ui::browserlist::MeasurementListOptions;

class MeasurementListTest : public BrowserTest {
protected:
    MeasurementList* make()
    {
        MeasurementListOptions options;
        options.list = &list;
        options.sources = sources;
        options.selection = nullptr;
        options.intervalMs = 3'600'000;
        auto* l = new MeasurementList(options, &host);
        host.resize(380, 500);
        host.show();
        l->resize(380, 500);
        l->show();
        return l;
    }
    DsListNotifier list;
    std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
    QWidget host;
};

TEST_F(MeasurementListTest, NothingFoundOnEitherSide)
{
    auto* l = make();
    ASSERT_TRUE(waitUntil([&] { return l->controller()->initialised(); }));
    EXPECT_EQ(l->emptyText(), QStringLiteral("No datasets were found. \nTry to change your selection."));
    EXPECT_TRUE(l->tiles().empty());
}

TEST_F(MeasurementListTest, WithoutScopeTheHintWaitsAndNothingLoads)
{
    sources->scope = false;
    auto* l = make();
    processEventsFor(std::chrono::milliseconds(50));
    // The hint is there but shows only after its delay.
    EXPECT_EQ(l->emptyText(), QString());
    EXPECT_TRUE(l->findChild<QWidget*>(QStringLiteral("selectScopeText")) != nullptr);
    EXPECT_TRUE(sources->calls.empty());
}

TEST_F(MeasurementListTest, ScrollingToTheEndLoadsTheNextPage)
{
    sources->localSide = numbered(25, 1, 1000);
    sources->remoteSide = numbered(3, 2, 2000);
    auto* l = make();
    ASSERT_TRUE(waitUntil([&] { return l->controller()->initialised(); }));
    processEventsFor(std::chrono::milliseconds(30));
    // 20 of the 23 held show (the local side is not exhausted), then the progress indicator.
    EXPECT_EQ(l->controller()->currentPage(), 1);
    EXPECT_EQ(l->tiles().size(), 20u);
    EXPECT_TRUE(l->isProgressShown());
    QScrollBar* bar = l->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] {
        bar->setValue(bar->maximum());
        return l->controller()->bothExhausted();
    }));
    ASSERT_TRUE(waitUntil([&] { return l->tiles().size() == 28u; }));
    EXPECT_EQ(l->footerText(), QStringLiteral("No more data to load"));
    EXPECT_FALSE(l->isProgressShown());
    EXPECT_EQ(sources->calls[2].offset, 20);
}

TEST_F(MeasurementListTest, TilesAreKeptWhileTheirDatasetKeepsItsObject)
{
    sources->localSide = numbered(3, 1, 100);
    auto* l = make();
    ASSERT_TRUE(waitUntil([&] { return l->tiles().size() == 3u; }));
    const auto before = l->tiles();
    list.updateDataset(list.datasets()[1]);
    EXPECT_EQ(l->tiles(), before);

    list.replaceDataset(list.datasets()[1]->copyWith());
    const auto after = l->tiles();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[1]->dataset(), list.datasets()[1]);
}

}  // namespace
}  // namespace sondrix::browser::testing
