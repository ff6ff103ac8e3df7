/*
 * Shows line and histogram payloads on a paint area beside two axis strips, with a cursor
 * read-out, a log-scale warning and, for complex data, a toolbar. New data swaps the payload and
 * updates the two AxisData objects in place, then the widgets around the paint area are built
 * anew. Paint area and strips share one transform and report through onZoomChanged, which asks the
 * model for data when the payload is thinned and then repaints. Clicks on settings go to the model
 * and leave the view itself unchanged.
 */
#include "plotlib/plots/plot2d/plot2d_view.h"
#include "plotlib/plots/heatmap/heat_map_view.h"

#include <QPainter>

#include "plotlib/gestures/zoom_pan_widget.h"
#include "plotlib/plot_environment/plot_source.h"
#include "plotlib/plots/axis/axis_views.h"
#include "plotlib/plots/generic/complex_mapping_toolbar.h"
#include "plotlib/plots/generic/cursor_tracker.h"
#include "plotlib/plots/generic/log_scale_warning.h"
#include "plotlib/plots/plot2d/line_painters.h"

namespace sondrix::plotlib {

using plotmodel::LinePlotData;

namespace {

constexpr double kMarginFraction = 0.015;

// Data without a line payload gives an empty one, so payload_ is never null and the painting and
// axis code can dereference it unchecked.
std::shared_ptr<const LinePlotData> linePayload(const plotmodel::PlotData& data)
{
    auto payload = data.payload<LinePlotData>();
    return payload ? payload : std::make_shared<const LinePlotData>();
}

}  // namespace

// Paints the data under the zoom area; the area takes the input.
class Plot2DView::Content : public ZoomPanWidget {
public:
    // The base class gets raw pointers to the axes, so both must exist before this object is made,
    // and later code must change them in place and not replace them.
    Content(Plot2DView& view, QWidget* parent)
        : ZoomPanWidget(
              view.transform_, view.xAxis_.get(), view.yAxis_.get(), [&view] { view.onZoomChanged(); },
              [&view](QPointF v) { view.setHover(v); }, parent),
          view_(view)
    {
        setObjectName(QStringLiteral("plotContent"));
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const PlotTheme theme = plotThemeOf(*this);
        const QSizeF s(size());
        paintPlotFrame(painter, s, *view_.xAxis_, *view_.yAxis_, theme);
        if (view_.kind_ == PlotViewKind::histogram) {
            paintHistogram(painter, s, view_.payload_->lines, *view_.xAxis_, *view_.yAxis_);
        } else {
            paintLines(painter, s, view_.payload_->lines, *view_.xAxis_, *view_.yAxis_);
        }
        // paintPlotFrame leaves the data clip set, which would cut the legend too.
        painter.setClipping(false);
        paintLegend(painter, s.width(), view_.payload_->lines, theme);
    }

private:
    Plot2DView& view_;
};

Plot2DView::Plot2DView(PlotViewKind kind, PlotSource& source, const plotmodel::PlotData& plotData, QWidget* parent)
    : PlotView(parent), kind_(kind), source_(source), payload_(linePayload(plotData)), isComplex_(plotData.isComplex)
{
    setObjectName(QStringLiteral("plot2DView"));
    const auto& limits = source_.model().axisLimits();
    xAxis_ = std::make_unique<AxisData>(limits.xLimits, payload_->xAxis, true, kMarginFraction);
    yAxis_ = std::make_unique<AxisData>(limits.yLimits, payload_->yAxis, false, kMarginFraction);
    xAxis_->scaleMode = payload_->xAxis.scaleMode;
    yAxis_->scaleMode = payload_->yAxis.scaleMode;
    xAxis_->updateImageTransform(transform_);
    yAxis_->updateImageTransform(transform_);
    hover_ = QPointF(qQNaN(), qQNaN());
    // The order matters here: Content needs the axes, and rebuild lays out and updates content_.
    content_ = new Content(*this, this);
    rebuild();
}

Plot2DView::~Plot2DView() = default;

void Plot2DView::takePayload(const plotmodel::PlotData& plotData)
{
    payload_ = linePayload(plotData);
    isComplex_ = plotData.isComplex;
    bool dropZoom = false;
    for (AxisData* axis : {xAxis_.get(), yAxis_.get()}) {
        const plotmodel::AxisInfo& info = axis->isHorizontal ? payload_->xAxis : payload_->yAxis;
        // The old mode must be compared before it is overwritten below. Limits chosen under one
        // scale mode are dropped for that axis alone, but transform_ serves both axes, so it is
        // reset as a whole and both axes update it again.
        if (axis->scaleMode != info.scaleMode) {
            axis->limits = plotmodel::LimitSelection{};
            dropZoom = true;
        }
        axis->axisInfo = info;
        axis->scaleMode = info.scaleMode;
    }
    if (dropZoom) {
        transform_ = identityTransform();
    }
    xAxis_->updateImageTransform(transform_);
    yAxis_->updateImageTransform(transform_);
}

void Plot2DView::setHover(QPointF value)
{
    // The value is kept as well as passed on, because rebuild makes a new tracker and starts it
    // from hover_.
    hover_ = value;
    if (cursor_) {
        cursor_->setHoverValue(value);
    }
}

void Plot2DView::updatePlotData(const plotmodel::PlotData& plotData)
{
    takePayload(plotData);
    rebuild();
}

void Plot2DView::resetZoom()
{
    xAxis_->resetZoom();
    yAxis_->resetZoom();
    xAxis_->updateImageTransform(transform_);
    yAxis_->updateImageTransform(transform_);
    rebuild();
}

std::optional<PlotView::ZoomLimits> Plot2DView::zoomLimits() const
{
    return ZoomLimits{xAxis_->limits, yAxis_->limits};
}

void Plot2DView::restoreZoomLimits(const ZoomLimits& limits)
{
    xAxis_->limits = limits.x;
    yAxis_->limits = limits.y;
    xAxis_->updateImageTransform(transform_);
    yAxis_->updateImageTransform(transform_);
    rebuild();
}

void Plot2DView::onZoomChanged()
{
    // A thinned payload lacks points that a closer window would show, so the model gets the new
    // limits. A full payload already holds them and needs just the repaint below.
    if (payload_->isSubSampled) {
        ++engineRequests_;
        tryModelChange([&] { source_.model().setAxisLimits(xAxis_->limits, yAxis_->limits); });
    }
    if (xView_) {
        xView_->refresh();
    }
    if (yView_) {
        yView_->refresh();
    }
    content_->update();
}

void Plot2DView::rebuild()
{
    // A rebuild may run inside a click of the old log toggle: the old views go once that event is done.
    for (QWidget* old : {static_cast<QWidget*>(xView_), static_cast<QWidget*>(yView_), static_cast<QWidget*>(cursor_),
                         warning_, static_cast<QWidget*>(toolbar_)}) {
        if (old) {
            // deleteLater leaves the widget alive until control is back in the event loop, so it
            // is hidden at once to keep it from showing beside its replacement.
            old->hide();
            old->deleteLater();
        }
    }
    // The other pointers are reassigned below in every case, but the toolbar is made for complex
    // data alone; without this, a switch to real data would leave a dangling pointer for
    // layoutChildren.
    toolbar_ = nullptr;
    const plotmodel::PlotSettings& settings = source_.model().state().plotSettings;
    const auto onUpdate = [this] { onZoomChanged(); };
    const auto onHover = [this](QPointF v) { setHover(v); };
    xView_ = new AxisView(
        Qt::Horizontal, *xAxis_, settings.xLog, [this](bool v) { tryModelChange([&] { source_.model().setXLog(v); }); },
        this);
    yView_ = new AxisView(
        Qt::Vertical, *yAxis_, settings.yLog, [this](bool v) { tryModelChange([&] { source_.model().setYLog(v); }); },
        this);
    xView_->addZoomStrip(transform_, onUpdate, onHover);
    yView_->addZoomStrip(transform_, onUpdate, onHover);
    cursor_ = new CursorTracker(*xAxis_, *yAxis_, nullptr, nullptr, this);
    cursor_->setHoverValue(hover_);
    warning_ =
        new LogScaleWarning(settings, xAxis_->scaleMode, yAxis_->scaleMode, plotmodel::AxisScaleMode::linear, this);
    warning_->setObjectName(QStringLiteral("logScaleWarning"));
    warning_->show();
    if (isComplex_) {
        toolbar_ = new ComplexMappingToolbar(
            settings.complexMapping, isComplex_,
            [this](const plotmodel::ComplexMapping& m) {
                tryModelChange([&] { source_.model().setComplexMapping(m); });
            },
            this);
        toolbar_->setObjectName(QStringLiteral("complexMappingToolbar"));
        toolbar_->show();
    }
    xView_->show();
    yView_->show();
    cursor_->show();
    layoutChildren();
    content_->update();
}

void Plot2DView::resizeEvent(QResizeEvent* /*event*/)
{
    layoutChildren();
}

void Plot2DView::layoutChildren()
{
    const int w = width();
    const int h = height();
    // Two pixels go to a one-pixel border on both sides; the clamp keeps a very small view from
    // giving negative sizes. The paint area shares its height with the y axis and its left edge
    // and width with the x axis, so ticks and data line up.
    const int plotW = std::max(0, w - 2 - kYAxisWidth);
    const int plotH = std::max(0, h - 2 - kXAxisHeight);
    yView_->setGeometry(1, 1, kYAxisWidth, plotH);
    content_->setGeometry(1 + kYAxisWidth, 1, plotW, plotH);
    xView_->setGeometry(1 + kYAxisWidth, 1 + plotH, plotW, kXAxisHeight);
    xView_->refresh();
    yView_->refresh();
    // As wide as the view: a line longer than that is cut with an ellipsis.
    const int cursorHeight = cursor_->sizeHint().height();
    cursor_->setGeometry(0, h - cursorHeight, w, cursorHeight);
    warning_->adjustSize();
    // Anchored to the top right: in a view 800 wide, a warning 150 wide gets x = 800 - 10 - 150 =
    // 640.
    warning_->move(w - 10 - warning_->width(), 10);
    warning_->raise();
    if (toolbar_) {
        toolbar_->adjustSize();
        toolbar_->move(w - 10 - toolbar_->width(), h - 50 - toolbar_->height());
        toolbar_->raise();
    }
}

PlotViewFactory plot2DViewFactory(PlotViewFactory others)
{
    return [others = std::move(others)](PlotViewKind kind, PlotSource& source, const plotmodel::PlotData& data,
                                        QWidget* parent) -> PlotView* {
        if (kind == PlotViewKind::linePlot || kind == PlotViewKind::histogram) {
            return new Plot2DView(kind, source, data, parent);
        }
        return others(kind, source, data, parent);
    };
}

PlotViewFactory defaultPlotViewFactory()
{
    // Kinds are tried from the outside in: lines and histograms here, then the heat map factory,
    // with the placeholder innermost.
    return plot2DViewFactory(heatMapViewFactory(placeholderViewFactory()));
}

}  // namespace sondrix::plotlib
