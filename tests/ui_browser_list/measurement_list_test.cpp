// The list widget over fake sources: empty states, the footer, loading more by scrolling, tiles built only for
// the rows in reach, and tiles kept by the identity of their dataset object.
#include <QScrollBar>

#include <gtest/gtest.h>

#include "fake_list_sources.h"
#include "support/fake_timers.h"
#include "ui/browser/list/measurement_list.h"
#include "ui/widgets/delayed_widget.h"

namespace sondrix::browser::testing {
namespace {

using ui::browserlist::MeasurementList;
using ui::browserlist::MeasurementListOptions;

// Drives the list widget over fake sources and a dataset list that the tests fill themselves. The
// sources are usually prepared before the widget is built, because it starts loading on its own,
// and the tests then poll its controller for the state they need. They follow one path: pages
// arrive from a local and a remote side, datasets become rows, and rows within reach of the
// viewport become tiles. Scrolling drives both the loading of pages and the exchange of tiles.
class MeasurementListTest : public BrowserTest {
protected:
    // Builds the widget in a host of 380 by 500 pixels, which decides how many rows are in view.
    // The selection is explicitly null, so none is followed, and the interval of one hour cannot
    // elapse during a test and disturb the recorded calls. The host owns the widget.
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
    // Declared last and therefore destroyed first, taking the widgets it owns with it while the
    // list they point to still exists.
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
    // Has to exist before the widget is built, so that the widget's delay runs on it. The test
    // then steps to 1999 ms and on to 2000 ms, exactly around the moment the hint appears, without
    // real waiting.
    sondrix::testing::FakeTimers timers;
    auto* l = make();
    // The hint is there but shows only after its delay.
    timers.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(l->emptyText(), QString());
    auto* hint = l->findChild<ui::DelayedWidget*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->child()->objectName() == QStringLiteral("selectScopeText"));
    EXPECT_FALSE(hint->isChildShown());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(hint->isChildShown());
    // Without a scope neither side may be asked, so even after the hint has appeared no call is on
    // record.
    EXPECT_TRUE(sources->calls.empty());
}

TEST_F(MeasurementListTest, ScrollingToTheEndLoadsTheNextPage)
{
    // The local side has more than one page of 20, the remote side less. The first round therefore
    // holds 20 + 3 = 23 datasets, and all pages together 25 + 3 = 28.
    sources->localSide = numbered(25, 1, 1000);
    sources->remoteSide = numbered(3, 2, 2000);
    auto* l = make();
    ASSERT_TRUE(waitUntil([&] { return l->controller()->initialised(); }));
    // 20 of the 23 held show (the local side is not exhausted), then the progress indicator.
    EXPECT_TRUE(waitUntil([&] { return l->shownCount() == 20; })) << l->shownCount();
    EXPECT_EQ(l->controller()->currentPage(), 1);
    EXPECT_TRUE(l->isProgressShown());
    QScrollBar* bar = l->scrollArea()->verticalScrollBar();
    // Goes to the end again on every poll, because each loaded page moves the maximum further down
    // and a single jump would stop at the old end.
    ASSERT_TRUE(waitUntil([&] {
        bar->setValue(bar->maximum());
        return l->controller()->bothExhausted();
    }));
    ASSERT_TRUE(waitUntil([&] { return l->shownCount() == 28; }));
    EXPECT_EQ(l->footerText(), QStringLiteral("No more data to load"));
    EXPECT_FALSE(l->isProgressShown());
    // The third call asks from offset 20, directly after the first local page, so nothing is
    // fetched twice or left out.
    EXPECT_EQ(sources->calls[2].offset, 20);
}

// 10,000 datasets held: only the rows in view and a few around them have tiles, at their rows' places, and a
// tile still in reach after a scroll is the same one.
TEST_F(MeasurementListTest, OnlyTheRowsInReachHaveTiles)
{
    std::vector<DatasetDBPtr> held;
    for (int i = 0; i < 10'000; ++i) {
        held.push_back(DatasetDB::fromLocalDataset(bundle({.uuid = uid(i + 1), .collected = 100'000 - i})));
    }
    list.addDatasets(held);
    auto* l = make();
    ASSERT_TRUE(waitUntil([&] { return l->controller()->bothExhausted() && l->shownCount() == 10'000; }));
    const int h = MeasurementList::rowHeight();
    // The division drops a partly visible row and the 1 adds it back: with rows of 80 pixels in a
    // viewport of 500 it gives 6 + 1 = 7.
    const int inView = l->scrollArea()->viewport()->height() / h + 1;
    ASSERT_TRUE(waitUntil([&] { return l->tiles().size() >= std::size_t(inView); }));
    // Rows are built ahead on both sides of the view, and one more can be touched when the scroll
    // position does not fall on a row's edge.
    const auto maxTiles = std::size_t(inView + 2 * MeasurementList::buildAheadRows + 1);
    // Checks the number of tiles, that no dropped tile is left among the children, and that tile k
    // stands for row firstBuiltRow() + k. The deferred deletions must be delivered before the
    // children are counted, or tiles waiting for deletion would be counted too.
    const auto check = [&](const char* where) {
        const auto tiles = l->tiles();
        EXPECT_GE(tiles.size(), std::size_t(inView)) << where;
        EXPECT_LE(tiles.size(), maxTiles) << where;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the dropped tiles are gone
        EXPECT_EQ(l->findChildren<ui::browserlist::MeasurementListTile*>().size(), tiles.size()) << where;
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const auto row = std::size_t(l->firstBuiltRow()) + k;
            EXPECT_EQ(tiles[k]->dataset(), list.datasets()[row]) << where;
            EXPECT_EQ(tiles[k]->y(), int(row) * h) << where;
        }
    };
    check("top");
    EXPECT_EQ(l->firstBuiltRow(), 0);

    QScrollBar* bar = l->scrollArea()->verticalScrollBar();
    // A scroll bar clamps setValue to its maximum, so the range must cover the target row before
    // the jump.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 9'000 * h; }));
    bar->setValue(5'000 * h);
    ASSERT_TRUE(waitUntil([&] { return l->firstBuiltRow() == 5'000 - MeasurementList::buildAheadRows; }));
    check("middle");
    EXPECT_EQ(l->firstBuiltRow(), 5'000 - MeasurementList::buildAheadRows);
    const auto middle = l->tiles();
    bar->setValue(5'000 * h + h);  // one row further: the tiles still in reach stay
    // One row further the first built row also moves by one, so the tile that had index
    // buildAheadRows is now one place earlier. Comparing pointers proves that it was kept and not
    // rebuilt.
    EXPECT_EQ(l->tiles()[MeasurementList::buildAheadRows - 1], middle[MeasurementList::buildAheadRows]);

    bar->setValue(bar->maximum());
    ASSERT_TRUE(
        waitUntil([&] { return !l->tiles().empty() && l->tiles().back()->dataset() == list.datasets().back(); }));
    check("end");
    EXPECT_EQ(l->tiles().back()->dataset(), list.datasets().back());
    EXPECT_EQ(l->footerText(), QStringLiteral("No more data to load"));
}

TEST_F(MeasurementListTest, TilesAreKeptWhileTheirDatasetKeepsItsObject)
{
    sources->localSide = numbered(3, 1, 100);
    auto* l = make();
    ASSERT_TRUE(waitUntil([&] { return l->tiles().size() == 3u; }));
    const auto before = l->tiles();
    list.updateDataset(list.datasets()[1]);
    // The vectors compare tile pointers, so an update that passes the same dataset object must
    // leave every tile in place.
    EXPECT_EQ(l->tiles(), before);

    // copyWith() gives a new object for the same dataset. Only that row's tile may be replaced,
    // since tiles go by the object and not by its id.
    list.replaceDataset(list.datasets()[1]->copyWith());
    const auto after = l->tiles();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    // The old pointer is only compared, not followed, because its tile may already have been
    // deleted.
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[1]->dataset(), list.datasets()[1]);
}

// The list starts over on each change of the selection its services carry, unless it was told to follow none.
TEST_F(MeasurementListTest, FollowsTheSelectionOfItsServicesUnlessGivenNone)
{
    const struct {
        const char* what;
        bool none;
        bool startsOver;
    } cases[] = {
        {"the services' selection", false, true},
        {"no selection", true, false},
    };
    for (const auto& c : cases) {
        QuerySelectionNotifier selection;
        MeasurementListOptions options;
        options.sources = sources;
        options.services.querySelection = &selection;
        // An untouched option means the selection of the services, an explicit null means none, so
        // the two must stay distinguishable.
        if (c.none) {
            options.selection = nullptr;
        }
        options.intervalMs = 3'600'000;
        MeasurementList l(options, &host);
        ASSERT_TRUE(waitUntil([&] { return l.controller()->initialised(); })) << c.what;
        // The generation grows when the list starts over. It is read after the first load, so that
        // only the effect of the new search query is measured.
        const quint64 before = l.controller()->generation();
        selection.updateSearchQuery(QStringLiteral("x"));
        EXPECT_EQ(l.controller()->generation() > before, c.startsOver) << c.what;
    }
}

}  // namespace
}  // namespace sondrix::browser::testing
