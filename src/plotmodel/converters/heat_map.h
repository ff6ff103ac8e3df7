#pragma once
// Heat-map payload from one fetched record: cell edges, the cells' colours per the state's colour limits as
// an image, and the value distribution for the colour bar.
// THREADING: plot worker only (reads arrays; looks up and may add the state's limits entry).
#include "plotmodel/converters/raw_data.h"
#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotmodel {

// Throws std::invalid_argument without x, y or values, for an empty axis, and when the number of values
// is not the number of cells.
HeatMapItemRaw convertRawData2Heatmap(const RawData& record, const PlotState& state);

}  // namespace sondrix::plotmodel
