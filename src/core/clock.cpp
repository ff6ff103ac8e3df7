/*
 * Supplies the current instant in whole microseconds and turns instants into epoch counts,
 * QDateTime values and text. QDateTime holds milliseconds, so the text takes its last three digits
 * from the epoch count. One division that rounds down serves both parts.
 */
#include "core/clock.h"

#include <QTimeZone>

namespace sondrix::core {

namespace {
class SystemClock final : public Clock {
public:
    TimePoint now() const override
    {
        return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    }
};
}  // namespace

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

qint64 toEpochMicros(TimePoint t)
{
    return t.time_since_epoch().count();
}

TimePoint fromEpochMicros(qint64 micros)
{
    return TimePoint(std::chrono::microseconds(micros));
}

// C++ division rounds toward zero; this one rounds down, so -1 by 1000 gives -1, not 0. `b` must
// not be 0.
static qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

QDateTime toLocalDateTime(TimePoint t)
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(toEpochMicros(t), 1000), QTimeZone::systemTimeZone());
}

QDateTime toUtcDateTime(TimePoint t)
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(toEpochMicros(t), 1000), QTimeZone::utc());
}

QString defaultDateTimeText(TimePoint t, bool utc)
{
    const QDateTime dt = utc ? toUtcDateTime(t) : toLocalDateTime(t);
    // Stays within 0 to 999 before 1970 too: for -1 it is -1 - (-1 * 1000) = 999, giving
    // 23:59:59.999999.
    const qint64 micros = toEpochMicros(t) - floorDiv(toEpochMicros(t), 1000) * 1000;
    QString text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (micros != 0) {
        // Padded because the digits continue the milliseconds: 7 must become "007".
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    if (utc) {
        text += QLatin1Char('Z');
    }
    return text;
}

}  // namespace sondrix::core
