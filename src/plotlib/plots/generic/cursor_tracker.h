#pragma once
// The cursor read-out beside a plot: the x, y and (for heat maps) z values under the pointer, as the axes
// write them, and the empty corner piece shown where a plot has no read-out.
// THREADING: main thread only.
#include <optional>
#include <vector>

#include <QPointF>
#include <QWidget>

#include "plotlib/plots/axis/axis_data.h"

namespace sondrix::plotlib {

// The bin of v between ascending or descending edges; none for NaN, for fewer than two edges and for a value
// outside them (the last edge included).
std::optional<std::size_t> findBin(const std::vector<double>& edges, double v);

struct HeatMapCells {
    std::vector<double> zValues;  // x bin index fastest
    std::vector<double> xEdges;
    std::vector<double> yEdges;
};

// The z value of the cell under (x, y); x and y are linear values, taken to their logarithm on a log axis.
std::optional<double> zValueAtCursor(const HeatMapCells& cells, double x, double y, bool xLog, bool yLog);

struct CursorLines {
    QString x;
    QString y;
    QString z;
};
// The three lines for the hovered values (a NaN component has no line); zAxis and cells only for heat maps.
CursorLines cursorLines(QPointF hover, const AxisData& xAxis, const AxisData& yAxis, const AxisData* zAxis = nullptr,
                        const HeatMapCells* cells = nullptr);

// One line of the read-out, cut with an ellipsis where it does not fit.
class ReadoutLine : public QWidget {
    Q_OBJECT
public:
    explicit ReadoutLine(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // What shows at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// Lies over the corner of the plot and lets the pointer through to the axes under it.
class CursorTracker : public QWidget {
    Q_OBJECT
public:
    // The axes and cells must outlive the read-out.
    CursorTracker(const AxisData& xAxis, const AxisData& yAxis, const AxisData* zAxis = nullptr,
                  const HeatMapCells* cells = nullptr, QWidget* parent = nullptr);

    void setHoverValue(QPointF hover);
    CursorLines lines() const { return lines_; }
    // The x, y and z lines, top to bottom.
    ReadoutLine* line(int index) const;
    QSize sizeHint() const override { return {160, 50}; }

private:
    const AxisData& xAxis_;
    const AxisData& yAxis_;
    const AxisData* zAxis_;
    const HeatMapCells* cells_;
    CursorLines lines_;
    ReadoutLine* xLabel_;
    ReadoutLine* yLabel_;
    ReadoutLine* zLabel_;
};

class EmptyCursorTracker : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {70, 40}; }
};

}  // namespace sondrix::plotlib
