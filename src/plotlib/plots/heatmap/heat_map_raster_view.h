#pragma once
// Drawing a heat map's raster under the plot's zoom transform. Cells on uniform edges are drawn as the visible
// part of the image, scaled without smoothing; cells on non-uniform edges (irregular coordinates, log axes)
// are resampled to screen pixels by looking each pixel column and row up on the edges, so that every cell
// stays on its edges. The resampled buffer is kept until the transform, the size or the data change.
// THREADING: main thread only.
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include "plotlib/plots/axis/axis_data.h"
#include "plotmodel/plot_data.h"

namespace sondrix::plotlib {

// The resampled buffer never exceeds this many pixels per side; a larger widget shows it scaled.
inline constexpr int kMaxResampleSide = 4096;

// Edge positions as fractions of the axis range, ascending; empty when the edges give no finite range.
std::vector<double> normalizedEdges(const std::vector<double>& edges, double minVal, double maxVal);
// All cells of the same width (within a relative 1e-9).
bool uniformEdges(const std::vector<double>& normalized);

// The cells visible under the transform and where they land in a w x h area (y downwards).
struct VisibleCells {
    QRect source;  // in image pixels
    QRectF target;
};
// None when no cell is visible or the transform gives no finite window.
std::optional<VisibleCells> visibleCells(QSize imageSize, const ZoomTransform& m, QSizeF area);

// The index of the cell holding fraction u on ascending edges; -1 outside them (the last edge included).
int cellAt(const std::vector<double>& edges, double u);

// One image pixel per buffer pixel of a bufferSize area; transparent outside the cells.
QImage resampleCells(const QImage& image, const std::vector<double>& xNormEdges, const std::vector<double>& yNormEdges,
                     const ZoomTransform& m, QSize bufferSize);

class HeatMapRasterView : public QWidget {
    Q_OBJECT
public:
    HeatMapRasterView(const ZoomTransform& transform, QWidget* parent = nullptr);

    void setItem(std::shared_ptr<const plotmodel::HeatMapDataRaw> payload);
    // Call after every change of the transform: drops the resampled buffer and repaints.
    void transformChanged();
    bool resampling() const { return !uniform_; }
    int resampleCount() const { return resamples_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const plotmodel::HeatMapItemRaw* item() const;

    const ZoomTransform& transform_;
    std::shared_ptr<const plotmodel::HeatMapDataRaw> data_;
    std::vector<double> xNorm_;
    std::vector<double> yNorm_;
    bool uniform_ = true;
    QImage buffer_;
    int resamples_ = 0;
};

}  // namespace sondrix::plotlib
