/*
 * Colours the cells of a heat map into an image and counts their values into histogram bins in the
 * same loop. rasterizeHeatMap checks the sizes, lets blankRaster allocate the image and derive
 * from the edges which axes are mirrored, then shares the rows out among threads. For each cell
 * the ColorLookup supplies the pixel and EqualBins the bin. The threads only read those two
 * objects and write to separate rows and separate counters, so they need no locking.
 */
#include "plotmodel/processing/heat_map_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "plotmodel/processing/in_parts.h"

namespace sondrix::plotmodel {

namespace {

// Bounds memory as well as threads, since each part gets a full set of bins.
constexpr std::size_t kMaxRasterThreads = 4;
// Cells a thread is worth starting for.
constexpr std::size_t kCellsPerThread = std::size_t(1) << 18;

}  // namespace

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
    // Without widening, equal limits would divide by zero in norm_; 5 and 5 become 4.5 and 5.5.
    if (min == max) {
        min -= 0.5;
        max += 0.5;
    }
    first_ = min;
    last_ = max;
    norm_ = bins / (max - min);
    // Edges i * step + min, the last exactly max.
    const double step = (max - min) / bins;
    // index() guesses a bin with norm_ and corrects it against these edges. Four bins over [0, 10]
    // have edges 0, 2.5, 5, 7.5, 10 and a norm_ of 0.4, so 5 gives 2.0 and bin 2.
    edges_.resize(static_cast<std::size_t>(bins) + 1);
    for (int i = 0; i <= bins; ++i) {
        edges_[static_cast<std::size_t>(i)] = i * step + min;
    }
    edges_.back() = max;
}

namespace {

HeatMapRaster blankRaster(std::span<const double> xEdges, std::span<const double> yEdges)
{
    const std::size_t nx = xEdges.size() - 1;
    const std::size_t ny = yEdges.size() - 1;
    constexpr auto kMaxSide = static_cast<std::size_t>(std::numeric_limits<int>::max());
    HeatMapRaster out;
    // QImage takes int sides. A larger count must not reach the cast, so the image stays null and
    // meets the same exception as a failed allocation.
    if (nx <= kMaxSide && ny <= kMaxSide) {
        out.image = QImage(static_cast<int>(nx), static_cast<int>(ny), QImage::Format_ARGB32);
    }
    if (out.image.isNull()) {
        throw std::length_error("The image of a heat map of " + std::to_string(nx) + " x " + std::to_string(ny) +
                                " cells cannot be allocated");
    }
    // Image row 0 is the top, so ascending y edges need mirrored rows while ascending x edges
    // already run left to right.
    out.columnsReversed = xEdges.front() > xEdges.back();
    out.rowsReversed = yEdges.front() < yEdges.back();
    return out;
}

}  // namespace

HeatMapRaster rasterizeHeatMap(std::span<const double> values, std::span<const double> xEdges,
                               std::span<const double> yEdges, const ColorLookup& colors, const EqualBins& binning)
{
    // Must come before the subtractions below, which would wrap around for an empty span.
    if (xEdges.size() < 2 || yEdges.size() < 2) {
        throw std::invalid_argument("A heat map needs at least one cell along each axis");
    }
    const std::size_t nx = xEdges.size() - 1;
    const std::size_t ny = yEdges.size() - 1;
    if (values.size() != nx * ny) {
        throw std::invalid_argument("The heat map has " + std::to_string(values.size()) + " values for " +
                                    std::to_string(nx) + " x " + std::to_string(ny) + " cells");
    }
    HeatMapRaster out = blankRaster(xEdges, yEdges);
    // Rows in parts, one thread each, for large maps: every part writes its own image rows and counts into
    // its own bins, added up afterwards, so the result is that of one pass.
    uchar* bits = out.image.bits();  // detached here, once: the parts only write through the pointer
    const auto stride = static_cast<std::size_t>(out.image.bytesPerLine());
    const auto bins = static_cast<std::size_t>(binning.bins());
    const bool rowsReversed = out.rowsReversed;
    const bool columnsReversed = out.columnsReversed;
    auto rasterRows = [&](std::size_t from, std::size_t to, std::int64_t* counts) {
        for (std::size_t i = from; i < to; ++i) {
            const double* row = values.data() + nx * i;
            const std::size_t line = rowsReversed ? ny - 1 - i : i;
            // The stride is in bytes, hence the cast after the offset. Format_ARGB32 holds alpha
            // in the top byte of each 32-bit word, the layout ColorLookup returns.
            auto* pixels = reinterpret_cast<std::uint32_t*>(bits + line * stride);
            for (std::size_t j = 0; j < nx; ++j) {
                const double v = row[j];
                pixels[columnsReversed ? nx - 1 - j : j] = colors(v);
                const int k = binning.index(v);
                if (k >= 0) {
                    ++counts[k];
                }
            }
        }
    };
    // Capping at ny leaves no part without a row. A map of 1000 x 1000 cells yields 1000000 /
    // 262144 = 3 parts given enough cores, starting at rows 0, 333 and 666.
    const std::size_t parts = std::min(ny, partsFor(values.size(), kCellsPerThread, kMaxRasterThreads));
    std::vector<std::int64_t> counts(bins * parts, 0);
    runInParts(ny, parts, [&](std::size_t part, std::size_t from, std::size_t to) {
        rasterRows(from, to, counts.data() + bins * part);
    });
    // The first block doubles as the total; the resize afterwards drops the other blocks.
    for (std::size_t t = 1; t < parts; ++t) {
        for (std::size_t b = 0; b < bins; ++b) {
            counts[b] += counts[bins * t + b];
        }
    }
    counts.resize(bins);
    out.counts.assign(counts.begin(), counts.end());
    return out;
}

}  // namespace sondrix::plotmodel
