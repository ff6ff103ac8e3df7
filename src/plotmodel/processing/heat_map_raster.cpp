#include "plotmodel/processing/heat_map_raster.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace sondrix::plotmodel {

EqualBins::EqualBins(int bins, double min, double max) : bins_(bins)
{
    if (bins < 1) {
        throw std::invalid_argument("The number of bins must be positive, got " + std::to_string(bins));
    }
    if (!std::isfinite(min) || !std::isfinite(max)) {
        throw std::invalid_argument("The histogram range is not finite");
    }
    if (min > max) {
        throw std::invalid_argument("The histogram range ends below its start");
    }
    if (min == max) {
        min -= 0.5;
        max += 0.5;
    }
    first_ = min;
    last_ = max;
    norm_ = bins / (max - min);
    // Edges i * step + min, the last exactly max.
    const double step = (max - min) / bins;
    edges_.resize(static_cast<std::size_t>(bins) + 1);
    for (int i = 0; i <= bins; ++i) {
        edges_[static_cast<std::size_t>(i)] = i * step + min;
    }
    edges_.back() = max;
}

HeatMapRaster rasterizeHeatMap(std::span<const double> values, std::span<const double> xEdges,
                               std::span<const double> yEdges, const ColorLookup& colors, const EqualBins& bins)
{
    if (xEdges.size() < 2 || yEdges.size() < 2) {
        throw std::invalid_argument("A heat map needs at least one cell along each axis");
    }
    const std::size_t nx = xEdges.size() - 1;
    const std::size_t ny = yEdges.size() - 1;
    if (values.size() != nx * ny) {
        throw std::invalid_argument("The heat map has " + std::to_string(values.size()) + " values for " +
                                    std::to_string(nx) + " x " + std::to_string(ny) + " cells");
    }
    constexpr auto kMaxSide = static_cast<std::size_t>(std::numeric_limits<int>::max());
    HeatMapRaster out;
    if (nx <= kMaxSide && ny <= kMaxSide) {
        out.image = QImage(static_cast<int>(nx), static_cast<int>(ny), QImage::Format_ARGB32);
    }
    if (out.image.isNull()) {
        throw std::length_error("The image of a heat map of " + std::to_string(nx) + " x " + std::to_string(ny) +
                                " cells cannot be allocated");
    }
    out.columnsReversed = xEdges.front() > xEdges.back();
    out.rowsReversed = yEdges.front() < yEdges.back();
    std::vector<std::int64_t> counts(static_cast<std::size_t>(bins.bins()), 0);
    for (std::size_t i = 0; i < ny; ++i) {
        const double* row = values.data() + nx * i;
        const int line = static_cast<int>(out.rowsReversed ? ny - 1 - i : i);
        auto* pixels = reinterpret_cast<std::uint32_t*>(out.image.scanLine(line));
        for (std::size_t j = 0; j < nx; ++j) {
            const double v = row[j];
            pixels[out.columnsReversed ? nx - 1 - j : j] = colors(v);
            const int k = bins.index(v);
            if (k >= 0) {
                ++counts[static_cast<std::size_t>(k)];
            }
        }
    }
    out.counts.assign(counts.begin(), counts.end());
    return out;
}

}  // namespace sondrix::plotmodel
