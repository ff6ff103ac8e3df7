#pragma once
// NaN-ignoring minimum and maximum of a span, written so that the compiler can use packed min/max.
// THREADING: pure functions; safe from any thread (the one over large spans starts threads of its own).
#include <array>
#include <limits>
#include <span>
#include <utility>

#include "plotmodel/processing/in_parts.h"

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

// The same, with a large span cut into parts on a few cores: one core cannot read memory as fast as the
// packed loop consumes it. Small spans take one pass here.
inline std::pair<double, double> nanMinMaxOnCores(std::span<const double> values)
{
    constexpr std::size_t kMaxParts = 4;
    constexpr std::size_t kValuesPerPart = std::size_t(1) << 19;  // 4 MiB: below that a thread costs more
    const std::size_t parts = partsFor(values.size(), kValuesPerPart, kMaxParts);
    if (parts == 1) {
        return nanMinMax(values);
    }
    std::array<std::pair<double, double>, kMaxParts> found;
    runInParts(values.size(), parts, [&](std::size_t part, std::size_t from, std::size_t to) {
        found[part] = nanMinMax(values.subspan(from, to - from));
    });
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::pair<double, double> out{kNaN, kNaN};
    for (std::size_t t = 0; t < parts; ++t) {
        const auto [lo, hi] = found[t];
        if (!(lo <= hi)) {
            continue;  // every value of the part is NaN
        }
        out = out.first <= out.second ? std::pair{lo < out.first ? lo : out.first, hi > out.second ? hi : out.second}
                                      : std::pair{lo, hi};
    }
    return out;
}

}  // namespace sondrix::plotmodel
