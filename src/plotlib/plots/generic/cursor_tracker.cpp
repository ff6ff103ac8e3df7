/*
 * Converts a hovered point into up to three text lines and shows them in stacked one-line widgets.
 * setHoverValue() drives it all: cursorLines() formats x and y through their axes and, for a heat
 * map, looks up the cell with zValueAtCursor(), which uses findBin() once per direction. The axes
 * and cells are held by reference or pointer and read again on each hover, so changes to them show
 * at the next call.
 */
#include "plotlib/plots/generic/cursor_tracker.h"

#include <cmath>

#include <QPainter>
#include <QVBoxLayout>

namespace sondrix::plotlib {

std::optional<std::size_t> findBin(const std::vector<double>& edges, double v)
{
    if (edges.size() < 2 || std::isnan(v)) {
        return std::nullopt;
    }
    // The first two edges decide the direction for the whole list, so the edges must be monotonic.
    const bool ascending = edges[1] > edges[0];
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        double lo = edges[k];
        double hi = edges[k + 1];
        if (!ascending) {
            std::swap(lo, hi);
        }
        // The lower bound belongs to the bin and the upper does not, in either direction: 2 lies
        // in bin 1 of the edges 1, 2, 3 but in bin 0 of 3, 2, 1. The largest edge therefore lies
        // in no bin.
        if (lo <= v && v < hi) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<double> zValueAtCursor(const HeatMapCells& cells, double x, double y, bool xLog, bool yLog)
{
    if (cells.zValues.empty() || cells.xEdges.empty() || cells.yEdges.empty()) {
        return std::nullopt;
    }
    // On a log axis the edges are exponents. Zero becomes minus infinity and a negative value NaN,
    // and neither falls between finite edges, so both end without a value.
    if (xLog) {
        x = std::log10(x);
    }
    if (yLog) {
        y = std::log10(y);
    }
    const auto i = findBin(cells.xEdges, x);
    const auto j = findBin(cells.yEdges, y);
    if (!i || !j) {
        return std::nullopt;
    }
    // Rows of x bins follow one another: four x edges make three bins, so i = 2 and j = 1 give 3 *
    // 1 + 2 = 5. The check below covers a z list shorter than the edges imply.
    const std::size_t k = (cells.xEdges.size() - 1) * *j + *i;
    if (k >= cells.zValues.size()) {
        return std::nullopt;
    }
    return cells.zValues[k];
}

CursorLines cursorLines(QPointF hover, const AxisData& xAxis, const AxisData& yAxis, const AxisData* zAxis,
                        const HeatMapCells* cells)
{
    CursorLines lines;
    if (!std::isnan(hover.x())) {
        lines.x = QStringLiteral(" x : ") + xAxis.valueToLabel(hover.x());
    }
    if (!std::isnan(hover.y())) {
        lines.y = QStringLiteral(" y : ") + yAxis.valueToLabel(hover.y());
    }
    if (zAxis) {
        const bool xLog = xAxis.scaleMode == plotmodel::AxisScaleMode::log10;
        const bool yLog = yAxis.scaleMode == plotmodel::AxisScaleMode::log10;
        const auto z = cells ? zValueAtCursor(*cells, hover.x(), hover.y(), xLog, yLog) : std::nullopt;
        // Missing cells, a NaN coordinate and a point outside the edges all arrive here as "no
        // value".
        if (!z) {
            lines.z = QStringLiteral(" z : n/a");
        } else {
            // Cells of a log z axis hold exponents, while valueToLabel() is given linear values as
            // for x and y: a stored 2 is passed as 100.
            const double v = zAxis->scaleMode == plotmodel::AxisScaleMode::log10 ? std::pow(10.0, *z) : *z;
            lines.z = QStringLiteral(" z : ") + zAxis->valueToLabel(v);
        }
    }
    return lines;
}

ReadoutLine::ReadoutLine(QWidget* parent) : QWidget(parent)
{
    // The ignored width lets the layout make the line narrower than its text, which is then
    // elided, so a long value cannot widen the plot's corner.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ReadoutLine::setText(const QString& text)
{
    // Hovering sets the text on every move; unchanged text skips the new layout and repaint.
    if (text != text_) {
        text_ = text;
        updateGeometry();
        update();
    }
}

QString ReadoutLine::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize ReadoutLine::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ReadoutLine::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ReadoutLine::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

CursorTracker::CursorTracker(const AxisData& xAxis, const AxisData& yAxis, const AxisData* zAxis,
                             const HeatMapCells* cells, QWidget* parent)
    : QWidget(parent),
      xAxis_(xAxis),
      yAxis_(yAxis),
      zAxis_(zAxis),
      cells_(cells),
      xLabel_(new ReadoutLine(this)),
      yLabel_(new ReadoutLine(this)),
      zLabel_(new ReadoutLine(this))
{
    setFixedHeight(50);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    for (ReadoutLine* label : {xLabel_, yLabel_, zLabel_}) {
        QFont f = label->font();
        f.setPixelSize(10);
        label->setFont(f);
        layout->addWidget(label);
    }
    // Starts as if the pointer were outside: x and y are blank, and z reads "n/a" if there is a z
    // axis.
    setHoverValue(QPointF(qQNaN(), qQNaN()));
}

ReadoutLine* CursorTracker::line(int index) const
{
    switch (index) {
        case 0:
            return xLabel_;
        case 1:
            return yLabel_;
        default:
            return zLabel_;
    }
}

void CursorTracker::setHoverValue(QPointF hover)
{
    lines_ = cursorLines(hover, xAxis_, yAxis_, zAxis_, cells_);
    xLabel_->setText(lines_.x);
    yLabel_->setText(lines_.y);
    zLabel_->setText(lines_.z);
}

}  // namespace sondrix::plotlib
