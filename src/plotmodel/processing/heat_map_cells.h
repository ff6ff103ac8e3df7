#pragma once
// Cell edges, colours and the triangle-mesh patches of a heat map, over plain spans of doubles.
// THREADING: pure functions and a builder value; safe from any thread, a builder used by one at a time.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotmodel {

inline constexpr std::int64_t kCellsPerPatch = 16384;
inline constexpr int kPositionsPerCell = 8;
inline constexpr int kColorsPerCell = 4;
inline constexpr int kIndicesPerCell = 6;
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

// Linear map of the finite range onto [0, 1] (NaN stays NaN; a constant array maps to 0).
std::vector<double> normalizeValues(std::span<const double> values);

// Builds the patches while cells are written in row-major order.
class VertexPatchManager {
public:
    explicit VertexPatchManager(std::int64_t totalCells);

    std::int64_t totalCells() const { return totalCells_; }
    std::int64_t cellsInPatch() const { return cellsInPatch_; }
    const std::vector<VertexPatchDataRaw>& patches() const { return patches_; }
    // The patches with the cells written so far; each reaches its full size as its cells are written.
    std::vector<VertexPatchDataRaw> takePatches() { return std::move(patches_); }
    VertexPatchDataRaw& currentPatch() { return patches_.back(); }

    // Appends the next patch unless the grid is complete.
    void allocateNextPatch();
    // Writes the cell with corners (x0, y0), (x1, y0), (x0, y1), (x1, y1); throws std::logic_error when
    // every cell has been written.
    void addCell(float x0, float x1, float y0, float y1, std::uint32_t color);

private:
    std::int64_t totalCells_;
    std::vector<VertexPatchDataRaw> patches_;
    std::int64_t cellsInPatch_ = 0;
    std::int64_t written_ = 0;
};

// The coloured cells of an nx × ny map whose values lie row after row (value of column j in row i at
// nx * i + j); xs and ys are the normalised edges (nx + 1 and ny + 1). Throws std::invalid_argument when
// the sizes do not fit together.
std::vector<VertexPatchDataRaw> buildHeatMapPatches(std::span<const double> xs, std::span<const double> ys,
                                                    std::span<const double> values, const ColorLookup& colors);

}  // namespace sondrix::plotmodel
