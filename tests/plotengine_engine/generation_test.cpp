/*
 * Runs plot generation from end to end on real files and checks the plot data that come back. The
 * fixture writes one small file, discovers its plot items and closes it; a test then takes a state
 * for one dataset, changes the axis selection, settings or paths in that copy, and passes it with
 * the fixture's cache to generatePlotData. The plot type is checked before the payload of that
 * type is read. Failures are expected as error plot data too, not as exceptions. The last test
 * builds its own large file and state by hand.
 */
#include <QDir>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "hdf5/h5_file.h"
#include "plotengine/client/recommendation.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

class GenerationTest : public sondrix::testing::TempHomeTest {
protected:
    // The items must be discovered before the file is closed, and the file is closed before a test
    // runs, so every render has to open it again through the path stored in the item.
    void SetUp() override
    {
        path = QDir(home.path()).filePath(QStringLiteral("nc.h5"));
        testing::writeNetcdfFile(path);
        auto file = hdf5::H5File::open(path);
        items = getPlotItemsFromH5(*file);
        file->close();
    }
    // Each call builds a new state from a copy of the item, so a test can alter dimensions or
    // paths without spoiling the items for a later case.
    PlotState stateOf(const QString& datasetPath) { return testing::stateOfItem(items, datasetPath); }
    QString path;
    std::vector<PlotItem> items;
    // All renders of one test share this cache, while GoogleTest builds a new fixture, and so an
    // empty cache, for each test.
    CacheManager cache;
};

TEST_F(GenerationTest, OneAxisVariableBecomesALinePlotWithErrors)
{
    auto state = stateOf(QStringLiteral("/line"));
    const PlotData data = generatePlotData(1, state, cache);
    ASSERT_EQ(data.plotType, PlotType::linePlot);
    const auto line = data.payload<LinePlotData>();
    ASSERT_TRUE(line);
    ASSERT_EQ(line->lines.size(), 1U);
    // x in base units: millimetres become metres.
    EXPECT_DOUBLE_EQ(line->lines[0].x.front(), 0.010);
    // "line" has no units attribute, so its values stay as written, unlike those of x.
    EXPECT_DOUBLE_EQ(line->lines[0].y.back(), 4.0);
    // The errors come from "line_std", which "line" names in its "__std" attribute.
    EXPECT_TRUE(line->lines[0].yErr.has_value());
    EXPECT_EQ(data.stateCode, state.stateCode());
    ASSERT_EQ(data.axisValues.size(), 1U);
    // The axis values are reported in base units as well: the last x of 40 mm is 0.040.
    EXPECT_DOUBLE_EQ(data.axisValues[0].values.back(), 0.040);
}

TEST_F(GenerationTest, SubgroupVariableIsReadByItsFullPath)
{
    auto state = stateOf(QStringLiteral("/sub/v"));
    // Only the full path finds this dataset: "v" lies in the group "sub", while its scale x lies
    // at the root.
    const PlotData data = generatePlotData(1, state, cache);
    ASSERT_EQ(data.plotType, PlotType::linePlot) << data.payload<PlotError>()->message.toStdString();
    EXPECT_DOUBLE_EQ(data.payload<LinePlotData>()->lines[0].y.front(), 5.0);
}

TEST_F(GenerationTest, TwoAxisVariableAndItsAxisChoices)
{
    struct Case {
        const char* name;
        std::vector<AxisSelection> selection;
        PlotType type;
        std::int64_t columns;  // cells along x of the heat map, or points of the line
    };
    // Selections follow the dataset's axis order, time (3) and then x (4). Swapping them puts time
    // along the horizontal axis, which leaves 3 columns instead of 4.
    const Case cases[] = {
        {"as discovered",
         {AxisSelection(AxisSelectionType::yAxis), AxisSelection(AxisSelectionType::xAxis)},
         PlotType::heatMap,
         4},
        {"axes swapped",
         {AxisSelection(AxisSelectionType::xAxis), AxisSelection(AxisSelectionType::yAxis)},
         PlotType::heatMap,
         3},
        {"a row of a slice",
         {AxisSelection(AxisSelectionType::slice, 1), AxisSelection(AxisSelectionType::xAxis)},
         PlotType::linePlot,
         4},
    };
    // The state is rebuilt in each round, so one case's selection cannot leak into the next, but
    // the cache carries over: the same dataset has to give right results for different selections.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = stateOf(QStringLiteral("/temp"));
        state.updateAxisSelection(c.selection);
        const PlotData data = generatePlotData(1, state, cache);
        ASSERT_EQ(data.plotType, c.type);
        if (c.type == PlotType::heatMap) {
            const auto heat = data.payload<HeatMapDataRaw>();
            ASSERT_EQ(heat->items.size(), 1U);
            // Edges enclose the cells, so there is one more of them: 4 columns need 5 edges, and 3
            // columns need 4.
            EXPECT_EQ(heat->items[0].xEdges.size(), static_cast<std::size_t>(c.columns + 1));
        } else {
            const auto line = data.payload<LinePlotData>();
            ASSERT_EQ(line->lines[0].y.size(), static_cast<std::size_t>(c.columns));
            // Row 1 of 0..11 at 1 mV per unit.
            EXPECT_DOUBLE_EQ(line->lines[0].y.front(), 4e-3);
        }
    }
}

TEST_F(GenerationTest, FailuresBecomeErrorPlotData)
{
    {
        SCOPED_TRACE("no axis left");
        auto state = stateOf(QStringLiteral("/line"));
        // "/line" has a single dimension; making it a slice leaves nothing to put on an axis.
        state.plotItems[0].dims[0].axisSelection = AxisSelection(AxisSelectionType::slice);
        const PlotData data = generatePlotData(1, state, cache);
        EXPECT_EQ(data.plotType, PlotType::error);
        EXPECT_EQ(data.payload<PlotError>()->message,
                  QStringLiteral("Cannot process the request. No dimensions to plot."));
        // An error carries -1 here instead of the code of the state that was asked for, so it
        // cannot be matched to that state.
        EXPECT_EQ(data.stateCode, -1);
    }
    {
        SCOPED_TRACE("dimension dataset missing");
        auto state = stateOf(QStringLiteral("/line"));
        state.plotItems[0].dims[0].name = QStringLiteral("/nowhere");
        const PlotData data = generatePlotData(1, state, cache);
        EXPECT_EQ(data.plotType, PlotType::error);
        EXPECT_TRUE(data.axisValues.empty());
    }
    {
        SCOPED_TRACE("file gone");
        auto state = stateOf(QStringLiteral("/line"));
        state.plotItems[0].filePath = QDir(home.path()).filePath(QStringLiteral("missing.h5"));
        const PlotData data = generatePlotData(1, state, cache);
        EXPECT_EQ(data.plotType, PlotType::error);
        // Only the prefix is compared, because the rest is the text of the underlying error.
        EXPECT_TRUE(data.payload<PlotError>()->message.startsWith(QStringLiteral("Exception: ")));
    }
}

TEST_F(GenerationTest, LogScaleStaysLinearWhenAValueIsNotPositive)
{
    auto state = stateOf(QStringLiteral("/temp"));  // holds a 0
    // Slice 0 of time is the row 0, 1, 2, 3. Its leading 0 has no logarithm, while x runs from 10
    // to 40 mm and is positive throughout, so the two requests must be decided separately.
    state.updateAxisSelection({AxisSelection(AxisSelectionType::slice, 0), AxisSelection(AxisSelectionType::xAxis)});
    state.plotSettings.yLog = true;
    state.plotSettings.xLog = true;
    const PlotData data = generatePlotData(1, state, cache);
    ASSERT_EQ(data.plotType, PlotType::linePlot);
    EXPECT_EQ(data.payload<LinePlotData>()->yAxis.scaleMode, AxisScaleMode::linear);
    EXPECT_EQ(data.payload<LinePlotData>()->xAxis.scaleMode, AxisScaleMode::log10);

    // A heat map: x (10 to 40 mm) takes the logarithm; time and the values both hold a 0.
    auto map = stateOf(QStringLiteral("/temp"));
    map.plotSettings.xLog = true;
    map.plotSettings.yLog = true;
    map.plotSettings.zLog = true;
    const PlotData heat = generatePlotData(1, map, cache);
    ASSERT_EQ(heat.plotType, PlotType::heatMap);
    const auto& item = heat.payload<HeatMapDataRaw>()->items.at(0);
    EXPECT_EQ(item.xAxis.scaleMode, AxisScaleMode::log10);
    EXPECT_EQ(item.yAxis.scaleMode, AxisScaleMode::linear);
    EXPECT_EQ(item.zAxis.scaleMode, AxisScaleMode::linear);
}

TEST_F(GenerationTest, HistogramWithoutShownDimensionCountsAllValues)
{
    auto state = stateOf(QStringLiteral("/temp"));
    state.setReturnHistogram(true);
    state.plotSettings.histBins = 4;
    const PlotData data = generatePlotData(1, state, cache);
    ASSERT_EQ(data.plotType, PlotType::histogram) << data.payload<PlotError>()->message.toStdString();
    const auto line = data.payload<LinePlotData>();
    double total = 0;
    for (const double count : line->lines[0].y) {
        total += count;
    }
    // The sum is 3 * 4 = 12 however the values fall into the 4 bins; a smaller total would mean
    // that a value was lost, for instance the maximum 11 at the upper edge of the last bin.
    EXPECT_DOUBLE_EQ(total, 12.0);
}

TEST_F(GenerationTest, HeatMapOfSixteenMillionCellsFitsTheMemoryBudget)
{
    // A raster of 4 bytes a cell beside the values: every map the read limit lets through fits the budget,
    // also this one, which a cell mesh of 68 bytes a cell could not afford. Chunked and never written, so
    // the file stays small.
    const hsize_t side = 3980;
    // Checked at compile time, so raising the read limit or the cost per cell beyond the budget
    // breaks the build. The map below has 3980 * 3980 = 15,840,400 cells.
    static_assert(kMaxDatasetElements <= kHeatMapMemoryBudgetBytes / kHeatMapBytesPerCell);
    const QString big = QDir(home.path()).filePath(QStringLiteral("big.h5"));
    {
        testing::Writer w(big);
        testing::Writer::Layout chunked{{500, 500}, -1, {}};
        w.dataset(w.file(), "z", H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, {side, side}, nullptr, chunked);
        // Both axes hold zeros only; the test looks at sizes, not at coordinates.
        std::vector<double> axis(side);
        w.dataset<double>(w.file(), "r", {side}, axis);
        w.dataset<double>(w.file(), "c", {side}, axis);
    }
    // "r" and "c" are not attached to "z" as dimension scales, so the item is put together by
    // hand, its dimensions in the order of the dataset's axes: rows first, then columns.
    std::vector<DimInfo> dims{
        DimInfo(QStringLiteral("/r"), QStringLiteral("r"), QString(), AxisSelection(AxisSelectionType::yAxis)),
        DimInfo(QStringLiteral("/c"), QStringLiteral("c"), QString(), AxisSelection(AxisSelectionType::xAxis))};
    std::vector<PlotItem> one;
    one.emplace_back(
        big, QStringLiteral("/z"),
        DimInfo(QStringLiteral("z"), QStringLiteral("z"), QString(), AxisSelection(AxisSelectionType::notApplicable)),
        std::move(dims));
    PlotState state(std::move(one), PlotSettings{});
    const PlotData data = generatePlotData(1, state, cache);
    ASSERT_EQ(data.plotType, PlotType::heatMap);
    const auto& item = data.payload<HeatMapDataRaw>()->items.at(0);
    EXPECT_EQ(item.image.size(), QSize(3980, 3980));
    EXPECT_EQ(item.zValues.size(), std::size_t{3980} * 3980);
    EXPECT_EQ(data.axisValues.size(), 2U);
}

}  // namespace
}  // namespace sondrix::plotengine
