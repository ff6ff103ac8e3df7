#pragma once
// A theme change fades from the old look to the new one: a picture of the window as it was shown is laid
// over it and faded out over 200 ms while the new palette is already in force. The picture lets every
// mouse event through to the window below, so input is never blocked, and a second change during the fade
// pictures what is shown at that moment (the window under a part-faded picture) and starts again from there.
// The fade's progress is read from a clock, so tests can move time.
// THREADING: main thread only (a widget).
#include <chrono>

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/clock.h"

namespace sondrix::ui {

class ThemeFade : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{200};

    // Covers `host` (the window whose look changes) while a fade runs.
    explicit ThemeFade(QWidget* host, const core::Clock& clock = core::Clock::system());

    // Call just before the new theme is applied: pictures what `host` shows now and starts the fade.
    void start();
    bool isRunning() const { return running_; }
    // The picture's opacity: 1 when the fade starts, falling linearly to 0 at its end.
    double opacity() const;
    // Repaints at the current opacity and ends the fade once its time is over (the frame timer calls it).
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    QPointer<QWidget> host_;
    const core::Clock& clock_;
    QPixmap picture_;
    core::TimePoint startedAt_{};
    QTimer frames_;
    bool running_ = false;
};

}  // namespace sondrix::ui
