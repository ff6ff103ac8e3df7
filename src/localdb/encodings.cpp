/*
 * Turns uuids, date-times and keyword lists into the text kept in database columns and back. Uuids
 * are rebuilt from their hex digits and then validated, and the stored form is that result without
 * dashes. Date-times are written by splitting off whole days, and read by a cursor that passes
 * through date, time and fraction helpers before the ranges are checked. Keyword lists go through
 * Qt's JSON classes. Text that a reader cannot accept raises FormatError, and no state is kept
 * between calls.
 */
#include "localdb/encodings.h"

#include <array>
#include <chrono>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "localdb/errors.h"

namespace sondrix::localdb {

namespace {

// Knows lower-case digits only, so callers lower the text first; -1 marks anything else.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    return -1;
}

}  // namespace

// Collects up to 16 bytes from adjacent hex digits and steps over other characters, which is how
// braces and dashes are accepted. A lone digit is skipped: "a-b" gives no byte. Missing bytes stay
// zero, so "ab" becomes ab000000-0000-0000-0000-000000000000 and fails the variant check. Digits
// after the 32nd are ignored.
QString canonicalUuid(const QString& text)
{
    const QString lower = text.toLower();
    std::array<int, 16> bytes{};
    int found = 0;
    for (qsizetype i = 0; i + 1 < lower.size() && found < 16;) {
        const int hi = hexValue(lower[i]);
        const int lo = hexValue(lower[i + 1]);
        if (hi >= 0 && lo >= 0) {
            bytes[found++] = hi * 16 + lo;
            i += 2;
        } else {
            ++i;
        }
    }
    static const char* digits = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int b = 0; b < 16; ++b) {
        // Dashes before bytes 4, 6, 8 and 10 give the groups of 8, 4, 4, 4 and 12 digits.
        if (b == 4 || b == 6 || b == 8 || b == 10) {
            out += QLatin1Char('-');
        }
        out += QLatin1Char(digits[bytes[b] >> 4]);
        out += QLatin1Char(digits[bytes[b] & 15]);
    }
    // These two are valid by definition but would fail below: the first has variant 0, the second
    // version 15.
    if (out == QLatin1String("00000000-0000-0000-0000-000000000000") ||
        out == QLatin1String("ffffffff-ffff-ffff-ffff-ffffffffffff")) {
        return out;
    }
    // With dashes in place the version digit is at 14 and the variant digit at 19. Variants 8 to b
    // are those whose top two bits are 10.
    const int version = hexValue(out[14]);
    const int variant = hexValue(out[19]);
    if (version <= 8) {
        if (variant >= 8 && variant <= 11) {
            return out;
        }
        throw FormatError(QStringLiteral("The identifier is not RFC 4122 compliant (it may be a Microsoft GUID): ") +
                          text);
    }
    throw FormatError(QStringLiteral("The identifier is invalid: ") + text);
}

QString uuidToStored(const QString& text)
{
    return canonicalUuid(text).remove(QLatin1Char('-'));
}

bool isDashlessUuid(const QString& text)
{
    if (text.size() != 32) {
        return false;
    }
    const QString lower = text.toLower();
    for (QChar c : lower) {
        if (hexValue(c) < 0) {
            return false;
        }
    }
    // The same two digits as in canonicalUuid, at 14 - 2 = 12 and 19 - 3 = 16 because the dashes
    // before them are absent.
    const int version = hexValue(lower[12]);
    const int variant = hexValue(lower[16]);
    return version <= 8 && variant >= 8 && variant <= 11;
}

// --- date-times ---

namespace {

using namespace std::chrono;

QString pad(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// A reading position over a text held by reference, so the text must outlive the cursor. At the
// end peek gives a null character, which makes accept fail for the marks used here without a
// bounds check in the callers.
struct Cursor {
    const QString& s;
    qsizetype pos = 0;
    bool atEnd() const { return pos >= s.size(); }
    QChar peek() const { return atEnd() ? QChar() : s[pos]; }
    bool accept(QChar c)
    {
        if (peek() == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Reads exactly n ASCII digits; false (cursor unchanged) otherwise.
    bool digits(int n, qint64& out)
    {
        if (pos + n > s.size()) {
            return false;
        }
        qint64 v = 0;
        for (int i = 0; i < n; ++i) {
            const char16_t u = s[pos + i].unicode();
            if (u < u'0' || u > u'9') {
                return false;
            }
            v = v * 10 + (u - u'0');
        }
        pos += n;
        out = v;
        return true;
    }
    int countDigits() const
    {
        int n = 0;
        while (pos + n < s.size() && s[pos + n].unicode() >= u'0' && s[pos + n].unicode() <= u'9') {
            ++n;
        }
        return n;
    }
};

}  // namespace

qint64 epochMillisFloor(DateTime t)
{
    // Floor and not a cast, which would round towards zero: one microsecond before 1970 gives -1,
    // not 0.
    return floor<milliseconds>(t).time_since_epoch().count();
}

QString dateTimeToStored(DateTime t)
{
    // Floor keeps the time of day from going negative before 1970: half a second before the epoch
    // belongs to 1969-12-31 and leaves 23:59:59.500.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const qint64 micros = (t - day).count();
    const qint64 secs = micros / 1'000'000;
    const qint64 frac = micros % 1'000'000;
    QString out = pad(int(ymd.year()), 4) + QLatin1Char('-') + pad(unsigned(ymd.month()), 2) + QLatin1Char('-') +
                  pad(unsigned(ymd.day()), 2) + QLatin1Char(' ') + pad(secs / 3600, 2) + QLatin1Char(':') +
                  pad(secs / 60 % 60, 2) + QLatin1Char(':') + pad(secs % 60, 2) + QLatin1Char('.') +
                  pad(frac / 1000, 3);
    // 250000 microseconds are written as ".250", 250007 as ".250007"; the second group is padded
    // so that its zeros are not lost.
    if (frac % 1000 != 0) {
        out += pad(frac % 1000, 3);
    }
    return out;
}

namespace {

struct StoredDate {
    qint64 year = 0, month = 0, day = 0;
};
struct StoredTime {
    qint64 hours = 0, minutes = 0, seconds = 0, micros = 0;
};

// A signed year of four to six digits with dashes, or exactly yyyyMMdd.
bool readStoredDate(Cursor& c, StoredDate& out)
{
    int sign = 1;
    if (c.accept(QLatin1Char('-'))) {
        sign = -1;
    } else {
        c.accept(QLatin1Char('+'));
    }
    const int yearDigits = c.countDigits();
    // The dash after the digits decides the form: "2021-03-01" has four digits and then a dash,
    // while "20210301" has eight digits and is split 4-2-2.
    const bool dashed = yearDigits >= 4 && yearDigits <= 6 && c.s.size() > c.pos + yearDigits &&
                        c.s[c.pos + yearDigits] == QLatin1Char('-');
    if (dashed) {
        c.digits(yearDigits, out.year);
        c.accept(QLatin1Char('-'));
        if (!c.digits(2, out.month) || !c.accept(QLatin1Char('-')) || !c.digits(2, out.day)) {
            return false;
        }
    } else if (yearDigits != 8 || !c.digits(4, out.year) || !c.digits(2, out.month) || !c.digits(2, out.day)) {
        return false;
    }
    out.year *= sign;
    return true;
}

// The digits after the decimal mark as microseconds: more than six are cut, fewer are filled with zeros.
bool readStoredFraction(Cursor& c, qint64& micros)
{
    const int n = c.countDigits();
    if (n == 0) {
        return false;
    }
    qint64 v = 0;
    // "25" is read as 25 and filled up to 250000; "1234567" is cut to 123456. The cursor still
    // moves past all the digits, so the cut ones do not count as leftover text.
    for (int i = 0; i < n; ++i) {
        const int digit = c.s[c.pos + i].unicode() - u'0';
        if (i < 6) {
            v = v * 10 + digit;
        }
    }
    for (int i = n; i < 6; ++i) {
        v *= 10;
    }
    micros = v;
    c.pos += n;
    return true;
}

// hh, hh:mm, hhmm, hh:mm:ss or hhmmss, the seconds with an optional fraction.
bool readStoredTime(Cursor& c, StoredTime& out)
{
    if (!c.digits(2, out.hours)) {
        return false;
    }
    const bool colon = c.accept(QLatin1Char(':'));
    // "09" alone is a valid hour, but "09:" is not, since a colon promises minutes.
    if (!c.digits(2, out.minutes)) {
        return !colon;
    }
    if (colon) {
        c.accept(QLatin1Char(':'));
    }
    // Missing seconds are no error here, and the cursor stays put; whatever is left over is caught
    // by the caller's check for the closing Z.
    if (c.digits(2, out.seconds) && (c.accept(QLatin1Char('.')) || c.accept(QLatin1Char(',')))) {
        return readStoredFraction(c, out.micros);
    }
    return true;
}

}  // namespace

DateTime dateTimeFromStored(const QString& stored)
{
    // Stored text has no zone, so a Z is appended and must then be the single thing left after the
    // time. Text that already ends in Z therefore fails.
    const QString text = stored + QLatin1Char('Z');
    const auto fail = [&stored]() { return FormatError(QStringLiteral("Invalid date format: ") + stored); };
    Cursor c{text};
    StoredDate dayPart;
    if (!readStoredDate(c, dayPart)) {
        throw fail();
    }
    if (c.atEnd() || (c.peek() != QLatin1Char(' ') && c.peek() != QLatin1Char('T'))) {
        throw fail();  // no time part: the appended zone has nothing to attach to
    }
    ++c.pos;
    StoredTime timePart;
    if (!readStoredTime(c, timePart) || !c.accept(QLatin1Char('Z')) || !c.atEnd()) {
        throw fail();
    }
    const year_month_day ymd{year(int(dayPart.year)), month(unsigned(dayPart.month)), day(unsigned(dayPart.day))};
    // The digit readers check form only, so ranges are tested here: 2021-02-30 fails ymd.ok() and
    // hour 24 is refused.
    if (!ymd.ok() || timePart.hours > 23 || timePart.minutes > 59 || timePart.seconds > 59) {
        throw fail();
    }
    return DateTime(sys_days(ymd).time_since_epoch()) + hours(timePart.hours) + minutes(timePart.minutes) +
           seconds(timePart.seconds) + microseconds(timePart.micros);
}

// --- keyword lists ---

QString keywordsToStored(const QStringList& keywords)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keywords)).toJson(QJsonDocument::Compact));
}

QStringList keywordsFromStored(const QString& text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        throw FormatError(QStringLiteral("Keywords are not a JSON list of texts: ") + text);
    }
    QStringList out;
    for (const QJsonValue& v : doc.array()) {
        // One element that is not a string rejects the whole list: ["a",1] throws, while [] gives
        // an empty list.
        if (!v.isString()) {
            throw FormatError(QStringLiteral("Keywords are not a JSON list of texts: ") + text);
        }
        out << v.toString();
    }
    return out;
}

}  // namespace sondrix::localdb
