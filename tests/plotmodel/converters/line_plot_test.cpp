/*
 * Turns line records into LinePlotData and checks the lines, their labels and the common axes. The
 * state supplies item names, units and the chosen x range, while the records supply the points.
 * Axis limits are taken over all records with their errors, whereas subsampling affects just the
 * points that are passed on. Degenerate ranges, differing counts of records and items, and
 * incomplete records are covered as well.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../plot_fixtures.h"
#include "converter_fixtures.h"
#include "plotmodel/converters/line_plot.h"
#include "support/qt_print.h"

using namespace sondrix::plotmodel;
using namespace sondrix::plotmodel::testing;
using T = AxisSelectionType;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first item is "a" and later ones are "b", so two items give differing labels with a common
// unit.
PlotState lineState(int items)
{
    std::vector<PlotItem> list;
    for (int i = 0; i < items; ++i) {
        list.push_back(makeItem(i == 0 ? "a" : "b", "V", {{"time", "ms", T::xAxis}}));
    }
    return PlotState(std::move(list), {});
}

TEST(ConvertRawData2LinePlots, OneLinePerRecordWithCommonAxes)
{
    PlotState state = lineState(2);
    std::vector<RawData> records;
    // Only the first record has errors, which shows that yErr is kept or left out per line.
    records.push_back(line({0, 1, 2}, {1, 2, 3}, {0.5, 0.5, 0.5}));
    records.push_back(line({-1, 5}, {4, 4}));
    const LinePlotData data = convertRawData2LinePlots(records, state);

    ASSERT_EQ(data.lines.size(), 2u);
    EXPECT_EQ(data.lines[0].label, QStringLiteral("a"));
    EXPECT_EQ(data.lines[1].label, QStringLiteral("b"));
    EXPECT_EQ(data.lines[0].x, (std::vector<double>{0, 1, 2}));
    ASSERT_TRUE(data.lines[0].yErr.has_value());
    EXPECT_FALSE(data.lines[1].yErr.has_value());
    EXPECT_EQ(data.lines[1].step, 1);
    EXPECT_FALSE(data.isSubSampled);

    EXPECT_DOUBLE_EQ(data.xAxis.minVal, -1);
    EXPECT_DOUBLE_EQ(data.xAxis.maxVal, 5);
    // Line a with errors: 0.5 to 3.5; line b with equal values: 3 to 5.
    EXPECT_DOUBLE_EQ(data.yAxis.minVal, 0.5);
    // The equal values 4, 4 are widened to 3 to 5 before the ranges are merged, so the upper limit
    // comes from line b and not from the 3.5 of line a.
    EXPECT_DOUBLE_EQ(data.yAxis.maxVal, 5);
    EXPECT_EQ(data.xAxis.label, QStringLiteral("time"));
    EXPECT_EQ(data.xAxis.unit, QStringLiteral("s"));
    EXPECT_EQ(data.yAxis.label, QStringLiteral("Multiple items"));
    EXPECT_EQ(data.xAxis.nValues, 0);
    EXPECT_EQ(data.yAxis.scaleMode, AxisScaleMode::linear);
}

// Long lines are thinned out by a step, and a chosen x range is cut out first so that zooming in
// brings the detail back.
TEST(ConvertRawData2LinePlots, SubSamplesToTheChosenRange)
{
    PlotState state = lineState(1);
    std::vector<RawData> records;
    records.push_back(line(ramp(100000), ramp(100000)));
    {
        const LinePlotData data = convertRawData2LinePlots(records, state);
        EXPECT_TRUE(data.isSubSampled);
        EXPECT_EQ(data.lines[0].step, 16);
        // Every 16th point of 100000 is kept: 100000 / 16 = 6250.
        EXPECT_EQ(data.lines[0].x.size(), 6250u);
    }
    state.axisLimits().xLimits.min = 50000;
    state.axisLimits().xLimits.max = 50100;
    {
        const LinePlotData data = convertRawData2LinePlots(records, state);
        // Still true with a step of 1, because points outside the range have been left out.
        EXPECT_TRUE(data.isSubSampled);
        EXPECT_EQ(data.lines[0].step, 1);
        // The range 50000 to 50100 holds 101 points; the rest is a margin around it.
        EXPECT_EQ(data.lines[0].x.size(), 140u);
        // The axes still cover the whole line.
        EXPECT_DOUBLE_EQ(data.xAxis.minVal, 0);
        EXPECT_DOUBLE_EQ(data.xAxis.maxVal, 99999);
    }
    // Only the maximum chosen: the minimum is the line's own.
    state.axisLimits().xLimits.min = kNaN;
    state.axisLimits().xLimits.max = 1000;
    // NaN as the minimum counts as not chosen.
    EXPECT_EQ(convertRawData2LinePlots(records, state).lines[0].x.front(), 0.0);
}

TEST(ConvertRawData2LinePlots, LabelsWhenRecordsAndItemsDifferInNumber)
{
    PlotState state = lineState(2);
    std::vector<RawData> records;
    records.push_back(line({0, 1}, {kNaN, kNaN}));
    const LinePlotData data = convertRawData2LinePlots(records, state);
    // One record for two items leaves no certain match, so the label is built from the record
    // index.
    EXPECT_EQ(data.lines[0].label, QStringLiteral("label 0"));
    EXPECT_DOUBLE_EQ(data.yAxis.minVal, 0.0);
    EXPECT_DOUBLE_EQ(data.yAxis.maxVal, 1.0);
}

TEST(ConvertRawData2LinePlots, RecordsWithoutXOrValuesFail)
{
    PlotState state = lineState(1);
    // The record starts out empty and gets only x, so values stays unset.
    std::vector<RawData> records(1);
    records[0].x = arr({1, 2});
    EXPECT_THROW(convertRawData2LinePlots(records, state), std::invalid_argument);

    std::vector<RawData> mismatched;
    // One error for three values cannot be assigned point by point.
    mismatched.push_back(line({0, 1, 2}, {1, 2, 3}, {1}));
    EXPECT_THROW(convertRawData2LinePlots(mismatched, state), std::invalid_argument);
}

TEST(ArrayLimits, ErrorsWidenTheRange)
{
    const auto values = arr({10, 100});
    const auto errors = arr({5, 50});
    // The limits are 10 - 5 = 5 and 100 + 50 = 150.
    EXPECT_EQ(getLimits(values, &errors), std::make_pair(5.0, 150.0));
    EXPECT_EQ(getLimits(arr({3, 3})), std::make_pair(2.0, 4.0));
    // The evenly spaced values 1 to 10 count as linear.
    EXPECT_TRUE(isLinScale(arr(ramp(10, 1.0))));
}

}  // namespace
