/*
 * Works out how the roles of all dimensions change when one of them takes a new role, which role
 * buttons are open, and what the sliders show. The functions take selections or items and return
 * new values without touching a model. Stored indexes may lie outside the current axis; they are
 * clamped when slider data is made, not when they are stored.
 */
#include "plotlib/plots/axis_menu/axis_roles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "plotmodel/units.h"

namespace sondrix::plotlib {

using plotmodel::AxisSelection;
using plotmodel::AxisSelectionType;

std::vector<AxisSelection> withRole(std::vector<AxisSelection> sel, std::size_t dim, AxisSelectionType role)
{
    if (dim >= sel.size()) {
        return sel;
    }
    // A copy of the roles as they were. The decisions below read it while sel is being changed, so
    // an earlier step cannot mislead a later one.
    std::vector<AxisSelectionType> roles;
    roles.reserve(sel.size());
    for (const auto& s : sel) {
        roles.push_back(s.type);
    }
    const auto firstWith = [&](AxisSelectionType t) -> std::optional<std::size_t> {
        const auto it = std::find(roles.begin(), roles.end(), t);
        return it == roles.end() ? std::nullopt : std::optional<std::size_t>(it - roles.begin());
    };
    const std::optional<std::size_t> holder = firstWith(role);
    if (holder) {
        // With [x, y, average], giving x to dimension 1 swaps to [y, x, average]; giving it to
        // dimension 2 yields [average, y, x].
        if (role == AxisSelectionType::xAxis) {
            sel[*holder].type =
                roles[dim] == AxisSelectionType::yAxis ? AxisSelectionType::yAxis : AxisSelectionType::average;
        } else if (role == AxisSelectionType::yAxis) {
            sel[*holder].type =
                roles[dim] == AxisSelectionType::xAxis ? AxisSelectionType::xAxis : AxisSelectionType::average;
        } else if (role == AxisSelectionType::show) {
            sel[*holder].type = AxisSelectionType::include;
        }
    }
    // Keeps an x axis when the present one is given up: [x, y, slice] with dimension 0 averaged
    // becomes [average, x, slice]. Without a y dimension nothing is handed over.
    if ((role == AxisSelectionType::average || role == AxisSelectionType::slice) &&
        roles[dim] == AxisSelectionType::xAxis) {
        if (const auto y = firstWith(AxisSelectionType::yAxis)) {
            sel[*y].type = AxisSelectionType::xAxis;
        }
    }
    // Must come last: when the dimension already holds the role, the steps above may have moved it
    // away, and this puts it back.
    sel[dim].type = role;
    return sel;
}

std::vector<AxisSelection> withLimits(std::vector<AxisSelection> sel, std::size_t dim, AxisSelectionType role,
                                      std::int64_t first, std::int64_t second)
{
    if (dim >= sel.size()) {
        return sel;
    }
    if (role == AxisSelectionType::slice) {
        sel[dim].sliceIndex = first;
    } else if (role == AxisSelectionType::average) {
        sel[dim].setRange(first, second);
    }
    return sel;
}

RoleButtons roleButtons(const std::vector<AxisSelection>& sel, std::size_t dim)
{
    const std::size_t n = sel.size();
    // Counts the dimensions that are not included. For [include, show] it is 1, so dimension 0
    // keeps just its first button, while dimension 1 has all four.
    const auto k = static_cast<std::size_t>(std::count_if(
        sel.begin(), sel.end(), [](const AxisSelection& s) { return s.type != AxisSelectionType::include; }));
    RoleButtons b;
    b.slice = b.average = n >= 2;
    b.second = k >= 1;
    if (k == 1 && dim < n && sel[dim].type == AxisSelectionType::include) {
        b.slice = b.average = b.second = false;
    }
    return b;
}

namespace {

int valueCount(const plotmodel::AxisWidgetDataItem& item)
{
    return static_cast<int>(std::min<std::size_t>(item.values.size(), std::numeric_limits<int>::max()));
}

int clampIndex(std::int64_t index, int nVal)
{
    // Clamped as 64 bits before narrowing, so a huge index cannot wrap. Index 40 of 10 values
    // gives 9; with no values the upper bound is held at 0, and labelOf then returns an empty
    // text.
    return static_cast<int>(std::clamp<std::int64_t>(index, 0, std::max(nVal - 1, 0)));
}

QString labelOf(const plotmodel::AxisWidgetDataItem& item, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= item.values.size()) {
        return {};
    }
    // The spacing of the first two values, made positive for a falling axis.
    const double step = item.values.size() >= 2 ? std::fabs(item.values[1] - item.values[0]) : 0.0;
    return plotmodel::valueToLabel(item.unit, item.values[static_cast<std::size_t>(index)], step);
}

}  // namespace

SliceSliderData sliceSliderData(const plotmodel::AxisWidgetDataItem& item)
{
    SliceSliderData d;
    d.nVal = valueCount(item);
    d.selectedValue = clampIndex(item.axisSelection.sliceIndex, d.nVal);
    d.label = labelOf(item, d.selectedValue);
    return d;
}

AverageSliderData averageSliderData(const plotmodel::AxisWidgetDataItem& item)
{
    AverageSliderData d;
    d.nVal = valueCount(item);
    const plotmodel::AverageRange& range = item.axisSelection.range;
    d.start = clampIndex(range.start, d.nVal);
    // A stop of 6 means a last index of 5. A stop of 0 or less gives 0 without the subtraction,
    // which would overflow for the smallest number.
    d.end = range.stop ? clampIndex(*range.stop <= 0 ? 0 : *range.stop - 1, d.nVal) : std::max(d.nVal - 1, 0);
    // An empty stored range such as 3..3 gives an end of 2, which is raised to 3 here.
    d.end = std::max(d.end, d.start);
    d.labelMin = labelOf(item, d.start);
    d.labelMax = labelOf(item, d.end);
    return d;
}

}  // namespace sondrix::plotlib
