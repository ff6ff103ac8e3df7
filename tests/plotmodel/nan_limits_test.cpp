/*
 * Checks that dividing work into parts does not change its result. nanMinMaxOnCores must agree
 * with the single pass of nanMinMax, and runInParts must hand out ranges that cover every item
 * exactly once. The values of interest are placed at the ends of the data and around its quarters,
 * where a wrong border or a part holding only NaN would show.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plotmodel/processing/in_parts.h"
#include "plotmodel/processing/nan_limits.h"

using namespace sondrix::plotmodel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Large enough to be cut into four parts.
constexpr std::size_t kLarge = (std::size_t(1) << 21) + 13;

// Where the values of interest sit in a large span that is otherwise `fill`.
struct Case {
    const char* name;
    double fill;
    // Index and value pairs written over the fill.
    std::vector<std::pair<std::size_t, double>> values;
    double lo;  // NaN: both limits NaN
    double hi;
};

TEST(NanMinMaxOnCores, AgreesWithOnePassWhereverTheValuesLie)
{
    const std::size_t quarter = kLarge / 4;
    // A part without any number must not spoil the limits found by the others. Infinities are kept
    // as limits here. The zero case cannot tell -0.0 from 0.0, because they compare equal.
    const Case cases[] = {
        {"all NaN", kNaN, {}, kNaN, kNaN},
        {"one number in the last part", kNaN, {{kLarge - 1, 7.5}}, 7.5, 7.5},
        {"one number in the first part", kNaN, {{0, -2.0}}, -2.0, -2.0},
        {"ends on both sides of a part border", 1.0, {{quarter - 1, -9.0}, {quarter, 9.0}}, -9.0, 9.0},
        {"NaN first parts, numbers after", kNaN, {{3 * quarter + 5, 4.0}, {kLarge - 2, 3.0}}, 3.0, 4.0},
        {"infinities count", 0.0, {{2 * quarter, kInf}, {quarter + 1, -kInf}}, -kInf, kInf},
        {"negative zero and NaN", kNaN, {{10, -0.0}, {kLarge / 2, 0.0}}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v(kLarge, c.fill);
        for (const auto& [at, value] : c.values) {
            v[at] = value;
        }
        const auto [lo, hi] = nanMinMaxOnCores(v);
        const auto [oneLo, oneHi] = nanMinMax(v);
        // NaN never equals itself, so these cases need isnan instead of an equality check.
        if (std::isnan(c.lo)) {
            EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
            EXPECT_TRUE(std::isnan(oneLo) && std::isnan(oneHi));
        } else {
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
            EXPECT_EQ(lo, oneLo);
            EXPECT_EQ(hi, oneHi);
        }
    }
}

TEST(NanMinMaxOnCores, SmallAndEmptySpans)
{
    EXPECT_TRUE(std::isnan(nanMinMaxOnCores({}).first));
    const std::vector<double> few = {3.0, kNaN, -1.0};
    EXPECT_EQ(nanMinMaxOnCores(few), (std::pair{-1.0, 3.0}));
}

TEST(RunInParts, EveryItemIsDoneOnceForAnyCountOfParts)
{
    // The counts include fewer items than parts, and 1001, which leaves a remainder for each
    // division into 2 or 4 parts.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}, std::size_t{1001}}) {
        for (const std::size_t parts : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{7}}) {
            SCOPED_TRACE(testing::Message() << n << " items in " << parts << " parts");
            // The counters are atomic because parts may run at the same time, and two of them
            // could touch the same item if the ranges overlapped.
            std::vector<std::atomic<int>> done(n);
            std::vector<std::atomic<int>> calls(parts);
            runInParts(n, parts, [&](std::size_t part, std::size_t from, std::size_t to) {
                ++calls[part];
                // The range is half open: to is the first item of no concern to this part.
                for (std::size_t i = from; i < to; ++i) {
                    ++done[i];
                }
            });
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(done[i].load(), 1) << "item " << i;
            }
            for (std::size_t p = 0; p < parts; ++p) {
                // Every part is called even when it has nothing to do: 0 items in 7 parts still
                // make 7 calls with empty ranges.
                EXPECT_EQ(calls[p].load(), 1) << "part " << p;
            }
        }
    }
}

}  // namespace
