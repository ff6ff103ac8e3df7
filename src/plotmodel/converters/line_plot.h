#pragma once
// Line-plot payloads from fetched records: one line per record, sub-sampled to the zoomed x range.
// THREADING: plot worker only (reads arrays; looks up and may add the state's limits entry).
#include <utility>
#include <vector>

#include "plotmodel/converters/raw_data.h"
#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotmodel {

std::pair<double, double> getLimits(const arrays::NdArray& values, const arrays::NdArray* errors = nullptr);
bool isLinScale(const arrays::NdArray& x);
SubSampleData subSampleXY(const arrays::NdArray& x, const arrays::NdArray& y, const arrays::NdArray* yErr, double xMin,
                          double xMax);

// Throws std::invalid_argument for a record without x or values, and whatever the labels of the state
// raise (for example a histogram of 0-D labels).
LinePlotData convertRawData2LinePlots(const std::vector<RawData>& records, const PlotState& state);

}  // namespace sondrix::plotmodel
