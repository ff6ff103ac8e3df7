// Hot paths of plot data: sub-sampling a long line to its point budget and colouring a large heat map.
// bench/peers.py holds the same work in numpy (scripts/bench).
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "plotmodel/plot_state.h"
#include "plotmodel/processing/heat_map_cells.h"
#include "plotmodel/processing/heat_map_raster.h"
#include "plotmodel/processing/line_sampling.h"

using namespace sondrix::plotmodel;

namespace {

constexpr std::size_t kLinePoints = 10'000'000;
constexpr std::size_t kMapSide = 2000;

// numpy asks the kernel for huge pages for large arrays (madvise); inputs placed the same way make the
// comparison one of the sub-sampling work rather than of the allocators.
struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<double[], FreeDeleter>;

Buffer hugePageCopy(const std::vector<double>& values)
{
    constexpr std::size_t kAlign = 2 * 1024 * 1024;
    const std::size_t bytes = (values.size() * sizeof(double) + kAlign - 1) / kAlign * kAlign;
    auto* p = static_cast<double*>(std::aligned_alloc(kAlign, bytes));
    madvise(p, bytes, MADV_HUGEPAGE);
    std::memcpy(p, values.data(), values.size() * sizeof(double));
    return Buffer(p);
}

const std::vector<double>& lineX()
{
    static const std::vector<double> x = [] {
        std::vector<double> v(kLinePoints);
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = 1.0 + 1e-3 * static_cast<double>(i);
        }
        return v;
    }();
    return x;
}

// arg 0: inputs in ordinary pages; arg 1: in huge pages, as numpy places them.
struct LineInput {
    explicit LineInput(bool hugePages, const std::vector<double>& xs, const std::vector<double>& ys)
    {
        if (hugePages) {
            xBuf = hugePageCopy(xs);
            yBuf = hugePageCopy(ys);
            x = {xBuf.get(), xs.size()};
            y = {yBuf.get(), ys.size()};
        } else {
            x = xs;
            y = ys;
        }
    }
    Buffer xBuf;
    Buffer yBuf;
    std::span<const double> x;
    std::span<const double> y;
};

const std::vector<double>& randomValues(std::size_t n)
{
    static std::vector<double> values;
    if (values.size() != n) {
        std::mt19937_64 rng(42);
        std::normal_distribution<double> dist(0.0, 1.0);
        values.resize(n);
        for (auto& v : values) {
            v = dist(rng);
        }
    }
    return values;
}

// The whole line with the automatic range: stride 2048 over 10^7 points.
// The inputs of a sub-sampling benchmark, made once per process: a call that copied them anew would start
// from a cold cache, where the peer's next call finds its gathered elements still cached.
const LineInput& lineInput(bool hugePages)
{
    static const std::vector<double> ys = randomValues(kLinePoints);  // a copy: later sizes reuse that buffer
    static const LineInput ordinary(false, lineX(), ys);
    static const LineInput huge(true, lineX(), ys);
    return hugePages ? huge : ordinary;
}

void BM_SubSampleWholeLine(benchmark::State& state)
{
    const LineInput& input = lineInput(state.range(0) != 0);
    const auto x = input.x;
    const auto y = input.y;
    for (auto _ : state) {
        SubSampleData out = subSampleXY(x, y, std::nullopt, x.front(), x.back());
        benchmark::DoNotOptimize(out.x.data());
        benchmark::DoNotOptimize(out.y.data());
    }
    state.counters["points"] = static_cast<double>(subSampleXY(x, y, std::nullopt, x.front(), x.back()).x.size());
}
BENCHMARK(BM_SubSampleWholeLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A zoom onto a tenth of the line.
void BM_SubSampleZoomedLine(benchmark::State& state)
{
    const LineInput& input = lineInput(state.range(0) != 0);
    const auto x = input.x;
    const auto y = input.y;
    const double lo = x[4'000'000];
    const double hi = x[5'000'000];
    for (auto _ : state) {
        SubSampleData out = subSampleXY(x, y, std::nullopt, lo, hi);
        benchmark::DoNotOptimize(out.x.data());
    }
    state.counters["points"] = static_cast<double>(subSampleXY(x, y, std::nullopt, lo, hi).x.size());
}
BENCHMARK(BM_SubSampleZoomedLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Colours of a 2000 x 2000 map through the five default stops.
void BM_HeatMapColours(benchmark::State& state)
{
    const std::vector<double> values = randomValues(kMapSide * kMapSide);
    const auto [lo, hi] = getAxisLimits(values);
    const ColorLookup colors(generateColorMaping(LimitSelectionWithColorInfo::withInitialValues(), {lo, hi}));
    std::vector<std::uint32_t> out(values.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            out[i] = colors(values[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HeatMapColours)->Unit(benchmark::kMillisecond);

// The raster the engine sends for a 2000 x 2000 map: edges, colours into the image and the value counts
// of the colour bar, in one pass.
void BM_HeatMapRaster(benchmark::State& state)
{
    const std::vector<double> values = randomValues(kMapSide * kMapSide);
    std::vector<double> coords(kMapSide);
    for (std::size_t i = 0; i < kMapSide; ++i) {
        coords[i] = static_cast<double>(i);
    }
    for (auto _ : state) {
        const auto [lo, hi] = getAxisLimits(values);
        const ColorLookup colors(generateColorMaping(LimitSelectionWithColorInfo::withInitialValues(), {lo, hi}));
        const std::vector<double> edges = computeCellEdges(coords);
        HeatMapRaster raster =
            rasterizeHeatMap(values, edges, edges, colors, EqualBins(kValueDistributionBins, lo, hi));
        benchmark::DoNotOptimize(raster.image.constBits());
    }
}
BENCHMARK(BM_HeatMapRaster)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
