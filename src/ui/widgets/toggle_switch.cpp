/*
 * Draws a check box as a sliding switch. The checked state stays the truth, and knob_ is only the
 * drawn position from 0 to 1. A toggle starts the animation, whose values move knob_ and ask for a
 * repaint; whenever no slide is running, the position is taken from the state again.
 */
#include "ui/widgets/toggle_switch.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace sondrix::ui {

namespace {

// Pixels at scale 1.0. The track and the inset are multiplied by the scale, the text gap is not.
constexpr int kTrackWidth = 36;
constexpr int kTrackHeight = 20;
constexpr int kKnobInset = 2;
constexpr int kTextGap = 8;

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent, double scale) : ToggleSwitch(QString(), parent, scale) {}

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent, double scale)
    : QCheckBox(text, parent), scale_(scale), slide_(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_->setDuration(kSlideMs);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toDouble();
        update();
    });
    // Every change of state, by the user or by code, slides the knob to its end.
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        slide_->stop();
        // A hidden switch has nobody to slide for, so the knob goes straight to its end and the
        // switch shows up settled.
        if (!isVisible()) {
            knob_ = on ? 1.0 : 0.0;
            return;
        }
        // Starting from the current position lets a switch toggled in mid-slide turn back from
        // there without a jump.
        slide_->setStartValue(knob_);
        slide_->setEndValue(on ? 1.0 : 0.0);
        slide_->start();
    });
}

// Reads the state outside a slide because knob_ may be stale until the next paint, as after a
// change made with signals blocked.
double ToggleSwitch::knobPosition() const
{
    if (slide_->state() != QAbstractAnimation::Running) {
        return isChecked() ? 1.0 : 0.0;
    }
    return knob_;
}

QSize ToggleSwitch::trackSize() const
{
    return {static_cast<int>(std::lround(kTrackWidth * scale_)), static_cast<int>(std::lround(kTrackHeight * scale_))};
}

QSize ToggleSwitch::sizeHint() const
{
    // The extra 4 pixels leave 2 on each side of the track, matching its left offset in paintEvent
    // and giving the focus ring room. At scale 1.0 without text the hint is 40 x 24.
    QSize size = trackSize() + QSize(4, 4);
    if (!text().isEmpty()) {
        size.rwidth() += kTextGap + fontMetrics().horizontalAdvance(text());
        size.setHeight(std::max(size.height(), fontMetrics().height()));
    }
    return size;
}

// The whole widget takes clicks, since the style's own check box area does not match the drawn
// track and text.
bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

// Flips between on and off only, so a click never leads to a partially checked state.
void ToggleSwitch::nextCheckState()
{
    setChecked(!isChecked());
}

void ToggleSwitch::paintEvent(QPaintEvent* /*event*/)
{
    // A state set with signals blocked never announced itself: outside a slide the knob stands by the state.
    if (slide_->state() != QAbstractAnimation::Running) {
        knob_ = isChecked() ? 1.0 : 0.0;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize track = trackSize();
    const QRectF trackRect(2, (height() - track.height()) / 2.0, track.width(), track.height());
    const double radius = trackRect.height() / 2.0;
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    if (!enabled) {
        p.setOpacity(0.45);
    }
    // The track: the "off" colour fades into the highlight as the knob travels.
    const QColor off = pal.color(QPalette::Mid);
    const QColor on = pal.color(QPalette::Highlight);
    const double t = knob_;
    const QColor fill =
        QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * t, off.greenF() + (on.greenF() - off.greenF()) * t,
                         off.blueF() + (on.blueF() - off.blueF()) * t);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(trackRect, radius, radius);
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        // The radius grows by the same 1.5 as the rectangle, so the ring stays parallel to the
        // track.
        p.drawRoundedRect(trackRect.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
        p.setPen(Qt::NoPen);
    }
    const double inset = kKnobInset * scale_;
    const double knobSide = trackRect.height() - 2 * inset;
    // At scale 1.0 the inset is 2 and the knob 16 wide, so it travels 36 - 4 - 16 = 16 pixels,
    // from x = 4 to x = 20.
    const double travel = trackRect.width() - 2 * inset - knobSide;
    const QRectF knob(trackRect.left() + inset + travel * t, trackRect.top() + inset, knobSide, knobSide);
    p.setBrush(QColor(Qt::white));
    p.drawEllipse(knob);
    if (!text().isEmpty()) {
        p.setOpacity(enabled ? 1.0 : 0.45);
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRectF(trackRect.right() + kTextGap, 0, width() - trackRect.right() - kTextGap, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

}  // namespace sondrix::ui
