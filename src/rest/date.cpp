/*
 * Turns calendar dates into text, an order, a hash and local midnight, and reads them from
 * ISO-8601 text, where a zone can move the day.
 */
#include "rest/date.h"

#include <QHash>
#include <QTimeZone>

#include "rest/errors.h"
#include "rest/utc_date_time.h"

namespace sondrix::rest {

QString Date::toString() const
{
    return QString::number(year_) + QLatin1Char('-') + QStringLiteral("%1").arg(month_, 2, 10, QLatin1Char('0')) +
           QLatin1Char('-') + QStringLiteral("%1").arg(day_, 2, 10, QLatin1Char('0'));
}

int Date::compareTo(const Date& o) const
{
    const auto c = *this <=> o;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QDateTime Date::toDateTime() const
{
    return QDateTime(QDate(year_, month_, day_), QTime(0, 0), QTimeZone::systemTimeZone());
}

std::size_t Date::hash() const
{
    return qHash(year_, 0) ^ qHash(month_, 0) ^ qHash(day_, 0);
}

Date Date::parse(const QString& text)
{
    const auto f = datetime_detail::parseIsoFields(text);
    if (!f.hasZone) {
        return Date(int(f.year), f.month, f.day);
    }
    const UtcDateTime instant = UtcDateTime::parseIso8601(text);
    // Division truncates toward zero, so instants before 1970 need the extra step down.
    // 1969-12-31T23:00Z is -3600000000 microseconds: quotient 0, negative remainder, hence day -1
    // and not 1970-01-01.
    qint64 days = instant.microsSinceEpoch() / (86400LL * 1000000);
    if (instant.microsSinceEpoch() % (86400LL * 1000000) < 0) {
        --days;
    }
    qint64 year = 0;
    int month = 1, day = 1;
    datetime_detail::civilFromDays(days, year, month, day);
    return Date(int(year), month, day);
}

}  // namespace sondrix::rest
