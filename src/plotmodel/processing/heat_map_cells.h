#pragma once
// Cell edges and colours of a heat map, over plain spans of doubles.
// THREADING: pure functions and values; safe from any thread.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotmodel {

inline constexpr int kValueDistributionBins = 1000;
inline constexpr std::uint32_t kInvalidValueColor = 0xFF000000u;  // opaque black

// n + 1 edges: midpoints between coordinates, half a spacing beyond each end; v ± 0.5 for one coordinate.
// Throws std::invalid_argument for an empty axis.
std::vector<double> computeCellEdges(std::span<const double> coordinates);

// (NaN-ignoring minimum, maximum) of the edges.
std::pair<double, double> getAxisLimitsReg(std::span<const double> edges);

// (NaN-ignoring minimum, maximum) of the values made usable for an axis: equal limits become (v - 1, v + 1),
// non-finite ones (0, 1).
std::pair<double, double> getAxisLimits(std::span<const double> values);

// The colour stops of the state spread over [cMin, cMax], sorted by value.
std::vector<ColorStop> generateColorMaping(const LimitSelectionWithColorInfo& colorLimits,
                                           std::pair<double, double> limits);

// ARGB colour of one value: linear in each channel between the stops around it, the end colours beyond
// the stops, opaque black for NaN and infinities (and when there are no stops).
std::uint32_t data2color(const std::vector<ColorStop>& stops, double value);

// data2color with the per-segment work done once, for colouring whole maps: the same colour for every
// value. The segment is found arithmetically where the stops are evenly spaced (the default maps), else
// through a table of equal buckets over the stops; a value is placed in it by the segment's reciprocal
// width, and only where a channel then lies within rounding of a step of its 8 bits does the division of
// data2color decide, so that no colour differs from it.
class ColorLookup {
public:
    explicit ColorLookup(const std::vector<ColorStop>& stops);
    std::uint32_t operator()(double value) const
    {
        if (!(value >= low_ && value < high_)) {
            return outside(value);
        }
        std::size_t i = 0;
        if (evenScale_ > 0.0) {
            i = static_cast<std::size_t>((value - low_) * evenScale_);
        } else {
            const double at = (value - low_) * bucketScale_;
            i = buckets_[at < static_cast<double>(kBuckets) ? static_cast<std::size_t>(at) : kBuckets - 1];
        }
        // The guess was rounded: settle on the last stop at or below the value.
        if (i > lastSegment_) {
            i = lastSegment_;
        }
        while (i > 0 && value < segments_[i].start) {
            --i;
        }
        while (i < lastSegment_ && segments_[i + 1].start <= value) {
            ++i;
        }
        return colorIn(segments_[i], value);
    }

private:
    static constexpr std::size_t kBuckets = 4096;
    struct Segment {
        double start;
        double end;
        double reciprocal;   // 1 / (end - start)
        double channels[4];  // a, r, g, b of the start colour as fractions of 1
        double deltas[4];    // end minus start, per channel
        double levels[4];    // channels * 255 + 0.5: the start of each channel in steps of its 8 bits
        double steps[4];     // deltas * 255
    };
    std::uint32_t colorIn(const Segment& s, double value) const
    {
        // The reciprocal and the levels differ from data2color's division and scaling by a few ulps, which
        // moves a channel by far less than 1e-9 of a step: only a channel that close to a step is settled by
        // data2color's own arithmetic.
        constexpr double kMargin = 1e-9;
        const double t = (value - s.start) * s.reciprocal;
        std::uint32_t color = 0;
        bool near = false;
        for (int c = 0; c < 4; ++c) {
            double level = s.levels[c] + t * s.steps[c];
            level = level < 0.5 ? 0.5 : (level > 255.5 ? 255.5 : level);
            const auto whole = static_cast<std::uint32_t>(level);
            const double fraction = level - static_cast<double>(whole);
            near = near || fraction < kMargin || fraction > 1.0 - kMargin;
            color |= whole << (24 - 8 * c);
        }
        return near ? exactColorIn(s, value) : color;
    }
    std::uint32_t exactColorIn(const Segment& s, double value) const;
    // The fast paths over ordered, finite stops: an even scale or the buckets.
    void indexStops();
    // Values outside [first stop, last stop), NaN, infinities, and every value of stops out of order.
    std::uint32_t outside(double value) const;
    std::vector<double> values_;
    std::vector<std::uint32_t> colors_;
    std::vector<Segment> segments_;
    std::vector<std::uint32_t> buckets_;
    // [low_, high_): the values the fast path colours; empty when the stops are out of order or fewer than two.
    double low_ = 0.0;
    double high_ = 0.0;
    std::size_t lastSegment_ = 0;
    double evenScale_ = 0.0;  // segments per unit of value when the stops are evenly spaced, else 0
    double bucketScale_ = 0.0;
};

}  // namespace sondrix::plotmodel
