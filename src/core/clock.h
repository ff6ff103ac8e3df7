#pragma once
// Time source for everything that depends on "now" (log day changes, limits), so tests can move time.
// THREADING: Clock::system() is safe from any thread; a test clock is set before threads use it.
#include <chrono>

#include <QDateTime>
#include <QString>

namespace sondrix::core {

using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // The wall clock of the machine.
    static const Clock& system();
};

// Microseconds since 1970-01-01 UTC.
qint64 toEpochMicros(TimePoint t);
TimePoint fromEpochMicros(qint64 micros);
// The instant as a QDateTime (milliseconds only) in local time or UTC.
QDateTime toLocalDateTime(TimePoint t);
QDateTime toUtcDateTime(TimePoint t);
// "yyyy-MM-dd HH:mm:ss.mmm", then three more digits of microseconds when they are not zero;
// the UTC form ends with "Z".
QString defaultDateTimeText(TimePoint t, bool utc);

}  // namespace sondrix::core
