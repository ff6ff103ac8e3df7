#pragma once
// Recommendation: groups the items of a file into plot states. One-axis items that name each other through
// "__join_plot" share a plot; every other item gets a plot of its own.
// THREADING: plain functions over values; used on the main thread.
#include <vector>

#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

// Throws std::invalid_argument "Invalid merge of PlotStateItem instances" when joined items cannot share
// a plot (different units of their axes).
std::vector<PlotState> loadRecommendedPlotStates(const std::vector<PlotItem>& items);
bool recommendMerge(const std::vector<PlotItem>& stateItems, const PlotItem& item);
bool validatePlotItemCompatiblity(const std::vector<PlotItem>& items, const PlotItem& item);

}  // namespace sondrix::plotengine
