/*
 * Checks the steps that take heat map data to colours: cell edges from the centre coordinates,
 * axis limits from values or edges, colour stops stretched over a value range, and the colour of a
 * single value. The stops that generateColorMaping returns are passed straight to data2color, so
 * the two are tested as a chain. The expected numbers are mostly exact binary fractions, which is
 * why plain equality is enough.
 */
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "plotmodel/processing/heat_map_cells.h"

using namespace sondrix::plotmodel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ComputeCellEdges, MidpointsAndHalfSpacingsAtTheEnds)
{
    struct Case {
        std::vector<double> coordinates;
        std::vector<double> edges;
    };
    // Inner edges are midpoints, and each outer edge lies half the neighbouring spacing outside.
    // For 1, 2, 4 that gives 1.5 and 3 inside, 1 - 0.5 = 0.5 and 4 + 1 = 5 outside. A lone
    // coordinate gets a cell of width 1, and descending input stays descending.
    const Case cases[] = {
        {{0, 1, 2}, {-0.5, 0.5, 1.5, 2.5}},
        {{1, 2, 4}, {0.5, 1.5, 3, 5}},
        {{7}, {6.5, 7.5}},
        {{3, 2, 1}, {3.5, 2.5, 1.5, 0.5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(computeCellEdges(c.coordinates), c.edges);
    }
    EXPECT_THROW(computeCellEdges({}), std::invalid_argument);
}

TEST(GetAxisLimits, UsableForAnAxis)
{
    struct Case {
        std::vector<double> values;
        double lo;
        double hi;
    };
    // NaN is skipped, equal values are widened by 1 on both sides, and input without a usable
    // finite range falls back to 0 to 1.
    const Case cases[] = {
        {{1, 5, kNaN}, 1, 5},
        {{3, 3, 3}, 2, 4},
        {{kNaN, kNaN}, 0, 1},
        {{-kInf, 2}, 0, 1},
    };
    for (const auto& c : cases) {
        const auto [lo, hi] = getAxisLimits(c.values);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
    // Unlike getAxisLimits, getAxisLimitsReg neither widens nor falls back: infinities stay as
    // limits, and input of NaN alone gives two NaNs.
    const std::vector<double> edges = {kNaN, 2, -1, 0.5, kNaN, 1.5, -0.5};
    EXPECT_EQ(getAxisLimitsReg(edges), std::make_pair(-1.0, 2.0));
    const std::vector<double> infinite = {kInf, 1, kNaN, kNaN, kNaN};
    EXPECT_EQ(getAxisLimitsReg(infinite), std::make_pair(1.0, kInf));
    const std::vector<double> onlyMinusInf = {-kInf};
    EXPECT_EQ(getAxisLimitsReg(onlyMinusInf), std::make_pair(-kInf, -kInf));
    const std::vector<double> none = {kNaN, kNaN, kNaN, kNaN, kNaN};
    EXPECT_TRUE(std::isnan(getAxisLimitsReg(none).first) && std::isnan(getAxisLimitsReg(none).second));
}

TEST(ColorMapping, StopsSpanTheColourLimits)
{
    LimitSelectionWithColorInfo info;
    // The stops are given out of order and must come back sorted, with fractions scaled to the
    // range: 0.5 of 0 to 10 is 5.
    info.heatmapColors = {{1.0, 0xFF0000FFu}, {0.0, 0xFFFF0000u}, {0.5, 0xFF00FF00u}};
    const auto stops = generateColorMaping(info, {0.0, 10.0});
    ASSERT_EQ(stops.size(), 3u);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(stops[0], (ColorStop{0.0, 0xFFFF0000u}));
    EXPECT_EQ(stops[1], (ColorStop{5.0, 0xFF00FF00u}));
    EXPECT_EQ(stops[2], (ColorStop{10.0, 0xFF0000FFu}));

    struct Case {
        double value;
        std::uint32_t color;
    };
    // Finite values beyond the ends take the end colour, but NaN and infinity give opaque black.
    const Case cases[] = {
        {-3, 0xFFFF0000u},
        {0, 0xFFFF0000u},
        {5, 0xFF00FF00u},
        {10, 0xFF0000FFu},
        {42, 0xFF0000FFu},
        {kNaN, 0xFF000000u},
        {kInf, 0xFF000000u},
        // Halfway between red and green: 127.5 rounds up in both channels.
        {2.5, 0xFF808000u},
        {7.5, 0xFF008080u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(data2color(stops, c.value), c.color);
    }
}

TEST(ColorMapping, InterpolatesAlphaAndCopesWithDegenerateStops)
{
    const std::vector<ColorStop> alpha = {{0.0, 0x00000000u}, {1.0, 0xFF000000u}};
    EXPECT_EQ(data2color(alpha, 0.25), 0x40000000u);  // 63.75 -> 64

    // Two stops at one position leave a segment of zero width: values below take the first colour,
    // the position itself the last.
    const std::vector<ColorStop> same = {{2.0, 0xFF111111u}, {2.0, 0xFF222222u}};
    EXPECT_EQ(data2color(same, 1.0), 0xFF111111u);
    EXPECT_EQ(data2color(same, 2.0), 0xFF222222u);
    EXPECT_EQ(data2color({}, 1.0), 0xFF000000u);
}

}  // namespace
