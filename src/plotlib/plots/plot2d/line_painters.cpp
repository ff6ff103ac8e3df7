/*
 * Draws line plots, histograms and their legend with a QPainter, straight from the data arrays. A
 * Mapping turns data into pixels for the axes' current window, and curves and bars are cut to or
 * tested against its bounds before they reach the painter. paintPlotFrame belongs before the
 * curves, because it leaves a clip on the painter that holds them inside the frame. Curves and
 * legend take their colour from lineColor by position in the list, so both need the same lines in
 * the same order. Points that are not finite are skipped and leave gaps.
 */
#include "plotlib/plots/plot2d/line_painters.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QLineF>
#include <QTransform>

#include "plotlib/latex/latex_text.h"

namespace sondrix::plotlib {
namespace {

QColor orBlack(const QColor& c)
{
    return c.isValid() ? c : QColor(Qt::black);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Data to pixels with the axes' current window; a window that is not finite and positive maps nothing.
struct Mapping {
    Mapping(QSizeF size, const AxisData& x, const AxisData& y)
        : w(size.width()), h(size.height()), xmin(x.min()), xmax(x.max()), ymin(y.min()), ymax(y.max())
    {
        // Testing the differences catches infinite and NaN limits and also a range too wide for a
        // double. The strict comparisons keep px and py from dividing by zero.
        valid = std::isfinite(xmax - xmin) && std::isfinite(ymax - ymin) && xmax > xmin && ymax > ymin &&
                std::isfinite(w) && std::isfinite(h);
    }
    double px(double x) const { return w / (xmax - xmin) * (x - xmin); }
    // Pixels count downwards, so the largest y lands on 0: with h = 100 and a window from 0 to 10,
    // y = 10 gives 0 and y = 2.5 gives 75.
    double py(double y) const { return (ymax - y) * h / (ymax - ymin); }
    QPointF point(double x, double y) const { return {px(x), py(y)}; }
    // The visible area with room for markers and strokes; far-off coordinates are cut to it before painting.
    QRectF bounds() const { return QRectF(-10, -10, w + 20, h + 20); }

    double w, h, xmin, xmax, ymin, ymax;
    bool valid = false;
};

bool finitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Cuts the segment a-b to r (Liang-Barsky); false when nothing of it lies inside.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0;
    double t1 = 1;
    // On the way from a to b, p is the change towards a side of r and q the distance from a to
    // that side, in the order left, right, top, bottom. The loop narrows t0 to t1 to the part
    // inside. For a = (0, 0), b = (100, 0) and r with x from 25 to 75, the left side gives t0 =
    // 0.25 and the right side t1 = 0.75, so the points become (25, 0) and (75, 0).
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment is parallel to this side: p cannot be divided by, and the sign of q alone
        // tells whether the segment lies outside.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    // Both ends are computed from the old a, which the next line overwrites.
    const QPointF start = a;
    a = start + QPointF(dx * t0, dy * t0);
    b = start + QPointF(dx * t1, dy * t1);
    return std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) && std::isfinite(b.y());
}

constexpr double kMarkerRadius = 3.0;

// Antialiased discs of one colour at quarter-pixel offsets, drawn as images: thousands of markers then cost
// blits instead of rasterised ellipses. Only for painters that map to the device by translation and one
// uniform scale (screen, clipboard export); any other transform draws the ellipses.
class MarkerStamps {
public:
    MarkerStamps(const QPainter& painter, const QColor& color, double radius) : radius_(radius)
    {
        const QTransform t = painter.deviceTransform();
        scale_ = t.m11();
        usable_ = t.type() <= QTransform::TxScale && t.m11() == t.m22() && scale_ > 0 && scale_ <= 8;
        if (!usable_) {
            return;
        }
        translation_ = QPointF(t.dx(), t.dy());
        const double r = radius * scale_;
        // The 2 extra pixels leave room for the offset of up to 0.75, so no disc is cut at the
        // image's edge.
        side_ = static_cast<int>(std::ceil(2 * r)) + 2;
        for (int i = 0; i < kSteps * kSteps; ++i) {
            QImage stamp(side_, side_, QImage::Format_ARGB32_Premultiplied);
            stamp.fill(Qt::transparent);
            QPainter p(&stamp);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // i counts the offsets row by row: i = 6 is 0.5 across and 0.25 down. draw builds its
            // index in the same order.
            const double fx = static_cast<double>(i % kSteps) / kSteps;
            const double fy = static_cast<double>(i / kSteps) / kSteps;
            p.drawEllipse(QPointF(side_ / 2.0 + fx, side_ / 2.0 + fy), r, r);
            p.end();
            // Makes the image measure side_ / scale_ in painter units, so that under the painter's
            // scale one image pixel covers one device pixel.
            stamp.setDevicePixelRatio(scale_);
            stamps_[i] = stamp;
        }
    }

    void draw(QPainter& painter, QPointF p) const
    {
        // The ellipse takes the painter's own pen and brush, which paintMarkers has set for this
        // case.
        if (!usable_) {
            painter.drawEllipse(p, radius_, radius_);
            return;
        }
        // The stamp whose disc centre has the fraction of the device position, placed on whole device pixels.
        const QPointF device = p * scale_ + translation_;
        const double ix = std::floor(device.x());
        const double iy = std::floor(device.y());
        // Rounds to the nearest quarter and cuts the result to 0.75 at most: a device position of
        // (10.3, 20.9) gives sx = 1 and sy = 3, hence stamp 13.
        const int sx = std::min(kSteps - 1, static_cast<int>((device.x() - ix) * kSteps + 0.5));
        const int sy = std::min(kSteps - 1, static_cast<int>((device.y() - iy) * kSteps + 0.5));
        const QPointF topLeft(ix - side_ / 2.0, iy - side_ / 2.0);
        // Undoes the painter's transform, which drawImage applies again. The transform must
        // therefore still be the one the constructor saw.
        painter.drawImage((topLeft - translation_) / scale_, stamps_[sy * kSteps + sx]);
    }

private:
    static constexpr int kSteps = 4;
    double radius_;
    double scale_ = 1;
    QPointF translation_;
    bool usable_ = false;
    int side_ = 0;
    QImage stamps_[kSteps * kSteps];
};

}  // namespace

QColor lineColor(std::size_t index, std::size_t count)
{
    static const QRgb fixed[] = {0xD80084FF, 0xD204C05F, 0xD9FF5D5D, 0xFF00BFBF, 0xFFBF00BF, 0xFFBFBF00, 0xFF3F3F3F};
    if (index < std::size(fixed)) {
        // fromRgba keeps the alpha in the table, which a QColor made directly from the QRgb would
        // drop.
        return QColor::fromRgba(fixed[index]);
    }
    // Past the table the colours run from blue towards red: index 8 of 16 gives v = 127 and the
    // colour (127, 0, 128).
    const double ratio = count > 0 ? static_cast<double>(index) / static_cast<double>(count) : 0.0;
    const int v = std::clamp(static_cast<int>(ratio * 255), 0, 255);
    return {v, 0, 255 - v};
}

void paintPlotFrame(QPainter& painter, QSizeF size, AxisData& xAxis, AxisData& yAxis, const PlotTheme& theme)
{
    const double w = size.width();
    const double h = size.height();
    QColor grid = orBlack(theme.text);
    grid.setAlphaF(0.05F);
    painter.setPen(QPen(grid, 1));
    const TickMap xTicks = xAxis.generateTicks(w);
    const TickMap yTicks = yAxis.generateTicks(h);
    for (const auto& entry : xTicks.entries()) {
        if (std::isfinite(entry.first)) {
            painter.drawLine(QPointF(entry.first, 0), QPointF(entry.first, h));
        }
    }
    for (const auto& entry : yTicks.entries()) {
        if (std::isfinite(entry.first)) {
            painter.drawLine(QPointF(0, entry.first), QPointF(w, entry.first));
        }
    }
    painter.setPen(QPen(orBlack(theme.text), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, w, h));
    // The frame's pen reaches 0.75 pixels inwards, so the clip starts there and curves do not
    // paint over the frame. It stays set on return: a caller that wants to draw outside the plot
    // afterwards has to save the painter before the call and restore it later.
    painter.setClipRect(QRectF(QPointF(0.75, 0.75), QPointF(w - 0.75, h - 0.75)));
}

namespace {

// Runs of joined segments as polylines: one call per run instead of one per segment.
void paintPolyline(QPainter& painter, const Mapping& m, const plotmodel::LinePlotItem& line, std::size_t n)
{
    const QRectF bounds = m.bounds();
    std::vector<QPointF> run;
    run.reserve(n);
    const auto flush = [&] {
        if (run.size() >= 2) {
            painter.drawPolyline(run.data(), static_cast<int>(run.size()));
        }
        run.clear();
    };
    for (std::size_t j = 0; j + 1 < n; ++j) {
        QPointF a = m.point(line.x[j], line.y[j]);
        QPointF b = m.point(line.x[j + 1], line.y[j + 1]);
        // A gap in the data or a segment wholly out of view ends the run, so the line is not
        // joined across it.
        if (!finitePoint(a) || !finitePoint(b) || !clipSegment(a, b, bounds)) {
            flush();
            continue;
        }
        // A start that differs from the end of the run means the line left the bounds and came
        // back, so a new run begins. QPointF compares approximately, so tiny rounding in
        // clipSegment does not split a continuous line.
        if (run.empty() || run.back() != a) {
            flush();
            run.push_back(a);
        }
        run.push_back(b);
    }
    flush();
}

void paintMarkers(QPainter& painter, const Mapping& m, const plotmodel::LinePlotItem& line, std::size_t n,
                  const QColor& color)
{
    const QRectF bounds = m.bounds();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const MarkerStamps markers(painter, color, kMarkerRadius);
    for (std::size_t k = 0; k < n; ++k) {
        const QPointF p = m.point(line.x[k], line.y[k]);
        if (finitePoint(p) && bounds.contains(p)) {
            markers.draw(painter, p);
        }
    }
    painter.setBrush(Qt::NoBrush);
}

// Bars and lower caps in one call, upper caps in another.
void paintErrorBars(QPainter& painter, const Mapping& m, const plotmodel::LinePlotItem& line, std::size_t n,
                    const QColor& color)
{
    const QRectF bounds = m.bounds();
    const auto& err = *line.yErr;
    std::vector<QLineF> bars;
    std::vector<QLineF> caps;
    bars.reserve(2 * n);
    caps.reserve(n);
    for (std::size_t k = 0; k < std::min(n, err.size()); ++k) {
        const double e = err[k];
        const QPointF p = m.point(line.x[k], line.y[k]);
        // Only x decides here: a point above or below the view may still have a bar that reaches
        // into it.
        if (!std::isfinite(e) || !finitePoint(p) || p.x() < bounds.left() || p.x() > bounds.right()) {
            continue;
        }
        // Ends far outside are pulled to the bounds, 10 pixels beyond the plot: with h = 100, a
        // top at -500 becomes -10, where its cap stays out of the plot.
        const double top = std::clamp(m.py(line.y[k] + e), bounds.top(), bounds.bottom());
        const double bottom = std::clamp(m.py(line.y[k] - e), bounds.top(), bounds.bottom());
        if (!std::isfinite(top) || !std::isfinite(bottom)) {
            continue;
        }
        bars.emplace_back(QPointF(p.x(), top), QPointF(p.x(), bottom));
        bars.emplace_back(QPointF(p.x() - 2.5, bottom), QPointF(p.x() + 2.5, bottom));
        caps.emplace_back(QPointF(p.x() - 2.5, top), QPointF(p.x() + 2.5, top));
    }
    painter.setPen(QPen(withAlpha(color, 77), 1));
    painter.drawLines(bars.data(), static_cast<int>(bars.size()));
    painter.setPen(QPen(withAlpha(color, 102), 1));
    painter.drawLines(caps.data(), static_cast<int>(caps.size()));
}

}  // namespace

void paintLines(QPainter& painter, QSizeF size, const std::vector<plotmodel::LinePlotItem>& lines,
                const AxisData& xAxis, const AxisData& yAxis)
{
    const Mapping m(size, xAxis, yAxis);
    if (!m.valid) {
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const QColor color = lineColor(i, lines.size());
        const std::size_t n = std::min(line.x.size(), line.y.size());
        painter.setPen(QPen(color, 1));
        painter.setBrush(Qt::NoBrush);
        paintPolyline(painter, m, line, n);
        paintMarkers(painter, m, line, n, color);
        if (line.yErr) {
            paintErrorBars(painter, m, line, n, color);
        }
    }
}

void paintHistogram(QPainter& painter, QSizeF size, const std::vector<plotmodel::LinePlotItem>& lines,
                    const AxisData& xAxis, const AxisData& yAxis)
{
    const Mapping m(size, xAxis, yAxis);
    if (!m.valid) {
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.x.size() <= 1) {
            continue;
        }
        const QColor color = lineColor(i, lines.size());
        const QPen outline(color, 1);
        // x holds the bin edges and y one value per bin, so 3 bars take 4 edges; surplus entries
        // in either array are ignored.
        for (std::size_t k = 0; k + 1 < line.x.size() && k < line.y.size(); ++k) {
            const QPointF a = m.point(line.x[k], 0);
            const QPointF b = m.point(line.x[k + 1], line.y[k]);
            if (!finitePoint(a) || !finitePoint(b)) {
                continue;
            }
            // Negative values and descending edges would give a rectangle with negative sides,
            // which normalized turns round.
            const QRectF full = QRectF(a, b).normalized();
            if (full.width() <= 0 && full.height() <= 0) {
                continue;
            }
            const QRectF bar = full.intersected(m.bounds());
            if (bar.isEmpty()) {
                continue;
            }
            painter.fillRect(bar, withAlpha(color, 100));
            // Judged by the uncut width, so a wide bar keeps its outline when only a sliver of it
            // is in view. A narrow bar would be mostly outline.
            if (full.width() > 5) {
                painter.setPen(outline);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(bar);
            }
        }
    }
}

QString legendLabel(const plotmodel::LinePlotItem& line)
{
    QString text = QStringLiteral(" ") + line.label;
    if (line.step > 1) {
        text += QStringLiteral(" (subsamples: ") + QString::number(line.step) + QStringLiteral(")");
    }
    if (std::all_of(line.y.begin(), line.y.end(), [](double v) { return std::isnan(v); })) {
        text += QStringLiteral(" (only NaN values)");
    }
    return text;
}

namespace {

// A line with its marker, and an error bar where the line has errors, in a swatch whose corner is at `s`.
void paintLegendSwatch(QPainter& painter, QPointF s, const QColor& color, bool withErrors)
{
    // The offsets stay inside the 32 by 16 swatch that paintLegend reserves. The marker sits at
    // (18, 8.5), and the error bar runs 5 pixels up and down from there.
    painter.setPen(QPen(color, 1.5));
    painter.drawLine(s + QPointF(8, 8.5), s + QPointF(28, 8.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(s + QPointF(18, 8.5), 2, 2);
    painter.setBrush(Qt::NoBrush);
    if (withErrors) {
        QColor e = color;
        e.setAlphaF(0.3F);
        painter.setPen(QPen(e, 1.5));
        painter.drawLine(s + QPointF(18, 3.5), s + QPointF(18, 13.5));
        painter.drawLine(s + QPointF(15.5, 3.5), s + QPointF(20.5, 3.5));
        painter.drawLine(s + QPointF(15.5, 13.5), s + QPointF(20.5, 13.5));
    }
}

}  // namespace

void paintLegend(QPainter& painter, double width, const std::vector<plotmodel::LinePlotItem>& lines,
                 const PlotTheme& theme)
{
    if (lines.empty()) {
        return;
    }
    constexpr double kMargin = 10;
    constexpr double kSwatchW = 32;
    constexpr double kSwatchH = 16;
    constexpr double kGap = 4;
    const QColor textColor = orBlack(theme.text);
    std::vector<LatexText> labels;
    double labelsWidth = 0;
    double height = 0;
    for (const auto& line : lines) {
        // This first pass lays the labels out to learn the box size; the second pass paints the
        // same objects by index.
        labels.emplace_back(legendLabel(line), theme.smallLabel, 14);
        labelsWidth = std::max(labelsWidth, labels.back().size().width());
        height += std::max(kSwatchH, labels.back().size().height());
    }
    const double boxW = kSwatchW + labelsWidth + kGap + 4;
    // With a widest label of 50, boxW is 32 + 50 + 4 + 4 = 90, so at a width of 400 the box runs
    // from 300 to 390.
    const QRectF box(width - kMargin - boxW, kMargin, boxW, height + 4);
    painter.save();
    QColor surface = theme.surface.isValid() ? theme.surface : QColor(Qt::white);
    surface.setAlphaF(0.8F);
    painter.setPen(QPen(textColor, 1));
    painter.setBrush(surface);
    painter.drawRoundedRect(box, 2, 2);
    double y = box.top() + 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QColor color = lineColor(i, lines.size());
        // Has to match the row height summed in the first pass, or the rows would not fit the box.
        const double rowH = std::max(kSwatchH, labels[i].size().height());
        // Right-aligned rows: the swatch sits just left of its label.
        const double labelLeft = box.right() - kGap - labels[i].size().width();
        const QPointF s(labelLeft - kSwatchW, y + (rowH - kSwatchH) / 2);
        paintLegendSwatch(painter, s, color, lines[i].yErr.has_value());
        labels[i].paint(painter, QPointF(labelLeft, y + (rowH - labels[i].size().height()) / 2), textColor);
        y += rowH;
    }
    painter.restore();
}

}  // namespace sondrix::plotlib
