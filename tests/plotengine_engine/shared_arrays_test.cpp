// Plot data read the dataset cache's arrays without copying them, and keep them valid after the cache lets go.
#include <cstdint>
#include <vector>

#include <QDir>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "hdf5/h5_file.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

// Without units, so nothing is scaled: "t" (6 reals) and "n" (3 int32 positions) as dimension scales,
// "y" over t, "counts" (int32) over t, and "map" (n, t).
void writeFile(const QString& path)
{
    testing::Writer w(path);
    const hid_t t = w.dataset<double>(w.file(), "t", {6}, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0});
    const hid_t n = w.dataset<std::int32_t>(w.file(), "n", {3}, {10, 20, 30});
    H5DSset_scale(t, "t");
    H5DSset_scale(n, "n");
    const hid_t y = w.dataset<double>(w.file(), "y", {6}, {5.0, -1.0, 2.0, 8.0, 0.5, 3.0});
    H5DSattach_scale(y, t, 0);
    const hid_t counts = w.dataset<std::int32_t>(w.file(), "counts", {6}, {3, 1, 4, 1, 5, 9});
    H5DSattach_scale(counts, t, 0);
    std::vector<double> map(18);
    for (int i = 0; i < 18; ++i) {
        map[static_cast<std::size_t>(i)] = i;
    }
    const hid_t m = w.dataset<double>(w.file(), "map", {3, 6}, map);
    H5DSattach_scale(m, n, 0);
    H5DSattach_scale(m, t, 1);
    w.close();
}

class SharedArraysTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        path = QDir(home.path()).filePath(QStringLiteral("shared.h5"));
        writeFile(path);
        auto file = hdf5::H5File::open(path);
        items = getPlotItemsFromH5(*file);
        file->close();
    }
    PlotState stateOf(const QString& datasetPath) { return testing::stateOfItem(items, datasetPath); }
    // The cache's array of a request as the render makes it (axes whole, variables by their selections, both
    // at the plot's one extent), asked for by another plot so that plot 1's requests stay as they are.
    const double* cachedData(const QString& dataset, const std::vector<std::int64_t>& extent,
                             std::vector<arrays::Slice> slices = {})
    {
        const SharedArray& a = cache.getData(99, path, dataset, std::move(slices), {}, DataType::double_, extent);
        EXPECT_EQ(a.dtype(), arrays::DType::float64);
        return a.reals().data();
    }
    QString path;
    std::vector<PlotItem> items;
    CacheManager cache;
};

TEST_F(SharedArraysTest, AxesAndMapValuesAreTheCachedArraysThemselves)
{
    const PlotData line = generatePlotData(1, stateOf(QStringLiteral("/y")), cache);
    ASSERT_EQ(line.plotType, PlotType::linePlot);
    ASSERT_EQ(line.axisValues.size(), 1U);
    EXPECT_EQ(line.axisValues[0].values.data(), cachedData(QStringLiteral("/t"), {6}));

    const PlotData heat = generatePlotData(1, stateOf(QStringLiteral("/map")), cache);
    ASSERT_EQ(heat.plotType, PlotType::heatMap);
    const auto& item = heat.payload<HeatMapDataRaw>()->items.at(0);
    EXPECT_EQ(item.zValues.data(), cachedData(QStringLiteral("/map"), {3, 6}, {arrays::Slice(0), arrays::Slice(0)}));
    EXPECT_EQ(item.zValues.toVector(),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    // The integer axis was converted once, when read: both renders see the same reals.
    ASSERT_EQ(heat.axisValues.size(), 2U);
    EXPECT_EQ(heat.axisValues[0].values, (SharedReals{10, 20, 30}));
    const PlotData again = generatePlotData(1, stateOf(QStringLiteral("/map")), cache);
    EXPECT_EQ(again.axisValues[0].values.data(), heat.axisValues[0].values.data());
    EXPECT_EQ(again.axisValues[0].values.data(), cachedData(QStringLiteral("/n"), {3}));
}

TEST_F(SharedArraysTest, IntegerValuesAreReadAsReals)
{
    const PlotData data = generatePlotData(1, stateOf(QStringLiteral("/counts")), cache);
    ASSERT_EQ(data.plotType, PlotType::linePlot);
    const auto line = data.payload<LinePlotData>();
    EXPECT_EQ(line->lines.at(0).y, (std::vector<double>{3, 1, 4, 1, 5, 9}));
    EXPECT_DOUBLE_EQ(line->yAxis.minVal, 1);
    EXPECT_DOUBLE_EQ(line->yAxis.maxVal, 9);
}

TEST_F(SharedArraysTest, AZoomKeepsTheLimitsOfTheWholeLine)
{
    auto state = stateOf(QStringLiteral("/y"));
    const PlotData whole = generatePlotData(1, state, cache);
    state.axisLimits().xLimits.min = 2;
    state.axisLimits().xLimits.max = 3;
    const PlotData zoomed = generatePlotData(1, state, cache);
    for (const PlotData* data : {&whole, &zoomed}) {
        const auto line = data->payload<LinePlotData>();
        ASSERT_TRUE(line);
        EXPECT_DOUBLE_EQ(line->xAxis.minVal, 0);
        EXPECT_DOUBLE_EQ(line->xAxis.maxVal, 5);
        EXPECT_DOUBLE_EQ(line->yAxis.minVal, -1);
        EXPECT_DOUBLE_EQ(line->yAxis.maxVal, 8);
    }
}

TEST_F(SharedArraysTest, PlotDataOutliveTheCache)
{
    PlotData line;
    PlotData heat;
    {
        CacheManager own;
        line = generatePlotData(1, stateOf(QStringLiteral("/y")), own);
        heat = generatePlotData(2, stateOf(QStringLiteral("/map")), own);
        own.removePlotId(1);
        own.removePlotId(2);
    }
    EXPECT_EQ(line.axisValues.at(0).values, (SharedReals{0, 1, 2, 3, 4, 5}));
    const auto& item = heat.payload<HeatMapDataRaw>()->items.at(0);
    ASSERT_EQ(item.zValues.size(), 18U);
    EXPECT_DOUBLE_EQ(item.zValues[17], 17.0);
    EXPECT_EQ(heat.axisValues.at(0).values, (SharedReals{10, 20, 30}));
}

TEST_F(SharedArraysTest, ASliceOfTheMapLeavesTheCachedAxisAsItWas)
{
    // A slice of the map: the row axis is cut to one index, the column axis stays whole.
    auto state = stateOf(QStringLiteral("/map"));
    state.updateAxisSelection({AxisSelection(AxisSelectionType::slice, 1), AxisSelection(AxisSelectionType::xAxis)});
    const PlotData data = generatePlotData(1, state, cache);
    ASSERT_EQ(data.plotType, PlotType::linePlot);
    EXPECT_EQ(data.payload<LinePlotData>()->lines.at(0).y, (std::vector<double>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(cache.getData(1, path, QStringLiteral("/t")).reals(), (SharedReals{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace sondrix::plotengine
