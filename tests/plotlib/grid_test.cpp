#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "plotlib/grid/grid_row.h"

namespace sondrix::plotlib {
namespace {

struct Grid {
    explicit Grid(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            items.push_back(std::make_unique<GridItem>([this] { ++resizes; }));
            raw.push_back(items.back().get());
        }
        layout = std::make_unique<GridLayout>(raw);
    }
    std::vector<GridRowLayout> lay(double w) { return layout->layout(w); }
    GridItem& operator[](std::size_t i) { return *items[i]; }

    std::vector<std::unique_ptr<GridItem>> items;
    std::vector<GridItem*> raw;
    std::unique_ptr<GridLayout> layout;
    int resizes = 0;
};

TEST(GridFirstLayout, ColumnsForTheWindowWidth)
{
    struct Case {
        double w;
        double width;
    };
    const Case cases[] = {{1000, 500}, {900, 450}, {800, 800}, {1700, 1700.0 / 3}, {450, 450}, {250, 300}};
    for (const Case& c : cases) {
        GridItem item;
        loadInitialSizes({&item}, c.w);
        EXPECT_DOUBLE_EQ(item.width, c.width) << c.w;
        EXPECT_EQ(item.rowWidth, c.w);
    }
}

TEST(GridFirstLayout, SizesOnlyOnce)
{
    GridItem item;
    loadInitialSizes({&item}, 1000);
    loadInitialSizes({&item}, 800);
    EXPECT_EQ(item.width, 500);
}

TEST(GridLayout, RowsFilledLeftToRight)
{
    Grid g(3);
    const auto rows = g.lay(1010);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].items.size(), 2u);
    EXPECT_EQ(rows[1].items.size(), 1u);
    // Sized for 1010 (505 each), shown in the 1000 the rows get.
    EXPECT_EQ(g[0].width, 505);
    EXPECT_EQ(rows[0].widths, (std::vector<double>{500, 500}));
    EXPECT_EQ(rows[0].height, 400);
    EXPECT_EQ(g[1].leftItems, std::vector<GridItem*>{&g[0]});
    EXPECT_EQ(g[0].rightItems, std::vector<GridItem*>{&g[1]});
}

TEST(GridLayout, NoSpaceRowsHoldOneTileEach)
{
    Grid g(3);
    const auto rows = g.lay(250);  // 240 for the rows
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_TRUE(row.noSpace);
        EXPECT_EQ(row.items.size(), 1u);
        EXPECT_TRUE(row.widths.empty());
        EXPECT_EQ(row.height, grid::kNoSpaceHeight);
    }
}

TEST(GridLayout, LoneTileFollowsANarrowerWindow)
{
    GridItem tile;
    tile.width = 600;
    tile.rowWidth = 1000;
    GridRow row;
    row.add(&tile, 1200);
    EXPECT_EQ(row.build(1200), std::vector<double>{600});  // wider window: factor 1

    // Narrower than the row it was sized for: × 1000/900 = 1.11.
    GridRow narrower;
    narrower.add(&tile, 900);
    EXPECT_DOUBLE_EQ(narrower.build(900)[0], 600 * 1000.0 / 900);
    // Far narrower: the factor stops at 1.2 and the row width caps it.
    tile.width = 700;
    GridRow tight;
    tight.add(&tile, 650);
    EXPECT_EQ(tight.build(650)[0], 650);
}

TEST(GridDrag, ALoneTileCutToItsRowStartsFromTheShownWidth)
{
    GridItem tile;
    tile.width = 900;
    tile.rowWidth = 900;
    GridRow row;
    row.add(&tile, 600);
    EXPECT_EQ(row.build(600), std::vector<double>{600});
    tile.updateSizeStart();
    EXPECT_EQ(tile.width, 600);
    EXPECT_EQ(tile.rowWidth, 600);
}

TEST(GridLayout, OverfullRowsShareTheWidthAboveTheMinimum)
{
    std::vector<GridItem> tiles(3);
    tiles[0].width = 1000;
    tiles[1].width = 400;
    tiles[2].width = 600;
    std::vector<GridItem*> items{&tiles[0], &tiles[1], &tiles[2]};
    // 2000 into 1500: factor 0.75 for all; the 400 tile would fall to 300 (exactly), so it is held there and the
    // others share 1200 in a second pass.
    const auto widths = GridRow::calculateAbsoluteWidths(1500, 1500, items);
    EXPECT_DOUBLE_EQ(widths[0], 750);
    EXPECT_DOUBLE_EQ(widths[1], 300);
    EXPECT_DOUBLE_EQ(widths[2], 450);
    // Into 1200 the factor is held at 0.7 in both passes: the second pass ends with what it can give.
    const auto second = GridRow::calculateAbsoluteWidths(1200, 1200, items);
    EXPECT_EQ(second, (std::vector<double>{700, 300, 420}));
}

TEST(GridLayout, RowsThatCannotShrinkEnoughStopAfterOnePass)
{
    std::vector<GridItem> tiles(2);
    tiles[0].width = 1000;
    tiles[1].width = 1000;
    std::vector<GridItem*> items{&tiles[0], &tiles[1]};
    // The factor 0.5 is held at 0.7: the widths stay over the target, and no second pass can change that.
    EXPECT_EQ(GridRow::calculateAbsoluteWidths(1000, 1000, items), (std::vector<double>{700, 700}));
}

TEST(GridDrag, HeightHasAMinimumAndTheRowFollowsAShrink)
{
    Grid g(2);
    g.lay(1010);
    g[0].updateSizeStart();
    g[0].updateSize(0, -150);
    EXPECT_EQ(g[0].height, 300);
    EXPECT_EQ(g[1].height, 300);
    g[0].updateSize(0, 120);
    EXPECT_EQ(g[0].height, 420);
    EXPECT_EQ(g[1].height, 300);  // a taller tile makes the row as tall through its height
    EXPECT_EQ(g.lay(1010)[0].height, 420);
    EXPECT_EQ(g.resizes, 2);
}

TEST(GridDrag, GrowingTakesRoomOrTheNeighbourWidth)
{
    // Room in the row: the right neighbour keeps its width.
    Grid roomy(2);
    roomy.lay(1010);
    roomy[0].width = 400;
    roomy[1].width = 400;
    roomy[0].status.size.setWidth(400);
    roomy[1].status.size.setWidth(400);
    roomy[0].updateSizeStart();
    roomy[0].updateSize(20, 0);
    EXPECT_EQ(roomy[0].width, 420);
    EXPECT_EQ(roomy[1].width, 400);

    // A full row: the nearest right neighbour gives the 20. The drag starts from the shown widths.
    Grid full(2);
    full.lay(1010);
    full[0].updateSizeStart();
    EXPECT_EQ(full[0].width, 500);
    EXPECT_EQ(full[0].rowWidth, 1000);
    full[0].updateSize(20, 0);
    EXPECT_EQ(full[0].width, 520);
    EXPECT_EQ(full[1].width, 480);
}

TEST(GridDrag, NeighbourDoesNotShrinkBelowTheMinimum)
{
    Grid g(3);
    g.lay(1210);  // W = 1210: b = 2.42, two columns of 605
    ASSERT_EQ(g.lay(1210)[0].items.size(), 2u);
    g[1].width = 305;
    g[1].status.size.setWidth(305);
    g[0].width = 895;
    g[0].status.size.setWidth(895);
    g[0].updateSizeStart();
    g[0].updateSize(20, 0);
    EXPECT_EQ(g[1].width, 300);
}

TEST(GridDrag, ShrinkingReturnsWidthToTheRight)
{
    Grid g(3);
    g.lay(1510);  // three columns of 503.33; the row is 1500 wide
    for (std::size_t i = 0; i < 3; ++i) {
        g[i].width = 500;
        g[i].status.size.setWidth(500);
        g[i].status.rowWidth = 1500;
    }
    g[0].updateSizeStart();
    g[0].updateSize(20, 0);  // the middle tile gives 20
    EXPECT_EQ(g[1].width, 480);
    g[0].updateSize(-20, 0);  // back: the 20 return to the right
    EXPECT_EQ(g[0].width, 500);
    EXPECT_EQ(g[1].width + g[2].width, 1000);
    EXPECT_EQ(g[2].width, 500);  // the farthest up to its width at drag start
    g[0].updateSizeEnd();
    EXPECT_TRUE(g[0].status.dragRightItems.empty());
}

TEST(GridDrag, ShrinkPassesToTheLeftAtTheMinimum)
{
    Grid g(2);
    g.lay(1010);
    g[1].width = 300;
    g[1].status.size.setWidth(300);
    g[0].status.size.setWidth(500);
    g[1].updateSizeStart();
    g[1].updateSize(-20, 0);
    EXPECT_EQ(g[1].width, 300);
    EXPECT_EQ(g[0].width, 480);
}

}  // namespace
}  // namespace sondrix::plotlib
