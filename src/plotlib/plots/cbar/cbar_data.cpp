/*
 * Keeps the colour limits, colour stops and histogram view of a heat map and turns drags and zoom
 * steps into new values for them. Limits are stored in data units, with a non-finite value meaning
 * unset, while drags and drawing use them normalised to 0..1 through limits() and setLimits().
 * Drags end in limitHandlePositionSetter, which clamps, writes and notifies. limitHandleDragStart
 * has to run before limitRegionDragUpdate, which restores the width saved there.
 */
#include "plotlib/plots/cbar/cbar_data.h"

#include <algorithm>
#include <cmath>

namespace sondrix::plotlib {

using plotmodel::ColorStop;

CBarData::CBarData(plotmodel::AxisInfo info, std::vector<double> values, plotmodel::LimitSelectionWithColorInfo colors,
                   plotmodel::AxisScaleMode mode, QObject* parent)
    : QObject(parent),
      zInfo(std::move(info)),
      histogram(std::move(values)),
      colorInfo(std::move(colors)),
      scaleMode(mode)
{
}

double CBarData::zMin() const
{
    return std::isfinite(colorInfo.min) ? colorInfo.min : zInfo.minVal;
}

double CBarData::zMax() const
{
    return std::isfinite(colorInfo.max) ? colorInfo.max : zInfo.maxVal;
}

std::pair<double, double> CBarData::limits() const
{
    const double s = span();
    if (!std::isfinite(s) || s == 0.0) {
        return {0.0, 1.0};  // a constant image has no position within its range
    }
    // With data from 10 to 30 and colour limits 15 and 25 this gives 0.25 and 0.75.
    double lo = (zMin() - zInfo.minVal) / s;
    double hi = (zMax() - zInfo.minVal) / s;
    if (lo < 0.0) {
        lo = 0.0;
    }
    if (hi > 1.0) {
        hi = 1.0;
    }
    return {lo, hi};
}

void CBarData::setLimits(double lo, double hi)
{
    lo = std::max(lo, 0.0);
    hi = std::min(hi, 1.0);
    colorInfo.min = zInfo.minVal + lo * span();
    colorInfo.max = zInfo.minVal + hi * span();
}

std::pair<double, double> CBarData::limitHandleRenderPositions() const
{
    const auto [lo, hi] = limits();
    const double z = histZoom;
    const double o = histOffset;
    // At offset 0 zooming holds the top edge in place: at zoom 2 a limit at 0.75 is drawn at 0.5,
    // and one at 0.25 comes out at -0.5 and is held at 0.
    return {std::clamp(lo * z + 1.0 - z + o, 0.0, 1.0), std::clamp(hi * z + 1.0 - z + o, 0.0, 1.0)};
}

std::vector<ColorStop> CBarData::colorHandleGetSorted() const
{
    std::vector<ColorStop> sorted = colorInfo.heatmapColors;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.position < b.position; });
    if (sorted.empty()) {
        return sorted;
    }
    if (sorted.front().position != 0.0) {
        sorted.insert(sorted.begin(), ColorStop{0.0, sorted.front().color});
    }
    if (sorted.back().position != 1.0) {
        sorted.push_back(ColorStop{1.0, sorted.back().color});
    }
    return sorted;
}

void CBarData::colorHandleUpdateAll(const std::vector<ColorStop>& stops)
{
    colorInfo.heatmapColors = stops;
    emit changed();
}

void CBarData::colorHandleUpdateIdx(std::size_t index, ColorStop stop)
{
    if (index >= colorInfo.heatmapColors.size()) {
        return;
    }
    colorInfo.heatmapColors[index] = stop;
    emit changed();
}

void CBarData::colorHandlePop(std::size_t index)
{
    if (index >= colorInfo.heatmapColors.size()) {
        return;
    }
    colorInfo.heatmapColors.erase(colorInfo.heatmapColors.begin() + static_cast<std::ptrdiff_t>(index));
    emit changed();
}

void CBarData::histogramUpdateZoom(double f, double anchor)
{
    if (!std::isfinite(f) || f <= 0.0 || !std::isfinite(anchor)) {
        return;
    }
    if (histZoom * f < 0.5) {
        f = 0.5 / histZoom;
    }
    if (histZoom * f > 5.0) {
        f = 5.0 / histZoom;
    }
    histZoom *= f;
    // Keeps the bin under the pointer still, which needs the factor as limited above: from zoom 1
    // and offset 0, factor 2 at anchor 0.5 gives offset 0.5, and 0.5 * 2 - 0.5 is 0.5 again.
    histOffset += (anchor + histOffset) * (f - 1.0);
    emit changed();
}

void CBarData::limitHandleDragStart()
{
    dragStartLimits = limits();
}

void CBarData::limitHandleDragUpdate(int which, double delta)
{
    const auto [lo, hi] = limits();
    if (which == 0) {
        limitHandlePositionSetter(lo - delta / histZoom, hi);
    } else {
        limitHandlePositionSetter(lo, hi - delta / histZoom);
    }
}

void CBarData::limitRegionDragUpdate(double delta)
{
    const auto [lo, hi] = limits();
    const auto [lo0, hi0] = dragStartLimits;
    double newLo = lo - delta / histZoom;
    double newHi = hi - delta / histZoom;
    // Width lost while the region was pushed against an end is given back as it moves away: with
    // 0.8..1.0 left of a width of 0.4, a delta of 0.1 at zoom 1 gives 0.7..1.1, clamped to
    // 0.7..1.0.
    const double missing = (hi0 - lo0) - (newHi - newLo);
    if (newHi - newLo < hi0 - lo0) {
        if (delta > 0 && hi == 1.0) {
            newHi += missing;
        } else if (delta < 0 && lo == 0.0) {
            newLo -= missing;
        }
    }
    limitHandlePositionSetter(newLo, newHi);
}

void CBarData::limitHandlePositionSetter(double lo, double hi)
{
    if (std::isnan(lo) || std::isnan(hi)) {
        return;
    }
    lo = std::clamp(lo, 0.0, 1.0);
    hi = std::clamp(hi, 0.0, 1.0);
    // The lower limit gives way when the two cross: an upper handle dragged to 0.3 takes a lower
    // one at 0.5 down with it.
    if (lo > hi) {
        lo = hi;
    }
    setLimits(lo, hi);
    emit changed();
}

void CBarData::resetLimits()
{
    // NaN marks a limit as unset, so zMin() and zMax() fall back to the data range.
    colorInfo.min = qQNaN();
    colorInfo.max = qQNaN();
    histZoom = 1.0;
    histOffset = 0.0;
    emit changed();
}

}  // namespace sondrix::plotlib
