#pragma once
// The QApplication of Sondrix: no exception thrown by an event handler, a timer callback or a queued
// call may unwind through Qt's event loop; each is logged as an uncaught error and the app goes on.
// Qt's own critical messages from the platform layer are reported as platform errors.
// THREADING: notify() runs on whichever thread delivers the event; reporting is thread-safe.
#include <QApplication>

namespace sondrix::app {

class SondrixApplication : public QApplication {
    Q_OBJECT
public:
    SondrixApplication(int& argc, char** argv);
    ~SondrixApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Installs the Qt message handler, the terminate handler and the fatal-signal handlers, both of which
    // write the record log's pending records before the process ends (once per process).
    static void installProcessErrorHandlers();
};

}  // namespace sondrix::app
