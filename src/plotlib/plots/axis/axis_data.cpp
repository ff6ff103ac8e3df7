/*
 * Works out the window, ticks and texts of one axis from the data range and the chosen limits. A
 * NaN limit falls back to the data range plus margin, and ticks, positions and the zoom transform
 * all start from the resulting min() and max(). Generating ticks also stores the tick count, shown
 * unit and offset text, which the views read afterwards. A log axis holds its range and limits as
 * exponents, and powers of ten are taken only for tick values and texts.
 */
#include "plotlib/plots/axis/axis_data.h"

#include <algorithm>
#include <cmath>

#include "plotlib/utility/units_and_ticks.h"
#include "plotmodel/units.h"

namespace sondrix::plotlib {

using plotmodel::AxisInfo;
using plotmodel::LimitSelection;

ZoomTransform identityTransform()
{
    ZoomTransform t{};
    t[0] = t[5] = t[10] = t[15] = 1.0;
    return t;
}

void TickMap::insert(double position, const QString& label)
{
    for (auto& entry : entries_) {
        // The comparison is exact, so positions that differ by a rounding error stay separate
        // ticks.
        if (entry.first == position) {
            entry.second = label;
            return;
        }
    }
    entries_.emplace_back(position, label);
}

// Members are initialised in declaration order, so axisInfo is already filled when scaleMode is
// read from it; info has been moved from by then.
AxisData::AxisData(LimitSelection limitSelection, AxisInfo info, bool horizontal, double margin)
    : limits(limitSelection),
      axisInfo(std::move(info)),
      isHorizontal(horizontal),
      marginFraction(margin),
      scaleMode(axisInfo.scaleMode)
{
}

double AxisData::min() const
{
    // The margin widens automatic limits only: data from 0 to 10 with a fraction of 0.015 starts
    // at -0.15, while a user's limit is taken as it is.
    return std::isnan(limits.min) ? axisInfo.minVal - span() * marginFraction : limits.min;
}

double AxisData::max() const
{
    return std::isnan(limits.max) ? axisInfo.maxVal + span() * marginFraction : limits.max;
}

QString AxisData::label() const
{
    return isLog() ? axisInfo.label + QStringLiteral(" [log]") : axisInfo.label;
}

double AxisData::position(double v, double length) const
{
    // Pixels grow downwards, so y is reversed: a value a quarter into the window lands at 50 of
    // 200 pixels on x and at 150 on y. Equal limits divide by zero, and the tick code drops the
    // non-finite result.
    const double a = (v - min()) / (max() - min());
    return isHorizontal ? length * a : length * (1.0 - a);
}

TickMap AxisData::logTickMap(double length, double lo, double hi) const
{
    TickMap map;
    const double width = hi - lo;
    if (width == 0.0 || !std::isfinite(width)) {
        return map;
    }
    const double linLo = std::pow(10.0, lo);
    const double linHi = std::pow(10.0, hi);
    // Exponents too large or too small for a double become infinity or zero here and give an empty
    // map.
    if (!std::isfinite(linLo) || !std::isfinite(linHi) || linLo <= 0.0 || linHi <= 0.0) {
        return map;
    }
    const LogTickValues logTicks = generateLogTicks(nTicks, linLo, linHi);
    int digits = 2;
    const double mid = (linLo + linHi) / 2.0;
    // A window narrower than half its middle value takes its label digits from the step between
    // majors: 100 to 120 does (20 against 55), 100 to 1000 keeps two digits (900 against 275).
    if (linHi - linLo < 0.5 * mid && logTicks.majors.size() >= 2) {
        digits = logLabelDigits(mid, logTicks.majors[1] - logTicks.majors[0]);
    }
    const auto put = [&](double value, const QString& text) {
        const double pos = position(std::log10(value), length);
        if (std::isfinite(pos)) {
            map.insert(pos, text);
        }
    };
    for (const double m : logTicks.majors) {
        put(m, formatLogLabel(digits, m));
    }
    for (const double m : logTicks.minors) {
        put(m, QString());
    }
    return map;
}

TickMap AxisData::generateTicks(double length)
{
    // A length that is not a finite positive number asks for no ticks; a huge one for no more than a screen can show.
    nTicks = std::isfinite(length) && length > 0 ? static_cast<std::int64_t>(std::min(length / 120.0, 1e6)) : 0;
    const double lo = min();
    const double hi = max();
    const TickValues ticks = getTicks(nTicks, true, lo, hi);
    // Both texts are reset before the log branch returns, or an axis switched to log would keep
    // the offset and scaled unit of its last linear run.
    offsetText.clear();
    unitLabel = axisInfo.unit;
    TickMap map;

    if (isLog()) {
        return logTickMap(length, lo, hi);
    }
    const double offset = ticks.offset;
    if (offset != 0.0) {
        QString s = valueToLabel(offset);
        if (offset > 0) {
            s = QStringLiteral("+") + s;
        }
        offsetText = QStringLiteral("Offset: ") + s;
    }
    const auto [scaled, unit] = plotmodel::formatNumbers(ticks.values, axisInfo.unit);
    unitLabel = unit;
    for (std::size_t i = 0; i < ticks.values.size(); ++i) {
        double w = scaled[i];
        if (w == 0.0) {
            w = 0.0;  // no "-0"
        }
        const QString text = std::isnan(w) ? QStringLiteral("NaN") : trimmedDecimalText(w);
        // Tick values are relative to the offset, so it is added back for the position: with
        // offset 1000, the value 2 sits at 1002.
        const double pos = position(ticks.values[i] + offset, length);
        if (std::isfinite(pos)) {
            map.insert(pos, text);
        }
    }
    return map;
}

QString AxisData::valueToLabel(double x) const
{
    if (isLog()) {
        // On a log axis x is the plain value, as getCurrentVal returns it, while the limits are
        // exponents and must be raised first.
        const double lo = std::pow(10.0, min());
        const double hi = std::pow(10.0, max());
        int digits = 2;
        if (std::isfinite(lo) && std::isfinite(hi) && lo > 0.0 && hi > 0.0) {
            digits = logLabelDigits((hi + lo) / 2.0, std::fabs(hi - lo));
        }
        return formatLogLabel(digits, x) + QLatin1Char(' ') + axisInfo.unit;
    }
    const double lo = min();
    const double hi = max();
    const auto [scaled, unit] = plotmodel::formatNumbers({lo, hi}, axisInfo.unit);
    double d = 1.0;
    // Recovers the unit's scale factor from a limit that is not zero: if 2000 was scaled to 2, d
    // is 1000 and 1500 reads 1.5.
    if (lo != 0.0 && scaled[0] != 0.0) {
        d = lo / scaled[0];
    } else if (hi != 0.0 && scaled[1] != 0.0) {
        d = hi / scaled[1];
    }
    if (!std::isfinite(d) || d == 0.0) {
        d = 1.0;
    }
    const double width = dx();
    double v = x / d;
    if (std::isfinite(width) && width != 0.0) {
        // Rounds x to a power of ten taken from a thousandth of the window, which drops digits too
        // fine for the view: with r = -2 and d = 1, 1.23456 becomes 1.23.
        const int r = plotmodel::getOrderOfMagnitude(width / 1000.0);
        v = std::round(x * std::pow(10.0, -r)) * std::pow(10.0, r) / d;
    }
    return trimmedDecimalText(v) + QLatin1Char(' ') + unit;
}

void AxisData::updateImageTransform(ZoomTransform& transform) const
{
    const double lo = min();
    const double hi = max();
    const double dataSpan = span();
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(dataSpan) || dataSpan == 0.0) {
        return;
    }
    // Data from 0 to 10 with limits 2 to 7 gives s = 0.5 and t = 0.2; automatic limits with a
    // margin of 0.015 give 1.03 and -0.015.
    const double s = (hi - lo) / dataSpan;
    const double t = (lo - axisInfo.minVal) / dataSpan;
    if (!std::isfinite(s) || !std::isfinite(t)) {
        return;
    }
    transform[scaleIndex()] = s;
    transform[translationIndex()] = t;
}

void AxisData::updateLimits(const ZoomTransform& transform)
{
    const double s = transform[scaleIndex()];
    const double t = transform[translationIndex()];
    const double lo = axisInfo.minVal + t * span();
    const double hi = axisInfo.minVal + t * span() + s * span();
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        limits = LimitSelection{};
        return;
    }
    // From here on the limits are plain numbers even where they were automatic, so they no longer
    // follow the data range until resetZoom.
    limits.min = lo;
    limits.max = hi;
}

double AxisData::getCurrentVal(const ZoomTransform& transform, double u) const
{
    const double s = transform[scaleIndex()];
    const double t = transform[translationIndex()];
    // For y, u = 0 is the top and so the upper limit: data from 0 to 10 with s = 0.5 and t = 0.2
    // gives 10 * (0.2 + 0.5) = 7.
    const double fraction = isHorizontal ? u : 1.0 - u;
    const double v = axisInfo.minVal + span() * (t + s * fraction);
    return isLog() ? std::pow(10.0, v) : v;
}

void AxisData::resetZoom()
{
    limits = LimitSelection{};
}

}  // namespace sondrix::plotlib
