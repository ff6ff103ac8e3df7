#pragma once
// Turns one plot state into one plot data: reads every item through the dataset cache, applies the
// transforms its settings ask for, picks the plot kind and builds its payload. Never raises: whatever goes
// wrong becomes plot data of the error kind.
// THREADING: plot engine worker thread only, inside one job.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "plotengine/engine/cache_manager.h"
#include "plotmodel/converters/raw_data.h"
#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

// What a heat map's plot data may take (image, values and edges); above it the render becomes an error plot
// data instead of exhausting memory.
inline constexpr std::int64_t kHeatMapMemoryBudgetBytes = std::int64_t{1} << 30;
// Bytes of heat-map plot data per cell: one ARGB pixel and the value. The value is counted although it is
// usually the cache's own array shared, not a copy: a transform (a transpose, a log scale) makes a new one.
inline constexpr std::int64_t kHeatMapBytesPerCell = 4 + 8;

// A failure whose text is shown to the user as it stands.
class PlotTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

PlotData generatePlotData(std::int64_t plotId, const PlotState& state, CacheManager& cache);
RawData fetchPlotItemData(std::int64_t plotId, const PlotItem& item, CacheManager& cache, SelectionMode mode);
std::vector<AxisValues> fetchAxisData(std::int64_t plotId, const PlotItem& item, CacheManager& cache);

// How far each axis of the item's variable is read in one render: the smallest readable extent among the
// variable, its error values and its one-axis dimension datasets. The datasets of a file that is still being
// written take their extents and "__shape" at different moments; reading all of them at this one extent
// keeps a render from mixing two extents.
std::vector<std::int64_t> commonExtent(std::int64_t plotId, const PlotItem& item, CacheManager& cache);

// The path a dataset name of an item is read from: names without a leading "/" are taken relative to the
// group of the item's variable.
QString resolveDatasetPath(const PlotItem& item, const QString& name);

}  // namespace sondrix::plotengine
