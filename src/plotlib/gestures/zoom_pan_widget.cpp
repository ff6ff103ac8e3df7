/*
 * Translates Qt mouse, wheel, trackpad and native pinch events into calls on a zoom area, and
 * offers a menu that resets the view or copies the last hovered value. A press records its
 * position and buttons; the moves after it become a right-button zoom, a left-button pan or a
 * plain hover, and the release decides whether the menu opens. Trackpad scrolls and pinches keep
 * their own focal point between events. The area divides by its size, so resizeEvent has to supply
 * one before any gesture.
 */
#include "plotlib/gestures/zoom_pan_widget.h"

#include <charconv>
#include <cmath>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QToolTip>
#include <QWheelEvent>

namespace sondrix::plotlib {
namespace {

constexpr double kDragThreshold = 3.0;

// The text doubles as the entry's identity: menuEntries shows it and triggerMenuEntry compares
// against it, so both have to get it from here.
QString resetEntry(bool bothAxes)
{
    return bothAxes ? QStringLiteral("Reset View") : QStringLiteral("Reset Axis");
}

}  // namespace

QString coordinateText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    const double a = std::abs(value);
    // Large enough for every branch: the longest fixed texts have about 25 characters, such as a
    // sign, "0.", five zeros and 17 digits.
    char buf[64];
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string s(buf, r.ptr);
        // "1.5e-07" -> "1.5e-7", "1e+21" kept with its sign.
        const auto e = s.find('e');
        std::string mantissa = s.substr(0, e);
        const char sign = s[e + 1];
        std::string digits = s.substr(e + 2);
        while (digits.size() > 1 && digits.front() == '0') {
            digits.erase(0, 1);
        }
        return QString::fromStdString(mantissa + 'e' + sign + digits);
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // Whole numbers come out of to_chars without a point, so 5 becomes "5.0" while 2.5 is left
    // alone.
    if (s.find('.') == std::string::npos) {
        s += ".0";
    }
    return QString::fromStdString(s);
}

ZoomPanWidget::ZoomPanWidget(ZoomTransform& transform, AxisData* xAxis, AxisData* yAxis, std::function<void()> onUpdate,
                             std::function<void(QPointF)> onHover, QWidget* parent)
    : QWidget(parent),
      xAxis_(xAxis),
      yAxis_(yAxis),
      area_(transform, xAxis, yAxis, std::move(onUpdate), std::move(onHover))
{
    // Without tracking, Qt sends moves only while a button is held, and the hover value would not
    // follow the pointer.
    setMouseTracking(true);
    // The menu opens on release (see mouseReleaseEvent), never on the press-time event X11 sends.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
}

QStringList ZoomPanWidget::menuEntries() const
{
    QStringList entries{resetEntry(xAxis_ && yAxis_)};
    if (xAxis_) {
        entries << QStringLiteral("Copy x-Coordinate");
    }
    if (yAxis_) {
        entries << QStringLiteral("Copy y-Coordinate");
    }
    return entries;
}

void ZoomPanWidget::triggerMenuEntry(const QString& entry)
{
    if (menu_) {
        menu_->close();
    }
    if (entry == resetEntry(xAxis_ && yAxis_)) {
        area_.resetView();
        return;
    }
    const bool x = entry == u"Copy x-Coordinate";
    if (!x && entry != u"Copy y-Coordinate") {
        return;
    }
    // Moves during a right-button press do not update the hover value, so this is the value from
    // before the menu was opened. It reads "NaN" if nothing was hovered yet.
    const QString text = coordinateText(x ? area_.hoverValue().x() : area_.hoverValue().y());
    QGuiApplication::clipboard()->setText(text);
    const QString message =
        (x ? QStringLiteral("x-value (in clipboard): ") : QStringLiteral("y-value (in clipboard): ")) + text;
    QToolTip::showText(mapToGlobal(pressPoint_.toPoint()), message, this, {}, 1000);
}

void ZoomPanWidget::openMenu(QPointF local)
{
    if (menu_) {
        menu_->close();
        menu_->deleteLater();
    }
    menu_ = new QMenu(this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& entry : menuEntries()) {
        menu_->addAction(entry, this, [this, entry] { triggerMenuEntry(entry); });
    }
    menu_->popup(mapToGlobal(local.toPoint()));
}

void ZoomPanWidget::resizeEvent(QResizeEvent* /*event*/)
{
    area_.setSize(QSizeF(size()));
}

void ZoomPanWidget::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPointF p = event->position();
    const bool phased = event->phase() != Qt::NoScrollPhase && !event->pixelDelta().isNull();
    // The second condition starts a gesture for a phased event that arrives without a ScrollBegin;
    // its delta is then applied below, whereas a ScrollBegin only sets the anchor.
    if (event->phase() == Qt::ScrollBegin || (phased && !scrolling_)) {
        scrolling_ = true;
        scrollFocal_ = p;
        area_.scaleStart(p);
        if (event->phase() == Qt::ScrollBegin) {
            return;
        }
    }
    if (event->phase() == Qt::ScrollEnd) {
        scrolling_ = false;
        return;
    }
    if (phased) {
        // A trackpad pan counts as two pointers with a gesture scale of exactly 1.
        scrollFocal_ += QPointF(event->pixelDelta());
        // The area measures displacement from the scroll's start, so it is given the running sum:
        // three deltas of 5 arrive as 15.
        area_.scaleUpdate(scrollFocal_, 2, 1, 1, 1);
        return;
    }
    // Qt's positive delta is wheel up; the zoom maths take a positive delta as wheel down.
    area_.wheel(p, -static_cast<double>(event->angleDelta().y()));
}

void ZoomPanWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QPointF p = event->position();
    pressPoint_ = p;
    dragged_ = false;
    if (menu_ && event->button() == Qt::LeftButton) {
        menu_->close();
    }
    // An exact comparison: the right button together with another one does not count as secondary
    // only.
    const bool secondaryOnly = event->buttons() == Qt::RightButton;
    secondaryPressed_ = secondaryOnly;
    area_.pointerDown(p, secondaryOnly);
    if (event->buttons() == Qt::LeftButton) {
        panning_ = true;
        area_.scaleStart(p);
    }
}

void ZoomPanWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPointF p = event->position();
    // Manhattan distance, so an offset of (2, 1) is still a click and (2, 2) is a drag. The flag
    // stays set until the next press, even if the pointer returns.
    if ((p - pressPoint_).manhattanLength() > kDragThreshold) {
        dragged_ = true;
    }
    if (area_.rightZoomActive()) {
        // Holding the zoom back below the threshold lets a slightly shaky right click open the
        // menu without changing the view.
        if (dragged_) {
            area_.pointerMove(p);
        }
        return;
    }
    if (panning_ && (event->buttons() & Qt::LeftButton)) {
        area_.scaleUpdate(p, 1, 1, 1, 1);
        return;
    }
    area_.hover(p);
}

void ZoomPanWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Evaluated before secondaryPressed_ is cleared below.
    const bool openContextMenu = secondaryPressed_ && event->button() == Qt::RightButton && !dragged_;
    area_.pointerUp();
    secondaryPressed_ = false;
    panning_ = false;
    if (openContextMenu) {
        openMenu(event->position());
    }
}

bool ZoomPanWidget::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        const QPointF p = g->position();
        switch (g->gestureType()) {
            case Qt::BeginNativeGesture:
                pinchScale_ = 1.0;
                pinchFocal_ = p;
                area_.scaleStart(p);
                break;
            case Qt::ZoomNativeGesture:
                if (std::isfinite(g->value())) {
                    // Each event carries an increment, while scaleUpdate expects the ratio since
                    // the gesture began: two events of 0.1 give 1.1 * 1.1 = 1.21.
                    pinchScale_ *= 1.0 + g->value();
                    // scaleUpdate divides by the square of this ratio, so zero is held back, as
                    // are negative and infinite products.
                    if (pinchScale_ > 0 && std::isfinite(pinchScale_)) {
                        area_.scaleUpdate(pinchFocal_, 2, pinchScale_, pinchScale_, pinchScale_);
                    }
                }
                break;
            default:
                break;
        }
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ZoomPanWidget::hideEvent(QHideEvent* event)
{
    // The menu is a popup window of its own, which hiding this widget would not close.
    if (menu_) {
        menu_->close();
    }
    QWidget::hideEvent(event);
}

}  // namespace sondrix::plotlib
