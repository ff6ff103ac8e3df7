/*
 * Catches exceptions where Qt hands an event to its receiver and reports them, so the event loop
 * carries on. Handlers installed separately for the whole process cover what does not pass through
 * there: critical platform messages from Qt, std::terminate and fatal signals. The message handler
 * that was in place before is kept in a file-level pointer and still receives what Qt logs.
 */
#include "app/sondrix_application.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#include <QEvent>

#include "core/app_logger.h"
#include "core/sondrix_logger.h"
#include "core/uncaught_errors.h"

namespace sondrix::app {

namespace {

// Decides only how an error is labelled; types not listed, such as QEvent::Timer or
// QEvent::MetaCall, count as Runtime.
bool isUiEvent(const QEvent* event)
{
    switch (event->type()) {
        case QEvent::Paint:
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Polish:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Gesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

QtMessageHandler previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    // Both tests must hold: a critical message in "qt.qpa.xcb" is reported, a warning there is
    // only passed on.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && category.startsWith("qt.qpa")) {
        core::reportUncaughtError(core::UncaughtSource::PlatformDispatcher, message, core::StackTrace::capture(1));
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

void terminateHandler()
{
    core::reportCurrentException(core::UncaughtSource::Runtime);
    // std::endl flushes here, since abort() need not flush the standard streams.
    std::cout << "terminating after an uncaught error" << std::endl;
    // The records that explain the end must reach the record log before the process goes.
    core::Log2File::writePendingAfterCrash();
    std::abort();
}

}  // namespace

SondrixApplication::SondrixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

SondrixApplication::~SondrixApplication() = default;

bool SondrixApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        core::reportCurrentException(isUiEvent(event) ? core::UncaughtSource::UiFramework
                                                      : core::UncaughtSource::Runtime);
    }
    return false;
}

void SondrixApplication::installProcessErrorHandlers()
{
    // A second installation would get messageHandler back as its own predecessor, and the first
    // message would then recurse without end.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    previousHandler = qInstallMessageHandler(&messageHandler);
    std::set_terminate(&terminateHandler);
    core::installFatalSignalFlush();
}

}  // namespace sondrix::app
