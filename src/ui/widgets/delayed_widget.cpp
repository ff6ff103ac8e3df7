/*
 * Switches between an empty and a filled state: restart() hides the child and starts a single-shot
 * timer, whose timeout runs reveal(). Both call updateGeometry() so that the surrounding layout
 * asks for the size hints again.
 */
#include "ui/widgets/delayed_widget.h"

#include <algorithm>

#include <QVBoxLayout>

namespace sondrix::ui {

DelayedWidget::DelayedWidget(QWidget* child, int delayMs, QWidget* parent)
    : QWidget(parent), child_(child), delayMs_(delayMs)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) {
        layout->addWidget(child_);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &core::DelayTimer::timeout, this, &DelayedWidget::reveal);
    restart();
}

void DelayedWidget::restart()
{
    revealed_ = false;
    if (child_) {
        child_->hide();
    }
    updateGeometry();
    // A negative delay counts as 0, and even then the child appears through the timer.
    timer_.start(std::max(0, delayMs_));
}

void DelayedWidget::reveal()
{
    revealed_ = true;
    if (child_) {
        child_->show();
    }
    updateGeometry();
    emit childShown();
}

QSize DelayedWidget::sizeHint() const
{
    // A child deleted elsewhere clears the QPointer, so the size falls back to zero.
    return revealed_ && child_ ? QWidget::sizeHint() : QSize(0, 0);
}

QSize DelayedWidget::minimumSizeHint() const
{
    return revealed_ && child_ ? QWidget::minimumSizeHint() : QSize(0, 0);
}

}  // namespace sondrix::ui
