#pragma once
// The tick rules of every plot axis: nice-number ticks with an optional offset, decade ticks of logarithmic
// axes, their compact scientific labels, and the end labels of the colour bar.
// THREADING: pure functions; safe from any thread.
#include <utility>
#include <vector>

#include <QString>

namespace sondrix::plotlib {

struct TickValues {
    double offset = 0.0;
    std::vector<double> values;  // relative to offset
};

// Ticks of steps 1, 2.5, 5 or 10 times a power of ten for about n intervals between lo and hi. No ticks for
// non-finite or equal limits, a count below 1 or limits in the wrong order.
TickValues getTicks(long long n, bool withOffset, double lo, double hi);

struct LogTickValues {
    std::vector<double> majors;
    std::vector<double> minors;
};
// Decade ticks between the linear values lo and hi (both positive, lo < hi); narrow ranges get nice ticks.
LogTickValues generateLogTicks(long long n, double lo, double hi);

// "1e3", "2.5e3", "-5e-2": the mantissa with `digits` decimals, trailing zeros and point removed.
QString formatLogLabel(int digits, double x);

// The decimals of a logarithmic label at the midpoint `mid` of a range with resolution `width`: enough to
// tell values apart, within 2..10; 2 when either is not a positive finite number.
int logLabelDigits(double mid, double width);

struct CBarEndLabels {
    double min = 0.0;
    double max = 0.0;
    QString offsetText;
    QString unit;
};
CBarEndLabels getTicksCBar(const QString& unit, double min, double max);

// x with six decimals, then trailing zeros (and the point before them) removed: 1.5, 100, 0.
QString trimmedDecimalText(double x);

}  // namespace sondrix::plotlib
