#include "ui/app/theme_fade.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>

namespace sondrix::ui {

ThemeFade::ThemeFade(QWidget* host, const core::Clock& clock) : QWidget(host), host_(host), clock_(clock)
{
    setObjectName(QStringLiteral("themeFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, &ThemeFade::advance);
    host->installEventFilter(this);
}

void ThemeFade::start()
{
    if (!host_) {
        return;
    }
    // Taken while the old palette is still in force; grab() draws this overlay too when it is shown, so a
    // fade that is still running is pictured as it looks now.
    picture_ = host_->grab();
    setGeometry(host_->rect());
    startedAt_ = clock_.now();
    running_ = true;
    show();
    raise();
    update();
    frames_.start();
}

double ThemeFade::opacity() const
{
    if (!running_) {
        return 0.0;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - startedAt_);
    const double progress =
        static_cast<double>(elapsed.count()) / static_cast<double>(std::chrono::microseconds(duration).count());
    return std::clamp(1.0 - progress, 0.0, 1.0);
}

void ThemeFade::advance()
{
    if (!running_) {
        return;
    }
    if (opacity() <= 0.0) {
        finish();
        return;
    }
    update();
}

void ThemeFade::finish()
{
    running_ = false;
    frames_.stop();
    picture_ = QPixmap();
    hide();
}

void ThemeFade::paintEvent(QPaintEvent*)
{
    if (!running_ || picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.drawPixmap(QPoint(0, 0), picture_);
}

bool ThemeFade::eventFilter(QObject* watched, QEvent* event)
{
    // A picture of another size no longer matches what is below it: the new look shows at once.
    if (watched == host_ && event->type() == QEvent::Resize && running_) {
        finish();
    }
    // Children added to the host during a fade stay below the picture.
    if (watched == host_ && event->type() == QEvent::ChildAdded && running_) {
        QTimer::singleShot(0, this, [this] {
            if (running_) {
                raise();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sondrix::ui
