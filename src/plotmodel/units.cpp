/*
 * Converts between prefixed and base units and writes numbers with an engineering prefix.
 * Formatting runs in one direction: the decimal logarithm gives an exponent that is a multiple of
 * 3, the exponent is clamped to the prefix table, and the same exponent then picks both the
 * divisor and the symbol, so number and prefix agree. Labels are first rounded to a step derived
 * from the shown range. Zero and non-finite values are sorted out before any logarithm is taken.
 */
#include "plotmodel/units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace sondrix::plotmodel {

namespace {

// Exponents beyond the prefix table are clamped to its ends, so every formatted number carries a
// prefix that exists (1e30 V is shown as 1000000 YV rather than with a missing prefix).
constexpr int kMinExponent = -24;
constexpr int kMaxExponent = 24;

int clampExponent(int p)
{
    return std::clamp(p, kMinExponent, kMaxExponent);
}

bool isFormattable(double x)
{
    return x != 0.0 && std::isfinite(x);
}

// Needs a non-zero finite x; the callers check this first.
double log10Abs(double x)
{
    return std::log(std::fabs(x)) / std::log(10.0);
}

int engineeringExponent(double x)
{
    const double e = log10Abs(x);
    // Rounds e / 3 down, although trunc cuts towards zero: negative values are first shifted by
    // -1. For 0.05, e is about -1.3, q about -1.43, and the result is -3 (50 m). The 1e-9 absorbs
    // rounding errors in the logarithm: without it 0.001 would give q = -2 and so 1000 µ instead
    // of 1 m.
    const double q = e >= 0 ? e / 3.0 + 1e-9 : e / 3.0 - 1.0 + 1e-9;
    return 3 * static_cast<int>(std::trunc(q));
}

// 10^p for the exponents of the prefix table. A 64-bit integer overflows from 10^19 on, so the positive
// powers come from decimal literals (exact up to 10^22, the nearest double above).
double powerOfTen(int p)
{
    static constexpr double positive[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12,
                                          1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24};
    if (p >= 0 && p <= kMaxExponent) {
        return positive[p];
    }
    // Reached for negative exponents, since the callers clamp to ±24.
    return std::pow(10.0, p);
}

// Case matters: "m" gives 0.001 but "M" gives 1e6.
std::optional<double> prefixFactor(QChar symbol)
{
    for (const auto& prefix : siPrefixes()) {
        if (prefix.symbol.size() == 1 && prefix.symbol.at(0) == symbol) {
            return prefix.factor;
        }
    }
    return std::nullopt;
}

QString stripTrailingZeros(QString text)
{
    // Without this check the zeros of a whole number such as "100" would be cut too.
    if (!text.contains(QLatin1Char('.'))) {
        return text;
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('0')) {
        --end;
    }
    // "12.000000" has become "12." by now; the point goes as well.
    while (end > 0 && text.at(end - 1) == QLatin1Char('.')) {
        --end;
    }
    text.truncate(end);
    return text;
}

}  // namespace

const QStringList& units()
{
    static const QStringList list = {
        QStringLiteral("s"), QStringLiteral("#"), QStringLiteral("Ohm"), QStringLiteral("eV"), QStringLiteral("V"),
        QStringLiteral("m"), QStringLiteral("A"), QStringLiteral("Hz"),  QStringLiteral("N"),  QStringLiteral("C"),
        QStringLiteral("Ω"), QStringLiteral("°"), QStringLiteral("rad"), QStringLiteral("g"),  QStringLiteral("l"),
        QStringLiteral("T"), QStringLiteral("K"),
    };
    return list;
}

const std::vector<SiPrefix>& siPrefixes()
{
    static const std::vector<SiPrefix> list = {
        {QStringLiteral("m"), 0.001}, {QStringLiteral("u"), 0.000001}, {QStringLiteral("µ"), 0.000001},
        {QStringLiteral("n"), 1e-9},  {QStringLiteral("p"), 1e-12},    {QStringLiteral("f"), 1e-15},
        {QStringLiteral("a"), 1e-18}, {QStringLiteral("z"), 1e-21},    {QStringLiteral("y"), 1e-24},
        {QStringLiteral("k"), 1000},  {QStringLiteral("K"), 1000},     {QStringLiteral("M"), 1e6},
        {QStringLiteral("G"), 1e9},   {QStringLiteral("T"), 1e12},     {QStringLiteral("P"), 1e15},
        {QStringLiteral("E"), 1e18},  {QStringLiteral("Z"), 1e21},     {QStringLiteral("Y"), 1e24},
    };
    return list;
}

QString siPrefixesGen(int exponent)
{
    // Ordered by exponent in steps of 3, so the index is (exponent + 24) / 3: -24 gives 0 ("y"), 0
    // gives 8 (no prefix), 24 gives 16 ("Y").
    static const char16_t* const symbols[] = {u"y", u"z", u"a", u"f", u"p", u"n", u"µ", u"m", u"",
                                              u"k", u"M", u"G", u"T", u"P", u"E", u"Z", u"Y"};
    if (exponent < kMinExponent || exponent > kMaxExponent || exponent % 3 != 0) {
        return {};
    }
    return QString::fromUtf16(symbols[(exponent - kMinExponent) / 3]);
}

std::pair<QString, double> toBaseUnit(const QString& unit)
{
    if (units().contains(unit)) {
        return {unit, 1.0};
    }
    // Splits off one leading character: "mV" becomes ("V", 0.001). Both parts must be known,
    // otherwise the text is returned whole with factor 1.0.
    if (unit.size() >= 2 && units().contains(unit.mid(1))) {
        if (const auto factor = prefixFactor(unit.at(0))) {
            return {unit.mid(1), *factor};
        }
    }
    return {unit, 1.0};
}

std::pair<double, QString> formatNumber(const QString& unit, double x)
{
    if (!isFormattable(x)) {
        return {x, unit};
    }
    const int p = clampExponent(engineeringExponent(x));
    return {x / powerOfTen(p), siPrefixesGen(p) + unit};
}

std::pair<std::vector<double>, QString> formatNumbers(const std::vector<double>& values, const QString& unit)
{
    std::optional<int> largest;
    for (const double v : values) {
        if (!isFormattable(v)) {
            continue;
        }
        // m is the position of e within its group of three, from 0 up to 3. Above 2.95 (about 891)
        // the next prefix is taken, so a list ending at 900 V is shown as 0.9 kV, where
        // formatNumber would keep 900 V.
        const double e = log10Abs(v);
        const double m = e - 3.0 * std::floor(e / 3.0);
        const int exponent = m > 2.95 ? 3 * static_cast<int>(std::ceil(e / 3.0)) : engineeringExponent(v);
        largest = largest ? std::max(*largest, exponent) : exponent;
    }
    // An empty list, or one of only zeros and non-finite values, offers nothing to choose a prefix
    // from.
    if (!largest) {
        return {values, unit};
    }
    const int p = clampExponent(*largest);
    const double divisor = powerOfTen(p);
    std::vector<double> scaled;
    scaled.reserve(values.size());
    // Skipped values are divided too, which leaves zeros, NaN and infinities as they were and
    // keeps the positions of the list.
    for (const double v : values) {
        scaled.push_back(v / divisor);
    }
    return {std::move(scaled), siPrefixesGen(p) + unit};
}

int getOrderOfMagnitude(double x)
{
    if (x == 0.0) {
        return 1;
    }
    if (!std::isfinite(x)) {
        return 0;
    }
    // The 1e-9 lifts exact powers of ten to the next order: 1 gives 1, while 0.5 gives 0.
    return static_cast<int>(std::ceil(log10Abs(x) + 1e-9));
}

QString valueToLabel(const QString& unit, double value, double range)
{
    if (!std::isfinite(value)) {
        return QStringLiteral("NaN ") + unit;
    }
    // No usable range means no rounding step, so six decimals are kept, trailing zeros included.
    if (range == 0.0 || !std::isfinite(range)) {
        const auto [v, u] = formatNumber(unit, value);
        return QString::number(v, 'f', 6) + QLatin1Char(' ') + u;
    }
    // The step is 10^c, near a hundredth of the range. For a range of 0.05, c is -3, so 0.01234 V
    // is rounded to 0.012 and labelled "12 mV". A value far below the step rounds to zero and
    // loses its prefix.
    const int c = getOrderOfMagnitude(range / 100.0);
    // std::round rounds half away from zero.
    const double rounded = std::round(value * std::pow(10.0, -c)) * std::pow(10.0, c);
    const auto [v, u] = formatNumber(unit, rounded);
    return stripTrailingZeros(QString::number(v, 'f', 6)) + QLatin1Char(' ') + u;
}

}  // namespace sondrix::plotmodel
