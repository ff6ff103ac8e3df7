/*
 * Builds the payload of one heat map: coordinates become cell edges, the edges give the axis
 * ranges, and the rasterizer colours and counts the values together. The value range is found
 * first because it feeds both the fallback colour limits and the bins of the distribution. Edges,
 * values and image are moved into the item at the end, once nothing else reads them.
 */
#include "plotmodel/converters/heat_map.h"

#include <cmath>
#include <stdexcept>

#include "arrays/expressions/reductions.h"
#include "plotmodel/axis_labels.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/processing/heat_map_cells.h"
#include "plotmodel/processing/heat_map_raster.h"
#include "plotmodel/processing/line_sampling.h"

namespace sondrix::plotmodel {

HeatMapItemRaw convertRawData2Heatmap(const RawData& record, const PlotState& state)
{
    if (!record.x || !record.y || !record.values) {
        throw std::invalid_argument("Cannot process the request. Not enough dimensions present in the data to plot.");
    }
    const RealValues x(*record.x);
    const RealValues y(*record.y);
    // The values travel with the plot data as they are in the cache (a view for float64 arrays).
    SharedReals values = record.values->reals();
    const auto nx = static_cast<std::int64_t>(x.size());
    const auto ny = static_cast<std::int64_t>(y.size());

    std::vector<double> xEdges = computeCellEdges(x.span());
    std::vector<double> yEdges = computeCellEdges(y.span());
    const auto [xMin, xMax] = getAxisLimitsReg(xEdges);
    const auto [yMin, yMax] = getAxisLimitsReg(yEdges);
    // Kept with the array (worked out while it was read, or once for every render of it).
    const auto [zMin, zMax] = usableLimits(record.values->nanLimits());

    const LimitSelectionWithColorInfo colorLimits = state.currentAxisLimits().colorLimits;
    // Each end falls back on its own when it is NaN or infinite: limits of (NaN, 5) over data from
    // 0 to 8 colour the range 0 to 5.
    const double cMin = std::isfinite(colorLimits.min) ? colorLimits.min : zMin;
    const double cMax = std::isfinite(colorLimits.max) ? colorLimits.max : zMax;
    const ColorLookup colors(generateColorMaping(colorLimits, {cMin, cMax}));

    // The bins span the data range and not the colour limits, so changing the colour limits does
    // not shift the bins.
    HeatMapRaster raster =
        rasterizeHeatMap(values.span(), xEdges, yEdges, colors, EqualBins(kValueDistributionBins, zMin, zMax));

    HeatMapItemRaw item;
    const AxisLabels labels = state.returnAxisLabels();
    item.xAxis = AxisInfo{xMin, xMax, nx, labels.x.label(), labels.x.unit(), AxisScaleMode::linear};
    item.yAxis = AxisInfo{yMin, yMax, ny, labels.y.label(), labels.y.unit(), AxisScaleMode::linear};
    item.zAxis = AxisInfo{zMin, zMax, kValueDistributionBins, labels.z.label(), labels.z.unit(), AxisScaleMode::linear};
    item.zHistogram = arrays::normalize(makeArray(raster.counts)).asTypedList();
    item.image = std::move(raster.image);
    item.columnsReversed = raster.columnsReversed;
    item.rowsReversed = raster.rowsReversed;
    // Counted in cells, not in axis units: 200 x and 100 y coordinates give a size of 200 by 100.
    item.size = QSizeF(static_cast<double>(nx), static_cast<double>(ny));
    item.offset = QPointF(0, 0);
    item.zValues = std::move(values);
    item.xEdges = std::move(xEdges);
    item.yEdges = std::move(yEdges);
    return item;
}

}  // namespace sondrix::plotmodel
