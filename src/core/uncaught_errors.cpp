/*
 * Sends uncaught errors to the log under a readable source name, echoing those from outside the UI
 * framework to standard output.
 */
#include "core/uncaught_errors.h"

#include <iostream>

#include "core/app_logger.h"

namespace sondrix::core {

QString uncaughtSourceName(UncaughtSource source)
{
    switch (source) {
        case UncaughtSource::Runtime:
            return QStringLiteral("the runtime");
        case UncaughtSource::PlatformDispatcher:
            return QStringLiteral("the platform dispatcher");
        case UncaughtSource::UiFramework:
            return QStringLiteral("the UI framework");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("an unknown source");
}

void reportUncaughtError(UncaughtSource source, const QString& error, const StackTrace& trace)
{
    if (source != UncaughtSource::UiFramework) {
        std::cout << error.toStdString() << '\n' << trace.toString().toStdString() << std::endl;
    }
    logger().error(QStringLiteral("Uncaught error from ") + uncaughtSourceName(source), error, trace);
}

void reportCurrentException(UncaughtSource source)
{
    // Skipping one frame drops this function, so the trace starts at its caller. It shows where
    // the exception was caught, not where it was thrown.
    reportUncaughtError(source, currentExceptionText(), StackTrace::capture(1));
}

}  // namespace sondrix::core
