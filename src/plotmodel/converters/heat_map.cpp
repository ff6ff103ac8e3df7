#include "plotmodel/converters/heat_map.h"

#include <cmath>
#include <stdexcept>

#include "arrays/expressions/histogram.h"
#include "arrays/expressions/reductions.h"
#include "plotmodel/axis_labels.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/processing/heat_map_cells.h"

namespace sondrix::plotmodel {

namespace {

std::vector<double> valueDistribution(std::span<const double> values, double zMin, double zMax)
{
    const arrays::NdArray flat = makeArray(values);
    const arrays::Histogram histogram = arrays::histogramLinBin(flat, kValueDistributionBins, zMin, zMax);
    return arrays::normalize(histogram.counts).asTypedList();
}

}  // namespace

HeatMapItemRaw convertRawData2Heatmap(const RawData& record, const PlotState& state)
{
    if (!record.x || !record.y || !record.values) {
        throw std::invalid_argument("Cannot process the request. Not enough dimensions present in the data to plot.");
    }
    const RealValues x(*record.x);
    const RealValues y(*record.y);
    const RealValues values(*record.values);
    const auto nx = static_cast<std::int64_t>(x.size());
    const auto ny = static_cast<std::int64_t>(y.size());

    std::vector<double> xEdges = computeCellEdges(x.span());
    std::vector<double> yEdges = computeCellEdges(y.span());
    const auto [xMin, xMax] = getAxisLimitsReg(xEdges);
    const auto [yMin, yMax] = getAxisLimitsReg(yEdges);
    const auto [zMin, zMax] = getAxisLimits(values.span());

    const LimitSelectionWithColorInfo colorLimits = state.currentAxisLimits().colorLimits;
    const double cMin = std::isfinite(colorLimits.min) ? colorLimits.min : zMin;
    const double cMax = std::isfinite(colorLimits.max) ? colorLimits.max : zMax;
    const ColorLookup colors(generateColorMaping(colorLimits, {cMin, cMax}));

    const std::vector<double> xs = normalizeValues(xEdges);
    std::vector<double> ys = normalizeValues(yEdges);
    for (double& v : ys) {
        v = 1.0 - v;  // the largest y at the top
    }

    HeatMapItemRaw item;
    item.patches = buildHeatMapPatches(xs, ys, values.span(), colors);

    const AxisLabels labels = state.returnAxisLabels();
    item.xAxis = AxisInfo{xMin, xMax, nx, labels.x.label(), labels.x.unit(), AxisScaleMode::linear};
    item.yAxis = AxisInfo{yMin, yMax, ny, labels.y.label(), labels.y.unit(), AxisScaleMode::linear};
    item.zAxis = AxisInfo{zMin, zMax, kValueDistributionBins, labels.z.label(), labels.z.unit(), AxisScaleMode::linear};
    item.zHistogram = valueDistribution(values.span(), zMin, zMax);
    item.size = QSizeF(static_cast<double>(nx), static_cast<double>(ny));
    item.offset = QPointF(0, 0);
    item.zValues.assign(values.span().begin(), values.span().end());
    item.xEdges = std::move(xEdges);
    item.yEdges = std::move(yEdges);
    return item;
}

}  // namespace sondrix::plotmodel
