/*
 * Turns axis ranges into tick positions and label texts by plain arithmetic. getTicks rounds the
 * raw spacing to a nice step and can split off an offset, to which its values are then relative.
 * generateLogTicks works in decades and hands narrow ranges to getTicks. The label functions
 * shorten numbers for display, and the colour bar gets its two end values in one common unit.
 */
#include "plotlib/utility/units_and_ticks.h"

#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QRegularExpression>

#include "plotmodel/units.h"

namespace sondrix::plotlib {

namespace {

bool finite(double x)
{
    return std::isfinite(x);
}

}  // namespace

QString trimmedDecimalText(double x)
{
    // Fixed notation runs to hundreds of digits for huge values; from 1e21 on the shortest form is shown.
    QString text =
        std::fabs(x) >= 1e21 ? QString::number(x, 'g', QLocale::FloatingPointShortest) : QString::number(x, 'f', 6);
    // The lookahead refuses a match while digits still follow, so in fixed notation 100.000000
    // loses the point and the zeros after it but keeps its own two zeros.
    static const QRegularExpression trailingZeros(QStringLiteral("([.]*0+)(?!.*\\d)"));
    text.remove(trailingZeros);
    return text;
}

namespace {

// 1, 2.5, 5 or 10 times the power of ten at or below `raw`, whichever is nearest.
double niceStep(double raw)
{
    double f = std::log10(raw);
    // Truncation goes towards zero, so negative logs are moved down by one first: 0.03 has the log
    // -1.52, gets the exponent -2 and the mantissa 3, and ends as 0.025.
    if (f < 0) {
        f -= 1.0;
    }
    const int g = static_cast<int>(std::trunc(f));
    const double p = std::pow(10.0, g);
    const double m = std::round(raw / p);
    if (m > 1.5 && m < 3.5) {
        return p * 2.5;
    }
    if (m >= 3.5 && m < 7.5) {
        return p * 5.0;
    }
    if (m >= 7.5) {
        return p * 10.0;
    }
    return p;
}

// A round offset near the middle when the range is three or more orders of magnitude below it, else 0.
double tickOffset(double lo, double hi, double span)
{
    const double mid = (lo + hi) / 2.0;
    const int r = plotmodel::getOrderOfMagnitude(span);
    if (plotmodel::getOrderOfMagnitude(mid) - r >= 3) {
        // With r = -1, a middle of 1000.25 gives 10002.5, cut to 10002, and so the offset 1000.2.
        return std::trunc(mid * std::pow(10.0, -r)) * std::pow(10.0, r);
    }
    return 0.0;
}

}  // namespace

TickValues getTicks(long long n, bool withOffset, double lo, double hi)
{
    if (!finite(lo) || !finite(hi) || lo == hi || n < 1) {
        return {};
    }
    const double raw = (hi - lo) / static_cast<double>(n);
    if (!finite(raw) || raw <= 0.0) {
        return {};
    }
    const double step = niceStep(raw);
    const double offset = withOffset ? tickOffset(lo, hi, raw * static_cast<double>(n)) : 0.0;

    // The small tolerance keeps a tick that lies on a limit despite rounding. For 0 to 1 with n =
    // 5, the raw 0.2 becomes a step of 0.25, first is 0 and last is 4, which gives five ticks.
    const double first = std::ceil((lo - offset) / step - 1e-9);
    const double last = std::floor((hi - offset) / step + 1e-9);
    TickValues result;
    result.offset = offset;
    if (!finite(first) || !finite(last) || last - first > 10000.0) {
        return result;
    }
    // Rounds to ten digits below the leading digit of the step, which turns 3 * 0.1 =
    // 0.30000000000000004 back into 0.3.
    const double q = std::pow(10.0, 10.0 - std::floor(std::log10(step)));
    for (double i = first; i <= last; i += 1.0) {
        double v = i * step;
        v = std::round(v * q) / q;
        if (std::fabs(v) < 1e-10 * step) {
            v = 0.0;
        }
        result.values.push_back(v);
    }
    return result;
}

LogTickValues generateLogTicks(long long n, double lo, double hi)
{
    if (!(lo > 0.0) || !(hi > 0.0) || lo >= hi || !finite(lo) || !finite(hi)) {
        return {};
    }
    LogTickValues result;
    const auto inRange = [&](double v) { return lo * 0.999 <= v && v <= hi * 1.001; };
    // True when hi is less than 5/3 of lo: 100 to 150 gets linear ticks, 100 to 200 gets decades.
    if (hi - lo < (hi + lo) / 2.0 * 0.5) {
        for (const double t : getTicks(n, false, lo, hi).values) {
            if (inRange(t)) {
                result.majors.push_back(t);
            }
        }
        return result;
    }
    const int e = static_cast<int>(std::floor(std::log10(lo)));
    const int f = static_cast<int>(std::ceil(std::log10(hi)));
    const std::vector<int> majorMantissas = f - e > 2 ? std::vector<int>{1} : std::vector<int>{1, 2, 5};
    std::vector<int> minorMantissas;
    for (int mantissa = 1; mantissa <= 9; ++mantissa) {
        if (std::find(majorMantissas.begin(), majorMantissas.end(), mantissa) == majorMantissas.end()) {
            minorMantissas.push_back(mantissa);
        }
    }
    // From nine decades on, some are skipped: 20 decades give h = 3. Starting at a multiple of h
    // keeps the same powers of ten while the range moves and h stays the same; floor handles
    // negative exponents, so e = -7 with h = 2 starts at -8.
    const int h = f - e < 9 ? 1 : static_cast<int>(std::ceil((f - e) / 8.0));
    const int start = static_cast<int>(std::floor(static_cast<double>(e) / h)) * h;
    for (int k = start; k <= f; k += h) {
        const double o = std::pow(10.0, k);
        for (const int mantissa : majorMantissas) {
            if (inRange(mantissa * o)) {
                result.majors.push_back(mantissa * o);
            }
        }
        if (h == 1) {
            for (const int mantissa : minorMantissas) {
                if (inRange(mantissa * o)) {
                    result.minors.push_back(mantissa * o);
                }
            }
        }
    }
    return result;
}

QString formatLogLabel(int digits, double x)
{
    if (x == 0.0 || !finite(x)) {
        return QStringLiteral("0");
    }
    const QString sign = x < 0 ? QStringLiteral("-") : QString();
    const double a = std::fabs(x);
    const double l = std::log10(a);
    if (!finite(l)) {
        return QStringLiteral("0");
    }
    int k = static_cast<int>(std::floor(l));
    double m = a / std::pow(10.0, k);
    // log10 and pow can round across a power of ten; this brings the mantissa back to at least 1
    // and below 10.
    if (m >= 10.0) {
        k += 1;
        m /= 10.0;
    } else if (m < 1.0) {
        k -= 1;
        m *= 10.0;
    }
    QString t = QString::number(m, 'f', std::clamp(digits, 0, 16));
    static const QRegularExpression zeros(QStringLiteral("0+$"));
    static const QRegularExpression point(QStringLiteral("\\.$"));
    t.remove(zeros);
    t.remove(point);
    const QString exponent = QStringLiteral("e") + QString::number(k);
    if (t == QStringLiteral("1")) {
        return sign + QStringLiteral("1") + exponent;
    }
    return sign + t + exponent;
}

int logLabelDigits(double mid, double width)
{
    if (!finite(mid) || !finite(width) || !(width > 0.0) || !(mid > 0.0)) {
        return 2;
    }
    // A midpoint of 1000 with a width of 0.5 gives 3.3, so 4 decimals.
    const double digits = std::ceil(std::log10(mid) - std::log10(width));
    return static_cast<int>(std::clamp(digits, 2.0, 10.0));
}

CBarEndLabels getTicksCBar(const QString& unit, double min, double max)
{
    CBarEndLabels result;
    const int c = plotmodel::getOrderOfMagnitude(max - min);
    if (finite(min) && finite(max) && plotmodel::getOrderOfMagnitude(min) - c >= 3) {
        // The offset is taken from min, not from the middle: with c = 0, min 12345.6 and max
        // 12349.6 become 0.6 and 4.6 above an offset of 12345.
        const double offset = std::trunc(std::pow(10.0, -c) * min) * std::pow(10.0, c);
        const auto [v, u] = plotmodel::formatNumber(unit, offset);
        if (v != 0.0) {
            result.offsetText = QStringLiteral("Offset : ") + trimmedDecimalText(v) + QLatin1Char(' ') + u;
        }
        min -= offset;
        max -= offset;
    }
    const auto [scaled, unitText] = plotmodel::formatNumbers({min, max}, unit);
    result.min = scaled[0];
    result.max = scaled[1];
    result.unit = unitText;
    return result;
}

}  // namespace sondrix::plotlib
