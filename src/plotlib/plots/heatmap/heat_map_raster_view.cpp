/*
 * Turns a heat map's image and cell edges into pixels for the window that the zoom transform
 * shows. setItem converts the edges to fractions of the axis range and records whether they are
 * evenly spaced; paintEvent then chooses between scaling the image directly and painting a buffer
 * built by resampleCells. Both ways read the same transform, whose y runs upwards from the bottom,
 * while image row 0 is at the top, so row lookups flip y. The free functions work on their
 * arguments alone and touch no widget state.
 */
#include "plotlib/plots/heatmap/heat_map_raster_view.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace sondrix::plotlib {

namespace {

// Beyond this the target rectangle of a few huge cells leaves the painter's integer range: resample instead.
constexpr double kMaxTargetExtent = 1e6;

// m[0] and m[5] are the width and height of the shown window as fractions of the axis ranges,
// m[12] and m[13] its lower left corner. The sizes are divisors in visibleCells, so zero, negative
// and NaN are refused here.
bool finiteWindow(const ZoomTransform& m)
{
    return std::isfinite(m[0]) && std::isfinite(m[5]) && std::isfinite(m[12]) && std::isfinite(m[13]) && m[0] > 0 &&
           m[5] > 0;
}

}  // namespace

std::vector<double> normalizedEdges(const std::vector<double>& edges, double minVal, double maxVal)
{
    const double span = maxVal - minVal;
    // Refuses a zero, reversed or non-finite range and too few edges to bound one cell. Edges 10,
    // 20, 40 on a range of 10 to 50 give 0, 0.25, 0.75.
    if (edges.size() < 2 || !std::isfinite(span) || span <= 0) {
        return {};
    }
    std::vector<double> out;
    out.reserve(edges.size());
    for (const double e : edges) {
        out.push_back((e - minVal) / span);
    }
    // Descending edges come out ascending, which the binary search in cellAt relies on.
    std::sort(out.begin(), out.end());
    return out;
}

bool uniformEdges(const std::vector<double>& normalized)
{
    // Having no cells to compare counts as uniform, so an item without usable edges takes the
    // direct path and its image is spread evenly over the axis range.
    if (normalized.size() < 2) {
        return true;
    }
    const double step = (normalized.back() - normalized.front()) / static_cast<double>(normalized.size() - 1);
    for (std::size_t i = 1; i < normalized.size(); ++i) {
        if (std::abs(normalized[i] - normalized[i - 1] - step) > 1e-9 * std::max(step, 1e-300)) {
            return false;
        }
    }
    return true;
}

std::optional<VisibleCells> visibleCells(QSize imageSize, const ZoomTransform& m, QSizeF area)
{
    if (imageSize.isEmpty() || area.isEmpty() || !finiteWindow(m)) {
        return std::nullopt;
    }
    const double nx = imageSize.width();
    const double ny = imageSize.height();
    const double w = area.width();
    const double h = area.height();
    // x: fraction u shows at (u - m12) / m0 * w; y: fraction v from the bottom at h - (v - m13) / m5 * h.
    const double u0 = std::max(0.0, m[12]);
    const double u1 = std::min(1.0, m[12] + m[0]);
    const double v0 = std::max(0.0, m[13]);
    const double v1 = std::min(1.0, m[13] + m[5]);
    if (!(u1 > u0) || !(v1 > v0)) {
        return std::nullopt;
    }
    // Partly visible cells are taken whole, so the target can reach past the area. With 10
    // columns, m[0] = 0.5, m[12] = 0.25 and a width of 200, u runs from 0.25 to 0.75, columns 2 up
    // to but not including 8 are taken, and the target spans x from -20 to 220; the clip in
    // paintEvent removes the excess. The clamps keep at least one column when rounding lands on
    // the image edge.
    const int c0 = std::clamp(static_cast<int>(std::floor(u0 * nx)), 0, imageSize.width() - 1);
    const int c1 = std::clamp(static_cast<int>(std::ceil(u1 * nx)), c0 + 1, imageSize.width());
    // Image row 0 holds the largest y.
    const int r0 = std::clamp(static_cast<int>(std::floor((1.0 - v1) * ny)), 0, imageSize.height() - 1);
    const int r1 = std::clamp(static_cast<int>(std::ceil((1.0 - v0) * ny)), r0 + 1, imageSize.height());
    const auto sx = [&](double u) { return (u - m[12]) / m[0] * w; };
    const auto sy = [&](double v) { return h - (v - m[13]) / m[5] * h; };
    const double left = sx(c0 / nx);
    const double right = sx(c1 / nx);
    const double top = sy(1.0 - r0 / ny);
    const double bottom = sy(1.0 - r1 / ny);
    return VisibleCells{QRect(c0, r0, c1 - c0, r1 - r0), QRectF(QPointF(left, top), QPointF(right, bottom))};
}

int cellAt(const std::vector<double>& edges, double u)
{
    if (edges.size() < 2 || !(u >= edges.front()) || !(u <= edges.back())) {
        return -1;
    }
    const auto it = std::upper_bound(edges.begin(), edges.end(), u);
    const auto k = static_cast<int>(it - edges.begin()) - 1;
    // u equal to the last edge would land one past the last cell: on edges 0, 0.5, 1 the value 1
    // gives k = 2, which is cut to cell 1. An inner edge belongs to the cell above it, so 0.5
    // gives cell 1 as well.
    return std::min(k, static_cast<int>(edges.size()) - 2);
}

QImage resampleCells(const QImage& image, const std::vector<double>& xNormEdges, const std::vector<double>& yNormEdges,
                     const ZoomTransform& m, QSize bufferSize)
{
    bufferSize = bufferSize.boundedTo(QSize(kMaxResampleSide, kMaxResampleSide));
    if (bufferSize.isEmpty() || image.isNull() || !finiteWindow(m) ||
        xNormEdges.size() != static_cast<std::size_t>(image.width()) + 1 ||
        yNormEdges.size() != static_cast<std::size_t>(image.height()) + 1) {
        return {};
    }
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(bufferSize, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const int bw = bufferSize.width();
    const int bh = bufferSize.height();
    std::vector<int> columns(static_cast<std::size_t>(bw));
    for (int px = 0; px < bw; ++px) {
        // The column does not depend on the row, so it is looked up once here. Pixels are sampled
        // at their centre: 4 pixels over the full range test 0.125, 0.375, 0.625 and 0.875.
        columns[static_cast<std::size_t>(px)] = cellAt(xNormEdges, m[12] + m[0] * (px + 0.5) / bw);
    }
    for (int py = 0; py < bh; ++py) {
        const int k = cellAt(yNormEdges, m[13] + m[5] * (1.0 - (py + 0.5) / bh));
        if (k < 0) {
            continue;
        }
        // Cell 0 is at the bottom of the axis but in the image's last row: with 3 rows, cell 2
        // reads row 0.
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(image.height() - 1 - k));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(py));
        for (int px = 0; px < bw; ++px) {
            const int c = columns[static_cast<std::size_t>(px)];
            if (c >= 0) {
                to[px] = from[c];
            }
        }
    }
    return out;
}

// Keeps a reference to the caller's transform, which must outlive the widget. Nothing here notices
// when it changes, hence transformChanged.
HeatMapRasterView::HeatMapRasterView(const ZoomTransform& transform, QWidget* parent)
    : QWidget(parent), transform_(transform)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(40, 40);
}

const plotmodel::HeatMapItemRaw* HeatMapRasterView::item() const
{
    return data_ && !data_->items.empty() ? &data_->items.front() : nullptr;
}

void HeatMapRasterView::setItem(std::shared_ptr<const plotmodel::HeatMapDataRaw> payload)
{
    data_ = std::move(payload);
    xNorm_.clear();
    yNorm_.clear();
    uniform_ = true;
    if (const auto* it = item()) {
        xNorm_ = normalizedEdges(it->xEdges, it->xAxis.minVal, it->xAxis.maxVal);
        yNorm_ = normalizedEdges(it->yEdges, it->yAxis.minVal, it->yAxis.maxVal);
        uniform_ = uniformEdges(xNorm_) && uniformEdges(yNorm_);
    }
    transformChanged();
}

void HeatMapRasterView::transformChanged()
{
    buffer_ = QImage();
    update();
}

void HeatMapRasterView::resizeEvent(QResizeEvent* event)
{
    buffer_ = QImage();
    QWidget::resizeEvent(event);
}

void HeatMapRasterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSizeF area = size();
    const auto* it = item();
    if (it && !it->image.isNull()) {
        painter.save();
        painter.setClipRect(QRectF(0.75, 0.75, area.width() - 1.5, area.height() - 1.5));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const auto cells = visibleCells(it->image.size(), transform_, area);
        // Ten columns in 1000 pixels with m[0] = 0.00001 and m[12] = 0.55 put the left edge of the
        // one visible cell at about -5,000,000, far past the limit.
        const bool hugeCells =
            cells &&
            (std::abs(cells->target.left()) > kMaxTargetExtent || std::abs(cells->target.right()) > kMaxTargetExtent ||
             std::abs(cells->target.top()) > kMaxTargetExtent || std::abs(cells->target.bottom()) > kMaxTargetExtent);
        if (cells && uniform_ && !hugeCells) {
            painter.drawImage(cells->target, it->image, QRectF(cells->source));
        } else if (cells) {
            const QSize pixels = (area * devicePixelRatioF()).toSize();
            if (buffer_.isNull()) {
                // Uniform cells with huge targets get uniform edges of their own.
                std::vector<double> xs = xNorm_;
                std::vector<double> ys = yNorm_;
                // Edges that do not match the image also fall back to even spacing, since
                // resampleCells would return a null image for them.
                if (uniform_ || xs.size() != static_cast<std::size_t>(it->image.width()) + 1 ||
                    ys.size() != static_cast<std::size_t>(it->image.height()) + 1) {
                    xs.resize(static_cast<std::size_t>(it->image.width()) + 1);
                    ys.resize(static_cast<std::size_t>(it->image.height()) + 1);
                    for (std::size_t i = 0; i < xs.size(); ++i) {
                        xs[i] = static_cast<double>(i) / it->image.width();
                    }
                    for (std::size_t i = 0; i < ys.size(); ++i) {
                        ys[i] = static_cast<double>(i) / it->image.height();
                    }
                }
                buffer_ = resampleCells(it->image, xs, ys, transform_, pixels);
                ++resamples_;
            }
            if (!buffer_.isNull()) {
                painter.drawImage(QRectF(QPointF(0, 0), area), buffer_);
            }
        }
        painter.restore();
    }
    QPen frame(Qt::black);
    frame.setWidthF(1.5);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.75, 0.75, area.width() - 1.5, area.height() - 1.5));
}

}  // namespace sondrix::plotlib
