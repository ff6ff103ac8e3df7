// The hot paths of the array library: FFTs, NaN-ignoring reductions over one axis, strided slices and
// histograms. bench/peers.py holds the same work in numpy (scripts/bench).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "arrays/arrays.h"
#include "arrays/bindings/vexa_bindings.h"
#include "fft.h"

using namespace sondrix::arrays;

namespace {

// The largest prime below one million, about 5% shorter than the 2^20 points of the Pow2 cases. A
// prime length cannot be split into smaller factors, so it takes the FFT off its power-of-two
// path.
constexpr int64_t kPrime = 999983;

std::vector<std::complex<double>> complexSamples(std::size_t n)
{
    // The fixed seed gives every run the same samples, so timings of different runs compare like
    // with like.
    std::mt19937 gen(1);
    std::normal_distribution<double> dist;
    std::vector<std::complex<double>> x(n);
    for (auto& v : x) {
        v = {dist(gen), dist(gen)};
    }
    return x;
}

// Each element is NaN with probability nanFraction; 0.0 yields none, since no draw is below zero.
// The array must hold float64, or std::get throws.
NdArray realArray(const std::vector<int64_t>& shape, double nanFraction)
{
    NdArray a = NdArray::fromShape(shape);
    double* data = std::get<double*>(a.getDataPointer());
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    for (int64_t i = 0, n = a.size(); i < n; ++i) {
        const double u = dist(gen);
        // The value takes a second draw: with nanFraction 0.01, reusing u would leave out
        // everything below -49. For example, u = 0.3 and then 0.75 store 25.
        data[i] = u < nanFraction ? std::nan("") : dist(gen) * 100.0 - 50.0;
    }
    return a;
}

void complexFft(benchmark::State& state, std::size_t n)
{
    const auto input = complexSamples(n);
    std::vector<std::complex<double>> work(n);
    for (auto _ : state) {
        // The transform overwrites work, so each pass needs the input back, or it would transform
        // the previous result. The copy is part of the measured time.
        work = input;
        vexa::fft::forward(work.data(), n);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_FftComplexPow2(benchmark::State& state)
{
    complexFft(state, std::size_t{1} << 20);
}
BENCHMARK(BM_FftComplexPow2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FftComplexPrime(benchmark::State& state)
{
    complexFft(state, kPrime);
}
BENCHMARK(BM_FftComplexPrime)->Unit(benchmark::kMillisecond)->UseRealTime();

// Unlike complexFft, which reuses one buffer, each pass creates and destroys its result array
// inside the timed loop.
void realFft(benchmark::State& state, int64_t n)
{
    NdArray a = realArray({n}, 0.0);
    for (auto _ : state) {
        NdArray f = rfft(a);
        benchmark::DoNotOptimize(f.handle());
    }
}

void BM_RfftPow2(benchmark::State& state)
{
    realFft(state, int64_t{1} << 20);
}
BENCHMARK(BM_RfftPow2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RfftPrime(benchmark::State& state)
{
    realFft(state, kPrime);
}
BENCHMARK(BM_RfftPrime)->Unit(benchmark::kMillisecond)->UseRealTime();

// One axis of a 4000 x 4000 float64 array with 1% NaN.
void reduceOneAxis(benchmark::State& state, const char* symbol)
{
    NdArray a = realArray({4000, 4000}, 0.01);
    // The cast is unchecked: symbol must name a function taking an array handle, a list of axes
    // and their count, and returning an array handle.
    auto fn = reinterpret_cast<void* (*)(void*, const int64_t*, int)>(VexaBindings::instance().resolve(symbol));
    // Comes from Arg(0) or Arg(1) at the registration; either axis leaves 4000 results.
    const int64_t axis = state.range(0);
    for (auto _ : state) {
        NdArray r = NdArray::fromHandle(fn(a.handle(), &axis, 1));
        benchmark::DoNotOptimize(r.handle());
    }
}

void BM_NanMeanAxis(benchmark::State& state)
{
    reduceOneAxis(state, "nanmean_variant_array");
}
BENCHMARK(BM_NanMeanAxis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NanMaxAxis(benchmark::State& state)
{
    reduceOneAxis(state, "nanmax_variant_array");
}
BENCHMARK(BM_NanMaxAxis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every 2nd row and every 3rd column of a 4000 x 4000 float64 array, copied out.
void BM_SliceWithStep(benchmark::State& state)
{
    NdArray a = realArray({4000, 4000}, 0.0);
    // An open end runs to the last element: 2000 rows by 1334 columns (0, 3, ... 3999), about 2.7
    // million values per pass.
    const IndexList index{Slice(0, std::nullopt, 2), Slice(0, std::nullopt, 3)};
    for (auto _ : state) {
        NdArray s = a.slice(index);
        benchmark::DoNotOptimize(s.handle());
    }
}
BENCHMARK(BM_SliceWithStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 equal bins over 10^7 values, some outside the range.
void BM_Histogram(benchmark::State& state)
{
    NdArray a = realArray({10000000}, 0.0);
    for (auto _ : state) {
        // The values spread evenly over -50 to 50, so about 80% land in the range, some 8000 in
        // each bin of width 0.08.
        Histogram h = histogramLinBin(a, 1000, -40.0, 40.0);
        benchmark::DoNotOptimize(h.counts.handle());
    }
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
