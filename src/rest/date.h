#pragma once
// A calendar date (year, month from 1, day from 1), as the distinct-dates reply carries it.
#include <compare>
#include <cstddef>

#include <QDateTime>
#include <QString>

namespace sondrix::rest {

class Date {
public:
    constexpr Date(int year, int month, int day) : year_(year), month_(month), day_(day) {}

    constexpr int year() const { return year_; }
    constexpr int month() const { return month_; }
    constexpr int day() const { return day_; }

    // "2025-03-05"; the year without leading zeros ("987-01-02").
    QString toString() const;
    int compareTo(const Date& o) const;
    // Local midnight that begins this day in the machine's time zone.
    QDateTime toDateTime() const;
    std::size_t hash() const;

    // Reads an ISO-8601 date or date-time: a zone-less text gives its own date, one with a zone the UTC date.
    static Date parse(const QString& text);

    constexpr bool operator==(const Date&) const = default;
    constexpr auto operator<=>(const Date&) const = default;

private:
    int year_;
    int month_;
    int day_;
};

}  // namespace sondrix::rest
