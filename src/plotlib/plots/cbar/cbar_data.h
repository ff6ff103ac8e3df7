#pragma once
// The editable model behind the colour bar and the colour-map menu: colour limits and colour stops of a heat
// map, the zoom of the value histogram beside the bar, and the drags and wheel steps that change them. Every
// change ends with changed(); the heat map hands the new colour info to its plot's model then.
// THREADING: main thread only.
#include <utility>
#include <vector>

#include <QObject>

#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotlib {

class CBarData : public QObject {
    Q_OBJECT
public:
    CBarData(plotmodel::AxisInfo zInfo, std::vector<double> histogram, plotmodel::LimitSelectionWithColorInfo colorInfo,
             plotmodel::AxisScaleMode scaleMode, QObject* parent = nullptr);

    plotmodel::AxisInfo zInfo;
    std::vector<double> histogram;
    plotmodel::LimitSelectionWithColorInfo colorInfo;
    plotmodel::AxisScaleMode scaleMode;
    double histZoom = 1.0;
    double histOffset = 0.0;
    std::pair<double, double> dragStartLimits{0.0, 1.0};

    double zMin() const;
    double zMax() const;
    // Normalised colour limits within the data range: lo raised to 0, hi lowered to 1.
    std::pair<double, double> limits() const;
    // Writes normalised limits (lo raised to 0, hi lowered to 1); does not notify.
    void setLimits(double lo, double hi);
    std::pair<double, double> limitHandleRenderPositions() const;

    // The stops sorted by position, with stops at 0 and 1 added from the end colours where missing.
    std::vector<plotmodel::ColorStop> colorHandleGetSorted() const;
    void colorHandleUpdateAll(const std::vector<plotmodel::ColorStop>& stops);
    void colorHandleUpdateIdx(std::size_t index, plotmodel::ColorStop stop);
    void colorHandlePop(std::size_t index);

    // anchor: the pointer's y over the bar area's height (0 at the top).
    void histogramUpdateZoom(double factor, double anchor);
    void limitHandleDragStart();
    // which: 0 lower, 1 upper; delta: vertical movement over the bar's height, positive downwards.
    void limitHandleDragUpdate(int which, double delta);
    void limitRegionDragUpdate(double delta);
    void limitHandlePositionSetter(double lo, double hi);
    void resetLimits();

signals:
    void changed();

private:
    double span() const { return zInfo.maxVal - zInfo.minVal; }
};

}  // namespace sondrix::plotlib
