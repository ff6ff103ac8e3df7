/*
 * Builds plot states from the inside out: dimension specs become DimInfo objects, makeItem joins
 * them to a main DimInfo in a PlotItem, and makeState or stateOf wraps the items. typesOf reads
 * the resulting axis selection back for comparison.
 */
#pragma once
// Small builders for plot items and states.
#include <initializer_list>
#include <utility>

#include "plotmodel/plot_state.h"

namespace sondrix::plotmodel::testing {

struct DimSpec {
    const char* label;
    const char* unit;
    AxisSelectionType type;
};

// The path is derived from the label, so dimensions with equal labels also share a path.
inline DimInfo makeDim(const char* label, const char* unit, AxisSelectionType type, std::int64_t sliceIndex = 0)
{
    return DimInfo(QStringLiteral("/coords/") + QString::fromUtf8(label), QString::fromUtf8(label),
                   QString::fromUtf8(unit), AxisSelection(type, sliceIndex));
}

inline PlotItem makeItem(const char* name, const char* unit, std::initializer_list<DimSpec> dims,
                         DataType dType = DataType::double_)
{
    std::vector<DimInfo> list;
    for (const auto& d : dims) {
        // The slice index is not part of DimSpec and stays 0 here.
        list.push_back(makeDim(d.label, d.unit, d.type));
    }
    DimInfo main(QString::fromUtf8(name), QString::fromUtf8(name), QString::fromUtf8(unit),
                 AxisSelection(AxisSelectionType::notApplicable), dType);
    return PlotItem(QStringLiteral("/data/file.h5"), QStringLiteral("/") + QString::fromUtf8(name), std::move(main),
                    std::move(list));
}

inline PlotState makeState(std::vector<PlotItem> items, PlotSettings settings = {})
{
    return PlotState(std::move(items), settings);
}

template <typename... Items>
PlotState stateOf(Items&&... items)
{
    // Filled by push_back because an initializer list would copy even temporaries. Without
    // arguments the fold does nothing and the state has no items.
    std::vector<PlotItem> list;
    (list.push_back(std::forward<Items>(items)), ...);
    return PlotState(std::move(list), PlotSettings{});
}

inline std::vector<AxisSelectionType> typesOf(const PlotState& state)
{
    std::vector<AxisSelectionType> types;
    for (const auto& s : state.axisSelection()) {
        types.push_back(s.type);
    }
    return types;
}

}  // namespace sondrix::plotmodel::testing
