/*
 * Converts small and large maps to heat map images and checks geometry, orientation, colours and
 * axis ranges. Each test passes a record and a PlotState to convertRawData2Heatmap: the record
 * supplies the numbers, the state the labels and the colour limits. The image may store rows or
 * columns in reverse, so pixels are either addressed directly, to test the orientation, or through
 * cellColor, which undoes the reversal. Inconsistent records have to be refused with an exception.
 */
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../plot_fixtures.h"
#include "converter_fixtures.h"
#include "plotmodel/converters/heat_map.h"
#include "plotmodel/processing/heat_map_cells.h"
#include "support/qt_print.h"

using namespace sondrix::plotmodel;
using namespace sondrix::plotmodel::testing;
using T = AxisSelectionType;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pixel of value column j in value row i, wherever the image puts it.
std::uint32_t cellColor(const HeatMapItemRaw& item, int i, int j)
{
    const int nx = item.image.width();
    const int ny = item.image.height();
    // With two rows and rowsReversed set, value row 0 is read from pixel row 1. The flags come
    // from the item itself, so this lookup does not test the orientation.
    return item.image.pixel(item.columnsReversed ? nx - 1 - j : j, item.rowsReversed ? ny - 1 - i : i);
}

// The y dimension comes first because value rows run along y. The prefixed units nA and mV let
// tests see the reduction to A and V.
PlotState mapState()
{
    return stateOf(makeItem("current", "nA", {{"gate", "mV", T::yAxis}, {"bias", "V", T::xAxis}}));
}

TEST(ConvertRawData2Heatmap, GeometryOfA300By200Map)
{
    PlotState state = mapState();
    // The y step of 0.5 differs from the x step, so swapped axes or a size taken from coordinates
    // would be noticed.
    const RawData record = map(ramp(300), ramp(200, 0.0, 0.5), ramp(300 * 200));
    const HeatMapItemRaw item = convertRawData2Heatmap(record, state);

    EXPECT_EQ(item.image.size(), QSize(300, 200));
    EXPECT_EQ(item.image.format(), QImage::Format_ARGB32);
    // The size counts cells, not coordinates: 200 rows high, although y covers only about 100
    // units.
    EXPECT_EQ(item.size, QSizeF(300, 200));
    EXPECT_EQ(item.offset, QPointF(0, 0));
    // Edges enclose the cells, so there is one more than there are cells.
    EXPECT_EQ(item.xEdges.size(), 301u);
    EXPECT_EQ(item.yEdges.size(), 201u);
    EXPECT_EQ(item.zValues.size(), 60000u);
    EXPECT_EQ(item.zHistogram.size(), 1000u);

    // An axis reaches half a step beyond the outer coordinates: 0 - 1/2 = -0.5 in x and 0 - 0.5/2
    // = -0.25 in y.
    EXPECT_DOUBLE_EQ(item.xAxis.minVal, -0.5);
    EXPECT_DOUBLE_EQ(item.xAxis.maxVal, 299.5);
    EXPECT_EQ(item.xAxis.nValues, 300);
    EXPECT_EQ(item.yAxis.nValues, 200);
    EXPECT_DOUBLE_EQ(item.yAxis.minVal, -0.25);
    EXPECT_EQ(item.zAxis.nValues, 1000);
    EXPECT_DOUBLE_EQ(item.zAxis.minVal, 0);
    EXPECT_DOUBLE_EQ(item.zAxis.maxVal, 59999);
    EXPECT_EQ(item.xAxis.label, QStringLiteral("bias"));
    EXPECT_EQ(item.yAxis.label, QStringLiteral("gate"));
    EXPECT_EQ(item.yAxis.unit, QStringLiteral("V"));
    EXPECT_EQ(item.zAxis.label, QStringLiteral("current"));
    EXPECT_EQ(item.zAxis.unit, QStringLiteral("A"));

    // The smallest value takes the first stop, the largest the last; ascending y puts value row 0 at the
    // bottom of the image.
    EXPECT_TRUE(item.rowsReversed);
    EXPECT_FALSE(item.columnsReversed);
    // The bottom left pixel holds value row 0, column 0, which is 0; the top right holds the last
    // value, 59999.
    EXPECT_EQ(item.image.pixel(0, 199), 0xFF000004u);
    EXPECT_EQ(item.image.pixel(299, 0), 0xFFFCFFA4u);
}

// Reversed coordinates must not flip the picture; the image has to follow the coordinate values,
// not their position in the record.
TEST(ConvertRawData2Heatmap, LargestYAtTheTopSmallestXAtTheLeftWhateverTheOrder)
{
    // Values 0 (low colour) and 1 (high colour) in a 1 x 2 or 2 x 1 map; where the high value shows.
    constexpr std::uint32_t kLow = 0xFF000004u;
    constexpr std::uint32_t kHigh = 0xFFFCFFA4u;
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<double> y;
        QSize size;
        QPoint highAt;
    };
    const Case cases[] = {
        {"y ascending: row 1 (y 2) on top", {0}, {1, 2}, {1, 2}, {0, 0}},
        {"y descending: row 1 (y 1) below", {0}, {2, 1}, {1, 2}, {0, 1}},
        {"x ascending: column 1 (x 2) on the right", {1, 2}, {0}, {2, 1}, {1, 0}},
        {"x descending: column 1 (x 1) on the left", {2, 1}, {0}, {2, 1}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlotState state = mapState();
        const HeatMapItemRaw item = convertRawData2Heatmap(map(c.x, c.y, {0, 1}), state);
        ASSERT_EQ(item.image.size(), c.size);
        EXPECT_EQ(item.image.pixel(c.highAt), kHigh);
        // The low value sits at the mirrored position. For a 1 x 2 image with the high value at
        // (0, 0) this is (0, 1); along the side of length 1 the position stays 0.
        EXPECT_EQ(item.image.pixel(c.size.width() - 1 - c.highAt.x(), c.size.height() - 1 - c.highAt.y()), kLow);
        EXPECT_EQ(cellColor(item, c.y.size() == 2 ? 1 : 0, c.x.size() == 2 ? 1 : 0), kHigh);
    }
    PlotState state = mapState();
    // A single coordinate has no neighbour to take a step from, so its cell gets width 1: from
    // -0.5 to 0.5 around 0.
    EXPECT_EQ(convertRawData2Heatmap(map({0}, {1, 2}, {0, 1}), state).xEdges, (std::vector<double>{-0.5, 0.5}));
}

TEST(ConvertRawData2Heatmap, EqualAndMissingValues)
{
    PlotState state = mapState();
    const HeatMapItemRaw equal = convertRawData2Heatmap(map({0, 1}, {0}, {3, 3}), state);
    // A range of zero width could not be scaled to colours, so it is widened by 1 on both sides: 3
    // becomes 2 to 4.
    EXPECT_DOUBLE_EQ(equal.zAxis.minVal, 2);
    EXPECT_DOUBLE_EQ(equal.zAxis.maxVal, 4);

    // NaN takes no part in the limits. With nothing else left, the range falls back to 0 to 1.
    const HeatMapItemRaw missing = convertRawData2Heatmap(map({0, 1}, {0, 1}, {kNaN, kNaN, kNaN, kNaN}), state);
    EXPECT_DOUBLE_EQ(missing.zAxis.minVal, 0);
    EXPECT_DOUBLE_EQ(missing.zAxis.maxVal, 1);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // Opaque black is distinct from the lowest colour, 0xFF000004, so a cell without a
            // value can be told from a small one.
            EXPECT_EQ(missing.image.pixel(j, i), 0xFF000000u);
        }
    }
}

TEST(ConvertRawData2Heatmap, UserColourLimitsSpanTheStops)
{
    PlotState state = mapState();
    // A reference is needed: the changes below must reach the state itself.
    auto& limits = state.axisLimits().colorLimits;
    limits.min = 0;
    limits.max = 10;
    limits.heatmapColors = {{0.0, 0xFFFF0000u}, {0.5, 0xFF00FF00u}, {1.0, 0xFF0000FFu}};
    // With limits 0 to 10, the value 5 lies at 0.5 and takes the middle stop. -5 and 20 lie
    // outside and are clamped to the first and last stop.
    const HeatMapItemRaw item = convertRawData2Heatmap(map({0, 1, 2, 3}, {0}, {-5, 5, 10, 20}), state);
    EXPECT_EQ(cellColor(item, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(cellColor(item, 0, 1), 0xFF00FF00u);
    EXPECT_EQ(cellColor(item, 0, 2), 0xFF0000FFu);
    EXPECT_EQ(cellColor(item, 0, 3), 0xFF0000FFu);
    // The colour axis and the value distribution follow the data limits, not the colour limits.
    EXPECT_DOUBLE_EQ(item.zAxis.minVal, -5);
    EXPECT_DOUBLE_EQ(item.zAxis.maxVal, 20);
    ASSERT_EQ(item.zHistogram.size(), 1000u);
    EXPECT_DOUBLE_EQ(std::accumulate(item.zHistogram.begin(), item.zHistogram.end(), 0.0), 4.0);
    EXPECT_DOUBLE_EQ(item.zHistogram.front(), 1.0);
    // The data range of 25 in 1000 bins gives a width of 0.025, so the value 5 falls into bin (5 +
    // 5) / 0.025 = 400. The maximum, 20, counts in the last bin and is not lost.
    EXPECT_DOUBLE_EQ(item.zHistogram[400], 1.0);
    EXPECT_DOUBLE_EQ(item.zHistogram.back(), 1.0);
}

TEST(ConvertRawData2Heatmap, InconsistentRecordsFail)
{
    PlotState state = mapState();
    // The values would fit the x axis, so the absent y is the one reason to fail.
    RawData noY;
    noY.x = arr({0, 1});
    noY.values = arr({1, 2});
    EXPECT_THROW(convertRawData2Heatmap(noY, state), std::invalid_argument);

    // Three columns by two rows need 6 values, but 4 are given.
    RawData wrongCount;
    wrongCount.x = arr({0, 1, 2});
    wrongCount.y = arr({0, 1});
    wrongCount.values = arr({1, 2, 3, 4});
    EXPECT_THROW(convertRawData2Heatmap(wrongCount, state), std::invalid_argument);
}

}  // namespace
