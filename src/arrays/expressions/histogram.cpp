/*
 * Has the array library count the elements while linspace makes the edges from the same min, max
 * and nbins, so that counts and edges describe the same bins.
 */
#include "arrays/expressions/histogram.h"

#include "arrays/array_generators.h"
#include "arrays/expressions/call_library.h"

namespace sondrix::arrays {

Histogram histogramLinBin(const NdArray& a, int nbins, double min, double max)
{
    // Widening before the addition keeps nbins + 1 from overflowing int.
    NdArray edges = linspace(static_cast<int64_t>(nbins) + 1, min, max);
    auto fn = detail::lookup<void* (*)(void*, double, double, int)>("histogram_count_lin_bins");
    NdArray counts = detail::wrapResult(fn(a.handle(), min, max, nbins), "histogramLinBin");
    return Histogram{std::move(counts), std::move(edges)};
}

}  // namespace sondrix::arrays
