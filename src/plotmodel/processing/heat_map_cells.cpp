/*
 * Turns axis coordinates into cell edges and limits, and values into packed 32-bit colours.
 * generateColorMaping scales the stops of the state onto a value range and sorts them; data2color
 * searches such a list afresh for each value, while ColorLookup copies it once into segments with
 * precomputed channel terms. Its constructor fills the segments first and then lets indexStops
 * choose between even spacing and buckets. Where neither is set up, low_ and high_ stay equal and
 * every lookup goes through outside().
 */
#include "plotmodel/processing/heat_map_cells.h"

#include "plotmodel/processing/nan_limits.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

namespace sondrix::plotmodel {

namespace {

double channel(std::uint32_t color, int shift)
{
    return static_cast<double>((color >> shift) & 0xFFu) / 255.0;
}

std::uint32_t packChannel(double fraction, int shift)
{
    // The clamp keeps the sum below at 255.5 or less, so no channel can spill into the bits of its
    // neighbour. Adding 0.5 before truncation rounds to the nearest step: 0.5 becomes 127.5, then
    // 128.
    const double scaled = std::clamp(fraction, 0.0, 1.0) * 255.0;
    return static_cast<std::uint32_t>(scaled + 0.5) << shift;
}

// Same order as the channel arrays of Segment and the shift 24 - 8 * c in colorIn; the fast and
// the exact path agree only while all three match.
constexpr int kShifts[4] = {24, 16, 8, 0};

}  // namespace

std::vector<double> computeCellEdges(std::span<const double> v)
{
    const std::size_t n = v.size();
    if (n == 0) {
        throw std::invalid_argument("Cannot compute the cell edges of an axis without coordinates");
    }
    if (n < 2) {
        return {v[0] - 0.5, v[0] + 0.5};
    }
    std::vector<double> edges(n + 1);
    // The end edges mirror the nearest spacing: coordinates 1, 2, 4 give edges 0.5, 1.5, 3, 5.
    // Descending coordinates give descending edges, from which blankRaster reads the direction.
    edges[0] = v[0] - (v[1] - v[0]) / 2.0;
    for (std::size_t i = 1; i < n; ++i) {
        edges[i] = (v[i - 1] + v[i]) / 2.0;
    }
    edges[n] = v[n - 1] + (v[n - 1] - v[n - 2]) / 2.0;
    return edges;
}

std::pair<double, double> getAxisLimitsReg(std::span<const double> edges)
{
    return nanMinMax(edges);
}

std::pair<double, double> getAxisLimits(std::span<const double> values)
{
    const auto [lo, hi] = nanMinMaxOnCores(values);
    // Tested before equality, since two infinities of the same sign would compare equal and stay
    // infinite after widening.
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return {0.0, 1.0};
    }
    if (lo == hi) {
        return {lo - 1.0, hi + 1.0};
    }
    return {lo, hi};
}

std::vector<ColorStop> generateColorMaping(const LimitSelectionWithColorInfo& colorLimits,
                                           std::pair<double, double> limits)
{
    const auto [cMin, cMax] = limits;
    std::vector<ColorStop> stops;
    stops.reserve(colorLimits.heatmapColors.size());
    for (const auto& stop : colorLimits.heatmapColors) {
        // Positions are fractions of the range: over (10, 30) a stop at 0.25 lands on 15.
        stops.push_back({cMin + stop.position * (cMax - cMin), stop.color});
    }
    // Stability matters for stops sharing a position: their given order decides which colour lies
    // on which side of an abrupt change.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.position < b.position; });
    return stops;
}

std::uint32_t data2color(const std::vector<ColorStop>& stops, double value)
{
    if (!std::isfinite(value) || stops.empty()) {
        return kInvalidValueColor;
    }
    if (value < stops.front().position) {
        return stops.front().color;
    }
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const double s0 = stops[i].position;
        const double s1 = stops[i + 1].position;
        // Half open, so two stops at the same position form an empty interval and the division
        // below never sees a zero width.
        if (s0 <= value && value < s1) {
            const double t = (value - s0) / (s1 - s0);
            std::uint32_t color = 0;
            for (const int shift : kShifts) {
                const double from = channel(stops[i].color, shift);
                const double to = channel(stops[i + 1].color, shift);
                color |= packChannel(from + t * (to - from), shift);
            }
            return color;
        }
    }
    return stops.back().color;
}

ColorLookup::ColorLookup(const std::vector<ColorStop>& stops)
{
    for (const auto& stop : stops) {
        values_.push_back(stop.position);
        colors_.push_back(stop.color);
    }
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const double width = stops[i + 1].position - stops[i].position;
        // Coinciding stops give an infinite reciprocal here. Such a segment is never coloured,
        // because the stepping loops of operator() move past it and outside() finds it empty.
        Segment s{stops[i].position, stops[i + 1].position, 1.0 / width, {}, {}};
        for (int c = 0; c < 4; ++c) {
            s.channels[c] = channel(stops[i].color, kShifts[c]);
            s.deltas[c] = channel(stops[i + 1].color, kShifts[c]) - s.channels[c];
            s.levels[c] = s.channels[c] * 255.0 + 0.5;
            s.steps[c] = s.deltas[c] * 255.0;
        }
        segments_.push_back(s);
    }
    indexStops();
}

void ColorLookup::indexStops()
{
    // Stops out of order or not finite keep the search of data2color (outside()).
    const bool ordered = std::is_sorted(values_.begin(), values_.end()) &&
                         std::all_of(values_.begin(), values_.end(), [](double v) { return std::isfinite(v); });
    // Returning here leaves [low_, high_) empty. A range that overflows to infinity is turned away
    // too, as the scales derived from it would be zero.
    if (!ordered || values_.size() < 2 || !(values_.back() > values_.front()) ||
        !std::isfinite(values_.back() - values_.front())) {
        return;
    }
    low_ = values_.front();
    high_ = values_.back();
    lastSegment_ = segments_.size() - 1;
    const double range = high_ - low_;
    const double step = range / static_cast<double>(segments_.size());
    bool even = true;
    // Stops at 0, 5, 10 give a step of 5 and a scale of 0.2, so 7 maps to 1.4 and segment 1. The
    // tolerance only affects the guess, as operator() compares with the real starts afterwards.
    for (std::size_t k = 0; k < values_.size(); ++k) {
        even = even && std::abs(values_[k] - (low_ + static_cast<double>(k) * step)) <= 1e-9 * range;
    }
    if (even) {
        evenScale_ = static_cast<double>(segments_.size()) / range;
        return;
    }
    // Equal buckets over the stops, each naming the last stop at or below its start; a value then finds its
    // segment by one bucket and a step or two at most.
    bucketScale_ = static_cast<double>(kBuckets) / range;
    buckets_.resize(kBuckets);
    std::size_t stop = 0;
    // Bucket starts and stops both ascend, so one forward walk fills the table. With stops 0, 1,
    // 10, bucket 409 starts just below 1 and names segment 0, bucket 410 names segment 1; the
    // value 1 falls into bucket 409 and is stepped forward.
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const double start = low_ + static_cast<double>(b) / bucketScale_;
        while (stop + 1 < values_.size() && values_[stop + 1] <= start) {
            ++stop;
        }
        buckets_[b] = static_cast<std::uint32_t>(std::min(stop, lastSegment_));
    }
}

std::uint32_t ColorLookup::exactColorIn(const Segment& s, double value) const
{
    // Divides as data2color does instead of using the stored reciprocal, whose rounding could tip
    // a channel to the neighbouring step.
    const double t = (value - s.start) / (s.end - s.start);
    std::uint32_t color = 0;
    for (int c = 0; c < 4; ++c) {
        color |= packChannel(s.channels[c] + t * s.deltas[c], kShifts[c]);
    }
    return color;
}

std::uint32_t ColorLookup::outside(double value) const
{
    if (!std::isfinite(value) || colors_.empty()) {
        return kInvalidValueColor;
    }
    if (value < values_.front()) {
        return colors_.front();
    }
    if (high_ > low_) {
        return colors_.back();  // at or above the last of ordered stops
    }
    // Stops out of order: the first segment holding the value, as data2color searches.
    for (const Segment& s : segments_) {
        if (s.start <= value && value < s.end) {
            return colorIn(s, value);
        }
    }
    // Also reached with a single stop, which has no segments and so colours every finite value.
    return colors_.back();
}

}  // namespace sondrix::plotmodel
