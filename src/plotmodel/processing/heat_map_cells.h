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
// value, its segment found through a table of equal buckets over the stops instead of a search.
class ColorLookup {
public:
    explicit ColorLookup(const std::vector<ColorStop>& stops);
    std::uint32_t operator()(double value) const;

private:
    static constexpr std::size_t kBuckets = 4096;
    struct Segment {
        double start;
        double end;
        double channels[4];  // a, r, g, b of the start colour as fractions of 1
        double deltas[4];    // end minus start, per channel
    };
    std::vector<double> values_;
    std::vector<std::uint32_t> colors_;
    std::vector<Segment> segments_;
    std::vector<std::uint32_t> buckets_;  // empty: the stops allow no table (out of order, one value)
    double first_ = 0.0;
    double bucketScale_ = 0.0;
};

}  // namespace sondrix::plotmodel
