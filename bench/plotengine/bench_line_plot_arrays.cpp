// Line-plot data of a 10^7-point record through the whole converter: the limits over all points and the
// sub-sampled line. bench/peers.py holds the same work in numpy.
#include <benchmark/benchmark.h>

#include "plotmodel/converters/array_values.h"
#include "plotmodel/converters/line_plot.h"

using namespace sondrix::plotmodel;

namespace {

void BM_LinePlotData(benchmark::State& state)
{
    constexpr std::size_t n = 10'000'000;
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = 1.0 + 1e-3 * static_cast<double>(i);
        y[i] = static_cast<double>((i * 7919) % 1000) * 0.001;
    }
    std::vector<RawData> records(1);
    records[0].x = makeArray(x);
    records[0].values = makeArray(y);
    std::vector<DimInfo> dims = {DimInfo(QStringLiteral("/t"), QStringLiteral("time"), QStringLiteral("s"),
                                         AxisSelection(AxisSelectionType::xAxis))};
    std::vector<PlotItem> items;
    items.emplace_back(QStringLiteral("f.h5"), QStringLiteral("/v"),
                       DimInfo(QStringLiteral("v"), QStringLiteral("v"), QStringLiteral("V"),
                               AxisSelection(AxisSelectionType::notApplicable)),
                       dims);
    PlotState plotState(std::move(items), {});
    for (auto _ : state) {
        LinePlotData data = convertRawData2LinePlots(records, plotState);
        benchmark::DoNotOptimize(data.lines.data());
    }
}
BENCHMARK(BM_LinePlotData)->Unit(benchmark::kMillisecond);

}  // namespace
