#pragma once
// The heat-map view of a plot host: the raster under the shared zoom transform, the x and y axes under the
// same transform (70 pixels left of the map, 40 below it), zoom and pan on the map and on each axis, the colour
// bar beside it and the cursor read-out with the value of the cell under the pointer. Zoom and pan only
// repaint; colour-bar edits and the three log toggles go to the plot's model, which sends the new state to
// the engine.
// THREADING: main thread only.
#include <memory>

#include "plotlib/gestures/zoom_pan_math.h"
#include "plotlib/plot_environment/plot_view.h"
#include "plotlib/plots/axis/axis_data.h"
#include "plotlib/plots/generic/cursor_tracker.h"

namespace sondrix::plotlib {

class AxisView;
class CBarData;
class ColorBarWidget;
class ComplexMappingToolbar;
class HeatMapRasterView;
class ZoomPanWidget;
class PlotSource;

class HeatMapView : public PlotView {
    Q_OBJECT
public:
    HeatMapView(PlotSource& source, const plotmodel::PlotData& data, QWidget* parent = nullptr);
    ~HeatMapView() override;

    PlotViewKind kind() const override { return PlotViewKind::heatMap; }
    void updatePlotData(const plotmodel::PlotData& next) override;
    void resetZoom() override;
    std::optional<ZoomLimits> zoomLimits() const override;
    void restoreZoomLimits(const ZoomLimits& limits) override;

    const ZoomTransform& zoomTransform() const { return transform_; }
    HeatMapRasterView* raster() const { return raster_; }
    // The input area around the raster: wheel, drags, trackpad, pinch and the context menu, as over a line plot.
    ZoomPanWidget* plotArea() const { return plotArea_; }
    ColorBarWidget* colorBar() const { return colorBar_; }
    AxisView* xAxisView() const { return xView_; }
    AxisView* yAxisView() const { return yView_; }
    const AxisData& xAxis() const { return xAxis_; }
    const AxisData& yAxis() const { return yAxis_; }
    CursorTracker* cursorTracker() const { return tracker_; }
    // Null for real data.
    ComplexMappingToolbar* complexToolbar() const { return complexToolbar_; }
    CBarData* cBarData() const { return cBarData_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The axes left of and under the map, the colour bar right of it.
    void layOut();
    void takeData(const plotmodel::PlotData& next);
    void onTransformChanged();
    void sendColors();
    void rebuildOverlays(bool isComplex);
    void placeOverlays();
    void showLogFlags();

    PlotSource& source_;
    std::shared_ptr<const plotmodel::HeatMapDataRaw> payload_;
    ZoomTransform transform_ = identityTransform();
    AxisData xAxis_;
    AxisData yAxis_;
    AxisData zAxis_;
    HeatMapCells cells_;
    std::unique_ptr<CBarData> cBarData_;
    ZoomPanWidget* plotArea_ = nullptr;
    HeatMapRasterView* raster_ = nullptr;
    ColorBarWidget* colorBar_ = nullptr;
    AxisView* xView_ = nullptr;
    AxisView* yView_ = nullptr;
    CursorTracker* tracker_ = nullptr;
    ComplexMappingToolbar* complexToolbar_ = nullptr;
    QWidget* logWarning_ = nullptr;
};

// Heat maps drawn here, every other kind by `others`.
PlotViewFactory heatMapViewFactory(PlotViewFactory others);

}  // namespace sondrix::plotlib
