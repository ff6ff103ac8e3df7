#pragma once
// NaN-ignoring minimum and maximum of a span, written so that the compiler can use packed min/max.
// THREADING: pure function; safe from any thread.
#include <limits>
#include <span>
#include <utility>

namespace sondrix::plotmodel {

// (NaN, NaN) when every value is NaN or the span is empty.
inline std::pair<double, double> nanMinMax(std::span<const double> values)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr int kLanes = 8;  // independent chains, so that the min/max latency does not bound the loop
    // Comparisons with NaN are false, so NaN values leave both ends as they are.
    double lo[kLanes];
    double hi[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        lo[k] = kInf;
        hi[k] = -kInf;
    }
    const std::size_t n = values.size();
    const double* p = values.data();
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int k = 0; k < kLanes; ++k) {
            const double v = p[i + k];
            lo[k] = v < lo[k] ? v : lo[k];
            hi[k] = v > hi[k] ? v : hi[k];
        }
    }
    for (; i < n; ++i) {
        const double v = p[i];
        lo[0] = v < lo[0] ? v : lo[0];
        hi[0] = v > hi[0] ? v : hi[0];
    }
    double a = lo[0];
    double b = hi[0];
    for (int k = 1; k < kLanes; ++k) {
        a = lo[k] < a ? lo[k] : a;
        b = hi[k] > b ? hi[k] : b;
    }
    // Any number (infinities included) leaves a <= b; only NaN values leave the initial inf > -inf.
    if (!(a <= b)) {
        constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
        return {kNaN, kNaN};
    }
    return {a, b};
}

}  // namespace sondrix::plotmodel
