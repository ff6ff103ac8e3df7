/*
 * Draws a vertical colour bar with limit handles and a value histogram, and turns mouse, wheel and
 * pinch input into edits of a shared CBarData. In ColorBarArea, hoverAt picks the target under the
 * pointer, a press fixes it, and moves pass their distance to the model. The model's changed() and
 * the area's edited() both make ColorBarWidget refresh its value labels and repaint. Local x
 * decides what input means: 0 to 20 is limits and histogram, 20 to 35 is the bar and its stops.
 * The widgets hold the model by reference, so it must outlive them.
 */
#include "plotlib/plots/cbar/color_bar_widget.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "plotlib/plots/axis/axis_views.h"
#include "plotlib/plots/cbar/cbar_data.h"
#include "plotlib/plots/cbar/color_maps.h"
#include "plotlib/utility/units_and_ticks.h"
#include "plotmodel/units.h"

namespace sondrix::plotlib {

using plotmodel::ColorStop;

namespace {

constexpr double kTop = 7.5;  // the drawing range starts and ends this far from the area's edges
// Gap forced between gradient stops that share a position, so that each keeps its own place in the
// order; as a fraction of the bar it is far below a pixel.
constexpr double kNudge = 1e-6;

// Undoes the sRGB curve for each channel before weighting, so the result runs from 0 for black to
// 1 for white in linear light; a mid grey of 0.5 gives about 0.21.
double relativeLuminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor colorOf(const ColorStop& stop)
{
    return QColor::fromRgba(stop.color);
}

QString withDecimals(double x, int d)
{
    return QString::number(x, 'f', d);
}

QString trimZeros(QString s)
{
    // Without a decimal point the trailing zeros carry value, so "100" stays as it is, while
    // "1.50" becomes "1.5" and "2.00" becomes "2".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) {
            s.chop(1);
        }
        if (s.endsWith(u'.')) {
            s.chop(1);
        }
    }
    return s;
}

}  // namespace

// Converts model stops to Qt's form, in ascending order and within 0..1. With reversed set,
// position 0 lands at the far end, which puts the high values at the top when the gradient is
// painted downwards.
QGradientStops gradientStops(const std::vector<ColorStop>& sorted, bool reversed)
{
    QGradientStops out;
    // Starts below the range so that a first stop at 0 is not nudged.
    double last = -1.0;
    for (const ColorStop& s : sorted) {
        // A position that is not finite counts as 0, because clamping would let NaN through and
        // break the sort below.
        double p = std::clamp(std::isfinite(s.position) ? s.position : 0.0, 0.0, 1.0);
        p = reversed ? 1.0 - p : p;
        out.append({p, colorOf(s)});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& stop : out) {
        // Two stops at 0.5 become 0.5 and 0.500001, which keeps a hard colour edge.
        if (stop.first <= last) {
            stop.first = last + kNudge;
        }
        last = stop.first;
    }
    // Nudging may push the last stops past 1: pull the run back below it, keeping the order.
    double ceiling = 1.0;
    // Two stops at 1 have become 1 and 1.000001 here; walking backwards sets the last to 1 and the
    // one before it to 0.999999.
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
        if (it->first > ceiling) {
            it->first = ceiling;
        }
        ceiling = it->first - kNudge;
    }
    return out;
}

// Picks enough digits to tell the two values apart, from the ratio of their mean size to their
// difference: 1000 and 1001 give log10(1000.5), rounded up to 4. Values far apart, such as 0 and
// 100, get the minimum of 2; equal or non-finite input gets 3.
int significantDigits(double a, double b)
{
    const double d = std::abs(a - b);
    if (d == 0) {
        return 3;
    }
    const double m = (std::abs(a) + std::abs(b)) / 2;
    if (m != 0 && std::isfinite(d) && std::isfinite(m)) {
        return std::clamp(static_cast<int>(std::ceil(std::log10(m / d))), 2, 10);
    }
    return 3;
}

QString renderLinearValue(int digits, double x)
{
    if (!std::isfinite(x)) {
        return QStringLiteral("---");
    }
    if (x == 0) {
        return QStringLiteral("0");
    }
    const int c = static_cast<int>(std::floor(std::log10(std::abs(x))));
    // Turns significant digits into decimals: 0.01234 at 3 digits has c = -2, so 4 decimals and
    // "0.0123". Large numbers get no decimals and keep their whole integer part, so 1234 stays
    // "1234".
    int d = std::clamp(digits - c - 1, 0, 10);
    QString s = withDecimals(x, d);
    const double value = s.toDouble();
    // A tiny x can print as zero with the 10 decimals allowed, and zero has no logarithm to take.
    if (value != 0) {
        const int g = static_cast<int>(std::floor(std::log10(std::abs(value))));
        // Rounding carried into a new leading digit: 9.996 at 3 digits prints as "10.00", one
        // digit too many, and is printed again as "10.0" before trimming leaves "10".
        if (g > c) {
            d = std::clamp(digits - g - 1, 0, 10);
            s = withDecimals(x, d);
        }
    }
    return d < 1 ? s : trimZeros(s);
}

// Takes x as a base-10 exponent and writes the value itself in scientific form: 3.5 at 3 digits is
// 3162.28 and gives "3.16e3".
QString renderLogValue(int digits, double x)
{
    const double v = std::pow(10.0, x);
    // A finite x can still overflow to infinity or underflow to 0, for example 400 or -400, and
    // neither has a usable mantissa.
    if (!std::isfinite(x) || !std::isfinite(v) || v == 0) {
        return QStringLiteral("---");
    }
    int k = static_cast<int>(std::floor(std::log10(v)));
    double m = v / std::pow(10.0, k);
    // Floating-point error in log10 and pow can leave the mantissa just outside 1..10 near a power
    // of ten, so exponent and mantissa are moved together.
    if (m >= 10) {
        ++k;
        m /= 10;
    } else if (m < 1) {
        --k;
        m *= 10;
    }
    const int a = std::clamp(digits - 1, 0, 10);
    // The mantissa is rounded before the exponent is final, because rounding may reach 10: 9996 at
    // 3 digits has mantissa 9.996, which becomes 10.00 and has to be written as "1e4".
    const double e = withDecimals(m, a).toDouble();
    const QString t = trimZeros(withDecimals(e >= 10 ? e / 10 : e, a));
    if (e >= 10) {
        ++k;
    }
    const QString exponent = QString::number(k);
    return t == u"1" ? QStringLiteral("1e") + exponent : t + QStringLiteral("e") + exponent;
}

// --- colour-map menu ---

ColorMapMenu::ColorMapMenu(CBarData& model, QWidget* parent) : QWidget(parent), model_(model)
{
    // Without tracking, Qt sends moves only while a button is down, and the hovered row would not
    // follow the pointer.
    setMouseTracking(true);
    // The height of 156 and its half, 78, are repeated in ColorBarArea::openMenu, which places the
    // menu; change them together.
    setFixedSize(150, 156);
    setAttribute(Qt::WA_DeleteOnClose);
}

// Rows are 20 pixels high below an 8 pixel margin, as in paintEvent: y = 50 gives 2.1 and row 2.
// Truncation is towards zero, so the top margin counts as row 0 instead of giving -1.
int ColorMapMenu::rowAt(double y)
{
    return static_cast<int>(std::trunc((y - 8.0) / 20.0));
}

void ColorMapMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 0, 0, 66));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    const double w = width() - 30.0;
    const auto& maps = colorMaps();
    for (std::size_t row = 0; row < maps.size(); ++row) {
        const auto& stops = maps[row];
        // An empty map is not drawn but still takes up its row, so that rowAt and the index into
        // the maps stay in step.
        if (stops.empty()) {
            continue;
        }
        const QRectF pill(15, 8 + 20.0 * static_cast<double>(row) + 6.5, w, 7);
        QPainterPath path;
        path.addRoundedRect(pill, 3.5, 3.5);
        if (static_cast<int>(row) == hoveredRow_) {
            painter.fillPath(path.translated(0, 1.5), QColor(0, 0, 0, 90));
        }
        painter.save();
        // The clip rounds the pill; its two ends are filled with the plain end colours and the
        // gradient runs only between them, 3.5 pixels in from each side.
        painter.setClipPath(path);
        painter.fillRect(QRectF(pill.left(), pill.top(), 3.5, 7), colorOf(stops.front()));
        QLinearGradient gradient(pill.left() + 3.5, 0, pill.right() - 3.5, 0);
        gradient.setStops(gradientStops(stops));
        painter.fillRect(QRectF(pill.left() + 3.5, pill.top(), w - 7, 7), gradient);
        painter.fillRect(QRectF(pill.right() - 3.5, pill.top(), 3.5, 7), colorOf(stops.back()));
        painter.restore();
    }
}

void ColorMapMenu::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().y());
    if (row != hoveredRow_) {
        hoveredRow_ = row;
        update();
    }
}

void ColorMapMenu::mousePressEvent(QMouseEvent* event)
{
    // Worked out again from the press itself, since a press may come without a move before it.
    hoveredRow_ = rowAt(event->position().y());
    const auto& maps = colorMaps();
    // A press on no row (the bottom margin) names no map and only closes the menu.
    if (hoveredRow_ >= 0 && static_cast<std::size_t>(hoveredRow_) < maps.size()) {
        model_.colorHandleUpdateAll(maps[static_cast<std::size_t>(hoveredRow_)]);
    }
    // Emitted before close(), because the menu deletes itself on closing and the area has to drop
    // its pointer first.
    emit closed();
    close();
}

void ColorMapMenu::leaveEvent(QEvent*)
{
    emit closed();
    close();
}

// --- bar area ---

ColorBarArea::ColorBarArea(CBarData& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setMouseTracking(true);
    setMinimumSize(70, 40);
}

void ColorBarArea::closeMenu()
{
    // The menu deletes itself on close, so the pointer is cleared with it.
    if (menu_) {
        menu_->close();
        menu_ = nullptr;
    }
}

// Finds what lies under the pointer and sets the matching cursor, leaving at most one of the three
// hover targets set. Presses and drags rely on these fields, so mouseMoveEvent does not call this
// during a drag: the target then stays the one that was pressed.
void ColorBarArea::hoverAt(QPointF p)
{
    const double x = p.x();
    const double y = p.y();
    const double h = drawHeight();
    Qt::CursorShape shape = Qt::ArrowCursor;
    hoveredColorHandle_ = -1;
    hoveredLimitHandle_ = -1;
    overLimitRegion_ = false;
    const auto& stops = model_.colorInfo.heatmapColors;
    if (x > 20 && x < 35) {
        for (std::size_t i = 0; i < stops.size(); ++i) {
            // Position 1 is at the top: with h = 200 a stop at 0.25 has its centre at 7.5 + 150 =
            // 157.5. Where rings overlap, the first in the model's list wins.
            if (std::abs(kTop + (1.0 - stops[i].position) * h - y) < 7.5) {
                hoveredColorHandle_ = static_cast<int>(i);
                shape = Qt::IBeamCursor;
                break;
            }
        }
    } else if (x > 0 && x < 20 && h > 0 && hasRange()) {
        const auto [lo, hi] = model_.limitHandleRenderPositions();
        const double yy = y - kTop;
        const double yLo = h - lo * h;
        const double yHi = h - hi * h;
        // A handle at either end of the range gets 10 pixels instead of 3, so it can also be
        // caught from the margin beyond the drawing range.
        const auto tolerance = [h](double at) { return at <= 0 || at >= h ? 10.0 : 3.0; };
        // Tested before the upper handle, so the lower one is taken where both lie on the same
        // spot.
        if (std::abs(yy - yLo) < tolerance(yLo)) {
            hoveredLimitHandle_ = 0;
            shape = Qt::IBeamCursor;
        } else if (std::abs(yy - yHi) < tolerance(yHi)) {
            hoveredLimitHandle_ = 1;
            shape = Qt::IBeamCursor;
        } else if (yHi + 3 < yy && yy < yLo - 3) {
            overLimitRegion_ = true;
            shape = Qt::OpenHandCursor;
        }
    }
    if (cursor().shape() != shape) {
        setCursor(shape);
    }
}

bool ColorBarArea::hasRange() const
{
    // A constant map has no range to move its limits in.
    const double span = model_.zInfo.maxVal - model_.zInfo.minVal;
    return std::isfinite(span) && span > 0;
}

void ColorBarArea::openMenu(double globalY)
{
    // Closes a menu that is still open, whose pointer would otherwise be overwritten below.
    closeMenu();
    // Has no parent, so it is a window of its own and can reach beyond this widget; the connection
    // to destroyed below closes it when the area goes away.
    menu_ = new ColorMapMenu(model_, nullptr);
    menu_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    menu_->setAttribute(Qt::WA_TranslucentBackground);  // only the rounded box shows
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    // Centres the menu on the pointer and keeps it within the area's height. The inner max keeps
    // the bounds in order, as std::clamp requires, when the area is shorter than the menu: at y =
    // 100 with height 120 the upper bound of 64 is raised to 100.
    const double top = std::clamp(globalY - 78.0, static_cast<double>(corner.y()),
                                  std::max(static_cast<double>(corner.y()), corner.y() + height() - 156.0));
    // The menu is 150 wide, so it overlaps the area's left edge by 10 pixels.
    menu_->move(corner.x() - 140, static_cast<int>(top));
    connect(menu_, &ColorMapMenu::closed, this, [this] { menu_ = nullptr; });
    connect(this, &QObject::destroyed, menu_, &QWidget::close);
    menu_->show();
}

void ColorBarArea::mousePressEvent(QMouseEvent* event)
{
    // Counted before any early return, because each release counts down again; only the first
    // button pressed starts an action.
    ++pointersDown_;
    if (contextMenu_ && contextMenu_->isVisible()) {
        contextMenu_->close();
    }
    if (pointersDown_ != 1) {
        return;
    }
    const QPointF p = event->position();
    // Refreshes the target for this exact point, as the model or the pointer may have changed
    // since the last move.
    hoverAt(p);
    lastY_ = p.y();
    const auto& stops = model_.colorInfo.heatmapColors;
    // The hovered index may be stale after the model changed under the pointer.
    if (hoveredColorHandle_ >= static_cast<int>(stops.size())) {
        hoveredColorHandle_ = -1;
    }
    if (event->button() == Qt::LeftButton) {
        if (hoveredColorHandle_ >= 0) {
            draggingColorHandle_ = true;
        } else if (hoveredLimitHandle_ >= 0) {
            draggingLimitHandle_ = true;
            // Saves the current limits as the drag's starting width, which limitRegionDragUpdate
            // reads.
            model_.limitHandleDragStart();
        } else if (overLimitRegion_) {
            draggingLimitRegion_ = true;
            setCursor(Qt::ClosedHandCursor);
            model_.limitHandleDragStart();
        }
    } else if (event->button() == Qt::RightButton && pressSecondary(event)) {
        return;
    }
    closeMenu();
    emit edited();
}

// Handles a right press: on a stop it removes the stop, elsewhere on the bar it opens the
// colour-map menu, and over the histogram the reset menu. Returns true only when a menu was
// opened.
bool ColorBarArea::pressSecondary(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (hoveredColorHandle_ >= 0) {
        // The last stop stays, so that removing stops here cannot leave the map without a colour.
        if (model_.colorInfo.heatmapColors.size() > 1) {
            model_.colorHandlePop(static_cast<std::size_t>(hoveredColorHandle_));
            hoveredColorHandle_ = -1;
        }
        return false;
    }
    if (p.x() > 20 && p.x() < 35) {
        openMenu(event->globalPosition().y());
        return true;
    }
    if (p.x() > 0 && p.x() < 20) {
        // Built on first use and reused afterwards; the area owns it as its parent.
        if (!contextMenu_) {
            contextMenu_ = new QMenu(this);
            contextMenu_->addAction(tr("Reset"), this, [this] { model_.resetLimits(); });
        }
        contextMenu_->popup(event->globalPosition().toPoint());
        return true;
    }
    return false;
}

void ColorBarArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    const double h = drawHeight();
    const double delta = p.y() - lastY_;
    // Updated on every move, also when nothing is dragged or a second button pauses the drag, so
    // that the next delta covers one move and the handle does not jump.
    lastY_ = p.y();
    if (pointersDown_ == 0 || !(draggingColorHandle_ || draggingLimitHandle_ || draggingLimitRegion_)) {
        hoverAt(p);
        return;
    }
    if (pointersDown_ != 1 || h <= 0) {
        return;
    }
    const auto& stops = model_.colorInfo.heatmapColors;
    if (draggingColorHandle_) {
        if (hoveredColorHandle_ >= 0 && hoveredColorHandle_ < static_cast<int>(stops.size())) {
            ColorStop stop = stops[static_cast<std::size_t>(hoveredColorHandle_)];
            // A stop follows the pointer's absolute position, unlike the limits, which move by
            // deltas: y = 57.5 with h = 200 gives 0.75. The update writes in place without
            // sorting, so the index names the same stop for the whole drag.
            stop.position = std::clamp(1.0 - (p.y() - kTop) / h, 0.0, 1.0);
            model_.colorHandleUpdateIdx(static_cast<std::size_t>(hoveredColorHandle_), stop);
        }
    } else if (draggingLimitHandle_) {
        // The hovered handle is 0 for lower and 1 for upper, the same code the model expects; the
        // delta is passed as a fraction of the drawing height.
        model_.limitHandleDragUpdate(hoveredLimitHandle_, delta / h);
    } else if (draggingLimitRegion_) {
        model_.limitRegionDragUpdate(delta / h);
    }
    emit edited();
    update();
}

void ColorBarArea::mouseReleaseEvent(QMouseEvent*)
{
    // Only the release of the last button held ends the drag; the max below keeps a release
    // without a counted press from making the count negative.
    const bool last = pointersDown_ == 1;
    pointersDown_ = std::max(0, pointersDown_ - 1);
    if (last) {
        draggingColorHandle_ = false;
        draggingLimitHandle_ = false;
        draggingLimitRegion_ = false;
        setCursor(Qt::ArrowCursor);
    }
}

void ColorBarArea::wheelEvent(QWheelEvent* event)
{
    // Accepted even outside the histogram column, so that the wheel does not also scroll a parent.
    event->accept();
    const QPointF p = event->position();
    if (!(p.x() > 0 && p.x() < 20) || height() <= 0) {
        return;
    }
    // A trackpad swipe arrives as phased wheel events: a pan, whose scale stays 1, so it does not zoom.
    if (event->phase() != Qt::NoScrollPhase) {
        if (event->phase() == Qt::ScrollBegin) {
            panZoomStart();
        } else {
            // Passing the last scale again makes the factor 1, so this step leaves the zoom alone.
            panZoomUpdate(p, lastPanZoomScale_);
        }
        return;
    }
    // Qt's positive delta is a step up; the zoom rule takes a positive delta as a step down.
    const double dy = -static_cast<double>(event->angleDelta().y());
    // A step down zooms in by 1.2 and a step up zooms out by the same factor, so one of each
    // cancels out within the model's zoom limits.
    zoomHistogram(dy >= 0 || std::isnan(dy) ? 1.2 : 1 / 1.2, p.y());
}

bool ColorBarArea::event(QEvent* event)
{
    // Native gestures have no handler of their own in QWidget and have to be picked out here;
    // other events go to the base class, which calls the usual handlers.
    if (event->type() != QEvent::NativeGesture) {
        return QWidget::event(event);
    }
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            panZoomStart();
            break;
        case Qt::ZoomNativeGesture:
            // Qt sends each step's change of the scale; the gesture's scale is their product.
            if (std::isfinite(gesture->value())) {
                // Two steps of 0.1 give scales of 1.1 and then 1.21.
                panZoomUpdate(gesture->position(), gestureScale_ * (1.0 + gesture->value()));
            }
            break;
        default:
            break;
    }
    event->accept();
    return true;
}

void ColorBarArea::panZoomStart()
{
    lastPanZoomScale_ = 1.0;
    gestureScale_ = 1.0;
}

void ColorBarArea::panZoomUpdate(QPointF p, double scale)
{
    // Stored before the position check, so the scale keeps building up while the pointer is
    // outside the column; the next step inside then applies the whole difference.
    gestureScale_ = scale;
    if (!(p.x() > 0 && p.x() < 20) || !(scale > 0) || !std::isfinite(scale) || height() <= 0) {
        return;
    }
    // The model multiplies its zoom by each factor, so only the change since the last applied
    // scale is passed: from 1.1 to 1.21 that is 1.1.
    const double factor = scale / lastPanZoomScale_;
    lastPanZoomScale_ = scale;
    // A pan keeps the scale: nothing changes, and nothing goes to the engine.
    if (factor != 1.0) {
        zoomHistogram(factor, p.y());
    }
}

void ColorBarArea::zoomHistogram(double factor, double y)
{
    // Both callers have checked that the height is above 0 before this division.
    model_.histogramUpdateZoom(factor, y / height());
    emit edited();
    update();
}

void ColorBarArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double fullHeight = height();
    const double h = fullHeight - 15;
    if (h <= 0) {
        return;
    }
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const auto [lo, hi] = model_.limitHandleRenderPositions();
    paintOffsetText(painter, h);
    // The order matters: the ties and the limit lines overlap the bar's column and are painted
    // over it.
    paintBar(painter, fullHeight, h);
    paintLimitTies(painter, fullHeight, h, lo, hi, dark);
    paintLimitsAndHistogram(painter, h, lo, hi, dark);
}

// Offset text, reading upwards along the label column.
void ColorBarArea::paintOffsetText(QPainter& painter, double h) const
{
    const CBarEndLabels labels = getTicksCBar(model_.zInfo.unit, model_.zInfo.minVal, model_.zInfo.maxVal);
    if (labels.offsetText.isEmpty()) {
        return;
    }
    painter.save();
    painter.translate(35, kTop);
    painter.rotate(-90);
    QFont font = painter.font();
    font.setPointSizeF(8);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const double tw = painter.fontMetrics().horizontalAdvance(labels.offsetText);
    // After the quarter turn x runs up the screen and y to the right, so -h / 2 is the middle of
    // the bar, and the baseline lies 22 pixels right of the bar's edge.
    painter.drawText(QPointF(-h / 2 - tw / 2, 22), labels.offsetText);
    painter.restore();
}

// Bar: end caps, gradient, outline and the stop rings.
void ColorBarArea::paintBar(QPainter& painter, double fullHeight, double h) const
{
    painter.save();
    painter.translate(20, 0);
    const double a = 7.5;
    const std::vector<ColorStop> sorted = model_.colorHandleGetSorted();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, 15, fullHeight), a, a);
    painter.save();
    painter.setClipPath(outline);
    if (!sorted.empty()) {
        // High values are at the top, so the cap there takes the last sorted colour and the
        // gradient is reversed. The caps fill the 7.5 pixels that lie outside the drawing range at
        // each end.
        painter.fillRect(QRectF(0, 0, 15, a), colorOf(sorted.back()));
        QLinearGradient gradient(0, a, 0, fullHeight - a);
        gradient.setStops(gradientStops(sorted, true));
        painter.fillRect(QRectF(0, a, 15, fullHeight - 2 * a), gradient);
        painter.fillRect(QRectF(0, fullHeight - a, 15, a), colorOf(sorted.front()));
    }
    painter.restore();
    QPen pen(Qt::black);
    pen.setWidthF(1.3);
    painter.setPen(pen);
    painter.drawPath(outline);
    // Goes through the model's own stops and not the sorted copy, whose added end stops cannot be
    // dragged and must not show a ring.
    for (const ColorStop& stop : model_.colorInfo.heatmapColors) {
        const QColor c = colorOf(stop);
        // Chooses a ring that stands out from the stop's colour: dark from a luminance of 0.1
        // upwards, white below it.
        QPen ring(relativeLuminance(c) >= 0.1 ? QColor(0, 0, 0, 204) : QColor(Qt::white));
        ring.setWidthF(1.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(7.5, kTop + (1.0 - stop.position) * h), 6.75, 6.75);
    }
    painter.restore();
}

// Lines tying the limit handles to the ends of the gradient.
void ColorBarArea::paintLimitTies(QPainter& painter, double fullHeight, double h, double lo, double hi, bool dark) const
{
    painter.save();
    painter.translate(0, kTop);
    QPen pen(dark ? QColor(255, 255, 255, 128) : QColor(0, 0, 0, 128));
    pen.setWidthF(2);
    painter.setPen(pen);
    const double yLo = (1 - lo) * h;
    // The origin is at the top of the drawing range, so fullHeight - 15 is its bottom end. A limit
    // drawn at the very top has y = 0 and gets no line.
    if (yLo > 0 && yLo <= h) {
        painter.drawLine(QPointF(16, yLo), QPointF(25, fullHeight - 15));
    }
    const double yHi = (1 - hi) * h;
    if (yHi > 0 && yHi <= h) {
        painter.drawLine(QPointF(16, yHi), QPointF(20, 0));
    }
    painter.restore();
}

namespace {

// The outline of the histogram `v` (bins from the top), its values growing along x, over a height `h`.
QPolygonF histogramOutline(const std::vector<double>& v, double h)
{
    // The histogram must not be empty, since n - 1 would wrap around; paintLimitsAndHistogram
    // checks this before the call.
    const std::size_t n = v.size();
    QPolygonF points;
    // Reads the bins backwards so that the last, highest one is at the top; a value of 1 fills the
    // 15 pixel column.
    const auto xAt = [&](std::size_t i) { return v[n - 1 - i] * 15; };
    const auto yAt = [&](std::size_t k) { return static_cast<double>(k) * h / static_cast<double>(n + 1); };
    points << QPointF(0, 0);
    if (std::isfinite(xAt(0))) {
        points << QPointF(xAt(0), 0);
    }
    for (std::size_t j = 0; j + 1 < n; ++j) {
        // Adds the step between two neighbouring bins and leaves it out if either is not finite.
        // For {0.2, 1.0} over a height of 300 the step goes from x = 15 to x = 3 at y = 100.
        if (std::isfinite(xAt(j)) && std::isfinite(xAt(j + 1))) {
            points << QPointF(xAt(j), yAt(j + 1)) << QPointF(xAt(j + 1), yAt(j + 1));
        }
    }
    if (std::isfinite(xAt(n - 1))) {
        points << QPointF(0, yAt(n - 1));
    }
    points << QPointF(0, h);
    return points;
}

}  // namespace

// Limits and histogram, mirrored so that the histogram grows leftwards from the bar.
void ColorBarArea::paintLimitsAndHistogram(QPainter& painter, double h, double lo, double hi, bool dark) const
{
    painter.save();
    painter.translate(20, kTop);
    // From here on positive x points left, away from the bar.
    painter.scale(-1, 1);
    const double yLo = std::clamp((1 - lo) * h, 0.0, h);
    const double yHi = std::clamp((1 - hi) * h, 0.0, h);
    QPen limitPen(dark ? QColor(Qt::white) : QColor(0, 0, 0, 178));
    limitPen.setWidthF(1.5);
    painter.setPen(limitPen);
    painter.drawLine(QPointF(0, yLo), QPointF(20, yLo));
    painter.drawLine(QPointF(0, yHi), QPointF(20, yHi));
    QPen side(QColor(0, 0, 0, 77));
    side.setWidthF(1.5);
    painter.setPen(side);
    // Shortened by half the pen's width at each end, so that it does not stick out past the limit
    // lines.
    painter.drawLine(QPointF(0, yLo - 0.75), QPointF(0, yHi + 0.75));

    if (!model_.histogram.empty()) {
        const QPolygonF points = histogramOutline(model_.histogram, h);
        const auto pass = [&](bool faded) {
            painter.save();
            // Draws a point at fraction u from the top at u * zoom - offset.
            // limitHandleRenderPositions applies the same mapping measured from the bottom, so
            // change both together or the limits drift away from their bins.
            painter.translate(0, -model_.histOffset * h);
            painter.scale(1, model_.histZoom);
            const QColor fill = dark ? QColor(255, 255, 255, faded ? 77 : 153) : QColor(7, 0, 109, faded ? 13 : 26);
            const QColor line = dark ? QColor(255, 255, 255, faded ? 77 : 255) : QColor(0, 0, 0, faded ? 51 : 102);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPolygon(points);
            QPen stroke(line);
            // Width 0 is a cosmetic pen in Qt: the line stays one pixel wide whatever the vertical
            // zoom.
            stroke.setWidthF(0);
            painter.setPen(stroke);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(points);
            painter.restore();
        };
        // Both clips are set outside the pass, before its translation and scale, so they stay in
        // unzoomed pixels. The faded pass covers the whole column; the stronger one is then cut
        // down to the part between the limits.
        painter.setClipRect(QRectF(0, 0, 15, h));
        pass(true);
        painter.setClipRect(QRectF(QPointF(0, std::min(yLo, yHi)), QPointF(15, std::max(yLo, yHi))), Qt::IntersectClip);
        pass(false);
    }
    painter.restore();
}

// --- colour bar ---

ColorBarWidget::ColorBarWidget(CBarData& model, QWidget* parent) : ColorBarWidget(model, false, {}, parent) {}

ColorBarWidget::ColorBarWidget(CBarData& model, bool logFlag, std::function<void(bool)> onLogToggled, QWidget* parent)
    : QWidget(parent),
      model_(model),
      area_(new ColorBarArea(model, this)),
      logButton_(new LogToggleButton(logFlag, std::move(onLogToggled), this)),
      upper_(new QLabel(this)),
      lower_(new QLabel(this))
{
    setFixedWidth(70);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QLabel* label : {upper_, lower_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedHeight(12);
        QFont font = label->font();
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    layout->addWidget(upper_);
    // The stretch gives the area all the height the two fixed labels leave over.
    layout->addWidget(area_, 1);
    layout->addWidget(lower_);
    connect(area_, &ColorBarArea::edited, this, &ColorBarWidget::refresh);
    // Also covers changes that do not come from the area's own edits, such as the reset action and
    // a map chosen in the menu.
    connect(&model_, &CBarData::changed, this, &ColorBarWidget::refresh);
    logButton_->setOrientation(Qt::Vertical);
    refresh();
}

void ColorBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Under the upper value text, so that both stay readable.
    logButton_->adjustSize();
    // Placed by hand because the button is not in the layout; 12 is the fixed height given to the
    // value labels in the constructor. It overlaps the area, so it is raised above it.
    logButton_->move(width() - logButton_->width(), 12);
    logButton_->raise();
}

QString ColorBarWidget::upperText() const
{
    return upper_->text();
}

QString ColorBarWidget::lowerText() const
{
    return lower_->text();
}

void ColorBarWidget::refresh()
{
    const double zMin = model_.zMin();
    const double zMax = model_.zMax();
    unit_ = model_.zInfo.unit;
    if (model_.scaleMode == plotmodel::AxisScaleMode::log10) {
        // In log mode the limits are exponents, so the digits are chosen from the values they
        // stand for: 2 and 3 compare as 100 and 1000 and give 2 digits.
        const int digits = significantDigits(std::pow(10.0, zMin), std::pow(10.0, zMax));
        lower_->setText(renderLogValue(digits, zMin));
        upper_->setText(renderLogValue(digits, zMax));
    } else {
        // Both limits are formatted in one call and share one unit, which is kept in unit_ for the
        // label that paintEvent draws.
        const auto [scaled, unit] = plotmodel::formatNumbers({zMin, zMax}, model_.zInfo.unit);
        unit_ = unit;
        const int digits = significantDigits(zMin, zMax);
        // Falls back to the unscaled limit if the call did not return exactly two numbers.
        lower_->setText(renderLinearValue(digits, scaled.size() == 2 ? scaled[0] : zMin));
        upper_->setText(renderLinearValue(digits, scaled.size() == 2 ? scaled[1] : zMax));
    }
    // The area is repainted for the limits and stops, and this widget for the label, whose unit
    // may have changed.
    area_->update();
    update();
}

void ColorBarWidget::paintEvent(QPaintEvent*)
{
    // The value label, reading upwards along the right edge.
    QString label = model_.zInfo.label;
    // A label "Height" with unit "m" on a log scale reads "Height [log] (m)".
    if (model_.scaleMode == plotmodel::AxisScaleMode::log10) {
        label += QStringLiteral(" [log]");
    }
    if (!unit_.isEmpty()) {
        label += QStringLiteral(" (") + unit_ + QStringLiteral(")");
    }
    if (label.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.translate(width() - 4, height() / 2.0);
    painter.rotate(-90);
    const double tw = painter.fontMetrics().horizontalAdvance(label);
    // The origin is halfway up the right edge and x runs upwards after the turn, so starting at
    // minus half the text's width centres it.
    painter.drawText(QPointF(-tw / 2, 0), label);
}

}  // namespace sondrix::plotlib
