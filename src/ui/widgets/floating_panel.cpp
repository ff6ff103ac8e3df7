/*
 * Paints a rounded body over a soft shadow. The constructor reserves the shadow's room as contents
 * margins, so contentsRect() is the body and child layouts stay inside it.
 */
#include "ui/widgets/floating_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sondrix::ui {

FloatingPanel::FloatingPanel(int elevation, int radius, QWidget* parent)
    : QWidget(parent), elevation_(elevation), radius_(radius)
{
    setContentsMargins(shadowSide(), 0, shadowSide(), shadowBottom());
    setAttribute(Qt::WA_NoSystemBackground);
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset lets a 1-pixel border fill whole pixels.
    const QRectF body = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft shadow: a few widening, fading outlines below the body.
    const int steps = std::max(1, elevation_);
    for (int i = steps; i >= 1; --i) {
        const qreal spread = qreal(i) * shadowSide() / steps;
        // An elevation of 4 gives each layer an alpha of 19; the layers overlap, so the shadow is
        // darkest near the body.
        QColor shade(0, 0, 0, 60 / steps + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(body.adjusted(-spread, 0, spread, qreal(i) * shadowBottom() / steps), radius_ + spread,
                          radius_ + spread);
    }
    p.setBrush(palette().color(backgroundRole_));
    p.setPen(drawBorder_ ? QPen(palette().color(borderRole_), 1) : QPen(Qt::NoPen));
    p.drawRoundedRect(body, radius_, radius_);
}

}  // namespace sondrix::ui

namespace sondrix::ui {

void FloatingPanel::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from the widget behind the panel.
    event->accept();
}

}  // namespace sondrix::ui
