/*
 * Checks how a line is thinned for drawing: its limits with error bars, the test for even spacing,
 * the choice of step, and subSampleXY, which brings spacing and step together for a window of x.
 * On evenly spaced lines the window becomes a range of indices; on others the points are picked by
 * their x value. Most inputs are ramps, so the expected points can be worked out from their index.
 */
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "plotmodel/processing/line_sampling.h"

using namespace sondrix::plotmodel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<double> ramp(std::size_t n, double start = 0.0, double step = 1.0)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Multiplying instead of adding the step repeatedly keeps rounding errors from building up
        // along a long ramp.
        v[i] = start + static_cast<double>(i) * step;
    }
    return v;
}

TEST(GetLimits, CasesOfValuesAndErrors)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        std::optional<std::vector<double>> errors;
        double lo;
        double hi;
    };
    // With errors the limits span value minus error to value plus error: 10 - 5 = 5 and 100 + 50 =
    // 150. A NaN error drops its whole point, so 10 does not count in the last case and 20 with
    // error 1 gives 19 to 21. Infinite or missing numbers fall back to 0 to 1.
    const Case cases[] = {
        {"plain", {3, -1, 2}, std::nullopt, -1, 3},
        {"NaN ignored", {kNaN, 1, 5, kNaN}, std::nullopt, 1, 5},
        {"all NaN", {kNaN, kNaN}, std::nullopt, 0, 1},
        {"equal", {4, 4, 4}, std::nullopt, 3, 5},
        {"infinite", {1, kInf}, std::nullopt, 0, 1},
        {"with errors", {10, 100}, std::vector<double>{5, 50}, 5, 150},
        {"error NaN ignored", {10, 20}, std::vector<double>{kNaN, 1}, 19, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional means no errors at all, which differs from an error array of the wrong
        // length: that one throws, as checked below.
        std::optional<std::span<const double>> errors;
        if (c.errors) {
            errors = std::span<const double>(*c.errors);
        }
        const auto [lo, hi] = getLimits(c.values, errors);
        EXPECT_DOUBLE_EQ(lo, c.lo);
        EXPECT_DOUBLE_EQ(hi, c.hi);
    }
    const std::vector<double> values = {1, 2, 3};
    const std::vector<double> shortErrors = {1};
    EXPECT_THROW(getLimits(values, std::span<const double>(shortErrors)), std::invalid_argument);
}

TEST(IsLinScale, EvenUnevenAndGrowingFiles)
{
    struct Case {
        const char* name;
        std::vector<double> x;
        bool even;
    };
    // Trailing NaNs stand for points not yet written. The seven numbers before them are evenly
    // spaced, so the line still counts as even.
    std::vector<double> growing = ramp(10, 0.5, 0.25);
    growing[7] = growing[8] = growing[9] = kNaN;
    std::vector<double> bent = ramp(10);
    // The last number before the NaN breaks the spacing: 7 is followed by 8.5. Looking only at the
    // start of the line would miss it.
    bent[8] = 8.5;
    bent[9] = kNaN;
    // Falling x is as even as rising x, but a zero spacing is not, and two numbers followed by
    // NaNs are too few to tell.
    const Case cases[] = {
        {"ramp", ramp(100, 1.0, 0.1), true},
        {"decreasing", ramp(100, 10.0, -0.5), true},
        {"log spaced", {1, 10, 100, 1000}, false},
        {"trailing NaN", growing, true},
        {"trailing NaN over uneven numbers", bent, false},
        {"only two numbers", {0, 1, kNaN, kNaN}, false},
        {"constant", {2, 2, 2, 2}, false},
        {"single", {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isLinScale(c.x), c.even);
    }
}

TEST(SubSampleStep, LargestPowerOfTwoNotAboveTheRatio)
{
    // The ratio is the count over 4000, rounded up to a whole number before the power of two is
    // taken. So 12001 gives 4 and step 4, while 10000 gives 3 and step 2. A count of 0 still gives
    // step 1, never 0.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 1},     {1, 1},       {4000, 1},  {4001, 2},  {10000, 2},
        {12001, 4}, {100000, 16}, {32000, 8}, {32001, 8}, {10'000'000, 2048}};
    for (const auto& [count, step] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(subSampleStep(count), step);
    }
}

TEST(SubSampleXY, EvenlySpacedWindows)
{
    struct Case {
        const char* name;
        std::size_t n;
        double xMin;  // NaN: the line's own minimum
        double xMax;
        std::int64_t step;
        std::size_t points;
        double firstX;
    };
    // The window is widened by a fifth of its width on each side: 50000 to 50100 becomes indices
    // 49980 up to but not including 50120, which is 140 points. The step follows from the points
    // in the window, so a zoom shows every point again. A window past the end still returns the
    // last two points.
    const Case cases[] = {
        {"whole at the limit", 4000, kNaN, kNaN, 1, 4000, 0},
        {"just above the limit", 4001, kNaN, kNaN, 2, 2001, 0},
        {"ten thousand", 10000, kNaN, kNaN, 2, 5000, 0},
        {"hundred thousand", 100000, kNaN, kNaN, 16, 6250, 0},
        {"zoom of 100 points", 100000, 50000, 50100, 1, 140, 49980},
        {"beyond the last point", 100000, 200000, 200010, 1, 2, 99998},
        {"reversed window", 100000, 50100, 50000, 1, 140, 49980},
        {"infinite window", 10000, -kInf, kInf, 2, 5000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = ramp(c.n);
        const std::vector<double> y = ramp(c.n, 1.0, 2.0);
        const double lo = std::isnan(c.xMin) ? x.front() : c.xMin;
        const double hi = std::isnan(c.xMax) ? x.back() : c.xMax;
        const SubSampleData out = subSampleXY(x, y, std::nullopt, lo, hi);
        EXPECT_EQ(out.step, c.step);
        ASSERT_EQ(out.x.size(), c.points);
        ASSERT_EQ(out.y.size(), c.points);
        EXPECT_FALSE(out.yErr.has_value());
        EXPECT_DOUBLE_EQ(out.x.front(), c.firstX);
        // With x equal to the index, y is 1 + 2x, so this fails if x and y are cut at different
        // places.
        EXPECT_DOUBLE_EQ(out.y.front(), 1.0 + 2.0 * c.firstX);
        if (out.x.size() > 1) {
            EXPECT_DOUBLE_EQ(out.x[1] - out.x[0], static_cast<double>(c.step));
        }
    }
}

TEST(SubSampleXY, DecreasingXAndErrorsFollowThePoints)
{
    // Ends at 1: a line ending at exactly 0 fails the relative closeness test and goes the uneven way.
    const std::vector<double> x = ramp(100000, 100000.0, -1.0);
    // Here y holds the original index of each point and x is 100000 minus it, so the output shows
    // which points were taken.
    const std::vector<double> y = ramp(100000);
    const std::vector<double> e = ramp(100000, 0.0, 0.5);
    // x from 49950 up to 50050: indices 49950 to 50050, widened by 20 on each side.
    const SubSampleData out = subSampleXY(x, y, std::span<const double>(e), 49950, 50050);
    EXPECT_EQ(out.step, 1);
    ASSERT_TRUE(out.yErr.has_value());
    EXPECT_EQ(out.x.size(), 140u);
    EXPECT_EQ(out.yErr->size(), 140u);
    EXPECT_DOUBLE_EQ(out.y.front(), 49930.0);
    EXPECT_DOUBLE_EQ(out.x.front(), 100000.0 - out.y.front());
    // An entry inside the array is compared, so the errors must share both the start and the step
    // of y.
    EXPECT_DOUBLE_EQ((*out.yErr)[3], 0.5 * out.y[3]);
}

TEST(SubSampleXY, UnevenlySpacedKeepsTheWindowWithMargin)
{
    // Quadratic x: 0, 1, 4, 9, ...
    std::vector<double> x(9000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i * i);
    }
    // This NaN must be dropped from the line rather than end up in the output.
    x[4] = kNaN;
    const std::vector<double> y = ramp(x.size());
    {
        const SubSampleData out = subSampleXY(x, y, std::nullopt, 0.0, x.back());
        EXPECT_EQ(out.step, 2);  // 8999 kept (the NaN is dropped), counted as 9000
    }
    {
        // Window [100, 400] widened by 60 on each side: x in [40, 460], i from 7 to 21.
        const SubSampleData out = subSampleXY(x, y, std::nullopt, 100.0, 400.0);
        EXPECT_EQ(out.step, 1);
        // The squares of 7 to 21 lie within the widened window, while 36 and 484 fall just
        // outside, which leaves 15 points.
        ASSERT_EQ(out.x.size(), 15u);
        EXPECT_DOUBLE_EQ(out.x.front(), 49.0);
        EXPECT_DOUBLE_EQ(out.x.back(), 441.0);
    }
}

TEST(SubSampleXY, ShortYArraysAreNeverReadPastTheirEnd)
{
    // Histogram bins: one edge more than counts.
    const std::vector<double> edges = ramp(10001);
    const std::vector<double> counts(10000, 1.0);
    // On the even path x and y may differ in length: step 2 takes 5001 of the 10001 edges and 5000
    // of the 10000 counts.
    const SubSampleData even = subSampleXY(edges, counts, std::nullopt, 0, 10000);
    EXPECT_EQ(even.x.size(), 5001u);
    EXPECT_EQ(even.y.size(), 5000u);

    std::vector<double> uneven = ramp(5000);
    // These two changes break the even spacing, so the line is filtered point by point.
    uneven[10] = 10.5;
    uneven.back() = 6000.0;
    const std::vector<double> fewer(3000, 2.0);
    const SubSampleData cut = subSampleXY(uneven, fewer, std::nullopt, 0, 4999);
    EXPECT_EQ(cut.x.size(), cut.y.size());
    // All 3000 pairs come back, so the line is cut to the length of y before the step is chosen;
    // the 5000 x values would have given step 2.
    EXPECT_EQ(cut.y.size(), 3000u);

    // A zero spacing gives no index; the line goes the uneven way.
    const std::vector<double> flat(5000, 3.0);
    const SubSampleData constant = subSampleXY(flat, counts, std::nullopt, 3.0, 3.0);
    EXPECT_EQ(constant.x.size(), constant.y.size());
    EXPECT_EQ(constant.step, 2);
}

}  // namespace
