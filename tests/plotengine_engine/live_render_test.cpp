// Plots of a file that another process writes row by row, flushing its axis and its data at different
// moments: every render shows one extent, never an error.
#include <chrono>

#include <QDir>

#include <gtest/gtest.h>

#include "engine_fixtures.h"
#include "hdf5/h5_file.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"
#include "support/qt_print.h"
#include "support/temp_home.h"
#include "writer_process.h"

namespace sondrix::plotengine {
namespace {

#ifdef SONDRIX_HDF5_SWMR_WRITER

class LiveRenderTest : public sondrix::testing::TempHomeTest {};

QString errorOf(const PlotData& data)
{
    const auto error = data.payload<PlotError>();
    return error ? error->message : QString();
}

TEST_F(LiveRenderTest, ARenderNeverMixesTheExtentsOfAFileBeingWritten)
{
    const QString file = QDir(home.path()).filePath(QStringLiteral("stream.h5"));
    testing::WriterProcess writer(file, QStringLiteral("--axis-and-data"));
    writer.command("stream 2 1", "streamed");
    std::vector<PlotItem> items;
    {
        auto f = hdf5::H5File::open(file);
        items = getPlotItemsFromH5(*f);
        f->close();
    }
    const PlotState map = testing::stateOfItem(items, QStringLiteral("/data"));
    const PlotState line = testing::stateOfItem(items, QStringLiteral("/signal"));
    ASSERT_FALSE(map.plotItems.empty());
    ASSERT_FALSE(line.plotItems.empty());

    // Rows at 40 Hz; the engine polls and renders both plots as fast as it can meanwhile.
    constexpr int rows = 120;
    writer.send("stream 120 25");
    CacheManager cache;
    int renders = 0;
    std::int64_t lastRows = 0;
    bool streamed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while ((!streamed || renders < 300) && std::chrono::steady_clock::now() < deadline) {
        streamed = streamed || writer.answered("streamed");
        cache.getUpdatedDatasetPlotIds();
        const PlotData heat = generatePlotData(1, map, cache);
        ASSERT_EQ(heat.plotType, PlotType::heatMap) << "render " << renders << ": " << errorOf(heat).toStdString();
        const auto& item = heat.payload<HeatMapDataRaw>()->items.at(0);
        ASSERT_EQ(item.xEdges.size(), 17U);
        const auto ny = static_cast<std::int64_t>(item.yEdges.size()) - 1;
        ASSERT_EQ(static_cast<std::int64_t>(item.zValues.size()), 16 * ny) << "render " << renders;
        // A row shows only once it is written, and rows never go back.
        EXPECT_GE(ny, lastRows);
        EXPECT_DOUBLE_EQ(item.zValues.back(), static_cast<double>(16 * ny - 1));
        lastRows = ny;
        const PlotData trace = generatePlotData(2, line, cache);
        ASSERT_EQ(trace.plotType, PlotType::linePlot) << "render " << renders << ": " << errorOf(trace).toStdString();
        const auto& points = trace.payload<LinePlotData>()->lines.at(0);
        ASSERT_EQ(points.x.size(), points.y.size()) << "render " << renders;
        EXPECT_DOUBLE_EQ(points.y.back(), 0.5 * points.x.back());
        ++renders;
    }
    ASSERT_TRUE(streamed) << writer.errors().toStdString();
    EXPECT_GE(renders, 300);
    // Once the writer has flushed everything, the plots catch up with the last row.
    cache.getUpdatedDatasetPlotIds();
    const PlotData last = generatePlotData(1, map, cache);
    ASSERT_EQ(last.plotType, PlotType::heatMap) << errorOf(last).toStdString();
    EXPECT_EQ(last.payload<HeatMapDataRaw>()->items.at(0).yEdges.size(), static_cast<std::size_t>(rows + 2 + 1));
    EXPECT_EQ(last.axisValues.at(0).values.size(), static_cast<std::size_t>(rows + 2));
}

#endif

}  // namespace
}  // namespace sondrix::plotengine
