#pragma once
// The cells of a heat map as an image, one pixel a cell, and the counts of its values in equal bins, made
// in one pass over the values.
// THREADING: pure functions and values; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <QImage>

#include "plotmodel/processing/heat_map_cells.h"

namespace sondrix::plotmodel {

// The bin of a value among `bins` equal bins over [min, max], as histogramLinBin counts: a value equal to
// max falls into the last bin; values outside, NaN and infinities are not counted. Equal limits count over
// [min - 0.5, max + 0.5]. Throws std::invalid_argument for fewer than one bin, non-finite limits or
// min > max.
class EqualBins {
public:
    EqualBins(int bins, double min, double max);
    // -1 for a value that is not counted.
    int index(double value) const
    {
        if (!(value >= first_ && value <= last_)) {
            return -1;
        }
        int i = static_cast<int>((value - first_) * norm_);
        if (i >= bins_) {
            i = bins_ - 1;
        }
        // The product was rounded: the edges decide.
        if (value < edges_[static_cast<std::size_t>(i)]) {
            --i;
        }
        if (i != bins_ - 1 && value >= edges_[static_cast<std::size_t>(i) + 1]) {
            ++i;
        }
        return i;
    }
    int bins() const { return bins_; }

private:
    int bins_;
    double first_;
    double last_;
    double norm_;
    std::vector<double> edges_;
};

struct HeatMapRaster {
    QImage image;                  // Format_ARGB32, nx x ny
    std::vector<double> counts;    // per bin
    bool columnsReversed = false;  // image column c shows value column nx - 1 - c
    bool rowsReversed = false;     // image row r shows value row ny - 1 - r
};

// The image of nx × ny cells whose values lie row after row (column j of row i at nx * i + j), each pixel the
// colour `colors` gives its value, laid out as the map is seen: the smallest x edge at the left and the
// largest y edge at the top (the edges are those of computeCellEdges, in the order of the file). In the same
// pass every value is counted into `bins`. Throws std::invalid_argument when the sizes do not fit together
// and std::length_error when the image cannot be allocated.
HeatMapRaster rasterizeHeatMap(std::span<const double> values, std::span<const double> xEdges,
                               std::span<const double> yEdges, const ColorLookup& colors, const EqualBins& bins);

}  // namespace sondrix::plotmodel
