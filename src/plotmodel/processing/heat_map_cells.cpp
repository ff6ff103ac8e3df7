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
    const double scaled = std::clamp(fraction, 0.0, 1.0) * 255.0;
    return static_cast<std::uint32_t>(scaled + 0.5) << shift;
}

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
    const auto [lo, hi] = nanMinMax(values);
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
        stops.push_back({cMin + stop.position * (cMax - cMin), stop.color});
    }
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
        Segment s{stops[i].position, stops[i + 1].position, {}, {}};
        for (int c = 0; c < 4; ++c) {
            s.channels[c] = channel(stops[i].color, kShifts[c]);
            s.deltas[c] = channel(stops[i + 1].color, kShifts[c]) - s.channels[c];
        }
        segments_.push_back(s);
    }
    // Equal buckets over the stops, each naming the last stop at or below its start; a value then finds its
    // segment by one bucket and a step or two at most. Stops out of order or not finite keep the search.
    const bool ordered = std::is_sorted(values_.begin(), values_.end()) &&
                         std::all_of(values_.begin(), values_.end(), [](double v) { return std::isfinite(v); });
    if (!ordered || values_.size() < 2 || !(values_.back() > values_.front()) ||
        !std::isfinite(values_.back() - values_.front())) {
        return;
    }
    first_ = values_.front();
    bucketScale_ = static_cast<double>(kBuckets) / (values_.back() - first_);
    buckets_.resize(kBuckets);
    std::size_t stop = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const double start = first_ + static_cast<double>(b) / bucketScale_;
        while (stop + 1 < values_.size() && values_[stop + 1] <= start) {
            ++stop;
        }
        buckets_[b] = static_cast<std::uint32_t>(stop);
    }
}

std::uint32_t ColorLookup::operator()(double value) const
{
    if (!std::isfinite(value) || colors_.empty()) {
        return kInvalidValueColor;
    }
    if (value < values_.front()) {
        return colors_.front();
    }
    std::size_t i = 0;
    if (!buckets_.empty()) {
        if (value >= values_.back()) {
            return colors_.back();
        }
        const double at = (value - first_) * bucketScale_;
        i = buckets_[at < static_cast<double>(kBuckets) ? static_cast<std::size_t>(at) : kBuckets - 1];
        // The bucket's start was rounded: settle on the last stop at or below the value.
        while (i > 0 && value < values_[i]) {
            --i;
        }
        while (i + 2 < values_.size() && values_[i + 1] <= value) {
            ++i;
        }
    } else {
        while (i < segments_.size() && !(segments_[i].start <= value && value < segments_[i].end)) {
            ++i;
        }
    }
    if (i >= segments_.size()) {
        return colors_.back();
    }
    const Segment& s = segments_[i];
    if (!(s.start <= value && value < s.end)) {
        return colors_.back();
    }
    const double t = (value - s.start) / (s.end - s.start);
    std::uint32_t color = 0;
    for (int c = 0; c < 4; ++c) {
        color |= packChannel(s.channels[c] + t * s.deltas[c], kShifts[c]);
    }
    return color;
}

std::vector<double> normalizeValues(std::span<const double> values)
{
    const auto [lo, hi] = nanMinMax(values);
    std::vector<double> out(values.size());
    const double width = hi - lo;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        out[i] = std::isnan(v) ? v : (width > 0 && std::isfinite(width) ? (v - lo) / width : 0.0);
    }
    return out;
}

VertexPatchManager::VertexPatchManager(std::int64_t totalCells) : totalCells_(std::max<std::int64_t>(totalCells, 0))
{
    allocateNextPatch();
}

void VertexPatchManager::allocateNextPatch()
{
    const auto full = static_cast<std::int64_t>(patches_.empty() ? 0 : patches_.size() - 1);
    const std::int64_t remaining = totalCells_ - (kCellsPerPatch * full + cellsInPatch_);
    if (remaining <= 0) {
        return;
    }
    const auto cells = static_cast<std::size_t>(std::min(remaining, kCellsPerPatch));
    // Reserved, not zero-filled: a map of millions of cells is written once.
    VertexPatchDataRaw patch;
    patch.positions.reserve(cells * kPositionsPerCell);
    patch.colors.reserve(cells * kColorsPerCell);
    patch.indices.reserve(cells * kIndicesPerCell);
    patches_.push_back(std::move(patch));
    cellsInPatch_ = 0;
}

void VertexPatchManager::addCell(float x0, float x1, float y0, float y1, std::uint32_t color)
{
    if (written_ >= totalCells_) {
        throw std::logic_error("Every cell of the heat map has been written");
    }
    VertexPatchDataRaw& patch = currentPatch();
    const auto w = static_cast<std::size_t>(cellsInPatch_);
    const float p[kPositionsPerCell] = {x0, y0, x1, y0, x0, y1, x1, y1};
    patch.positions.insert(patch.positions.end(), std::begin(p), std::end(p));
    patch.colors.insert(patch.colors.end(), kColorsPerCell, color);
    const auto base = static_cast<std::uint16_t>(4 * w);
    const std::uint16_t idx[kIndicesPerCell] = {base,
                                                static_cast<std::uint16_t>(base + 1),
                                                static_cast<std::uint16_t>(base + 2),
                                                static_cast<std::uint16_t>(base + 1),
                                                static_cast<std::uint16_t>(base + 2),
                                                static_cast<std::uint16_t>(base + 3)};
    patch.indices.insert(patch.indices.end(), std::begin(idx), std::end(idx));
    ++written_;
    cellsInPatch_ = static_cast<std::int64_t>(w) + 1;
    if (cellsInPatch_ == kCellsPerPatch) {
        allocateNextPatch();
    }
}

std::vector<VertexPatchDataRaw> buildHeatMapPatches(std::span<const double> xs, std::span<const double> ys,
                                                    std::span<const double> values, const ColorLookup& colors)
{
    if (xs.size() < 2 || ys.size() < 2) {
        throw std::invalid_argument("A heat map needs at least one cell along each axis");
    }
    const std::size_t nx = xs.size() - 1;
    const std::size_t ny = ys.size() - 1;
    if (values.size() != nx * ny) {
        throw std::invalid_argument("The heat map has " + std::to_string(values.size()) + " values for " +
                                    std::to_string(nx) + " x " + std::to_string(ny) + " cells");
    }
    VertexPatchManager manager(static_cast<std::int64_t>(nx * ny));
    std::vector<float> xf(xs.begin(), xs.end());
    std::vector<float> yf(ys.begin(), ys.end());
    for (std::size_t i = 0; i < ny; ++i) {
        const double* row = values.data() + nx * i;
        for (std::size_t j = 0; j < nx; ++j) {
            manager.addCell(xf[j], xf[j + 1], yf[i], yf[i + 1], colors(row[j]));
        }
    }
    return manager.takePatches();
}

}  // namespace sondrix::plotmodel
