/*
 * Carries log records from named loggers to the listeners of the process. NamedLogger::log() drops
 * a record below the logger's own level or, without one, the root level, stamps it with the time
 * and hands it to root_log::dispatch(). On a thread with forwarding installed, the root level and
 * the dispatch use that thread's request and its port instead of the shared state, which one mutex
 * guards.
 */
#include "core/record_log.h"

#include <map>
#include <mutex>
#include <vector>

#include "core/record_log_port.h"

namespace sondrix::core {

QString logLevelName(LogLevel level)
{
    switch (level) {
        case LogLevel::All:
            return QStringLiteral("ALL");
        case LogLevel::Finest:
            return QStringLiteral("FINEST");
        case LogLevel::Finer:
            return QStringLiteral("FINER");
        case LogLevel::Fine:
            return QStringLiteral("FINE");
        case LogLevel::Config:
            return QStringLiteral("CONFIG");
        case LogLevel::Info:
            return QStringLiteral("INFO");
        case LogLevel::Warning:
            return QStringLiteral("WARNING");
        case LogLevel::Severe:
            return QStringLiteral("SEVERE");
        case LogLevel::Shout:
            return QStringLiteral("SHOUT");
        case LogLevel::Off:
            return QStringLiteral("OFF");
    }
    // Reached by a value outside the enumerators, which is then shown as its number.
    return QString::number(static_cast<int>(level));
}

namespace {

struct RootState {
    std::mutex mutex;
    LogLevel level = LogLevel::Info;
    std::map<int, root_log::Listener> listeners;
    int nextId = 1;
    const Clock* clock = nullptr;
    std::map<QString, std::unique_ptr<NamedLogger>> loggers;
};

RootState& rootState()
{
    // Never destroyed: loggers held by other statics (the record-log file) unsubscribe at process exit.
    static RootState* state = new RootState;
    return *state;
}

thread_local std::optional<IsolateLogsRequest> threadForwarding;

}  // namespace

namespace root_log {

LogLevel level()
{
    if (threadForwarding) {
        return threadForwarding->level;
    }
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    return s.level;
}

void setLevel(LogLevel lvl)
{
    // On a forwarding thread this changes the thread's own copy of the level; the root level of
    // the other threads stays as it is.
    if (threadForwarding) {
        threadForwarding->level = lvl;
        return;
    }
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    s.level = lvl;
}

int subscribe(Listener listener)
{
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    // Ids start at 1 and are not reused, and the map is ordered by them, so listeners run in the
    // order they subscribed.
    const int id = s.nextId++;
    s.listeners.emplace(id, std::move(listener));
    return id;
}

void unsubscribe(int id)
{
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    s.listeners.erase(id);
}

void dispatch(const LogRecord& record)
{
    if (threadForwarding) {
        threadForwarding->port.send(record);
        return;
    }
    // The listeners are copied and called after the mutex is released. A listener may therefore
    // log, subscribe or unsubscribe itself, each of which takes this same non-recursive mutex.
    std::vector<Listener> listeners;
    {
        RootState& s = rootState();
        std::lock_guard lock(s.mutex);
        for (const auto& [id, l] : s.listeners) {
            listeners.push_back(l);
        }
    }
    for (const Listener& l : listeners) {
        l(record);
    }
}

// The clock is not owned and must outlive its use here; null brings back the system clock.
void setClockForTests(const Clock* clock)
{
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    s.clock = clock;
}

}  // namespace root_log

// Loggers are created at first request and not removed, and each sits behind its own pointer, so
// the returned reference stays valid while the map grows.
NamedLogger& NamedLogger::get(const QString& name)
{
    RootState& s = rootState();
    std::lock_guard lock(s.mutex);
    auto it = s.loggers.find(name);
    if (it == s.loggers.end()) {
        it = s.loggers.emplace(name, std::make_unique<NamedLogger>(name)).first;
    }
    return *it->second;
}

// -1 stands for no own level, which makes the logger follow the root level again.
void NamedLogger::setLevel(std::optional<LogLevel> lvl)
{
    ownLevel_ = lvl ? static_cast<int>(*lvl) : -1;
}

std::optional<LogLevel> NamedLogger::ownLevel() const
{
    // Loaded once, so that the test and the cast see the same value even if another thread sets
    // the level in between.
    const int v = ownLevel_.load();
    return v < 0 ? std::nullopt : std::optional<LogLevel>(static_cast<LogLevel>(v));
}

LogLevel NamedLogger::effectiveLevel() const
{
    const auto own = ownLevel();
    return own ? *own : root_log::level();
}

bool NamedLogger::isLoggable(LogLevel lvl) const
{
    const LogLevel threshold = effectiveLevel();
    // Off is tested by itself, so that a record logged at level Off does not pass a threshold of
    // Off.
    return threshold != LogLevel::Off && static_cast<int>(lvl) >= static_cast<int>(threshold);
}

void NamedLogger::log(LogLevel lvl, const QString& message, std::optional<QString> error,
                      std::optional<StackTrace> stackTrace)
{
    if (!isLoggable(lvl)) {
        return;
    }
    // The mutex is held just for reading the pointer, as dispatch() below locks it again.
    const Clock* clock = nullptr;
    {
        RootState& s = rootState();
        std::lock_guard lock(s.mutex);
        clock = s.clock;
    }
    LogRecord record{
        name_, lvl, message, (clock ? *clock : Clock::system()).now(), std::move(error), std::move(stackTrace)};
    root_log::dispatch(record);
}

// Keeps its own copy of the request, replacing an earlier one, and affects the calling thread
// alone.
void installThreadLogForwarding(const IsolateLogsRequest& request)
{
    threadForwarding = request;
}

void removeThreadLogForwarding()
{
    threadForwarding.reset();
}

}  // namespace sondrix::core

namespace sondrix::core {
// Returns false when the port has no state or its sink is gone, and the record is then dropped.
// The sink runs with the mutex held, so whoever needs that mutex to change the sink waits until
// the record is delivered.
bool LogSendPort::send(const LogRecord& record) const
{
    if (!state_) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    if (!state_->sink) {
        return false;
    }
    state_->sink(record);
    return true;
}
}  // namespace sondrix::core
