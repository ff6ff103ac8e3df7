#pragma once
// The application log: warnings and above, printed and appended to one file a day in "logs".
// THREADING: every method is safe from any thread (one mutex around the file output).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>
#include <QStringList>

#include "core/clock.h"
#include "core/stack_trace.h"

namespace sondrix::core {

enum class AppLogLevel { Trace, Debug, Info, Warning, Error, Fatal };

struct AppLogEvent {
    AppLogLevel level = AppLogLevel::Info;
    QString message;
    std::optional<QString> error;          // text form of an attached error object
    std::optional<StackTrace> stackTrace;  // when absent, the stack at the logging call is used
};

// Passes warning, error and fatal.
class MyFilter {
public:
    bool shouldLog(const AppLogEvent& event) const { return event.level >= AppLogLevel::Warning; }
};

// Turns an event into plain text lines: error text, a few stack frames, then the message lines.
class BlockPrinter {
public:
    QStringList log(const AppLogEvent& event, const StackTrace& callSite) const;
};

class FileLogOutput {
public:
    static constexpr int filesKept = 20;
    static constexpr int eventsPerDay = 10000;

    FileLogOutput(QString folder, const Clock& clock, std::function<QString()> versionText);

    void output(const QStringList& lines);

    QString currentFileName() const { return currentFileName_; }
    QString logFilePath() const;
    int eventsToday() const { return eventsToday_; }

private:
    void updateLogFileIfNeeded();
    static int eventsAlreadyIn(const QString& path);
    void cleanupOldLogs();

    QString folder_;
    const Clock& clock_;
    std::function<QString()> versionText_;
    QString currentFileName_;
    int eventsToday_ = 0;
};

class AppLogger {
public:
    // The process-wide logger, created on first use with its file in getLogDir().
    static AppLogger& instance();
    // For tests: the next instance() starts afresh (with this clock, when given).
    static void resetForTests(const Clock* clock = nullptr);

    AppLogger(QString folder, const Clock& clock);

    void trace(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {});
    void debug(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {});
    void info(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {});
    void warning(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {});
    void error(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {});
    void fatal(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {});

    void log(AppLogEvent event);

    // The version text written with every event; "unknown" until set.
    static void setVersionTextProvider(std::function<QString()> provider);

    FileLogOutput& output() { return output_; }

private:
    std::mutex mutex_;
    MyFilter filter_;
    BlockPrinter printer_;
    FileLogOutput output_;
};

inline AppLogger& logger()
{
    return AppLogger::instance();
}

// The text form of the exception in flight (for catch blocks).
QString currentExceptionText();

}  // namespace sondrix::core
