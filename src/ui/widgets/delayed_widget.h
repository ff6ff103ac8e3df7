#pragma once
// Shows its child only after a delay, as an empty box of zero size until then, so that short-lived hints
// and progress signs do not flash up. restart() begins a new wait.
// THREADING: main thread only (a widget and a main-thread timer).
#include <QPointer>
#include <QWidget>

#include "core/delay_timer.h"

namespace sondrix::ui {

class DelayedWidget : public QWidget {
    Q_OBJECT
public:
    DelayedWidget(QWidget* child, int delayMs, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    int delayMs() const { return delayMs_; }
    bool isChildShown() const { return revealed_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void restart();

signals:
    void childShown();

private:
    void reveal();

    QPointer<QWidget> child_;
    int delayMs_;
    core::DelayTimer timer_;
    bool revealed_ = false;
};

}  // namespace sondrix::ui
