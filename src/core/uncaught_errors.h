#pragma once
// One place where errors that nobody caught end up: logged with their source, never unwound through
// Qt's event loop. Detached coroutines report here too.
// THREADING: reportUncaughtError may run on any thread (the logger is thread-safe).
#include <exception>
#include <functional>

#include <QCoro/QCoroTask>
#include <QString>

#include "core/stack_trace.h"

namespace sondrix::core {

enum class UncaughtSource { Runtime, PlatformDispatcher, UiFramework };

QString uncaughtSourceName(UncaughtSource source);

// Logs "Uncaught error from <source>" at error level with the error and its stack trace; for the
// runtime and the platform dispatcher also prints both to the standard output.
void reportUncaughtError(UncaughtSource source, const QString& error, const StackTrace& trace);

// Reports the exception in flight (call from a catch block).
void reportCurrentException(UncaughtSource source);

namespace detail {
template <typename T>
QCoro::Task<> guardTask(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportCurrentException(UncaughtSource::Runtime);
    }
}
}  // namespace detail

// Starts a coroutine that nobody awaits; whatever it throws is reported, never lost or unwound.
template <typename T>
void detach(QCoro::Task<T> task)
{
    detail::guardTask<T>(std::move(task));
}

}  // namespace sondrix::core
