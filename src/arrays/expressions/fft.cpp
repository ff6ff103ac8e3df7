/*
 * Runs the real-input Fourier transforms through native functions resolved by symbol on each call,
 * and computes the matching frequency axis from length and spacing.
 */
#include "arrays/expressions/fft.h"

#include "arrays/array_generators.h"
#include "arrays/expressions/call_library.h"

namespace sondrix::arrays {

namespace {
using TransformFn = void* (*)(void*, int32_t);
constexpr int32_t kOption = 1;
}  // namespace

// A missing symbol raises ArrayError before the transform runs; a null result raises it
// afterwards.
NdArray rfft(const NdArray& a)
{
    auto fn = detail::lookup<TransformFn>("rfft_variant_array");
    return detail::wrapResult(fn(a.handle(), kOption), "rfft");
}

NdArray rfft2(const NdArray& a)
{
    auto fn = detail::lookup<TransformFn>("rfft2_variant_array");
    return detail::wrapResult(fn(a.handle(), kOption), "rfft2");
}

NdArray rFFTfreq(int64_t n, double d)
{
    // floor(n / 2) + 1, also for negative n.
    const int64_t half = n >= 0 ? n / 2 : -((-n + 1) / 2);
    const int64_t count = half + 1;
    // Even n ends at 0.5 / d, odd n half a bin lower: n = 5, d = 1 gives count 3 and stop 0.4.
    const double stop = n % 2 == 0 ? 0.5 / d : ((static_cast<double>(n) - 1) * 0.5) / static_cast<double>(n) / d;
    return linspace(count, 0.0, stop);
}

}  // namespace sondrix::arrays
