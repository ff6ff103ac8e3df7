#pragma once
// The longest main-thread stall while something loads: a zero-interval timer ticks whenever the event loop
// runs; the widest gap between two turns of the loop is the frame the window could not draw.
#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace sondrix::bench {

// Runs the event loop until `done`, returns the widest gap between two turns of the loop in milliseconds.
inline double longestStall(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 widest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        widest = std::max(widest, now - last);
        last = now;
    });
    tick.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.nsecsElapsed();
        widest = std::max(widest, now - last);
        last = now;
    }
    return static_cast<double>(widest) / 1e6;
}

}  // namespace sondrix::bench
