/*
 * Compares, hashes and prints numbers by value, whichever of the two forms they are held in.
 * wholeInRange() decides when a real counts as an integer, and toInt64(), equality and hash() all
 * rely on it, so they must keep agreeing.
 */
#include "rest/number.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "rest/errors.h"
#include "rest/hashing.h"

namespace sondrix::rest {

namespace {
// The upper bound is excluded because 2^63 is one more than the largest qint64; the lower bound
// fits exactly.
bool wholeInRange(double d)
{
    return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}
}  // namespace

double Number::toDouble() const
{
    return isInteger() ? double(std::get<qint64>(v_)) : std::get<double>(v_);
}

qint64 Number::toInt64() const
{
    if (isInteger()) {
        return std::get<qint64>(v_);
    }
    const double d = std::get<double>(v_);
    if (!wholeInRange(d)) {
        throw RangeError(QStringLiteral("Number is not a 64-bit integer: ") + toText());
    }
    return qint64(d);
}

bool Number::operator==(const Number& o) const
{
    if (isInteger() && o.isInteger()) {
        return std::get<qint64>(v_) == std::get<qint64>(o.v_);
    }
    if (!isInteger() && !o.isInteger()) {
        const double a = std::get<double>(v_), b = std::get<double>(o.v_);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    const qint64 i = isInteger() ? std::get<qint64>(v_) : std::get<qint64>(o.v_);
    const double d = isInteger() ? std::get<double>(o.v_) : std::get<double>(v_);
    // Compares as integers, since turning i into a double could round it: 9007199254740993 would
    // then wrongly equal 9007199254740992.0.
    return wholeInRange(d) && qint64(d) == i;
}

std::uint32_t Number::hash() const
{
    if (isInteger()) {
        return hashInt(std::get<qint64>(v_));
    }
    const double d = std::get<double>(v_);
    if (wholeInRange(d)) {
        // Whole reals hash like the integer, as 3 and 3.0 are equal; this also covers -0.0 and
        // 0.0.
        return hashInt(qint64(d));
    }
    if (std::isnan(d)) {
        // One hash for every NaN, whatever its bits, because they compare equal.
        return 0x7ff8u;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return hashInt(qint64(bits));
}

QString Number::toText() const
{
    if (isInteger()) {
        return QString::number(std::get<qint64>(v_));
    }
    const double d = std::get<double>(v_);
    if (std::isnan(d)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(d)) {
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    }
    char buf[64];
    // Gives the shortest text that reads back as the same double, so 3.0 prints as "3". No
    // terminator is written; r.ptr marks the end.
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

}  // namespace sondrix::rest
