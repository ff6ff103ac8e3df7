#pragma once
// The role changes of the axis menu: giving a dimension a role moves the dimension that held it (x and y swap,
// a displaced axis is averaged, a displaced shown dimension is included), and an averaged or sliced x axis
// hands the x role to the y dimension. Also the slice index and average range edits.
// THREADING: pure functions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plotmodel/plot_state.h"

namespace sondrix::plotlib {

// The selections after dimension `dim` takes `role`; a dimension past the list changes nothing.
std::vector<plotmodel::AxisSelection> withRole(std::vector<plotmodel::AxisSelection> selections, std::size_t dim,
                                               plotmodel::AxisSelectionType role);

// A new slice index (role slice) or average range first..second (role average); other roles change nothing.
std::vector<plotmodel::AxisSelection> withLimits(std::vector<plotmodel::AxisSelection> selections, std::size_t dim,
                                                 plotmodel::AxisSelectionType role, std::int64_t first,
                                                 std::int64_t second);

// Which role buttons of a dimension are enabled: slice and average need two dimensions, the second role one
// dimension that is not included; the last non-included dimension keeps its included peers at their first role.
struct RoleButtons {
    bool first = true;
    bool second = true;
    bool slice = true;
    bool average = true;
};
RoleButtons roleButtons(const std::vector<plotmodel::AxisSelection>& selections, std::size_t dim);

}  // namespace sondrix::plotlib
