#include "plotlib/plots/axis_menu/axis_roles.h"

#include <algorithm>
#include <optional>

namespace sondrix::plotlib {

using plotmodel::AxisSelection;
using plotmodel::AxisSelectionType;

std::vector<AxisSelection> withRole(std::vector<AxisSelection> sel, std::size_t dim, AxisSelectionType role)
{
    if (dim >= sel.size()) {
        return sel;
    }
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
    if ((role == AxisSelectionType::average || role == AxisSelectionType::slice) &&
        roles[dim] == AxisSelectionType::xAxis) {
        if (const auto y = firstWith(AxisSelectionType::yAxis)) {
            sel[*y].type = AxisSelectionType::xAxis;
        }
    }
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

}  // namespace sondrix::plotlib
