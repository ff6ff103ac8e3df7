#include "plotlib/plots/generic/cursor_tracker.h"

#include <cmath>

#include <QLabel>
#include <QVBoxLayout>

namespace sondrix::plotlib {

std::optional<std::size_t> findBin(const std::vector<double>& edges, double v)
{
    if (edges.size() < 2 || std::isnan(v)) {
        return std::nullopt;
    }
    const bool ascending = edges[1] > edges[0];
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        double lo = edges[k];
        double hi = edges[k + 1];
        if (!ascending) {
            std::swap(lo, hi);
        }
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
        if (!z) {
            lines.z = QStringLiteral(" z : n/a");
        } else {
            const double v = zAxis->scaleMode == plotmodel::AxisScaleMode::log10 ? std::pow(10.0, *z) : *z;
            lines.z = QStringLiteral(" z : ") + zAxis->valueToLabel(v);
        }
    }
    return lines;
}

CursorTracker::CursorTracker(const AxisData& xAxis, const AxisData& yAxis, const AxisData* zAxis,
                             const HeatMapCells* cells, QWidget* parent)
    : QWidget(parent),
      xAxis_(xAxis),
      yAxis_(yAxis),
      zAxis_(zAxis),
      cells_(cells),
      xLabel_(new QLabel(this)),
      yLabel_(new QLabel(this)),
      zLabel_(new QLabel(this))
{
    setFixedHeight(50);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    for (QLabel* label : {xLabel_, yLabel_, zLabel_}) {
        QFont f = label->font();
        f.setPointSizeF(7.5);
        label->setFont(f);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    setHoverValue(QPointF(qQNaN(), qQNaN()));
}

void CursorTracker::setHoverValue(QPointF hover)
{
    lines_ = cursorLines(hover, xAxis_, yAxis_, zAxis_, cells_);
    xLabel_->setText(lines_.x);
    yLabel_->setText(lines_.y);
    zLabel_->setText(lines_.z);
}

}  // namespace sondrix::plotlib
