/*
 * Checks how axis limits become tick marks and labels. The lower level picks tick values: getTicks
 * for linear windows, with an optional offset split off, and generateLogTicks for logarithmic
 * ones. AxisData.generateTicks turns the axis length into a tick count, maps those values to
 * pixels and writes the labels; it also leaves nTicks and offsetText on the axis, so the tests
 * read those after the call. Ticks with an empty label are the minor ones. The remaining tests
 * cover single values, colour bar ends and plain decimal text.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plotlib/plots/axis/axis_data.h"
#include "plotlib/utility/units_and_ticks.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;

using plotmodel::AxisInfo;
using plotmodel::AxisScaleMode;
using plotmodel::LimitSelection;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// In log10 mode lo and hi are exponents, so 0 and 5 stand for the window from 1 to 1e5.
AxisInfo info(double lo, double hi, const char* unit = "V", AxisScaleMode mode = AxisScaleMode::linear)
{
    AxisInfo i;
    i.minVal = lo;
    i.maxVal = hi;
    i.label = QStringLiteral("signal");
    i.unit = QString::fromUtf8(unit);
    i.scaleMode = mode;
    return i;
}

// Automatic limits with a margin of 0 make the window exactly lo..hi, so a tick on a limit sits
// exactly at an end of the axis and the expected positions need no margin term.
AxisData axis(double lo, double hi, const char* unit = "V", AxisScaleMode mode = AxisScaleMode::linear,
              bool horizontal = true)
{
    return AxisData(LimitSelection{}, info(lo, hi, unit, mode), horizontal, 0.0);
}

// Minor ticks are entries with empty text. By default they are dropped, which leaves the labels in
// the order of the map's entries.
std::vector<QString> labels(const TickMap& map, bool majorsOnly = true)
{
    std::vector<QString> out;
    for (const auto& [pos, text] : map.entries()) {
        if (!majorsOnly || !text.isEmpty()) {
            out.push_back(text);
        }
    }
    return out;
}

std::size_t minorCount(const TickMap& map)
{
    std::size_t n = 0;
    for (const auto& entry : map.entries()) {
        n += entry.second.isEmpty() ? 1 : 0;
    }
    return n;
}

TEST(GetTicks, NiceStepsWithoutAccumulatedError)
{
    struct Case {
        long long n;
        double lo;
        double hi;
        std::vector<double> expected;
    };
    // In the first case the raw step 10 / 5 = 2 becomes 2.5. In the third the step is 1 and the
    // ticks are its multiples inside the window, so they start at 0 and not at the limit -0.5.
    const Case cases[] = {
        {5, 0, 10, {0, 2.5, 5, 7.5, 10}},
        {10, 0, 1, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
        {5, -0.5, 4.5, {0, 1, 2, 3, 4}},
        {4, 0, 30, {0, 10, 20, 30}},  // raw 7.5: m = 8 gives a step of 10
    };
    for (const Case& c : cases) {
        const TickValues ticks = getTicks(c.n, false, c.lo, c.hi);
        EXPECT_EQ(ticks.offset, 0.0);
        // The comparison is exact on purpose. Adding 0.1 three times gives 0.30000000000000004,
        // which would differ from the expected 0.3, so a running sum would fail here.
        EXPECT_EQ(ticks.values, c.expected) << c.lo << ".." << c.hi;
    }
}

TEST(GetTicks, RawStepJustAboveAPowerOfTenGivesThatPower)
{
    // Raw steps 0.1 and 0.1000001 both give the step 0.1.
    EXPECT_EQ(getTicks(10, false, 0, 1).values, getTicks(10, false, 0, 1.000001).values);
}

TEST(GetTicks, NoTicksForLimitsWithoutAWindow)
{
    // In turn: a limit that is not a number, an infinite one, a window of zero width, and limits
    // in reverse order.
    const double limits[][2] = {{kNaN, 1}, {0, kInf}, {3, 3}, {5, 1}};
    for (const auto& l : limits) {
        EXPECT_TRUE(getTicks(5, true, l[0], l[1]).values.empty()) << l[0] << ".." << l[1];
    }
    // An axis shorter than 120 px asks for no ticks at all.
    EXPECT_TRUE(getTicks(0, true, 0, 1).values.empty());
}

TEST(GetTicks, OffsetWhenTheRangeIsSmallAgainstItsPosition)
{
    // The values are relative to the offset: 1000.1 is the offset 1000 plus the tick 0.1. The raw
    // step 0.1 / 5 = 0.02 becomes 0.025, which gives five ticks up to 0.2.
    const TickValues ticks = getTicks(5, true, 1000.1, 1000.2);
    EXPECT_EQ(ticks.offset, 1000.0);
    EXPECT_EQ(ticks.values, (std::vector<double>{0.1, 0.125, 0.15, 0.175, 0.2}));
    EXPECT_EQ(getTicks(5, true, 0, 10).offset, 0.0);
}

TEST(GenerateTicks, LinearLabelsCarryTheSiPrefixInTheUnit)
{
    // 1200 px at 120 px per tick ask for 10 ticks. The step 0.1 pV then gives 11 labels, because
    // both ends of the window carry one.
    AxisData pico = axis(0, 1e-12);
    const TickMap map = pico.generateTicks(1200);
    EXPECT_EQ(pico.nTicks, 10);
    EXPECT_EQ(labels(map), (std::vector<QString>{u"0"_s, u"0.1"_s, u"0.2"_s, u"0.3"_s, u"0.4"_s, u"0.5"_s, u"0.6"_s,
                                                 u"0.7"_s, u"0.8"_s, u"0.9"_s, u"1"_s}));
    EXPECT_EQ(pico.shownUnit(), u"pV"_s);
    EXPECT_TRUE(pico.offsetText.isEmpty());

    // The offset of 1000 V goes into its own text as 1 kV. What is left, 0.1 to 0.2 V, takes a
    // prefix of its own and reads 100 to 200 mV.
    AxisData offset = axis(1000.1, 1000.2);
    EXPECT_EQ(labels(offset.generateTicks(600)),
              (std::vector<QString>{u"100"_s, u"125"_s, u"150"_s, u"175"_s, u"200"_s}));
    EXPECT_EQ(offset.shownUnit(), u"mV"_s);
    EXPECT_EQ(offset.offsetText, u"Offset: +1 kV"_s);
}

// The axes as the rules lay them out, end to end: labels, unit with its prefix, offset text and where the
// first and last label sit. Short axes ask for length / 120 ticks (two on 300 px), and the rules may then give
// a single tick; a lone 0 has no magnitude to take a prefix from, so its unit stays bare.
TEST(GenerateTicks, AxesAsTheRulesLayThemOut)
{
    // The two positions belong to the first and last labelled tick in order of value, not of
    // pixels. On a vertical axis the first one is therefore the larger number.
    struct Case {
        const char* name;
        double lo;
        double hi;
        double length;
        bool horizontal;
        AxisScaleMode mode;
        const char* unit;
        std::vector<QString> labels;
        QString unitLabel;
        QString offsetText;
        double firstPosition;
        double lastPosition;
    };
    const auto lin = AxisScaleMode::linear;
    const auto log = AxisScaleMode::log10;
    // Positions follow from the share of the window. For thirty decades the first label is 1e-8,
    // two decades above the minimum, at 2 / 30 × 600 = 40 px. The window 0.55..0.95 has a raw step
    // of 0.2, raised to 0.25, whose only multiple inside is 0.75, in the middle at 150 px. For
    // -0.4e-3..0.6e-3 the tick 0 lies at 0.4 × 120 = 48 px.
    const Case cases[] = {
        {"0..10 on 600 px",
         0,
         10,
         600,
         true,
         lin,
         "m",
         {u"0"_s, u"2.5"_s, u"5"_s, u"7.5"_s, u"10"_s},
         u"m"_s,
         {},
         0,
         600},
        {"0..1 on 1200 px",
         0,
         1,
         1200,
         true,
         lin,
         "m",
         {u"0"_s, u"0.1"_s, u"0.2"_s, u"0.3"_s, u"0.4"_s, u"0.5"_s, u"0.6"_s, u"0.7"_s, u"0.8"_s, u"0.9"_s, u"1"_s},
         u"m"_s,
         {},
         0,
         1200},
        {"pico",
         0,
         1e-12,
         1200,
         true,
         lin,
         "s",
         {u"0"_s, u"0.1"_s, u"0.2"_s, u"0.3"_s, u"0.4"_s, u"0.5"_s, u"0.6"_s, u"0.7"_s, u"0.8"_s, u"0.9"_s, u"1"_s},
         u"ps"_s,
         {},
         0,
         1200},
        {"offset",
         1000.1,
         1000.2,
         600,
         true,
         lin,
         "V",
         {u"100"_s, u"125"_s, u"150"_s, u"175"_s, u"200"_s},
         u"mV"_s,
         u"Offset: +1 kV"_s,
         0,
         600},
        {"vertical: minimum at the bottom",
         0,
         10,
         600,
         false,
         lin,
         "m",
         {u"0"_s, u"2.5"_s, u"5"_s, u"7.5"_s, u"10"_s},
         u"m"_s,
         {},
         600,
         0},
        {"300 px: two ticks asked, three given",
         0,
         10,
         300,
         true,
         lin,
         "m",
         {u"0"_s, u"5"_s, u"10"_s},
         u"m"_s,
         {},
         0,
         300},
        {"300 px of 0..1", 0, 1, 300, false, lin, "m", {u"0"_s, u"0.5"_s, u"1"_s}, u"m"_s, {}, 300, 0},
        {"300 px with a single tick", 0.55, 0.95, 300, true, lin, "m", {u"750"_s}, u"mm"_s, {}, 150, 150},
        {"only tick 0: the unit keeps no prefix", -0.4e-3, 0.6e-3, 120, true, lin, "m", {u"0"_s}, u"m"_s, {}, 48, 48},
        {"decades",
         0,
         5,
         600,
         true,
         log,
         "V",
         {u"1e0"_s, u"1e1"_s, u"1e2"_s, u"1e3"_s, u"1e4"_s, u"1e5"_s},
         u"V"_s,
         {},
         0,
         600},
        {"one decade", 0, 1, 600, true, log, "V", {u"1e0"_s, u"2e0"_s, u"5e0"_s, u"1e1"_s}, u"V"_s, {}, 0, 600},
        {"thirty decades",
         -10,
         20,
         600,
         true,
         log,
         "V",
         {u"1e-8"_s, u"1e-4"_s, u"1e0"_s, u"1e4"_s, u"1e8"_s, u"1e12"_s, u"1e16"_s, u"1e20"_s},
         u"V"_s,
         {},
         40,
         600},
        {"narrow logarithmic",
         2,
         std::log10(110.0),
         600,
         true,
         log,
         "V",
         {u"1e2"_s, u"1.02e2"_s, u"1.05e2"_s, u"1.07e2"_s, u"1.1e2"_s},
         u"V"_s,
         {},
         0,
         600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh axis, because generateTicks changes the object it is called on.
        AxisData a = axis(c.lo, c.hi, c.unit, c.mode, c.horizontal);
        const TickMap map = a.generateTicks(c.length);
        EXPECT_EQ(labels(map), c.labels);
        EXPECT_EQ(a.shownUnit(), c.unitLabel);
        EXPECT_EQ(a.offsetText, c.offsetText);
        std::vector<double> majors;
        for (const auto& [pos, text] : map.entries()) {
            if (!text.isEmpty()) {
                majors.push_back(pos);
            }
        }
        // front() and back() need at least one element. A failure here leaves the whole test, so
        // the later cases do not run.
        ASSERT_FALSE(majors.empty());
        EXPECT_NEAR(majors.front(), c.firstPosition, 1e-6);
        EXPECT_NEAR(majors.back(), c.lastPosition, 1e-6);
    }
}

TEST(GenerateTicks, NegativeZeroIsWrittenAsZero)
{
    // The step is 1 and the first multiple at or above -0.5 is 0. Rounding -0.5 up in floating
    // point gives minus zero, which would print as -0 if it were not handled.
    AxisData a = axis(-0.5, 4.5);
    const auto text = labels(a.generateTicks(600));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), u"0"_s);
}

TEST(GenerateTicks, AxesTooShortOrUnlaidHaveNoTicks)
{
    // 50 px is less than the 120 px of one tick. The other lengths are what an axis may report
    // before it has a usable size; none may lead to a tick or a count other than 0.
    for (const double length : {50.0, 0.0, -10.0, kNaN, kInf}) {
        AxisData a = axis(0, 10);
        EXPECT_TRUE(a.generateTicks(length).empty()) << length;
        EXPECT_EQ(a.nTicks, 0);
    }
}

TEST(GenerateTicks, PositionsRunUpwardsOnAVerticalAxis)
{
    AxisData horizontal = axis(0, 10);
    AxisData vertical = axis(0, 10, "V", AxisScaleMode::linear, false);
    // Plain auto copies the entries out of the temporary map, so h and v stay valid after the
    // statement ends.
    const auto h = horizontal.generateTicks(600).entries();
    const auto v = vertical.generateTicks(600).entries();
    EXPECT_EQ(h.front().first, 0.0);
    EXPECT_EQ(h.back().first, 600.0);
    EXPECT_EQ(v.front().first, 600.0);  // the minimum at the bottom
    EXPECT_EQ(v.back().first, 0.0);
}

TEST(GenerateTicks, LogarithmicDecades)
{
    AxisData wide = axis(0, 5, "V", AxisScaleMode::log10);
    const TickMap map = wide.generateTicks(600);
    EXPECT_EQ(labels(map), (std::vector<QString>{u"1e0"_s, u"1e1"_s, u"1e2"_s, u"1e3"_s, u"1e4"_s, u"1e5"_s}));
    // Between two powers of ten the multiples 2 to 9 are minor ticks: 8 in each of 5 decades.
    EXPECT_EQ(minorCount(map), 8u * 5u);
    EXPECT_EQ(wide.label(), u"signal [log]"_s);
    EXPECT_EQ(wide.shownUnit(), u"V"_s);

    AxisData decade = axis(0, 1, "V", AxisScaleMode::log10);
    const TickMap one = decade.generateTicks(600);
    EXPECT_EQ(labels(one), (std::vector<QString>{u"1e0"_s, u"2e0"_s, u"5e0"_s, u"1e1"_s}));
    // With a single decade 2 and 5 become labelled ticks, so 3, 4, 6, 7, 8 and 9 remain as minor
    // ones.
    EXPECT_EQ(minorCount(one), 6u);
}

TEST(GenerateTicks, LogarithmicStrideOverManyDecades)
{
    // This function takes linear limits, unlike the log10 axes above, which take exponents. The
    // labels are the multiples of four decades inside -10..20, so they begin at -8. With decades
    // skipped there are no minor ticks.
    const LogTickValues ticks = generateLogTicks(5, 1e-10, 1e20);
    EXPECT_EQ(ticks.majors, (std::vector<double>{1e-8, 1e-4, 1, 1e4, 1e8, 1e12, 1e16, 1e20}));
    EXPECT_TRUE(ticks.minors.empty());
}

TEST(GenerateTicks, NarrowLogarithmicRangeGetsNiceTicks)
{
    // The labels are rounded and the ticks are not: the ticks at 102.5 and 107.5 read 1.02e2 and
    // 1.07e2.
    AxisData narrow = axis(2, std::log10(110.0), "V", AxisScaleMode::log10);
    const auto text = labels(narrow.generateTicks(600));
    // Steps of 2.5 between 100 and 110, written with ceil(log10 105 - log10 2.5) = 2 digits.
    EXPECT_EQ(text, (std::vector<QString>{u"1e2"_s, u"1.02e2"_s, u"1.05e2"_s, u"1.07e2"_s, u"1.1e2"_s}));
}

TEST(GenerateTicks, LogarithmicAxisWithoutAWindowHasNoTicks)
{
    // Equal exponents leave no window, and a limit of -1 has no logarithm. Each case must give an
    // empty result instead of NaN positions.
    EXPECT_TRUE(axis(3, 3, "V", AxisScaleMode::log10).generateTicks(600).empty());
    EXPECT_TRUE(axis(0, 400, "V", AxisScaleMode::log10).generateTicks(600).empty());  // 10^400 overflows
    EXPECT_TRUE(generateLogTicks(5, -1, 10).majors.empty());
}

TEST(FormatLogLabel, CompactScientificText)
{
    struct Case {
        int digits;
        double x;
        const char* expected;
    };
    // The exponent comes from the value before rounding: 9999 has exponent 3, and its mantissa
    // 9.999 at two digits becomes 10, hence 10e3. Zero, NaN and infinity are all written as 0.
    const Case cases[] = {
        {2, 1000, "1e3"},     {2, 2500, "2.5e3"}, {2, 0.05, "5e-2"}, {2, 9.999e3, "10e3"},
        {2, -2500, "-2.5e3"}, {2, 0, "0"},        {2, kNaN, "0"},    {2, kInf, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatLogLabel(c.digits, c.x), QString::fromUtf8(c.expected)) << c.x;
    }
}

TEST(ValueToLabel, LinearRoundsToAThousandthOfTheWindow)
{
    // The prefix follows the limits and not the value: on 0..1e-3 the value 0.000123456 reads 0.12
    // mV, not 123 µV, so that labels of one axis can be compared.
    EXPECT_EQ(axis(0, 10).valueToLabel(1.23456), u"1.2 V"_s);
    EXPECT_EQ(axis(0, 1e-3).valueToLabel(0.000123456), u"0.12 mV"_s);
    // A window of zero width writes the value scaled to the limits' prefix.
    EXPECT_EQ(axis(5, 5).valueToLabel(5), u"5 V"_s);
}

TEST(ValueToLabel, LogarithmicWritesTheLinearValue)
{
    // The limits are exponents here, but the value passed in is linear: 2500, not its logarithm.
    EXPECT_EQ(axis(0, 5, "Hz", AxisScaleMode::log10).valueToLabel(2500), u"2.5e3 Hz"_s);
}

TEST(GetTicksCBar, EndLabelsWithAndWithoutOffset)
{
    // The colour bar writes its offset without a plus sign and with a space before the colon,
    // unlike the axis text. The ends are compared with a tolerance because 1000.1 - 1000 is not
    // exactly 0.1.
    const CBarEndLabels shifted = getTicksCBar(u"V"_s, 1000.1, 1000.2);
    EXPECT_EQ(shifted.offsetText, u"Offset : 1 kV"_s);
    EXPECT_NEAR(shifted.min, 100, 1e-6);
    EXPECT_NEAR(shifted.max, 200, 1e-6);
    EXPECT_EQ(shifted.unit, u"mV"_s);

    const CBarEndLabels plain = getTicksCBar(u"V"_s, 0, 5);
    EXPECT_TRUE(plain.offsetText.isEmpty());
    EXPECT_EQ(plain.min, 0);
    EXPECT_EQ(plain.max, 5);
    EXPECT_EQ(plain.unit, u"V"_s);
}

TEST(TrimmedDecimalText, TrailingZerosAndPointGo)
{
    // Only zeros behind a decimal point are trimmed: 100 keeps its zeros, and 1e22 keeps its
    // exponent form.
    EXPECT_EQ(trimmedDecimalText(1.5), u"1.5"_s);
    EXPECT_EQ(trimmedDecimalText(100), u"100"_s);
    EXPECT_EQ(trimmedDecimalText(0), u"0"_s);
    EXPECT_EQ(trimmedDecimalText(1e22), u"1e+22"_s);
}

}  // namespace
}  // namespace sondrix::plotlib
