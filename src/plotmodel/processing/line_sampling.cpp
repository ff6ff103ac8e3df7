/*
 * Reduces a line to the points worth drawing for a visible x range, and finds the limits of its
 * values. subSampleXY copies short lines whole; for longer ones isLinScale decides whether
 * subSampleEven may compute indices from the spacing or subSampleUneven has to scan every x. Both
 * widen the range by kLineRangeMargin and take their stride from subSampleStep. getLimits is
 * independent of the sampling and passes its result through usableLimits.
 */
#include "plotmodel/processing/line_sampling.h"

#include "plotmodel/processing/nan_limits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace sondrix::plotmodel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Index positions are clamped to this before truncation, so no zoom value can overflow an integer.
constexpr double kIndexBound = 1e18;

// Rounds up, because a partial last stride still contributes its first element: start 3, stop 10,
// step 4 picks 3 and 7, and (7 + 3) / 4 = 2. Clipping stop to the size lets arrays of different
// length share one window.
std::int64_t stridedCount(std::size_t size, std::int64_t start, std::int64_t stop, std::int64_t step)
{
    stop = std::min(stop, static_cast<std::int64_t>(size));
    return start >= stop ? 0 : (stop - start + step - 1) / step;
}

// x, y and the errors of [start, stop) with the step, each within its own length. The arrays are walked
// in one loop: with strides far apart in memory the loads of the three arrays then overlap.
void copyStrided(SubSampleData& out, std::span<const double> x, std::span<const double> y,
                 std::optional<std::span<const double>> yErr, std::int64_t start, std::int64_t stop, std::int64_t step)
{
    const std::int64_t nx = stridedCount(x.size(), start, stop, step);
    const std::int64_t ny = stridedCount(y.size(), start, stop, step);
    const std::int64_t ne = yErr ? stridedCount(yErr->size(), start, stop, step) : 0;
    out.x.resize(static_cast<std::size_t>(nx));
    out.y.resize(static_cast<std::size_t>(ny));
    if (yErr) {
        out.yErr.emplace(static_cast<std::size_t>(ne));
    }
    // Without errors nx stands in for ne, so the missing array does not shorten the joint loop.
    // The three loops after it finish whichever arrays are longer, resuming at index start + k *
    // step.
    const std::int64_t common = std::min({nx, ny, yErr ? ne : nx});
    std::int64_t k = 0;
    for (std::int64_t i = start; k < common; ++k, i += step) {
        out.x[k] = x[i];
        out.y[k] = y[i];
        if (yErr) {
            (*out.yErr)[k] = (*yErr)[i];
        }
    }
    for (std::int64_t j = k, i = start + k * step; j < nx; ++j, i += step) {
        out.x[j] = x[i];
    }
    for (std::int64_t j = k, i = start + k * step; j < ny; ++j, i += step) {
        out.y[j] = y[i];
    }
    for (std::int64_t j = k, i = start + k * step; j < ne; ++j, i += step) {
        (*out.yErr)[j] = (*yErr)[i];
    }
}

// Truncation toward zero of an index position; NaN has no position.
std::optional<std::int64_t> indexOf(double position)
{
    // NaN passes through a clamp unchanged, and converting it to an integer is undefined, so it
    // has to leave first.
    if (std::isnan(position)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(std::clamp(position, -kIndexBound, kIndexBound)));
}

SubSampleData subSampleEven(std::span<const double> x, std::span<const double> y,
                            std::optional<std::span<const double>> yErr, double xMin, double xMax)
{
    const auto n = static_cast<std::int64_t>(x.size());
    // Relies on isLinScale having accepted x: at least two points and a finite, non-zero spacing.
    const double d = x[1] - x[0];
    // A range that is not a number shows the whole line.
    const std::int64_t i0 = indexOf((xMin - x[0]) / d).value_or(0);
    // With descending x the spacing is negative and i0 exceeds i1, which is why the window below
    // is built from their minimum and maximum.
    const std::int64_t i1 = indexOf((xMax - x[0]) / d).value_or(n);
    const std::int64_t w = i1 > i0 ? i1 - i0 : i0 - i1;
    const auto m = static_cast<std::int64_t>(kLineRangeMargin * static_cast<double>(w));
    const std::int64_t lo = std::clamp<std::int64_t>(std::min(i0, i1) - m, 0, n);
    std::int64_t hi = std::clamp<std::int64_t>(std::max(i0, i1) + m, 0, n);

    const std::int64_t step = subSampleStep(hi - lo);
    // Starting on a multiple of the step makes the picked indices the same ones while the window
    // moves, so the drawn shape stays steady under panning. With lo 1003 and step 4 the start is
    // 1000.
    std::int64_t start = lo - lo % step;  // lo >= 0, so the remainder is non-negative
    // Few samples would remain in such a window, so two more strides are added on each side. Whole
    // strides keep the start aligned, and so does the later limit at 0.
    if (hi - start < kNarrowWindowSteps * step) {
        start -= 2 * step;
        hi += 2 * step;
    }
    start = std::max<std::int64_t>(start, 0);
    hi = std::min(hi, n);

    SubSampleData out;
    copyStrided(out, x, y, yErr, start, hi, step);
    out.step = step;
    return out;
}

SubSampleData subSampleUneven(std::span<const double> x, std::span<const double> y,
                              std::optional<std::span<const double>> yErr, double xMin, double xMax)
{
    const double r = xMax - xMin;
    const double lo = xMin - kLineRangeMargin * r;
    const double hi = xMax + kLineRangeMargin * r;
    // Every kept index is used on all the arrays, so the shortest one sets the bound.
    std::size_t n = std::min(x.size(), y.size());
    if (yErr) {
        n = std::min(n, yErr->size());
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] >= lo && x[i] <= hi) {  // false for NaN
            kept.push_back(i);
        }
    }
    const std::int64_t step = subSampleStep(static_cast<std::int64_t>(kept.size()) + 1);
    SubSampleData out;
    out.step = step;
    if (yErr) {
        out.yErr.emplace();
    }
    // The stride counts kept points, not positions in x, so points outside the range or with a NaN
    // x do not thin out the visible ones.
    for (std::size_t k = 0; k < kept.size(); k += static_cast<std::size_t>(step)) {
        const std::size_t i = kept[k];
        out.x.push_back(x[i]);
        out.y.push_back(y[i]);
        if (yErr) {
            out.yErr->push_back((*yErr)[i]);
        }
    }
    return out;
}

}  // namespace

// The difference is measured against a, so the order of the arguments matters, and a zero a yields
// false.
bool isCloseRelative(double a, double b)
{
    const double diff = a - b;
    const double relative = std::fabs(diff / a);
    return relative < 1e-9;  // false for NaN
}

std::pair<double, double> getLimits(std::span<const double> values, std::optional<std::span<const double>> errors)
{
    // NaN marks that no number has been seen yet: the first valid bound replaces it, and if none
    // comes usableLimits turns the pair into (0, 1).
    double lo = kNaN;
    double hi = kNaN;
    if (errors) {
        if (errors->size() != values.size()) {
            throw std::invalid_argument("The error values (" + std::to_string(errors->size()) + ") and the values (" +
                                        std::to_string(values.size()) + ") differ in length");
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            // A value of 5 with an error of 2 offers 3 as lower and 7 as upper bound. A NaN in
            // either the value or its error removes the point from both.
            const double a = values[i] - (*errors)[i];
            const double b = values[i] + (*errors)[i];
            if (!std::isnan(a) && (std::isnan(lo) || a < lo)) {
                lo = a;
            }
            if (!std::isnan(b) && (std::isnan(hi) || b > hi)) {
                hi = b;
            }
        }
    } else {
        std::tie(lo, hi) = nanMinMaxOnCores(values);
    }
    return usableLimits({lo, hi});
}

std::pair<double, double> usableLimits(std::pair<double, double> limits)
{
    const auto [lo, hi] = limits;
    // Comes before the equality test so that equal infinities also end as (0, 1); finite equal
    // limits such as 7 and 7 become 6 and 8.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return {0.0, 1.0};
    }
    if (lo == hi) {
        return {lo - 1.0, hi + 1.0};
    }
    return {lo, hi};
}

bool isLinScale(std::span<const double> x)
{
    const auto n = static_cast<std::int64_t>(x.size());
    if (n < 2) {
        return false;
    }
    const double d = x[1] - x[0];
    if (d == 0.0 || !std::isfinite(d)) {
        return false;  // no index can be computed from a zero or unknown spacing
    }
    // Extrapolates the first spacing to the last index and compares only that point, so the cost
    // does not grow with the line; the points between are not examined.
    if (isCloseRelative(x[0] + static_cast<double>(n - 1) * d, x[n - 1])) {
        return true;
    }
    if (!std::isnan(x[n - 1])) {
        return false;
    }
    // For an axis ending in NaN the last real number is tested at its own index instead. Below
    // index 2 there is nothing to test, since x[0] and x[1] define the spacing themselves.
    std::int64_t k = n - 1;
    while (k >= 2 && std::isnan(x[k])) {
        --k;
    }
    if (k < 2) {
        return false;
    }
    return isCloseRelative(x[k], x[0] + static_cast<double>(k) * d);
}

std::int64_t subSampleStep(std::int64_t count)
{
    // The step serves as a divisor and a loop increment, so it must not become 0, which bit_floor
    // would return for 0.
    if (count <= 0) {
        return 1;
    }
    // The quotient is rounded up and then down to a power of two, so somewhat more than
    // kLinePointLimit points can remain: five times the limit gives a step of 4 and 1.25 times the
    // limit. With powers of two, the indices of a coarser step are a subset of those of a finer
    // one when both start on multiples.
    const auto q = static_cast<std::uint64_t>((count + kLinePointLimit - 1) / kLinePointLimit);
    return static_cast<std::int64_t>(std::bit_floor(q));
}

SubSampleData subSampleXY(std::span<const double> x, std::span<const double> y,
                          std::optional<std::span<const double>> yErr, double xMin, double xMax)
{
    // The range is ignored here: a short line is returned complete, with each array keeping its
    // own length.
    if (static_cast<std::int64_t>(x.size()) <= kLinePointLimit) {
        SubSampleData out;
        out.x.assign(x.begin(), x.end());
        out.y.assign(y.begin(), y.end());
        if (yErr) {
            out.yErr.emplace(yErr->begin(), yErr->end());
        }
        return out;
    }
    return isLinScale(x) ? subSampleEven(x, y, yErr, xMin, xMax) : subSampleUneven(x, y, yErr, xMin, xMax);
}

}  // namespace sondrix::plotmodel
