/*
 * Draws a slider with two handles on the steps 0 to maximum_ and lets mouse and keys move one of
 * them at a time. Input is turned into a step and goes through moveActive, which limits it with
 * clampRange and emits rangeChanged only when the range really changes. startActive_ says which
 * handle that is, and it is shared by dragging, keys, Tab and painting. Changes made through
 * setMaximum and setRange are silent.
 */
#include "plotlib/plots/axis_menu/range_slider.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace sondrix::plotlib {
namespace {

constexpr double kThumbRadius = 6;
constexpr double kInset = 10;  // the touch halo of the end handles stays inside the widget
// Leaves room for the halo of radius kInset: 2 x 10 of the 24 pixels, with 2 to spare above and
// below.
constexpr int kHeight = 24;

}  // namespace

// Both ends are first put into 0..maximum, then the order is restored. {7, 4} with a maximum of 10
// becomes 4..4 when the start moves and 7..7 when the end does.
SliderRange clampRange(SliderRange requested, int maximum, bool moveStart)
{
    maximum = std::max(maximum, 0);
    const auto clamp = [maximum](int v) { return std::clamp(v, 0, maximum); };
    SliderRange next{clamp(requested.start), clamp(requested.end)};
    if (next.start > next.end) {
        // The moved handle stops on the other one.
        if (moveStart) {
            next.start = next.end;
        } else {
            next.end = next.start;
        }
    }
    return next;
}

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

// Lowering the maximum cuts the range, 2..8 becoming 2..5 at 5; raising it again does not bring
// the old range back, so setRange has to follow.
void RangeSlider::setMaximum(int maximum)
{
    maximum_ = std::max(maximum, 0);
    range_ = clampRange(range_, maximum_, false);
    update();
}

void RangeSlider::setRange(int start, int end)
{
    range_ = clampRange(SliderRange{start, end}, maximum_, false);
    update();
}

// In a widget 220 pixels wide the track is 200 long, so step 3 of 10 lies at 10 + 200 * 3 / 10 =
// 70. With a single step both handles stand at the left inset.
double RangeSlider::handleX(int value) const
{
    const double track = std::max(0.0, width() - 2 * kInset);
    return maximum_ > 0 ? kInset + track * value / maximum_ : kInset;
}

// The reverse of handleX, rounded to the nearest step: in that widget x = 75 gives 65 / 200 * 10 =
// 3.25, so step 3. Positions beyond the track end at the first or last step.
int RangeSlider::valueAt(double x) const
{
    const double track = width() - 2 * kInset;
    if (maximum_ <= 0 || track <= 0 || !std::isfinite(x)) {
        return 0;
    }
    return std::clamp(static_cast<int>(std::lround((x - kInset) / track * maximum_)), 0, maximum_);
}

QSize RangeSlider::sizeHint() const
{
    return {120, kHeight};
}

QSize RangeSlider::minimumSizeHint() const
{
    return {static_cast<int>(2 * kInset), kHeight};
}

void RangeSlider::moveActive(int value)
{
    const SliderRange requested = startActive_ ? SliderRange{value, range_.end} : SliderRange{range_.start, value};
    const SliderRange next = clampRange(requested, maximum_, startActive_);
    // A drag inside one step, or against the other handle, ends here without a signal.
    if (next == range_) {
        return;
    }
    // Stored before the signal, since a listener may call setRange on this slider while it is
    // handled.
    range_ = next;
    update();
    emit rangeChanged(range_.start, range_.end);
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const double x = event->position().x();
    const double toStart = std::abs(x - handleX(range_.start));
    const double toEnd = std::abs(x - handleX(range_.end));
    if (range_.start == range_.end) {
        // Both on one step: the side pressed on says which one moves (at the last step only the start can).
        startActive_ = x < handleX(range_.start) || range_.end == maximum_;
    } else {
        // The nearer handle is taken, the start on a tie, and the press itself already moves it to
        // the pointer.
        startActive_ = toStart <= toEnd;
    }
    dragging_ = true;
    moveActive(valueAt(x));
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        moveActive(valueAt(event->position().x()));
    }
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    dragging_ = false;
}

void RangeSlider::keyPressEvent(QKeyEvent* event)
{
    const int current = startActive_ ? range_.start : range_.end;
    // A tenth of the steps, at least one: a maximum of 45 gives 4, one of 5 gives 1. Targets
    // outside the track are left to moveActive to limit, so Home on the end handle of 3..6 gives
    // 3..3.
    const int page = std::max(1, maximum_ / 10);
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            moveActive(current - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            moveActive(current + 1);
            break;
        case Qt::Key_PageDown:
            moveActive(current - page);
            break;
        case Qt::Key_PageUp:
            moveActive(current + page);
            break;
        case Qt::Key_Home:
            moveActive(0);
            break;
        case Qt::Key_End:
            moveActive(maximum_);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

// Makes the two handles act as two stops for Tab: forward goes from start to end, backward from
// end to start. Returning true keeps the focus here; from the outer handle the base class moves it
// on.
bool RangeSlider::focusNextPrevChild(bool next)
{
    if (next && startActive_) {
        startActive_ = false;
        update();
        return true;
    }
    if (!next && !startActive_) {
        startActive_ = true;
        update();
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void RangeSlider::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor accent = isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    const double cy = height() / 2.0;
    const double x0 = handleX(0);
    const double x1 = handleX(maximum_);
    // The track 1 pixel high, the chosen part in the accent colour.
    QColor rest = pal.color(QPalette::WindowText);
    rest.setAlphaF(0.3F);
    painter.setPen(QPen(rest, 1));
    painter.drawLine(QPointF(x0, cy), QPointF(x1, cy));
    const double a = handleX(range_.start);
    const double b = handleX(range_.end);
    painter.setPen(QPen(accent, 2));
    painter.drawLine(QPointF(a, cy), QPointF(b, cy));
    // One stop mark per step when they are far enough apart to see.
    if (maximum_ > 0 && (x1 - x0) / maximum_ >= 4) {
        painter.setPen(QPen(rest, 1));
        for (int i = 0; i <= maximum_; ++i) {
            const double x = handleX(i);
            painter.drawPoint(QPointF(x, cy));
        }
    }
    painter.setPen(Qt::NoPen);
    // The end is drawn second and covers the start when both stand on one step; each halo goes
    // under its own handle.
    for (const bool start : {true, false}) {
        const double x = start ? a : b;
        if (hasFocus() && start == startActive_) {
            QColor halo = accent;
            halo.setAlphaF(0.25F);
            painter.setBrush(halo);
            painter.drawEllipse(QPointF(x, cy), kInset, kInset);
        }
        painter.setBrush(accent);
        painter.drawEllipse(QPointF(x, cy), kThumbRadius, kThumbRadius);
    }
}

}  // namespace sondrix::plotlib
