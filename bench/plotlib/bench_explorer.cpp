// Opening a data file of 200 recommended plots (150 lines of 1000 points, 50 heat maps of 100 x 100) in the
// data explorer through the process's plot engine, in a 1600 x 1000 window: the longest stall of the main
// thread from the explorer's creation until every plot has its first plot data. Reported as the benchmark's
// time; the counter "hosts" is the number of plot hosts built (the rows in view).
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <hdf5_hl.h>

#include "bench/main_thread_stall.h"
#include "h5writer/writer.h"
#include "plotengine/state_storage/plot_state_store.h"
#include "plotengine/storage/init_storage.h"
#include "plotlib/data_explorer/data_explorer.h"
#include "plotlib/grid/flex_grid.h"
#include "plotlib/plot_environment/plot_source.h"

namespace {

using namespace sondrix;

constexpr int kLines = 150;
constexpr int kMaps = 50;
constexpr hsize_t kPoints = 1000;
constexpr hsize_t kSide = 100;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& dataFile()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("plots.h5"));
        h5writer::Writer w(p);
        std::vector<double> axis(kPoints);
        for (hsize_t i = 0; i < kPoints; ++i) {
            axis[i] = 0.01 * static_cast<double>(i);
        }
        const hid_t x = w.dataset<double>(w.file(), "x", {kPoints}, axis);
        H5DSset_scale(x, "x");
        for (int k = 0; k < kLines; ++k) {
            std::vector<double> y(kPoints);
            for (hsize_t i = 0; i < kPoints; ++i) {
                y[i] = static_cast<double>((i * 7919 + static_cast<hsize_t>(k)) % 1000) / 1000.0;
            }
            const QByteArray name = QStringLiteral("line_%1").arg(k, 3, 10, QLatin1Char('0')).toLatin1();
            H5DSattach_scale(w.dataset<double>(w.file(), name.constData(), {kPoints}, y), x, 0);
        }
        std::vector<double> side(kSide);
        for (hsize_t i = 0; i < kSide; ++i) {
            side[i] = static_cast<double>(i);
        }
        const hid_t row = w.dataset<double>(w.file(), "row", {kSide}, side);
        const hid_t col = w.dataset<double>(w.file(), "col", {kSide}, side);
        H5DSset_scale(row, "row");
        H5DSset_scale(col, "col");
        for (int k = 0; k < kMaps; ++k) {
            std::vector<double> z(kSide * kSide);
            for (hsize_t i = 0; i < z.size(); ++i) {
                z[i] = static_cast<double>((i * 31 + static_cast<hsize_t>(k)) % 997);
            }
            const QByteArray name = QStringLiteral("map_%1").arg(k, 2, 10, QLatin1Char('0')).toLatin1();
            const hid_t map = w.dataset<double>(w.file(), name.constData(), {kSide, kSide}, z);
            H5DSattach_scale(map, row, 0);
            H5DSattach_scale(map, col, 1);
        }
        w.close();
        return p;
    }();
    return path;
}

bool everyPlotDelivered(const plotlib::DataExplorer& explorer)
{
    if (explorer.isLoading()) {
        return false;
    }
    for (const auto& source : explorer.sources()) {
        if (source->lastPlotData().stateCode == -1) {
            return false;  // still the placeholder
        }
    }
    return true;
}

void openRecommendedPlots(benchmark::State& state)
{
    const QString path = dataFile();
    int run = 0;
    for (auto _ : state) {
        const plotlib::ExplorerFile file{QStringLiteral("ds-bench"), QStringLiteral("f-bench_%1").arg(++run), path,
                                         QStringLiteral("<b>bench</b>")};
        auto explorer = std::make_unique<plotlib::DataExplorer>(file);
        explorer->resize(1600, 1000);
        explorer->show();
        const double stall = sondrix::bench::longestStall([&] { return everyPlotDelivered(*explorer); });
        state.SetIterationTime(stall / 1e3);
        state.counters["plots"] = static_cast<double>(explorer->plotCount());
        state.counters["hosts"] = explorer->grid() ? static_cast<double>(explorer->grid()->builtTiles()) : 0;
        state.PauseTiming();
        explorer.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(openRecommendedPlots)
    ->Name("BM_OpenRecommendedPlots")
    ->Arg(kLines + kMaps)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine keeps its plot states under HOME: a home of the benchmark's own.
    qputenv("HOME", QDir(folder().path()).filePath(QStringLiteral("home")).toLocal8Bit());
    QDir().mkpath(QString::fromLocal8Bit(qgetenv("HOME")));
    QApplication app(argc, argv);
    // As the application starts: the plot-state store first, then the engine.
    const QString store = plotengine::PlotStateStore::defaultFolder();
    QCoro::waitFor(plotengine::initStorage(store));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
