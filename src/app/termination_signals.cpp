/*
 * Turns SIGTERM into an ordinary quit by way of a pipe: the signal handler writes one byte, and a
 * socket notifier in the event loop reads it and quits the application.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "core/app_logger.h"

namespace sondrix::app {

namespace {

int pipeEnds[2] = {-1, -1};

void onSignal(int)
{
    // Only async-signal-safe work here: the event loop takes it from the pipe.
    const char byte = 1;
    // A full pipe makes this write fail at once, which loses nothing: the bytes already waiting
    // wake the notifier.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}

}  // namespace

void quitOnTerminationSignal()
{
    if (pipeEnds[0] >= 0) {
        return;
    }
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        core::logger().warning(QStringLiteral("SIGTERM will end the program without closing the database: no pipe"));
        return;
    }
    auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // Empties the pipe, so several signals give one quit; O_NONBLOCK ends the loop once
        // nothing is left.
        while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
        }
        core::logger().warning(QStringLiteral("Terminated by a signal; closing down."));
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace sondrix::app
