/*
 * Checks the color bar's model: its color stops, its two limits and the zoom of its histogram.
 * Limits are stored as data values but dragged and compared as fractions of the data range, and a
 * NaN limit means automatic. Each test drives a fresh Bar, which also counts the changed signals,
 * so that both the result and the number of notifications can be checked.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "plotlib/plots/cbar/cbar_data.h"
#include "plotlib/plots/cbar/color_maps.h"

namespace sondrix::plotlib {
namespace {

using plotmodel::ColorStop;
using plotmodel::LimitSelectionWithColorInfo;

// Colors are ARGB with alpha in the highest byte, so both are opaque.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

struct Bar {
    Bar()
        : data(zAxis(), std::vector<double>(1000, 0.5), LimitSelectionWithColorInfo::withInitialValues(),
               plotmodel::AxisScaleMode::linear)
    {
        // Connected after both members are initialised, so only changes made by a test are
        // counted.
        QObject::connect(&data, &CBarData::changed, [this] { ++notified; });
    }
    // With the range 10 to 20, a value v lies at (v - 10) / 10, so 12.5 is at 0.25.
    static plotmodel::AxisInfo zAxis()
    {
        plotmodel::AxisInfo z;
        z.minVal = 10;
        z.maxVal = 20;
        return z;
    }
    CBarData data;
    int notified = 0;
};

TEST(CBarData, SortedStopsReachBothEnds)
{
    Bar bar;
    // Unsorted and short of both ends on purpose: the outermost colors must be carried on to 0 and
    // 1.
    bar.data.colorInfo.heatmapColors = {{0.8, kBlue}, {0.3, kRed}};
    const std::vector<ColorStop> expected = {{0.0, kRed}, {0.3, kRed}, {0.8, kBlue}, {1.0, kBlue}};
    EXPECT_EQ(bar.data.colorHandleGetSorted(), expected);
    EXPECT_EQ(bar.notified, 0);
}

TEST(CBarData, AutomaticLimitsAreTheDataRange)
{
    Bar bar;
    EXPECT_EQ(bar.data.limits(), std::make_pair(0.0, 1.0));
    bar.data.colorInfo.min = 12.5;
    EXPECT_EQ(bar.data.limits(), std::make_pair(0.25, 1.0));
}

TEST(CBarData, HandleDragsStopAtTheEndsAndAtEachOther)
{
    Bar bar;
    bar.data.limitHandleDragStart();
    bar.data.limitHandleDragUpdate(1, -5.0);  // far above the top
    EXPECT_EQ(bar.data.colorInfo.max, 20.0);
    bar.data.limitHandleDragUpdate(1, 0.5);  // upper down to the middle
    EXPECT_DOUBLE_EQ(bar.data.colorInfo.max, 15.0);
    // Negative moves go up. This one would take the lower limit from 0 to 0.9, the value 19, but
    // it stops at the upper limit's 15.
    bar.data.limitHandleDragUpdate(0, -0.9);  // lower above the upper
    EXPECT_DOUBLE_EQ(bar.data.colorInfo.min, 15.0);
    EXPECT_DOUBLE_EQ(bar.data.colorInfo.max, 15.0);
    EXPECT_EQ(bar.notified, 3);
}

TEST(CBarData, BandSqueezesAtTheTopAndRegainsItsWidth)
{
    Bar bar;
    bar.data.limitHandlePositionSetter(0.2, 0.6);
    // Must follow the setter, as the drag keeps the width found here, 0.4. Moving up by 0.6 would
    // give 0.8 to 1.2, cut to 0.8 to 1.0; after moves back of 0.1 and 0.4 the lower limit is at
    // 0.3 and the upper at 0.7 again.
    bar.data.limitHandleDragStart();
    bar.data.limitRegionDragUpdate(-0.6);  // up past the top
    EXPECT_NEAR(bar.data.limits().first, 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(bar.data.limits().second, 1.0);
    bar.data.limitRegionDragUpdate(0.1);  // back down: only the lower limit moves
    EXPECT_NEAR(bar.data.limits().first, 0.7, 1e-12);
    EXPECT_DOUBLE_EQ(bar.data.limits().second, 1.0);
    bar.data.limitRegionDragUpdate(0.4);  // the width of the start is back, then both move
    EXPECT_NEAR(bar.data.limits().first, 0.3, 1e-12);
    EXPECT_NEAR(bar.data.limits().second, 0.7, 1e-12);
}

TEST(CBarData, HistogramZoomIsBoundedAndResetReturnsToAutomatic)
{
    Bar bar;
    // Ten steps of 1.5 would reach about 57, so the upper bound of 5 must hold; 5 times 0.01 then
    // falls below the lower bound of 0.5.
    for (int i = 0; i < 10; ++i) {
        bar.data.histogramUpdateZoom(1.5, 0.5);
    }
    EXPECT_DOUBLE_EQ(bar.data.histZoom, 5.0);
    bar.data.histogramUpdateZoom(0.01, 0.5);
    EXPECT_DOUBLE_EQ(bar.data.histZoom, 0.5);
    bar.data.limitHandlePositionSetter(0.2, 0.4);
    bar.data.resetLimits();
    EXPECT_TRUE(std::isnan(bar.data.colorInfo.min));
    EXPECT_TRUE(std::isnan(bar.data.colorInfo.max));
    EXPECT_EQ(bar.data.histZoom, 1.0);
    EXPECT_EQ(bar.data.histOffset, 0.0);
}

TEST(CBarData, ZoomKeepsTheValueNearThePointer)
{
    Bar bar;
    bar.data.limitHandlePositionSetter(0.5, 1.0);
    bar.data.histogramUpdateZoom(2.0, 0.5);
    // Render position 1 - a = 0.5 holds the value at normalised 0.5 before and after.
    EXPECT_DOUBLE_EQ(bar.data.limitHandleRenderPositions().first, 0.5);
}

TEST(CBarData, ChoosingAMapReplacesEveryStop)
{
    Bar bar;
    bar.data.colorHandlePop(0);
    bar.data.colorHandleUpdateIdx(0, {0.1, kRed});
    bar.data.colorHandleUpdateAll(colorMaps()[2]);
    EXPECT_EQ(bar.data.colorInfo.heatmapColors, colorMaps()[2]);
    // One notification each for the removal, the single update and the replacement.
    EXPECT_EQ(bar.notified, 3);
    // An index past the stops changes nothing.
    bar.data.colorHandlePop(99);
    EXPECT_EQ(bar.notified, 3);
}

TEST(ColorMaps, SevenMapsFromZeroToOne)
{
    ASSERT_EQ(colorMaps().size(), 7u);
    for (const auto& map : colorMaps()) {
        EXPECT_EQ(map.front().position, 0.0);
        EXPECT_EQ(map.back().position, 1.0);
    }
    // Spot checks by index, which also catch a change in the order of the maps.
    EXPECT_EQ(colorMaps()[0][1].color, 0xFFFFFFFFu);
    EXPECT_EQ(colorMaps()[4].size(), 7u);
}

}  // namespace
}  // namespace sondrix::plotlib
