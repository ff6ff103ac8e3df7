#pragma once
// Hierarchical named loggers ("hdf5", "netcdf4_agent", ...) whose records reach one root stream.
// THREADING: safe from any thread. A worker thread may install a forwarding port (see
// installThreadLogForwarding): its records then leave through that port instead of the root stream.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "core/clock.h"
#include "core/stack_trace.h"

namespace sondrix::core {

enum class LogLevel : int {
    All = 0,
    Finest = 300,
    Finer = 400,
    Fine = 500,
    Config = 700,
    Info = 800,
    Warning = 900,
    Severe = 1000,
    Shout = 1200,
    Off = 2000,
};

QString logLevelName(LogLevel level);

struct LogRecord {
    QString loggerName;
    LogLevel level = LogLevel::Info;
    QString message;
    TimePoint time{};
    std::optional<QString> error;
    std::optional<StackTrace> stackTrace;
};

// The send end of a log port: records sent through it are delivered on the receiving side's thread.
class LogSendPort {
public:
    struct State;
    LogSendPort() = default;
    explicit LogSendPort(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // False once the receiving side is gone; the record is then dropped.
    bool send(const LogRecord& record) const;
    bool isValid() const { return static_cast<bool>(state_); }

private:
    std::shared_ptr<State> state_;
};

// What a worker thread needs to forward its records: the root level and where to send them.
struct IsolateLogsRequest {
    LogLevel level = LogLevel::Warning;
    LogSendPort port;
};

class NamedLogger {
public:
    // The logger of that name, created on first use and kept for the process.
    static NamedLogger& get(const QString& name);

    const QString& name() const { return name_; }
    // An own level overrides the root level; nullopt inherits it.
    void setLevel(std::optional<LogLevel> level);
    std::optional<LogLevel> ownLevel() const;
    LogLevel effectiveLevel() const;
    bool isLoggable(LogLevel level) const;

    void log(LogLevel level, const QString& message, std::optional<QString> error = {},
             std::optional<StackTrace> stackTrace = {});
    void fine(const QString& message) { log(LogLevel::Fine, message); }
    void info(const QString& message) { log(LogLevel::Info, message); }
    void warning(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {})
    {
        log(LogLevel::Warning, message, std::move(error), std::move(st));
    }
    void severe(const QString& message, std::optional<QString> error = {}, std::optional<StackTrace> st = {})
    {
        log(LogLevel::Severe, message, std::move(error), std::move(st));
    }

    explicit NamedLogger(QString name) : name_(std::move(name)) {}

private:
    QString name_;
    std::atomic<int> ownLevel_{-1};
};

namespace root_log {
// The root level of the calling thread (its forwarding level when one is installed).
LogLevel level();
void setLevel(LogLevel level);
using Listener = std::function<void(const LogRecord&)>;
// Listeners are called on the thread that logs.
int subscribe(Listener listener);
void unsubscribe(int id);
// Delivers a record as if it had been logged (used for records that arrive from elsewhere).
void dispatch(const LogRecord& record);
// Clock for record times (tests); nullptr restores the system clock.
void setClockForTests(const Clock* clock);
}  // namespace root_log

// Called on a worker thread: its root level becomes the request's, and every record logged on
// this thread from now on goes to the request's port.
void installThreadLogForwarding(const IsolateLogsRequest& request);
void removeThreadLogForwarding();

}  // namespace sondrix::core
