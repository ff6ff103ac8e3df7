#pragma once
// The model behind one plot axis: what the engine sent about it (range, label, unit, scale mode) joined with
// the limits the user chose by zooming. It answers the views' numeric questions: effective limits, ticks and
// labels for a pixel length, the text of one value, and the conversion between limits and the plot's shared
// zoom transform.
// THREADING: main thread only (a plain value; no signals).
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotlib {

// A 4x4 column-major matrix; entry 0 is the x scale, 5 the y scale, 12 the x and 13 the y translation. For an
// axis with scale s and translation t the visible window, in units of the data span, is [t, t + s].
using ZoomTransform = std::array<double, 16>;
ZoomTransform identityTransform();

// Positions in pixels along an axis with their labels; an empty label is a minor tick. Insertion-ordered; a
// later tick at the same position replaces the earlier one in its place.
class TickMap {
public:
    void insert(double position, const QString& label);
    const std::vector<std::pair<double, QString>>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<double, QString>> entries_;
};

class AxisData {
public:
    // marginFraction: 0.015 for line plots and histograms, 0 for heat maps.
    AxisData(plotmodel::LimitSelection limits, plotmodel::AxisInfo axisInfo, bool isHorizontal, double marginFraction);

    // The user's limits (NaN: automatic); the owner hands them to the plot's model after a change.
    plotmodel::LimitSelection limits;
    plotmodel::AxisInfo axisInfo;
    std::int64_t nTicks = 5;
    std::optional<QString> unitLabel;
    QString offsetText;
    bool isHorizontal = true;
    double marginFraction = 0.0;
    plotmodel::AxisScaleMode scaleMode = plotmodel::AxisScaleMode::linear;

    double span() const { return axisInfo.maxVal - axisInfo.minVal; }
    double min() const;
    double max() const;
    double dx() const { return max() - min(); }
    QString label() const;
    // The unit shown beside the label: the scaled one after a tick generation, else the engine's.
    QString shownUnit() const { return unitLabel.value_or(axisInfo.unit); }

    TickMap generateTicks(double length);
    QString valueToLabel(double x) const;

    // Writes this axis's scale and translation from the effective limits; nothing changes when they (or the
    // data span) give no finite window.
    void updateImageTransform(ZoomTransform& transform) const;
    // The inverse: limits from the transform. A window that is not finite becomes automatic limits.
    void updateLimits(const ZoomTransform& transform);
    // The data value at view fraction u (from the left for x, from the top for y); linear for log axes.
    double getCurrentVal(const ZoomTransform& transform, double u) const;
    void resetZoom();

    std::size_t scaleIndex() const { return isHorizontal ? 0 : 5; }
    std::size_t translationIndex() const { return isHorizontal ? 12 : 13; }

private:
    double position(double v, double length) const;
    // The ticks of a log axis from 10^lo to 10^hi: the majors labelled, the minors not.
    TickMap logTickMap(double length, double lo, double hi) const;
    bool isLog() const { return scaleMode == plotmodel::AxisScaleMode::log10; }
};

}  // namespace sondrix::plotlib
