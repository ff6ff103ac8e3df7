/*
 * Keeps a point in time as microseconds since 1970 plus a flag that says whether it is shown in
 * UTC or in the system's zone. Calendar fields are checked first, then turned into a count by
 * utcMicros() or localMicros(); parts() goes the other way and format() builds the text from it.
 * Parsing runs through parseIsoFields(), which validates everything but the year's range. Counts
 * before 1970 are negative, so divisions here have to round down rather than toward zero.
 */
#include "rest/utc_date_time.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <QRegularExpression>
#include <QTimeZone>

#include "rest/errors.h"

namespace sondrix::rest {

namespace datetime_detail {

// Howard Hinnant's civil-date algorithms (proleptic Gregorian calendar).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Counts years from March, which puts the leap day last and keeps the month formula regular.
    // For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
    // 719468 gives day 0.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, so yoe stays within 0 to
    // 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil(): day 0 gives doe 135080, yoe 369, doy 306 and mp 10, hence January 1
// and, after the year step at the end, 1970.
void civilFromDays(qint64 z, qint64& year, int& month, int& day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the previous March-based year, so they move on by one.
    year = y + (month <= 2);
}

// The month must already be known to be 1 to 12, as it indexes the table. Callers test it earlier
// in the same condition. February has 29 days in 2000 but 28 in 1900.
int daysInMonth(qint64 year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return days[month - 1];
}

// Accepts dates with or without separators, such as 2024-01-31 and 20240131. A zone can follow
// only a time, and missing minutes or seconds count as 0. Throws DateTimeFormatError for anything
// else.
IsoFields parseIsoFields(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        throw DateTimeFormatError(QStringLiteral("Invalid date format: ") + text);
    }
    IsoFields f;
    f.year = m.captured(1).toLongLong();
    f.month = m.captured(2).toInt();
    f.day = m.captured(3).toInt();
    if (m.hasCaptured(4)) {
        f.hasTime = true;
        f.hour = m.captured(4).toInt();
        f.minute = m.hasCaptured(5) ? m.captured(5).toInt() : 0;
        f.second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
        if (m.hasCaptured(7)) {
            // Digits beyond microseconds are dropped.
            const QString digits = (m.captured(7) + QStringLiteral("00000")).left(6);
            // The fraction is padded to six digits before it is cut, so ".5" becomes 500000 and
            // ".1234567" becomes 123456.
            f.micro = digits.toInt();
        }
        if (m.hasCaptured(8)) {
            f.hasZone = true;
            // Without a sign the zone was "Z", and the offset keeps its initial value.
            if (m.hasCaptured(9)) {
                const int hours = m.captured(10).toInt();
                const int minutes = m.hasCaptured(11) ? m.captured(11).toInt() : 0;
                if (hours > 23 || minutes > 59) {
                    throw DateTimeFormatError(QStringLiteral("Invalid time zone offset: ") + text);
                }
                // "+05:30" gives 330 and "-05:30" gives -330; parseIso8601() subtracts this to
                // reach UTC.
                f.offsetMinutes = (hours * 60 + minutes) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
            }
        }
    }
    // A date or time that does not exist is refused rather than rolled over into another one.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.hour > 23 ||
        f.minute > 59 || f.second > 59) {
        throw DateTimeFormatError(QStringLiteral("Invalid date: ") + text);
    }
    return f;
}

}  // namespace datetime_detail

using namespace datetime_detail;

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;
// Keeps every day count whose microseconds fit into 64 bits.
constexpr qint64 kMaxYear = 290000;

// The year is checked before multiplying, as the product could otherwise overflow. 1970-01-02
// 00:00:01.5 gives 86400000000 + 1000000 + 500000.
qint64 utcMicros(qint64 year, int month, int day, int hour, int minute, int second, int micro)
{
    if (year > kMaxYear || year < -kMaxYear) {
        throw RangeError(QStringLiteral("Year out of range: ") + QString::number(year));
    }
    const qint64 days = daysFromCivil(year, month, day);
    return days * kMicrosPerDay + (qint64(hour) * 3600 + minute * 60 + second) * kMicrosPerSecond + micro;
}

// Reads the fields as wall-clock time in the system's zone. The range check also makes the cast to
// int lossless.
qint64 localMicros(qint64 year, int month, int day, int hour, int minute, int second, int micro)
{
    if (year > kMaxYear || year < -kMaxYear) {
        throw RangeError(QStringLiteral("Year out of range: ") + QString::number(year));
    }
    const QDateTime local(QDate(int(year), month, day), QTime(hour, minute, second), QTimeZone::systemTimeZone());
    if (!local.isValid()) {
        // A wall-clock time skipped by a daylight-saving change: take it as UTC plus the zone's standard offset.
        const QDateTime utc(QDate(int(year), month, day), QTime(hour, minute, second), QTimeZone::utc());
        const int offset = QTimeZone::systemTimeZone().standardTimeOffset(utc);
        // In a zone at standard offset +1 hour, a skipped 02:30 becomes 01:30 UTC. The
        // microseconds are added last because QDateTime counts only milliseconds.
        return (utc.toMSecsSinceEpoch() - qint64(offset) * 1000) * 1000 + micro;
    }
    return local.toMSecsSinceEpoch() * 1000 + micro;
}

// Checks all fields except the year, which serves only to find the month's length; its range is
// checked by the conversion functions.
void checkParts(int month, int day, int hour, int minute, int second, int millisecond, int microsecond, qint64 year)
{
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999 || microsecond < 0 ||
        microsecond > 999) {
        throw RangeError(QStringLiteral("Date or time out of range"));
    }
}

}  // namespace

UtcDateTime UtcDateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             int microsecond)
{
    checkParts(month, day, hour, minute, second, millisecond, microsecond, year);
    // Both sub-second parts merge into one count: 12 ms and 345 µs become 12345.
    return UtcDateTime(utcMicros(year, month, day, hour, minute, second, millisecond * 1000 + microsecond), true);
}

// The count is still measured from 1970 in UTC; the false flag only makes parts() show it in the
// system's zone and toIso8601() refuse it.
UtcDateTime UtcDateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                               int microsecond)
{
    checkParts(month, day, hour, minute, second, millisecond, microsecond, year);
    return UtcDateTime(localMicros(year, month, day, hour, minute, second, millisecond * 1000 + microsecond), false);
}

// QDateTime has millisecond precision, so the last three microsecond digits are zero.
UtcDateTime UtcDateTime::fromQDateTime(const QDateTime& dt)
{
    // Only local time stays local; UTC, fixed offsets and named zones all denote an instant given in UTC.
    return UtcDateTime(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() != Qt::LocalTime);
}

UtcDateTime UtcDateTime::nowUtc()
{
    return UtcDateTime(QDateTime::currentMSecsSinceEpoch() * 1000, true);
}

UtcDateTime UtcDateTime::fromSecondsSinceEpoch(double seconds)
{
    const double micros = seconds * 1e6;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(micros) || micros >= 9223372036854775808.0 || micros < -9223372036854775808.0) {
        throw RangeError(QStringLiteral("Seconds since the epoch out of range: ") + QString::number(seconds));
    }
    // Rounds to the nearest microsecond, because decimal fractions are seldom exact in a double
    // and cutting could lose one.
    return UtcDateTime(qint64(std::llround(micros)), true);
}

UtcDateTime UtcDateTime::fromSecondsSinceEpoch(qint64 seconds)
{
    qint64 micros = 0;
    // The builtin returns true on overflow, which happens beyond about 9223372036854 seconds
    // either way.
    if (__builtin_mul_overflow(seconds, kMicrosPerSecond, &micros)) {
        throw RangeError(QStringLiteral("Seconds since the epoch out of range: ") + QString::number(seconds));
    }
    return UtcDateTime(micros, true);
}

// Text with a zone is shifted to UTC: 12:00+02:00 becomes 10:00. Text without one is read in the
// system's zone, but the result is flagged UTC all the same, so it can be serialized.
UtcDateTime UtcDateTime::parseIso8601(const QString& text)
{
    const IsoFields f = parseIsoFields(text);
    try {
        if (f.hasZone) {
            const qint64 micros = utcMicros(f.year, f.month, f.day, f.hour, f.minute, f.second, f.micro);
            return UtcDateTime(micros - qint64(f.offsetMinutes) * 60 * kMicrosPerSecond, true);
        }
        return UtcDateTime(localMicros(f.year, f.month, f.day, f.hour, f.minute, f.second, f.micro), true);
    } catch (const RangeError& e) {
        // Turns a year beyond the limit into the same error type as malformed text, so callers of
        // the parser have one to handle.
        throw DateTimeFormatError(e.text() + QStringLiteral(" in ") + text);
    }
}

qint64 UtcDateTime::millisSinceEpoch() const
{
    // Rounds down for negative counts: -1 and -1000 give -1, while -1001 gives -2. Adding 1 before
    // negating avoids overflow at the smallest qint64.
    return micros_ >= 0 ? micros_ / 1000 : -((-(micros_ + 1)) / 1000) - 1;
}

// Keeps the UTC or local flag of the original.
UtcDateTime UtcDateTime::addMicros(qint64 micros) const
{
    qint64 r = 0;
    if (__builtin_add_overflow(micros_, micros, &r)) {
        throw RangeError(QStringLiteral("Date-time out of range"));
    }
    return UtcDateTime(r, utc_);
}

// Loses the digits below a millisecond, rounding toward the past.
QDateTime UtcDateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), utc_ ? QTimeZone::utc() : QTimeZone::systemTimeZone());
}

UtcDateTime::Parts UtcDateTime::parts() const
{
    qint64 wall = micros_;
    if (!utc_) {
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), QTimeZone::systemTimeZone());
        // Uses the offset in force at that very instant, so daylight saving is taken into account.
        wall += qint64(dt.offsetFromUtc()) * kMicrosPerSecond;
    }
    qint64 days = wall / kMicrosPerDay;
    qint64 rest = wall % kMicrosPerDay;
    // The remainder of a negative count is negative, so one day is borrowed. A count of -1 becomes
    // day -1 with 86399999999 left: 1969-12-31 23:59:59.999999.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    Parts p{};
    civilFromDays(days, p.year, p.month, p.day);
    const qint64 secs = rest / kMicrosPerSecond;
    p.micro = int(rest % kMicrosPerSecond);
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    return p;
}

// Throws ArgumentError for a local value; convert it to UTC first.
QString UtcDateTime::toIso8601() const
{
    return QString::fromLatin1(format('T', true));
}

// Works for local values too, since the separator is a space; "Z" appears only for UTC ones.
QString UtcDateTime::toText() const
{
    return QString::fromLatin1(format(' ', utc_));
}

std::string UtcDateTime::toIso8601Utf8() const
{
    return format('T', true);
}

std::string UtcDateTime::format(char separator, bool zone) const
{
    // The fields of a local value are wall-clock time, so marking them with "Z" would name a
    // different instant.
    if (separator == 'T' && !utc_) {
        throw ArgumentError(QStringLiteral("dateTime"), QStringLiteral("Must be in utc for serialization."));
    }
    const Parts p = parts();
    char buf[64];
    const qint64 absYear = p.year < 0 ? -p.year : p.year;
    int n = 0;
    // Years beyond four digits get a sign and at least six digits, so 12345 prints as +012345.
    // Within four digits only a negative year has a sign: -5 prints as -0005. parseIsoFields()
    // accepts both forms.
    if (p.year < -9999 || p.year > 9999) {
        n = std::snprintf(buf, sizeof buf, "%c%06lld", p.year < 0 ? '-' : '+', static_cast<long long>(absYear));
    } else {
        n = std::snprintf(buf, sizeof buf, "%s%04lld", p.year < 0 ? "-" : "", static_cast<long long>(absYear));
    }
    n += std::snprintf(buf + n, sizeof buf - std::size_t(n), "-%02d-%02d%c%02d:%02d:%02d.%03d", p.month, p.day,
                       separator, p.hour, p.minute, p.second, p.micro / 1000);
    // Three more digits follow only when needed: 500000 prints as .500 and 123456 as .123456, so
    // no microseconds are lost.
    if (p.micro % 1000 != 0) {
        n += std::snprintf(buf + n, sizeof buf - std::size_t(n), "%03d", p.micro % 1000);
    }
    std::string out(buf, std::size_t(n));
    if (zone) {
        out += 'Z';
    }
    return out;
}

}  // namespace sondrix::rest
