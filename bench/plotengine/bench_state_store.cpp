// Start-up cost and size of the plot-state store after a long session of plot changes: each change saves
// the whole state of one plot. Prints, for the first start after the session and for the start after it,
// the time to open the three boxes and the size of the states box.
// Usage: bench_state_store [changes] (default 10000); other arguments are ignored.
#include <chrono>
#include <cstdio>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/box_store.h"
#include "plotengine/state_storage/plot_state_store.h"

using namespace sondrix::plotengine;
using sondrix::core::BoxStore;

namespace {

PlotState sampleState(int change)
{
    std::vector<DimInfo> dims{
        DimInfo(QStringLiteral("/time"), QStringLiteral("time"), QStringLiteral("ms"),
                AxisSelection(AxisSelectionType::yAxis)),
        DimInfo(QStringLiteral("/x"), QStringLiteral("x"), QStringLiteral("m"),
                AxisSelection(AxisSelectionType::slice, change % 50, AverageRange{1, std::nullopt}))};
    std::vector<PlotItem> items;
    items.emplace_back(QStringLiteral("/data/run_0042/measurement.h5"), QStringLiteral("/v"),
                       DimInfo(QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("mV"),
                               AxisSelection(AxisSelectionType::notApplicable), DataType::complex),
                       std::move(dims), std::nullopt, std::vector<std::int64_t>{1});
    PlotSettings settings;
    settings.histBins = 10 + change % 7;
    PlotState state(std::move(items), settings);
    AxisLimitSelection limits;
    limits.xLimits.min = change * 0.5;
    limits.colorLimits.heatmapColors = {ColorStop{0.0, 0xFF000000U}, ColorStop{1.0, 0xFFFFFFFFU}};
    state.axisLimitsByStateCode.emplace_back(11, limits);
    return state;
}

void report(const char* what, const QString& folder)
{
    const auto started = std::chrono::steady_clock::now();
    BoxStore store;
    PlotStateStore::open(folder, store);
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    const qint64 size = QFileInfo(BoxStore::boxFilePath(folder, kPlotStatesDataBox)).size();
    std::printf("%-34s open %9.2f ms   states box afterwards %10lld bytes   %lld states\n", what, elapsed.count(),
                static_cast<long long>(size), static_cast<long long>(store.box(kPlotStatesDataBox)->size()));
}

}  // namespace

int main(int argc, char** argv)
{
    const int changes = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/user_data'hive_store/");
    {
        BoxStore store;
        PlotStateStore::open(folder, store);
        PlotStateStorageManager manager(store);
        // Twenty plots over four files, changed in turn.
        for (int i = 0; i < changes; ++i) {
            manager.savePlotState(QStringLiteral("file%1").arg(i % 4), i % 5, i % 20 / 4, sampleState(i));
        }
    }
    std::printf("plot-state store after %d plot changes: states box %lld bytes\n", changes,
                static_cast<long long>(QFileInfo(BoxStore::boxFilePath(folder, kPlotStatesDataBox)).size()));
    report("first start after the session", folder);
    report("next start", folder);
    return 0;
}
