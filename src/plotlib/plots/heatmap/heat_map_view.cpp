/*
 * Assembles the heat-map plot from its raster, axes, colour bar, read-out and overlays, and keeps
 * them in step. Zoom and pan end in onTransformChanged, which only redraws, while edits in the
 * colour bar and the log buttons go to the plot's model. New data enter through takeData, which
 * rewrites the axis, colour and cell members in place, because the child widgets were handed these
 * objects in the constructor. The order matters throughout: limits are set first, then both axes
 * update the transform, then the widgets repaint.
 */
#include "plotlib/plots/heatmap/heat_map_view.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

#include "plotlib/gestures/zoom_pan_widget.h"
#include "plotlib/plot_environment/plot_source.h"
#include "plotlib/plots/axis/axis_views.h"
#include "plotlib/plots/cbar/cbar_data.h"
#include "plotlib/plots/cbar/color_bar_widget.h"
#include "plotlib/plots/generic/complex_mapping_toolbar.h"
#include "plotlib/plots/generic/log_scale_warning.h"
#include "plotlib/plots/heatmap/heat_map_raster_view.h"

namespace sondrix::plotlib {

using plotmodel::AxisInfo;
using plotmodel::LimitSelection;

namespace {

// Null for a missing payload as well as for one without items, so callers need a single check. The
// pointer is good only as long as the payload is held.
const plotmodel::HeatMapItemRaw* firstItem(const std::shared_ptr<const plotmodel::HeatMapDataRaw>& payload)
{
    return payload && !payload->items.empty() ? &payload->items.front() : nullptr;
}

}  // namespace

HeatMapView::HeatMapView(PlotSource& source, const plotmodel::PlotData& first, QWidget* parent)
    : PlotView(parent),
      source_(source),
      xAxis_(LimitSelection{}, AxisInfo{}, true, 0.0),
      yAxis_(LimitSelection{}, AxisInfo{}, false, 0.0),
      zAxis_(LimitSelection{}, AxisInfo{}, false, 0.0)
{
    const plotmodel::AxisLimitSelection limits = source_.model().state().currentAxisLimits();
    xAxis_.limits = limits.xLimits;
    yAxis_.limits = limits.yLimits;
    payload_ = first.payload<plotmodel::HeatMapDataRaw>();
    const auto* item = firstItem(payload_);
    // A plot may open without an item; the colour bar data are then built from an empty one, so
    // the widgets below can be created either way.
    const plotmodel::HeatMapItemRaw empty;
    const auto& it = item ? *item : empty;
    cBarData_ = std::make_unique<CBarData>(it.zAxis, it.zHistogram, limits.colorLimits, it.zAxis.scaleMode);

    // Made before the areas that report to it, since onHover and eventFilter use it without a null
    // check.
    tracker_ = new CursorTracker(xAxis_, yAxis_, &zAxis_, &cells_, this);
    const auto onUpdate = [this] { onTransformChanged(); };
    const auto onHover = [this](QPointF hover) { tracker_->setHoverValue(hover); };
    // The raster paints only; the area around it takes the input.
    plotArea_ = new ZoomPanWidget(transform_, &xAxis_, &yAxis_, onUpdate, onHover, this);
    plotArea_->setObjectName(QStringLiteral("heatMapArea"));
    plotArea_->installEventFilter(this);
    raster_ = new HeatMapRasterView(transform_, plotArea_);
    raster_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fill = new QVBoxLayout(plotArea_);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(raster_);
    const plotmodel::PlotSettings& settings = source_.model().state().plotSettings;
    colorBar_ = new ColorBarWidget(
        *cBarData_, settings.zLog, [this](bool v) { tryModelChange([&] { source_.model().setZLog(v); }); }, this);

    // The axes left of and under the map, under the map's transform; their strips zoom one axis alone.
    xView_ = new AxisView(
        Qt::Horizontal, xAxis_, settings.xLog, [this](bool v) { tryModelChange([&] { source_.model().setXLog(v); }); },
        this);
    yView_ = new AxisView(
        Qt::Vertical, yAxis_, settings.yLog, [this](bool v) { tryModelChange([&] { source_.model().setYLog(v); }); },
        this);
    xView_->addZoomStrip(transform_, onUpdate, onHover);
    yView_->addZoomStrip(transform_, onUpdate, onHover);
    layOut();

    connect(cBarData_.get(), &CBarData::changed, this, &HeatMapView::sendColors);
    // A toggle shows the flag as soon as the model holds it, before the engine's data arrive.
    connect(&source_.model(), &plotengine::PlotModel::changed, this, [this](plotengine::PlotChange change) {
        if (change.testFlag(plotengine::PlotChangeFlag::settings)) {
            showLogFlags();
        }
    });
    takeData(first);
}

void HeatMapView::layOut()
{
    // The columns are the y axis, the map, a 10 pixel gap and the colour bar. The x axis shares
    // the map's column and the y axis its row, so both keep the map's extent, and only the map's
    // cell stretches when the view grows.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    grid->addWidget(yView_, 0, 0);
    grid->addWidget(plotArea_, 0, 1);
    grid->addItem(new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 2);
    grid->addWidget(colorBar_, 0, 3);
    grid->addWidget(new EmptyCursorTracker(this), 1, 0);
    grid->addWidget(xView_, 1, 1);
    grid->addItem(new QSpacerItem(80, 40, QSizePolicy::Fixed, QSizePolicy::Fixed), 1, 3);
    grid->addItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);
    tracker_->raise();
}

// Defined here, where CBarData is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
HeatMapView::~HeatMapView() = default;

void HeatMapView::takeData(const plotmodel::PlotData& next)
{
    payload_ = next.payload<plotmodel::HeatMapDataRaw>();
    const auto* item = firstItem(payload_);
    if (!item) {
        raster_->setItem(nullptr);
        return;
    }
    // An axis whose scale changed starts over with automatic limits and no zoom.
    if (xAxis_.scaleMode != item->xAxis.scaleMode) {
        xAxis_.limits = LimitSelection{};
        // This resets both directions, yet the other axis keeps its zoom: its limits are
        // untouched, and updateImageTransform below puts them back into the transform.
        transform_ = identityTransform();
    }
    if (yAxis_.scaleMode != item->yAxis.scaleMode) {
        yAxis_.limits = LimitSelection{};
        transform_ = identityTransform();
    }
    // Limits chosen on one scale do not carry over to another. The second test keeps them when the
    // colour bar already has the new scale, even though zAxis_ still holds the old one.
    if (zAxis_.scaleMode != item->zAxis.scaleMode && cBarData_->scaleMode != item->zAxis.scaleMode) {
        cBarData_->colorInfo.min = qQNaN();
        cBarData_->colorInfo.max = qQNaN();
    }
    // Rebuilt by assignment, so the objects keep the addresses that the tracker and the plot area
    // were given. The limits carry over, while range and scale come from the new item.
    xAxis_ = AxisData(xAxis_.limits, item->xAxis, true, 0.0);
    yAxis_ = AxisData(yAxis_.limits, item->yAxis, false, 0.0);
    zAxis_ = AxisData(LimitSelection{cBarData_->colorInfo.min, cBarData_->colorInfo.max}, item->zAxis, false, 0.0);
    cBarData_->zInfo = item->zAxis;
    cBarData_->histogram = item->zHistogram;
    cBarData_->scaleMode = item->zAxis.scaleMode;
    cells_.zValues = item->zValues.toVector();
    cells_.xEdges = item->xEdges;
    cells_.yEdges = item->yEdges;
    // Needs the new axis ranges, because the same limits cover another fraction of a changed
    // range; hence after the assignments and before the repaints.
    xAxis_.updateImageTransform(transform_);
    yAxis_.updateImageTransform(transform_);
    raster_->setItem(payload_);
    colorBar_->refresh();
    xView_->refresh();
    yView_->refresh();
    showLogFlags();
    rebuildOverlays(next.isComplex);
}

void HeatMapView::showLogFlags()
{
    const plotmodel::PlotSettings& settings = source_.model().state().plotSettings;
    xView_->logButton()->setFlag(settings.xLog);
    yView_->logButton()->setFlag(settings.yLog);
    colorBar_->logButton()->setFlag(settings.zLog);
}

void HeatMapView::rebuildOverlays(bool isComplex)
{
    // Built anew for each data set, since it takes the scale modes in its constructor. On the
    // first call the pointer is null and the delete does nothing.
    delete logWarning_;
    logWarning_ = new LogScaleWarning(source_.model().state().plotSettings, xAxis_.scaleMode, yAxis_.scaleMode,
                                      zAxis_.scaleMode, this);
    const plotmodel::ComplexMapping& mapping = source_.model().state().plotSettings.complexMapping;
    if (isComplex && complexToolbar_) {
        // The toolbar lives on with the view: it takes the plot's mapping as a rebuilt one would.
        complexToolbar_->setMapping(mapping);
    } else if (isComplex) {
        complexToolbar_ = new ComplexMappingToolbar(
            mapping, true,
            [this](const plotmodel::ComplexMapping& chosen) {
                try {
                    source_.model().setComplexMapping(chosen);
                } catch (const std::invalid_argument&) {
                    // The toolbar offers finite angles only.
                }
            },
            this);
    } else if (!isComplex && complexToolbar_) {
        delete complexToolbar_;
        complexToolbar_ = nullptr;
    }
    placeOverlays();
}

void HeatMapView::placeOverlays()
{
    // As wide as the view: a line longer than that is cut with an ellipsis.
    tracker_->resize(width(), tracker_->sizeHint().height());
    tracker_->move(0, height() - tracker_->height());
    tracker_->raise();
    if (logWarning_) {
        logWarning_->adjustSize();
        // Measured from the right edge: in a view 800 wide, a warning 200 wide starts at 800 - 88
        // - 200 = 512. adjustSize comes first because the position depends on the size, and show
        // is needed for a child created after the view became visible.
        logWarning_->move(width() - 88 - logWarning_->width(), 10);
        logWarning_->show();
        logWarning_->raise();
    }
    if (complexToolbar_) {
        complexToolbar_->adjustSize();
        complexToolbar_->move(width() - 88 - complexToolbar_->width(), height() - 70 - complexToolbar_->height());
        complexToolbar_->show();
        complexToolbar_->raise();
    }
}

void HeatMapView::resizeEvent(QResizeEvent* event)
{
    PlotView::resizeEvent(event);
    placeOverlays();
}

void HeatMapView::updatePlotData(const plotmodel::PlotData& next)
{
    takeData(next);
}

void HeatMapView::resetZoom()
{
    // Limits first, then the transform made from them, then the repaint; restoreZoomLimits keeps
    // the same order.
    xAxis_.resetZoom();
    yAxis_.resetZoom();
    xAxis_.updateImageTransform(transform_);
    yAxis_.updateImageTransform(transform_);
    onTransformChanged();
}

std::optional<PlotView::ZoomLimits> HeatMapView::zoomLimits() const
{
    return ZoomLimits{xAxis_.limits, yAxis_.limits};
}

void HeatMapView::restoreZoomLimits(const ZoomLimits& limits)
{
    xAxis_.limits = limits.x;
    yAxis_.limits = limits.y;
    xAxis_.updateImageTransform(transform_);
    yAxis_.updateImageTransform(transform_);
    onTransformChanged();
}

void HeatMapView::onTransformChanged()
{
    raster_->transformChanged();
    xView_->refresh();
    yView_->refresh();
    update();
}

void HeatMapView::sendColors()
{
    const auto& colors = cBarData_->colorInfo;
    // The tracker holds a pointer to zAxis_, so the new limits reach it at once rather than with
    // the next data.
    zAxis_.limits = LimitSelection{colors.min, colors.max};
    try {
        source_.model().setColorLimits(colors.min, colors.max);
        source_.model().setColorStops(colors.heatmapColors);
    } catch (const std::invalid_argument&) {
        // The model refuses only values the colour bar cannot produce (NaN stop positions).
    }
    colorBar_->refresh();
}

bool HeatMapView::eventFilter(QObject* watched, QEvent* event)
{
    // NaN stands for no hover position, so the read-out does not keep the last cell after the
    // pointer has left. The event is passed on, not consumed.
    if (watched == plotArea_ && event->type() == QEvent::Leave) {
        tracker_->setHoverValue(QPointF(qQNaN(), qQNaN()));
    }
    return PlotView::eventFilter(watched, event);
}

PlotViewFactory heatMapViewFactory(PlotViewFactory others)
{
    // The returned factory owns `others` and calls it for kinds other than heatMap, so it must be
    // callable whenever such a kind is asked for. Factories can be chained this way, one wrapper
    // around the next.
    return [others = std::move(others)](PlotViewKind kind, PlotSource& source, const plotmodel::PlotData& data,
                                        QWidget* parent) -> PlotView* {
        if (kind == PlotViewKind::heatMap) {
            return new HeatMapView(source, data, parent);
        }
        return others(kind, source, data, parent);
    };
}

}  // namespace sondrix::plotlib
