/*
 * Measures and paints the text cell and drives the button spinner from an endless animation. In
 * the cell, fullHeight() is the one measurement: layout takes it capped, isClipped() compares it
 * with the same cap, and painting wraps with the same flags, so the fade follows the same line
 * breaks as the height. The indicator is a child of its button; setBusy() swaps label and arc, and
 * an event filter keeps the arc centred as the button is resized.
 */
#include "ui/admin/admin_cells.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace sondrix::ui::admin {

namespace {

constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

}  // namespace

TwoLineCell::TwoLineCell(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(text_);
}

// The uncapped height of the wrapped text. The box is 100000 high so that only the width limits
// it, and a width of 0 counts as 1.
int TwoLineCell::fullHeight(int width) const
{
    return fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 100000), kTextFlags, text_).height();
}

int TwoLineCell::heightForWidth(int width) const
{
    // With a line spacing of 16, text that wraps to 48 pixels gets 32, while a single line keeps
    // its 16.
    return std::min(fullHeight(width), kMaxLines * fontMetrics().lineSpacing());
}

bool TwoLineCell::isClipped() const
{
    return fullHeight(width()) > kMaxLines * fontMetrics().lineSpacing();
}

QSize TwoLineCell::sizeHint() const
{
    const int oneLine = fontMetrics().horizontalAdvance(text_) + 2;
    const int width = std::min(oneLine, 200);
    return {width, heightForWidth(width)};
}

QSize TwoLineCell::minimumSizeHint() const
{
    return {20, fontMetrics().lineSpacing()};
}

void TwoLineCell::paintEvent(QPaintEvent* /*event*/)
{
    const qreal ratio = devicePixelRatioF();
    // The text goes to its own transparent image first, because the fade below scales the alpha of
    // whatever is already there and would otherwise take the widget's background with it.
    QImage ink((size() * ratio), QImage::Format_ARGB32_Premultiplied);
    ink.setDevicePixelRatio(ratio);
    ink.fill(Qt::transparent);
    {
        QPainter p(&ink);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        p.drawText(QRect(QPoint(0, 0), size()), kTextFlags, text_);
        if (isClipped()) {
            // The last line fades out from its top to its bottom.
            const int line = fontMetrics().lineSpacing();
            // At a line spacing of 16 the gradient runs from y = 16 to 32. It stays transparent
            // past its end, so in a taller cell the third line is erased too.
            const int top = (kMaxLines - 1) * line;
            QLinearGradient fade(0, top, 0, top + line);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRect(0, top, width(), height() - top), fade);
        }
    }
    QPainter p(this);
    p.drawImage(QPoint(0, 0), ink);
}

ButtonBusyIndicator::ButtonBusyIndicator(QAbstractButton* button)
    : QWidget(button), button_(button), spin_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("busyIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    button->installEventFilter(this);
    hide();
}

void ButtonBusyIndicator::setBusy(bool busy)
{
    // A repeated setBusy(true) must stop here: it would save the already emptied text as the label
    // and lose the real one.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy) {
        label_ = button_->text();
        // The button keeps its width: the label goes, the indicator stands in its place.
        button_->setMinimumWidth(std::max(button_->minimumWidth(), button_->sizeHint().width()));
        button_->setText(QString());
        place();
        show();
        raise();
        spin_->start();
    } else {
        spin_->stop();
        hide();
        button_->setText(label_);
    }
}

void ButtonBusyIndicator::place()
{
    // The side stays within 8 to 16: a button 30 high gives 16, one 20 high gives 12.
    const int side = std::max(8, std::min(16, button_->height() - 8));
    setGeometry((button_->width() - side) / 2, (button_->height() - side) / 2, side, side);
}

bool ButtonBusyIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == button_ && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ButtonBusyIndicator::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The inset keeps the 2-pixel pen inside the widget. drawArc() counts sixteenths of a degree,
    // counter-clockwise when positive, hence the negated angle.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // A three-quarter arc turning clockwise.
    p.drawArc(box, static_cast<int>(-angle_ * 16), 270 * 16);
}

}  // namespace sondrix::ui::admin
