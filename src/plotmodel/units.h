#pragma once
// Base units and SI prefixes: every value and label of a plot is kept in a base unit; a prefix is added
// only when a number is formatted for display.
// THREADING: pure functions over immutable tables; safe from any thread.
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace sondrix::plotmodel {

// The known base units, in their fixed order.
const QStringList& units();

struct SiPrefix {
    QString symbol;
    double factor = 1.0;
};
// Prefix symbols accepted in unit texts ("m", "u", "µ", ..., "k", "K", ...), in their fixed order.
const std::vector<SiPrefix>& siPrefixes();
// The prefix used when formatting a number with the given decimal exponent (a multiple of 3 within ±24),
// or an empty string for an exponent outside the table.
QString siPrefixesGen(int exponent);

// Reduces a unit text to (base unit, factor into the base unit); unknown units pass through with 1.0.
std::pair<QString, double> toBaseUnit(const QString& unit);

// x scaled to its engineering prefix and the prefixed unit; 0, NaN and infinities stay as they are.
std::pair<double, QString> formatNumber(const QString& unit, double x);

// One prefix for a whole list of values (ticks, colour-bar ends).
std::pair<std::vector<double>, QString> formatNumbers(const std::vector<double>& values, const QString& unit);

// ceil(log10 |x| + 1e-9); 1 for 0, 0 for NaN or infinities.
int getOrderOfMagnitude(double x);

// Label of one coordinate with a precision that suits the shown range.
QString valueToLabel(const QString& unit, double value, double range);

}  // namespace sondrix::plotmodel
