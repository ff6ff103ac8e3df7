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

PlotState mapState()
{
    return stateOf(makeItem("current", "nA", {{"gate", "mV", T::yAxis}, {"bias", "V", T::xAxis}}));
}

TEST(ConvertRawData2Heatmap, GeometryOfA300By200Map)
{
    PlotState state = mapState();
    const RawData record = map(ramp(300), ramp(200, 0.0, 0.5), ramp(300 * 200));
    const HeatMapItemRaw item = convertRawData2Heatmap(record, state);

    ASSERT_EQ(item.patches.size(), 4u);
    EXPECT_EQ(item.patches[3].colors.size(), 4u * 10848u);
    EXPECT_EQ(item.size, QSizeF(300, 200));
    EXPECT_EQ(item.offset, QPointF(0, 0));
    EXPECT_EQ(item.xEdges.size(), 301u);
    EXPECT_EQ(item.yEdges.size(), 201u);
    EXPECT_EQ(item.zValues.size(), 60000u);
    EXPECT_EQ(item.zHistogram.size(), 1000u);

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

    // The smallest value takes the first stop, the largest the last.
    EXPECT_EQ(item.patches[0].colors[0], 0xFF000004u);
    EXPECT_EQ(item.patches[3].colors.back(), 0xFFFCFFA4u);
}

TEST(ConvertRawData2Heatmap, LargestYIsDrawnAtTheTopWhateverTheOrder)
{
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        PlotState state = mapState();
        const std::vector<double> y = descending ? std::vector<double>{2, 1} : std::vector<double>{1, 2};
        const HeatMapItemRaw item = convertRawData2Heatmap(map({0}, y, {0, 1}), state);
        const auto& positions = item.patches[0].positions;
        // Row 0 (y[0]) spans ys[0]..ys[1]; the top of the unit square is 0.
        const float rowTop = std::min(positions[1], positions[5]);
        EXPECT_FLOAT_EQ(rowTop, descending ? 0.0f : 0.5f);
        // One column spans the whole width.
        EXPECT_FLOAT_EQ(positions[0], 0.0f);
        EXPECT_FLOAT_EQ(positions[2], 1.0f);
        EXPECT_EQ(item.xEdges, (std::vector<double>{-0.5, 0.5}));
    }
}

TEST(ConvertRawData2Heatmap, EqualAndMissingValues)
{
    PlotState state = mapState();
    const HeatMapItemRaw equal = convertRawData2Heatmap(map({0, 1}, {0}, {3, 3}), state);
    EXPECT_DOUBLE_EQ(equal.zAxis.minVal, 2);
    EXPECT_DOUBLE_EQ(equal.zAxis.maxVal, 4);

    const HeatMapItemRaw missing = convertRawData2Heatmap(map({0, 1}, {0, 1}, {kNaN, kNaN, kNaN, kNaN}), state);
    EXPECT_DOUBLE_EQ(missing.zAxis.minVal, 0);
    EXPECT_DOUBLE_EQ(missing.zAxis.maxVal, 1);
    for (const auto color : missing.patches[0].colors) {
        EXPECT_EQ(color, 0xFF000000u);
    }
}

TEST(ConvertRawData2Heatmap, UserColourLimitsSpanTheStops)
{
    PlotState state = mapState();
    auto& limits = state.axisLimits().colorLimits;
    limits.min = 0;
    limits.max = 10;
    limits.heatmapColors = {{0.0, 0xFFFF0000u}, {0.5, 0xFF00FF00u}, {1.0, 0xFF0000FFu}};
    const HeatMapItemRaw item = convertRawData2Heatmap(map({0, 1, 2, 3}, {0}, {-5, 5, 10, 20}), state);
    const auto& c = item.patches[0].colors;
    EXPECT_EQ(c[0], 0xFFFF0000u);
    EXPECT_EQ(c[4], 0xFF00FF00u);
    EXPECT_EQ(c[8], 0xFF0000FFu);
    EXPECT_EQ(c[12], 0xFF0000FFu);
    // The colour axis and the value distribution follow the data limits, not the colour limits.
    EXPECT_DOUBLE_EQ(item.zAxis.minVal, -5);
    EXPECT_DOUBLE_EQ(item.zAxis.maxVal, 20);
    ASSERT_EQ(item.zHistogram.size(), 1000u);
    EXPECT_DOUBLE_EQ(std::accumulate(item.zHistogram.begin(), item.zHistogram.end(), 0.0), 4.0);
    EXPECT_DOUBLE_EQ(item.zHistogram.front(), 1.0);
    EXPECT_DOUBLE_EQ(item.zHistogram[400], 1.0);
    EXPECT_DOUBLE_EQ(item.zHistogram.back(), 1.0);
}

TEST(ConvertRawData2Heatmap, InconsistentRecordsFail)
{
    PlotState state = mapState();
    RawData noY;
    noY.x = arr({0, 1});
    noY.values = arr({1, 2});
    EXPECT_THROW(convertRawData2Heatmap(noY, state), std::invalid_argument);

    RawData wrongCount;
    wrongCount.x = arr({0, 1, 2});
    wrongCount.y = arr({0, 1});
    wrongCount.values = arr({1, 2, 3, 4});
    EXPECT_THROW(convertRawData2Heatmap(wrongCount, state), std::invalid_argument);
}

}  // namespace
