#include "plotlib/plot_environment/plot_view.h"

#include <exception>

#include <QPainter>

#include "core/app_logger.h"

namespace sondrix::plotlib {

void tryModelChange(const std::function<void()>& change)
{
    // An empty change ends in the log too, since std::bad_function_call derives from
    // std::exception; a thrown value of another type passes on to the caller.
    try {
        change();
    } catch (const std::exception& e) {
        core::logger().warning(QStringLiteral("plot change refused: ") + QString::fromUtf8(e.what()));
    }
}

QString toString(PlotViewKind kind)
{
    switch (kind) {
        case PlotViewKind::linePlot:
            return QStringLiteral("Line plot");
        case PlotViewKind::histogram:
            return QStringLiteral("Histogram");
        case PlotViewKind::heatMap:
            return QStringLiteral("Heat map");
    }
    return {};
}

PlaceholderPlotView::PlaceholderPlotView(PlotViewKind kind, const plotmodel::PlotData& first, QWidget* parent)
    : PlotView(parent), kind_(kind), stateCode_(first.stateCode)
{
}

void PlaceholderPlotView::updatePlotData(const plotmodel::PlotData& next)
{
    ++updates_;
    stateCode_ = next.stateCode;
    // This only schedules a paint, so several updates in a row may show just the last state code
    // while updates_ counts each one.
    update();
}

QString PlaceholderPlotView::text() const
{
    return toString(kind_) + QStringLiteral(" view");
}

void PlaceholderPlotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Leaves 8 pixels free on each side, so a widget of 16 pixels or less in either direction
    // paints nothing.
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    if (box.width() <= 0 || box.height() <= 0) {
        return;
    }
    QPen pen(palette().color(QPalette::Mid));
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(box, Qt::AlignCenter, text() + QStringLiteral("\nstate ") + QString::number(stateCode_));
}

PlotViewFactory placeholderViewFactory()
{
    return [](PlotViewKind kind, PlotSource&, const plotmodel::PlotData& first, QWidget* parent) -> PlotView* {
        return new PlaceholderPlotView(kind, first, parent);
    };
}

}  // namespace sondrix::plotlib
