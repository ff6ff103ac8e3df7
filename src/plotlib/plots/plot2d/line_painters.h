#pragma once
// What the line plot and the histogram paint: the line colours, the grid and frame, lines with markers and
// error bars, histogram bars, and the legend. Plain functions over a QPainter, so tests probe the pixels of
// an image; non-finite values are skipped before any coordinate reaches the painter.
// THREADING: main thread (fonts).
#include <cstddef>
#include <vector>

#include <QColor>
#include <QPainter>
#include <QSizeF>

#include "plotlib/plots/axis/axis_data.h"
#include "plotlib/plots/axis/axis_views.h"
#include "plotmodel/plot_data.h"

namespace sondrix::plotlib {

// The colour of line `index` of `count` lines; legend and painters share it.
QColor lineColor(std::size_t index, std::size_t count);

// Grid at the tick positions, the frame, then the clip for the data.
void paintPlotFrame(QPainter& painter, QSizeF size, AxisData& xAxis, AxisData& yAxis, const PlotTheme& theme);

void paintLines(QPainter& painter, QSizeF size, const std::vector<plotmodel::LinePlotItem>& lines,
                const AxisData& xAxis, const AxisData& yAxis);
// x values are bin edges, one more than the counts in y.
void paintHistogram(QPainter& painter, QSizeF size, const std::vector<plotmodel::LinePlotItem>& lines,
                    const AxisData& xAxis, const AxisData& yAxis);

// " label", then " (subsamples: n)" and " (only NaN values)" where they apply.
QString legendLabel(const plotmodel::LinePlotItem& line);
// The legend box at the top-right corner of an area of the given width.
void paintLegend(QPainter& painter, double width, const std::vector<plotmodel::LinePlotItem>& lines,
                 const PlotTheme& theme);

}  // namespace sondrix::plotlib
