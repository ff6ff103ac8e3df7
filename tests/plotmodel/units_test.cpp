/*
 * Checks the functions that turn units and numbers into readable labels. toBaseUnit takes a prefix
 * off a unit, formatNumber and formatNumbers put a suitable one on, and getOrderOfMagnitude gives
 * the size of a number. valueToLabel combines rounding and prefix into one text. Most tests walk a
 * table, and NaN, infinity, zero and empty input have rows or blocks of their own.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "plotmodel/units.h"
#include "support/qt_print.h"

using namespace sondrix::plotmodel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ToBaseUnit, ReducesPrefixedUnitsAndKeepsTheRest)
{
    struct Case {
        const char16_t* unit;
        const char16_t* base;
        double factor;
    };
    // A prefix is removed only when a known unit remains: "Ks" gives "s" and 1000, while "K", "m"
    // and "T" are units themselves and stay whole. "mms" stays too, since just one prefix is taken
    // off. Both spellings of micro are accepted.
    const Case cases[] = {
        {u"ms", u"s", 0.001},    {u"kHz", u"Hz", 1000},   {u"K", u"K", 1.0},    {u"Ks", u"s", 1000},
        {u"µV", u"V", 1e-6},     {u"uV", u"V", 1e-6},     {u"mT", u"T", 0.001}, {u"m", u"m", 1.0},
        {u"T", u"T", 1.0},       {u"mOhm", u"Ohm", 1e-3}, {u"GΩ", u"Ω", 1e9},   {u"dB", u"dB", 1.0},
        {u"a.u.", u"a.u.", 1.0}, {u"", u"", 1.0},         {u"%", u"%", 1.0},    {u"xs", u"xs", 1.0},
        {u"mms", u"mms", 1.0},   {u"meV", u"eV", 1e-3},
    };
    for (const auto& c : cases) {
        const QString unit = QString::fromUtf16(c.unit);
        SCOPED_TRACE(unit.toStdString());
        const auto [base, factor] = toBaseUnit(unit);
        EXPECT_EQ(base, QString::fromUtf16(c.base));
        EXPECT_DOUBLE_EQ(factor, c.factor);
    }
}

TEST(FormatNumber, PicksTheEngineeringPrefix)
{
    struct Case {
        double x;
        double scaled;
        const char16_t* unit;
    };
    // The prefix moves in steps of 1000 and changes exactly at the step: 950 stays in V, 1000
    // becomes 1 kV. The sign is kept and does not affect the choice.
    const Case cases[] = {
        {1234.5, 1.2345, u"kV"},
        {950, 950, u"V"},
        {1000, 1, u"kV"},
        {0.5, 500, u"mV"},
        {0.001, 1, u"mV"},
        {-2.5e-6, -2.5, u"µV"},
        {3e9, 3, u"GV"},
        {1, 1, u"V"},
        // Beyond the table the exponent stays at its last prefix.
        {1e30, 1e6, u"YV"},
        {1e-27, 1e-3, u"yV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto [v, u] = formatNumber(QStringLiteral("V"), c.x);
        // The tolerance is relative, because scaling may leave a rounding error and the expected
        // values range from 1e-3 to 1e6.
        EXPECT_NEAR(v, c.scaled, std::fabs(c.scaled) * 1e-9);
        EXPECT_EQ(u, QString::fromUtf16(c.unit));
    }
}

TEST(FormatNumber, LeavesZeroNaNAndInfinityAlone)
{
    for (const double x : {0.0, kNaN, kInf, -kInf}) {
        const auto [v, u] = formatNumber(QStringLiteral("V"), x);
        // NaN never equals itself, so it needs the second test; the infinities pass the first.
        EXPECT_TRUE(v == x || (std::isnan(v) && std::isnan(x)));
        EXPECT_EQ(u, QStringLiteral("V"));
    }
}

TEST(FormatNumbers, UsesOneCommonPrefix)
{
    {
        // formatNumber leaves 950 in V, but here it becomes 0.95 kV, so the two functions do not
        // choose the prefix by the same rule.
        const auto [values, unit] = formatNumbers({950, 20}, QStringLiteral("V"));
        ASSERT_EQ(values.size(), 2u);
        EXPECT_DOUBLE_EQ(values[0], 0.95);
        EXPECT_DOUBLE_EQ(values[1], 0.02);
        EXPECT_EQ(unit, QStringLiteral("kV"));
    }
    {
        // Zero and NaN take no part in the choice but are divided like the rest.
        const auto [values, unit] = formatNumbers({0.0, 0.002, kNaN}, QStringLiteral("s"));
        EXPECT_EQ(unit, QStringLiteral("ms"));
        EXPECT_DOUBLE_EQ(values[0], 0.0);
        EXPECT_DOUBLE_EQ(values[1], 2.0);
        EXPECT_TRUE(std::isnan(values[2]));
    }
    {
        // With no usable number to choose from, the unit stays as it is and the list keeps its
        // length.
        const auto [values, unit] = formatNumbers({0.0, kNaN}, QStringLiteral("s"));
        EXPECT_EQ(unit, QStringLiteral("s"));
        EXPECT_EQ(values.size(), 2u);
    }
    {
        const auto [values, unit] = formatNumbers({}, QStringLiteral("s"));
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(unit, QStringLiteral("s"));
    }
}

TEST(GetOrderOfMagnitude, RoundsTheLogarithmUp)
{
    struct Case {
        double x;
        int order;
    };
    // The result lies above the logarithm even when that is whole: 99 gives 2, 1 gives 1 and
    // -1000, taken without its sign, gives 4. Zero, NaN and infinity have no usable logarithm and
    // get fixed answers.
    const Case cases[] = {{0, 1}, {1, 1}, {0.05, -1}, {0.5, 0}, {99, 2}, {-1000, 4}, {kNaN, 0}, {kInf, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(getOrderOfMagnitude(c.x), c.order);
    }
}

TEST(ValueToLabel, SuitsThePrecisionToTheRange)
{
    struct Case {
        double value;
        double range;
        const char16_t* unit;
        const char16_t* text;
    };
    // The rounding step follows the range: 50 rounds to ones, 100 to tens, 5 to tenths. Rounding
    // comes before the prefix, so 1200 with range 10 stays 1200 and prints as 1.2 kV. A range of 0
    // or NaN gives six decimals, and halves round away from zero.
    const Case cases[] = {
        {12.5, 0, u"m", u"12.500000 m"},
        {12.5, 50, u"m", u"13 m"},
        {12.5, 100, u"m", u"10 m"},
        {1.2345, 5, u"V", u"1.2 V"},
        {1234.5, kNaN, u"V", u"1.234500 kV"},
        {0.0123, 0.01, u"s", u"12 ms"},
        {-12.5, 50, u"m", u"-13 m"},
        {kNaN, 5, u"V", u"NaN V"},
        {kInf, 5, u"V", u"NaN V"},
        {1200, 10, u"V", u"1.2 kV"},
        {100, 10, u"V", u"100 V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(valueToLabel(QString::fromUtf16(c.unit), c.value, c.range), QString::fromUtf16(c.text));
    }
}

}  // namespace
