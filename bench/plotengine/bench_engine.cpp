// From a new plot state to its plot data through the dataset cache (file in the page cache): a 1-D line of
// 10^7 points and a 2000 x 2000 heat map; and the delay from a live file's flush to its re-rendered plot
// data. Each case reads the file afresh (a new cache per iteration), as a new selection would.
#include <cstdlib>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <hdf5.h>
#include <hdf5_hl.h>

#include "hdf5/h5_file.h"
#include "plotengine/client/recommendation.h"
#include "plotengine/engine/cache_manager.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"

namespace {

using namespace sondrix::plotengine;

constexpr hsize_t kLinePoints = 10'000'000;
constexpr hsize_t kMapSide = 2000;

hid_t writeDataset(hid_t file, const char* name, const std::vector<hsize_t>& dims, const std::vector<double>& data)
{
    const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    const hid_t d = H5Dcreate2(file, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data.data());
    H5Sclose(space);
    return d;
}

// "line" over "t" (10^7 points) and "map" over "row" and "col" (2000 x 2000).
const QString& dataFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        // The comparison writes the same file with h5py and hands it to both sides.
        if (const char* given = std::getenv("SONDRIX_BENCH_ENGINE_FILE")) {
            return QString::fromLocal8Bit(given);
        }
        const QString p = dir.filePath(QStringLiteral("bench.h5"));
        const hid_t file = H5Fcreate(p.toLocal8Bit().constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        std::vector<double> t(kLinePoints);
        std::vector<double> y(kLinePoints);
        for (hsize_t i = 0; i < kLinePoints; ++i) {
            t[i] = 1.0 + 1e-3 * static_cast<double>(i);
            y[i] = static_cast<double>((i * 7919) % 1000) / 1000.0;
        }
        const hid_t ts = writeDataset(file, "t", {kLinePoints}, t);
        const hid_t line = writeDataset(file, "line", {kLinePoints}, y);
        std::vector<double> axis(kMapSide);
        for (hsize_t i = 0; i < kMapSide; ++i) {
            axis[i] = static_cast<double>(i);
        }
        const hid_t row = writeDataset(file, "row", {kMapSide}, axis);
        const hid_t col = writeDataset(file, "col", {kMapSide}, axis);
        std::vector<double> map(kMapSide * kMapSide);
        for (hsize_t i = 0; i < map.size(); ++i) {
            map[i] = static_cast<double>(i % 977);
        }
        const hid_t m = writeDataset(file, "map", {kMapSide, kMapSide}, map);
        H5DSset_scale(ts, "t");
        H5DSset_scale(row, "row");
        H5DSset_scale(col, "col");
        H5DSattach_scale(line, ts, 0);
        H5DSattach_scale(m, row, 0);
        H5DSattach_scale(m, col, 1);
        for (const hid_t id : {m, col, row, line, ts}) {
            H5Dclose(id);
        }
        H5Fclose(file);
        return p;
    }();
    return path;
}

PlotState stateFor(const QString& datasetPath)
{
    auto file = sondrix::hdf5::H5File::open(dataFile());
    auto items = getPlotItemsFromH5(*file);
    file->close();
    for (const auto& item : items) {
        if (item.datasetPath == datasetPath) {
            std::vector<PlotItem> one;
            one.push_back(item);
            return PlotState(std::move(one), PlotSettings{});
        }
    }
    std::abort();
}

void renderFresh(benchmark::State& st, const QString& datasetPath, PlotType expected)
{
    PlotState state = stateFor(datasetPath);
    for (auto _ : st) {
        CacheManager cache;
        const PlotData data = generatePlotData(1, state, cache);
        if (data.plotType != expected) {
            st.SkipWithError("unexpected plot kind");
            break;
        }
        benchmark::DoNotOptimize(data);
    }
}

void BM_StateToPlotData_Line1e7(benchmark::State& st)
{
    renderFresh(st, QStringLiteral("/line"), PlotType::linePlot);
}
BENCHMARK(BM_StateToPlotData_Line1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StateToPlotData_HeatMap2000(benchmark::State& st)
{
    renderFresh(st, QStringLiteral("/map"), PlotType::heatMap);
}
BENCHMARK(BM_StateToPlotData_HeatMap2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zoom of the line of 10^7 points already in the cache: the limits are kept with the cached arrays, so only
// the window is sub-sampled.
void BM_ZoomLine1e7(benchmark::State& st)
{
    PlotState state = stateFor(QStringLiteral("/line"));
    CacheManager cache;
    generatePlotData(1, state, cache);
    double from = 100.0;
    for (auto _ : st) {
        state.axisLimits().xLimits.min = from;
        state.axisLimits().xLimits.max = from + 1000.0;
        from = from < 8000.0 ? from + 500.0 : 100.0;
        const PlotData data = generatePlotData(1, state, cache);
        if (data.plotType != PlotType::linePlot) {
            st.SkipWithError("unexpected plot kind");
            break;
        }
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_ZoomLine1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the writer's flushed append to the re-rendered plot data: the poll that finds the new cursor, the
// read of the grown dataset and the render. The worker's idle poll adds up to 60 ms before this starts.
void BM_LiveFlushToPlotData(benchmark::State& st)
{
    const char* writerPath = std::getenv("SONDRIX_SWMR_WRITER");
    if (!writerPath) {
        st.SkipWithError("set SONDRIX_SWMR_WRITER to the hdf5_swmr_writer program");
        return;
    }
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("live.h5"));
    QProcess writer;
    writer.start(QString::fromLocal8Bit(writerPath), {live, QStringLiteral("64")});
    const auto answer = [&] {
        while (!writer.canReadLine() && writer.waitForReadyRead(30000)) {
        }
        return writer.readLine();
    };
    answer();
    writer.write("append 1000\n");
    answer();
    std::vector<DimInfo> dims{
        DimInfo(QStringLiteral("/data"), QStringLiteral("r"), QString(), AxisSelection(AxisSelectionType::yAxis)),
        DimInfo(QStringLiteral("/data"), QStringLiteral("c"), QString(), AxisSelection(AxisSelectionType::xAxis))};
    std::vector<PlotItem> items;
    items.emplace_back(live, QStringLiteral("/data"),
                       DimInfo(QStringLiteral("data"), QStringLiteral("data"), QString(),
                               AxisSelection(AxisSelectionType::notApplicable)),
                       std::move(dims));
    PlotState state(std::move(items), PlotSettings{});
    CacheManager cache;
    generatePlotData(1, state, cache);
    for (auto _ : st) {
        st.PauseTiming();
        writer.write("append 100\n");
        answer();
        st.ResumeTiming();
        const auto plots = cache.getUpdatedDatasetPlotIds();
        const PlotData data = generatePlotData(1, state, cache);
        benchmark::DoNotOptimize(plots);
        benchmark::DoNotOptimize(data);
    }
    cache.removePlotId(1);
    writer.write("quit\n");
    writer.closeWriteChannel();
    writer.waitForFinished(30000);
}
BENCHMARK(BM_LiveFlushToPlotData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
