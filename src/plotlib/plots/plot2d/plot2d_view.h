#pragma once
// The line plot and the histogram of one plot state: the y axis left of the plot area, the x axis below it,
// the zoom-and-pan areas over both, the cursor read-out, the complex-mapping toolbar and the log-scale
// warning. The view keeps a shared pointer to the newest line payload (never changing it); its zoom and the
// user's limits survive new data of the same state, except on an axis whose scale mode changed.
// THREADING: main thread only.
#include <memory>

#include "plotlib/plot_environment/plot_view.h"
#include "plotlib/plots/axis/axis_data.h"

namespace sondrix::plotlib {

class PlotSource;
class AxisView;
class ZoomPanWidget;
class CursorTracker;
class ComplexMappingToolbar;

class Plot2DView : public PlotView {
    Q_OBJECT
public:
    Plot2DView(PlotViewKind kind, PlotSource& source, const plotmodel::PlotData& plotData, QWidget* parent = nullptr);
    ~Plot2DView() override;

    PlotViewKind kind() const override { return kind_; }
    void updatePlotData(const plotmodel::PlotData& plotData) override;
    void resetZoom() override;
    std::optional<ZoomLimits> zoomLimits() const override;
    void restoreZoomLimits(const ZoomLimits& limits) override;

    const AxisData& xAxis() const { return *xAxis_; }
    const AxisData& yAxis() const { return *yAxis_; }
    const ZoomTransform& zoomTransform() const { return transform_; }
    ZoomPanWidget* plotArea() const { return content_; }
    AxisView* xAxisView() const { return xView_; }
    AxisView* yAxisView() const { return yView_; }
    // Null for real data.
    ComplexMappingToolbar* complexToolbar() const { return toolbar_; }
    // Called after each zoom or pan: thinned data are asked for again at the new window; always repaints.
    void onZoomChanged();
    int engineRequests() const { return engineRequests_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Content;
    void takePayload(const plotmodel::PlotData& plotData);
    void rebuild();
    void layoutChildren();
    void setHover(QPointF value);

    PlotViewKind kind_;
    PlotSource& source_;
    std::shared_ptr<const plotmodel::LinePlotData> payload_;
    bool isComplex_ = false;
    std::unique_ptr<AxisData> xAxis_;
    std::unique_ptr<AxisData> yAxis_;
    ZoomTransform transform_ = identityTransform();
    QPointF hover_;
    ZoomPanWidget* content_ = nullptr;
    AxisView* xView_ = nullptr;
    AxisView* yView_ = nullptr;
    CursorTracker* cursor_ = nullptr;
    QWidget* warning_ = nullptr;
    ComplexMappingToolbar* toolbar_ = nullptr;
    int engineRequests_ = 0;
};

// Line plots and histograms drawn here, every other kind by `others`.
PlotViewFactory plot2DViewFactory(PlotViewFactory others);

}  // namespace sondrix::plotlib
