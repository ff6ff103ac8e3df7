#pragma once
// A date-time with microseconds, held as an instant and a flag saying UTC or local time.
// QDateTime keeps only milliseconds, so REST bodies use this type instead.
#include <compare>
#include <cstdint>
#include <string>

#include <QDateTime>
#include <QString>

namespace sondrix::rest {

class UtcDateTime {
public:
    // 1970-01-01T00:00:00Z.
    UtcDateTime() = default;

    static UtcDateTime fromMicrosSinceEpoch(qint64 micros, bool utc = true) { return UtcDateTime(micros, utc); }
    // A UTC date-time from its parts; fails with RangeError for a date or time that does not exist.
    static UtcDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                           int millisecond = 0, int microsecond = 0);
    // The same wall-clock parts taken as local time of this machine.
    static UtcDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                             int millisecond = 0, int microsecond = 0);
    // Local time stays local time; any other time spec is taken as that instant in UTC.
    static UtcDateTime fromQDateTime(const QDateTime& dt);
    static UtcDateTime nowUtc();
    // Checked conversions from seconds since the epoch (fails with RangeError when out of range or not finite).
    static UtcDateTime fromSecondsSinceEpoch(double seconds);
    static UtcDateTime fromSecondsSinceEpoch(qint64 seconds);

    // Reads the ISO-8601 forms the REST interface uses; the result is in UTC. Fails with DateTimeFormatError.
    static UtcDateTime parseIso8601(const QString& text);

    qint64 microsSinceEpoch() const { return micros_; }
    qint64 millisSinceEpoch() const;
    bool isUtc() const { return utc_; }
    UtcDateTime toUtc() const { return UtcDateTime(micros_, true); }
    UtcDateTime toLocalTime() const { return UtcDateTime(micros_, false); }
    // Checked: fails with RangeError on overflow.
    UtcDateTime addMicros(qint64 micros) const;
    // Millisecond precision; the time spec follows isUtc().
    QDateTime toQDateTime() const;

    // "2021-03-04T08:30:00.000Z", with three more digits when the microseconds are not zero.
    // Fails with ArgumentError("dateTime", "Must be in utc for serialization.") for a local time.
    QString toIso8601() const;
    // "2021-03-04 08:30:00.000Z" (no "Z" for local time): the printed form of REST values.
    QString toText() const;
    // toIso8601() as UTF-8, for the JSON form.
    std::string toIso8601Utf8() const;

    bool operator==(const UtcDateTime& o) const { return micros_ == o.micros_ && utc_ == o.utc_; }
    // Orders by instant only.
    std::strong_ordering operator<=>(const UtcDateTime& o) const { return micros_ <=> o.micros_; }

private:
    UtcDateTime(qint64 micros, bool utc) : micros_(micros), utc_(utc) {}
    // Wall-clock parts in UTC (or local time) of this instant.
    struct Parts {
        qint64 year;
        int month, day, hour, minute, second, micro;
    };
    Parts parts() const;
    std::string format(char separator, bool zone) const;

    qint64 micros_ = 0;
    bool utc_ = true;
};

namespace datetime_detail {
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
qint64 daysFromCivil(qint64 year, int month, int day);
void civilFromDays(qint64 days, qint64& year, int& month, int& day);
int daysInMonth(qint64 year, int month);

// The parsed fields of an ISO-8601 text.
struct IsoFields {
    qint64 year = 0;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0, micro = 0;
    bool hasTime = false;
    bool hasZone = false;
    int offsetMinutes = 0;  // east of UTC
};
IsoFields parseIsoFields(const QString& text);  // throws DateTimeFormatError
}  // namespace datetime_detail

}  // namespace sondrix::rest
