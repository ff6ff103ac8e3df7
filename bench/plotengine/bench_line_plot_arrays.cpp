// Line-plot data of a 10^7-point record through the whole converter. The first render scans every point for
// the limits and sub-samples the line; a re-render of the same arrays finds the limits kept with them and
// only sub-samples. bench/peers.py holds the same work in numpy.
#include <benchmark/benchmark.h>

#include "plotmodel/converters/array_values.h"
#include "plotmodel/converters/line_plot.h"

using namespace sondrix::plotmodel;

namespace {

constexpr std::size_t kPoints = 10'000'000;

std::vector<RawData> lineRecords()
{
    std::vector<double> x(kPoints);
    std::vector<double> y(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        x[i] = 1.0 + 1e-3 * static_cast<double>(i);
        y[i] = static_cast<double>((i * 7919) % 1000) * 0.001;
    }
    std::vector<RawData> records(1);
    records[0].x = makeArray(x);
    records[0].values = makeArray(y);
    return records;
}

PlotState linePlotState()
{
    std::vector<DimInfo> dims = {DimInfo(QStringLiteral("/t"), QStringLiteral("time"), QStringLiteral("s"),
                                         AxisSelection(AxisSelectionType::xAxis))};
    std::vector<PlotItem> items;
    items.emplace_back(QStringLiteral("f.h5"), QStringLiteral("/v"),
                       DimInfo(QStringLiteral("v"), QStringLiteral("v"), QStringLiteral("V"),
                               AxisSelection(AxisSelectionType::notApplicable)),
                       dims);
    return PlotState(std::move(items), {});
}

// The same arrays rendered again: the limits are kept with them (the first render, untimed, found them).
void BM_LinePlotData(benchmark::State& state)
{
    static const std::vector<RawData> records = lineRecords();
    const PlotState plotState = linePlotState();
    benchmark::DoNotOptimize(convertRawData2LinePlots(records, plotState).lines.data());
    for (auto _ : state) {
        LinePlotData data = convertRawData2LinePlots(records, plotState);
        benchmark::DoNotOptimize(data.lines.data());
    }
}
BENCHMARK(BM_LinePlotData)->Unit(benchmark::kMillisecond);

// Arrays rendered for the first time: limits over every point, then the sub-sampled line (new arrays made
// outside the timing for every call).
void BM_LinePlotDataFirstRender(benchmark::State& state)
{
    const PlotState plotState = linePlotState();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RawData> records = lineRecords();
        state.ResumeTiming();
        LinePlotData data = convertRawData2LinePlots(records, plotState);
        benchmark::DoNotOptimize(data.lines.data());
        state.PauseTiming();
        records.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinePlotDataFirstRender)->Unit(benchmark::kMillisecond);

}  // namespace
