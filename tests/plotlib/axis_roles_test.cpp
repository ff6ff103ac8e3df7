#include <gtest/gtest.h>

#include "plotlib/plots/axis_menu/axis_roles.h"
#include "plotlib/plots/axis_menu/range_slider.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using plotmodel::AxisSelection;
using T = plotmodel::AxisSelectionType;

std::vector<AxisSelection> sel(std::initializer_list<T> types)
{
    std::vector<AxisSelection> out;
    for (const T t : types) {
        out.emplace_back(t);
    }
    return out;
}

std::vector<T> types(const std::vector<AxisSelection>& s)
{
    std::vector<T> out;
    for (const auto& a : s) {
        out.push_back(a.type);
    }
    return out;
}

TEST(AxisRoles, SwapRules)
{
    const struct {
        std::vector<T> before;
        std::size_t dim;
        T role;
        std::vector<T> after;
    } cases[] = {
        // A line over dim 0 with dim 1 sliced: x on dim 1 averages dim 0.
        {{T::xAxis, T::slice}, 1, T::xAxis, {T::average, T::xAxis}},
        // Heat map: y on the x dimension swaps the two.
        {{T::xAxis, T::yAxis}, 0, T::yAxis, {T::yAxis, T::xAxis}},
        {{T::xAxis, T::yAxis}, 1, T::xAxis, {T::yAxis, T::xAxis}},
        // Averaging or slicing the x dimension of a heat map makes y the x axis.
        {{T::xAxis, T::yAxis}, 0, T::average, {T::average, T::xAxis}},
        {{T::xAxis, T::yAxis, T::slice}, 0, T::slice, {T::slice, T::xAxis, T::slice}},
        // y taken from a sliced dimension: the old y dimension is averaged.
        {{T::xAxis, T::yAxis, T::slice}, 2, T::yAxis, {T::xAxis, T::average, T::yAxis}},
        // Histogram mode: a second shown dimension returns the first to included.
        {{T::show, T::include, T::include}, 2, T::show, {T::include, T::include, T::show}},
        {{T::show, T::include}, 1, T::include, {T::show, T::include}},
        // Past the list: nothing.
        {{T::xAxis}, 3, T::yAxis, {T::xAxis}},
    };
    for (const auto& c : cases) {
        std::vector<AxisSelection> before;
        for (const T t : c.before) {
            before.emplace_back(t);
        }
        EXPECT_EQ(types(withRole(before, c.dim, c.role)), c.after) << c.dim;
    }
}

TEST(AxisRoles, LimitsOnlyForSliceAndAverage)
{
    auto s = sel({T::xAxis, T::slice, T::average});
    s = withLimits(s, 1, T::slice, 4, 0);
    EXPECT_EQ(s[1].sliceIndex, 4);
    s = withLimits(s, 2, T::average, 2, 7);
    EXPECT_EQ(s[2].range, (plotmodel::AverageRange{2, 7}));
    const auto unchanged = withLimits(s, 0, T::xAxis, 9, 9);
    EXPECT_EQ(unchanged[0].sliceIndex, 0);
    EXPECT_EQ(withLimits(s, 5, T::slice, 1, 1).size(), 3U);
}

TEST(AxisRoles, EnabledButtons)
{
    const RoleButtons single = roleButtons(sel({T::xAxis}), 0);
    EXPECT_FALSE(single.slice);
    EXPECT_FALSE(single.average);
    EXPECT_TRUE(single.first);
    // One dimension not included: the included ones keep only their first button.
    const auto is = sel({T::show, T::include, T::include});
    const RoleButtons included = roleButtons(is, 1);
    EXPECT_TRUE(included.first);
    EXPECT_FALSE(included.second);
    EXPECT_FALSE(included.slice);
    EXPECT_FALSE(included.average);
    const RoleButtons shown = roleButtons(is, 0);
    EXPECT_TRUE(shown.second);
    EXPECT_TRUE(shown.slice);
    // Everything included: no second role anywhere.
    EXPECT_FALSE(roleButtons(sel({T::include, T::include}), 0).second);
}

plotmodel::AxisWidgetDataItem dimension(std::size_t nVal, AxisSelection selection)
{
    plotmodel::AxisWidgetDataItem item;
    item.axisSelection = selection;
    std::vector<double> values;
    for (std::size_t i = 0; i < nVal; ++i) {
        values.push_back(10.0 * static_cast<double>(i));
    }
    item.values = plotmodel::SharedReals(std::move(values));
    return item;
}

TEST(AxisMenuSliders, SliceIndexIsClampedIntoTheValues)
{
    const struct {
        std::size_t nVal;
        std::int64_t stored;
        int shown;
    } cases[] = {
        {5, 2, 2},  {5, 4, 4}, {5, 9, 4},  // kept from a longer axis
        {5, -3, 0}, {1, 7, 0}, {0, 3, 0},  // no coordinate values: nothing to read
    };
    for (const auto& c : cases) {
        const SliceSliderData d = sliceSliderData(dimension(c.nVal, AxisSelection(T::slice, c.stored)));
        EXPECT_EQ(d.nVal, static_cast<int>(c.nVal));
        EXPECT_EQ(d.selectedValue, c.shown) << c.stored;
        EXPECT_EQ(d.label.isEmpty(), c.nVal == 0) << c.stored;
    }
    EXPECT_EQ(sliceSliderData(dimension(5, AxisSelection(T::slice, 9))).label,
              sliceSliderData(dimension(5, AxisSelection(T::slice, 4))).label);
}

TEST(AxisMenuSliders, AverageRangeShowsItsFirstAndLastValue)
{
    const struct {
        plotmodel::AverageRange stored;
        int start;
        int end;
    } cases[] = {
        {{0, std::nullopt}, 0, 4},  // no stop: up to the last value
        {{1, 3}, 1, 2},             // the stop is one past the last averaged value
        {{2, 5}, 2, 4},
        {{3, 99}, 3, 4},
        {{4, 2}, 4, 4},  // inverted: never shown inverted
        {{-5, 0}, 0, 0},
        {{9, std::nullopt}, 4, 4},
    };
    for (const auto& c : cases) {
        const AverageSliderData d = averageSliderData(dimension(5, AxisSelection(T::average, 0, c.stored)));
        EXPECT_EQ(d.start, c.start) << c.stored.start;
        EXPECT_EQ(d.end, c.end) << c.stored.start;
        EXPECT_FALSE(d.labelMin.isEmpty());
        EXPECT_FALSE(d.labelMax.isEmpty());
    }
    // Stored back, the shown last value is averaged, too.
    EXPECT_EQ(averageStop(averageSliderData(dimension(5, AxisSelection(T::average, 0, {1, 3}))).end), 3);
}

TEST(RangeSliderClamp, ClampedAndNeverInverted)
{
    const struct {
        SliderRange requested;
        int maximum;
        bool moveStart;
        SliderRange result;
    } cases[] = {
        {{1, 3}, 4, true, {1, 3}},  {{-2, 3}, 4, true, {0, 3}},
        {{1, 9}, 4, false, {1, 4}}, {{4, 2}, 4, true, {2, 2}},   // the start stops on the end
        {{2, 1}, 4, false, {2, 2}},                              // the end stops on the start
        {{9, 9}, 4, true, {4, 4}},  {{1, 2}, -1, true, {0, 0}},  // no steps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clampRange(c.requested, c.maximum, c.moveStart), c.result)
            << c.requested.start << ".." << c.requested.end << " max " << c.maximum;
    }
}

}  // namespace
}  // namespace sondrix::plotlib
