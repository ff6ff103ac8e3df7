/*
 * Builds plot states greedily in the order of the items: each item is offered to the states made
 * so far, joins the first one that recommendMerge() accepts and otherwise starts a new one. A join
 * is then checked by validatePlotItemCompatiblity(), and a failed check ends the whole grouping
 * with an exception.
 */
#include "plotengine/client/recommendation.h"

#include <stdexcept>

namespace sondrix::plotengine {

bool recommendMerge(const std::vector<PlotItem>& stateItems, const PlotItem& item)
{
    if (stateItems.empty() || item.nDim != stateItems.front().nDim) {
        return false;
    }
    for (const auto& s : stateItems) {
        if (s.nDim > 1) {
            return false;
        }
        // A link counts in either direction, and the name may be a dataset path or a variable's
        // label.
        if (s.joinPlotDatasetName &&
            (*s.joinPlotDatasetName == item.datasetPath || *s.joinPlotDatasetName == item.mainVariable.label)) {
            return true;
        }
        if (item.joinPlotDatasetName &&
            (*item.joinPlotDatasetName == s.datasetPath || *item.joinPlotDatasetName == s.mainVariable.label)) {
            return true;
        }
    }
    return false;
}

bool validatePlotItemCompatiblity(const std::vector<PlotItem>& items, const PlotItem& item)
{
    for (const auto& other : items) {
        if (other.nDim != item.nDim) {
            return false;
        }
        if (item.nDim == 1) {
            if (other.dims.empty() || item.dims.empty() || other.dims.front().unit != item.dims.front().unit) {
                return false;
            }
        } else {
            // Only the leading dimensions both items have are compared: with two and three names,
            // the third is ignored.
            const auto n = std::min(other.dims.size(), item.dims.size());
            for (std::size_t i = 0; i < n; ++i) {
                if (other.dims[i].name != item.dims[i].name) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::vector<PlotState> loadRecommendedPlotStates(const std::vector<PlotItem>& items)
{
    std::vector<PlotState> states;
    for (const auto& item : items) {
        bool taken = false;
        // An item linked to two existing states joins the earlier one; the two are not united.
        for (auto& state : states) {
            if (recommendMerge(state.plotItems, item)) {
                if (!validatePlotItemCompatiblity(state.plotItems, item)) {
                    throw std::invalid_argument("Invalid merge of PlotStateItem instances");
                }
                state.plotItems.push_back(item);
                taken = true;
                break;
            }
        }
        if (!taken) {
            std::vector<PlotItem> own;
            own.push_back(item);
            states.emplace_back(std::move(own), PlotSettings{});
        }
    }
    return states;
}

}  // namespace sondrix::plotengine
