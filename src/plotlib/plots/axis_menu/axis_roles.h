#pragma once
// The role changes of the axis menu: giving a dimension a role moves the dimension that held it (x and y swap,
// a displaced axis is averaged, a displaced shown dimension is included), and an averaged or sliced x axis
// hands the x role to the y dimension. Also the slice index and average range edits.
// THREADING: pure functions.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>

#include "plotmodel/axis_labels.h"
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

// What the slice slider of a dimension shows: its number of values, the stored slice index clamped into them
// (an index kept from a longer axis never reads past this one) and the label of that value.
struct SliceSliderData {
    int nVal = 0;
    int selectedValue = 0;
    QString label;
};
SliceSliderData sliceSliderData(const plotmodel::AxisWidgetDataItem& item);

// What the average slider shows: the first and the last averaged index, clamped into the values and never
// inverted, with their labels. A stored range stops one past its last value; one without a stop runs to the
// last value.
struct AverageSliderData {
    int nVal = 0;
    int start = 0;
    int end = 0;
    QString labelMin;
    QString labelMax;
};
AverageSliderData averageSliderData(const plotmodel::AxisWidgetDataItem& item);
// The stop to store for a slider whose last averaged index is `end`.
inline std::int64_t averageStop(std::int64_t end)
{
    return end + 1;
}

}  // namespace sondrix::plotlib
