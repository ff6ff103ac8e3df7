#include "plotengine/engine/plot_data_generation.h"

#include <iostream>

#include "arrays/array_generators.h"
#include "arrays/expressions/rearrange.h"
#include "core/record_log.h"
#include "core/stack_trace.h"
#include "hdf5/hdf5_errors.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/converters/heat_map.h"
#include "plotmodel/converters/line_plot.h"
#include "plotmodel/converters/post_processing.h"

namespace sondrix::plotengine {

namespace {

arrays::NdArray scaled(const arrays::NdArray& a, double scale)
{
    return a * arrays::Scalar(scale);
}

// The array itself where the scale changes nothing, else a scaled copy. Only a real array is shared as it
// is: complex values are scaled whatever the factor, as before.
SharedArray scaledShared(const SharedArray& a, double scale)
{
    if (scale == 1.0 && a.dtype() == arrays::DType::float64) {
        return a;
    }
    return scaled(a, scale);
}

// Whether the slice takes every element of an axis of n elements in order.
bool isWhole(const arrays::Slice& s, std::int64_t n)
{
    return s.start() == 0 && s.step() == 1 && (!s.stop() || *s.stop() >= n);
}

// The values of the dimension at `axis` of the item as reals: its dataset read whole, up to the item's
// extent on that axis, or, for a NetCDF4 dimension without a variable (whose dataset holds no values), the
// positions 0 … n-1 along the variable's own axis.
SharedArray dimensionValues(std::int64_t plotId, const PlotItem& item, std::size_t axis,
                            const std::vector<std::int64_t>& extent, CacheManager& cache)
{
    const DimInfo& dim = item.dims.at(axis);
    const QString path = resolveDatasetPath(item, dim.name);
    const hdf5::H5Dataset& dataset = cache.open(plotId, item.filePath, path).dataset();
    if (isDimensionWithoutVariable(dataset)) {
        if (axis >= extent.size()) {
            throw std::invalid_argument("The dimension " + dim.name.toStdString() + " is no axis of the variable");
        }
        std::optional<arrays::NdArray> made = arrays::arange(extent[axis]);
        asReals(*made, made);
        return std::move(*made);
    }
    // The cache keeps integer datasets as reals.
    if (dataset.ndim() == 1 && axis < extent.size()) {
        return cache.getData(plotId, item.filePath, path, {}, {}, DataType::double_, {extent[axis]});
    }
    return cache.getData(plotId, item.filePath, path);
}

// The dimension's values, cut by its axis selection's slice, scaled; the cached array itself when the slice
// is whole and the scale 1.
SharedArray axisValuesOf(std::int64_t plotId, const PlotItem& item, std::size_t axis,
                         const std::vector<std::int64_t>& extent, CacheManager& cache)
{
    const DimInfo& dim = item.dims.at(axis);
    const SharedArray whole = dimensionValues(plotId, item, axis, extent, cache);
    const arrays::Slice s = dim.axisSelection.slice();
    if (whole.ndim() == 1 && isWhole(s, whole.size())) {
        return scaledShared(whole, dim.scale);
    }
    arrays::NdArray cut = whole.array().slice(arrays::IndexList{s});
    return dim.scale == 1.0 && cut.dtype() == arrays::DType::float64 ? std::move(cut) : scaled(cut, dim.scale);
}

QString errorText(const std::exception& e)
{
    if (dynamic_cast<const PlotTextError*>(&e) || dynamic_cast<const hdf5::Hdf5TextError*>(&e)) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

}  // namespace

QString resolveDatasetPath(const PlotItem& item, const QString& name)
{
    if (name.startsWith(QLatin1Char('/'))) {
        return name;
    }
    const auto slash = item.datasetPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : item.datasetPath.left(slash + 1) + name;
}

std::vector<std::int64_t> commonExtent(std::int64_t plotId, const PlotItem& item, CacheManager& cache)
{
    std::vector<std::int64_t> extent = cache.open(plotId, item.filePath, item.datasetPath).readableExtent();
    const auto narrow = [&](std::size_t axis, std::int64_t n) {
        if (axis < extent.size()) {
            extent[axis] = std::min(extent[axis], n);
        }
    };
    if (const auto& errors = item.mainVariable.datasetNameOfYErrVar) {
        const std::vector<std::int64_t> other =
            cache.open(plotId, item.filePath, resolveDatasetPath(item, *errors)).readableExtent();
        for (std::size_t i = 0; i < other.size(); ++i) {
            narrow(i, other[i]);
        }
    }
    for (std::size_t axis = 0; axis < item.dims.size() && axis < extent.size(); ++axis) {
        CacheItem& dim = cache.open(plotId, item.filePath, resolveDatasetPath(item, item.dims[axis].name));
        if (dim.dataset().ndim() == 1 && !isDimensionWithoutVariable(dim.dataset())) {
            narrow(axis, dim.readableExtent().front());
        }
    }
    return extent;
}

std::vector<AxisValues> fetchAxisData(std::int64_t plotId, const PlotItem& item, CacheManager& cache)
{
    const std::vector<std::int64_t> extent = commonExtent(plotId, item, cache);
    std::vector<AxisValues> result;
    for (std::size_t axis = 0; axis < item.dims.size(); ++axis) {
        result.push_back(AxisValues{
            scaledShared(dimensionValues(plotId, item, axis, extent, cache), item.dims[axis].scale).reals()});
    }
    return result;
}

namespace {

// x/y mode: the values along the axes chosen as x and y, the values transposed where y comes first.
void placeXyAxes(RawData& raw, std::int64_t plotId, const PlotItem& item, const std::vector<std::int64_t>& extent,
                 CacheManager& cache)
{
    std::int64_t xPos = -1;
    std::int64_t yPos = -1;
    for (std::size_t j = 0; j < item.activeDimCount(); ++j) {
        const auto& dim = item.activeDim(j);
        if (dim.axisSelection.type == AxisSelectionType::xAxis) {
            xPos = static_cast<std::int64_t>(j);
            raw.x = axisValuesOf(plotId, item, item.activeDimPositions()[j], extent, cache);
        } else if (dim.axisSelection.type == AxisSelectionType::yAxis) {
            yPos = static_cast<std::int64_t>(j);
            raw.y = axisValuesOf(plotId, item, item.activeDimPositions()[j], extent, cache);
        }
    }
    if (!raw.x && raw.y) {
        raw.x = std::move(raw.y);
        raw.y.reset();
    }
    if (xPos < yPos) {
        raw.values = raw.values->array().T();
    }
}

// One shown axis: rows of the values along it, against their column numbers.
void placeShownAxis(RawData& raw, std::int64_t plotId, const PlotItem& item, const std::vector<std::int64_t>& extent,
                    CacheManager& cache)
{
    std::int64_t shown = -1;
    for (std::size_t j = 0; j < item.activeDimCount(); ++j) {
        const auto& dim = item.activeDim(j);
        if (dim.axisSelection.type == AxisSelectionType::show) {
            shown = static_cast<std::int64_t>(j);
            raw.y = axisValuesOf(plotId, item, item.activeDimPositions()[j], extent, cache);
        }
    }
    const SharedArray& read = *raw.values;
    std::vector<std::int64_t> wanted;
    std::optional<arrays::NdArray> swapped;
    if (shown < 0) {
        wanted = {read.size()};
    } else {
        if (read.ndim() != shown + 1) {
            swapped = arrays::swapaxes(read, static_cast<std::int32_t>(shown), read.ndim() - 1);
        }
        const std::int64_t last = swapped ? swapped->shape().back() : read.shape().back();
        // A single axis gives one row.
        wanted = {last == 0 ? 0 : read.size() / last, last};
    }
    if (swapped) {
        swapped->reshape(wanted);
        raw.values = std::move(*swapped);
    } else if (read.shape() != wanted) {
        // The cached array stays as it is: the new shape goes to a copy.
        arrays::NdArray reshaped = scaled(read, 1.0);
        reshaped.reshape(wanted);
        raw.values = std::move(reshaped);
    }
    std::optional<arrays::NdArray> columns = arrays::arange(raw.values->shape().front());
    asReals(*columns, columns);  // an integer range is replaced by its reals
    raw.x = SharedArray(std::move(*columns));
}

}  // namespace

RawData fetchPlotItemData(std::int64_t plotId, const PlotItem& item, CacheManager& cache, SelectionMode mode)
{
    std::vector<AxisSelection> selections;
    for (const auto& dim : item.dims) {
        selections.push_back(dim.axisSelection);
    }
    std::vector<arrays::Slice> slices;
    std::vector<std::int64_t> averaged;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        const auto& sel = selections[i];
        slices.push_back(sel.slice());
        if (sel.type == AxisSelectionType::average) {
            averaged.push_back(static_cast<std::int64_t>(i));
        }
    }
    const auto& main = item.mainVariable;
    // Every dataset of the item is read at one extent, so values, errors and axes always match in length.
    const std::vector<std::int64_t> extent = commonExtent(plotId, item, cache);
    RawData raw;
    // The variable is read by its full path, so one in a subgroup is found there.
    // The cache keeps integer datasets as reals; what is not scaled is shared with it.
    raw.values = scaledShared(
        cache.getData(plotId, item.filePath, item.datasetPath, slices, averaged, main.dType, extent), main.scale);
    if (main.datasetNameOfYErrVar) {
        raw.yErr =
            scaledShared(cache.getData(plotId, item.filePath, resolveDatasetPath(item, *main.datasetNameOfYErrVar),
                                       slices, averaged, DataType::double_, extent),
                         main.scale);
    }
    if (mode == SelectionMode::xyMode) {
        placeXyAxes(raw, plotId, item, extent, cache);
    } else {
        placeShownAxis(raw, plotId, item, extent, cache);
    }
    if (!raw.x && !raw.y) {
        throw PlotTextError("Cannot process the request. No dimensions to plot.");
    }
    return raw;
}

namespace {

struct ScaleModes {
    AxisScaleMode x;
    AxisScaleMode y;
    AxisScaleMode z;
};

void applyScaleModes(LinePlotData& data, const ScaleModes& m)
{
    data.xAxis.scaleMode = m.x;
    data.yAxis.scaleMode = m.y;
}

void applyScaleModes(HeatMapDataRaw& data, const ScaleModes& m)
{
    for (auto& item : data.items) {
        item.xAxis.scaleMode = m.x;
        item.yAxis.scaleMode = m.y;
        item.zAxis.scaleMode = m.z;
    }
}

void applyScaleModes(Scatter3D& data, const ScaleModes& m)
{
    data.xAxis.scaleMode = m.x;
    data.yAxis.scaleMode = m.y;
    data.zAxis.scaleMode = m.z;
}

// The payload made immutable once its axes carry their scale modes.
template <class T>
std::shared_ptr<const T> frozen(T value, const ScaleModes& modes)
{
    applyScaleModes(value, modes);
    return std::make_shared<const T>(std::move(value));
}

HeatMapDataRaw heatMapPayload(const RawData& first, const PlotState& state)
{
    const std::int64_t cells = first.values ? first.values->size() : 0;
    if (cells > kHeatMapMemoryBudgetBytes / kHeatMapBytesPerCell) {
        throw PlotTextError(QStringLiteral("The heat map of %1 cells exceeds the memory budget of %2 MB; select a "
                                           "smaller range.")
                                .arg(cells)
                                .arg(kHeatMapMemoryBudgetBytes >> 20)
                                .toStdString());
    }
    HeatMapDataRaw data;
    data.items.push_back(convertRawData2Heatmap(first, state));
    return data;
}

// Complex values mapped as the settings say, then the FFT, correlation and histogram they ask for. True
// when any item holds complex values.
bool transformRaws(std::vector<RawData>& raws, const PlotSettings& settings)
{
    bool isComplex = false;
    for (const auto& r : raws) {
        isComplex = isComplex || r.hasComplexData();
    }
    if (isComplex) {
        for (auto& r : raws) {
            transformComplexData(r, settings.complexMapping);
        }
    }
    if (settings.returnFFT) {
        for (auto& r : raws) {
            performFFT(r);
        }
    }
    if (settings.returnCorrelation) {
        raws = generateCorrelation(std::move(raws));
    }
    if (settings.returnHistogram) {
        generateHistogram(raws, settings.histBins);
    }
    return isComplex;
}

// The log scales the settings ask for that every item allows, applied to every item.
LogFlags applyLogScales(std::vector<RawData>& raws, const PlotSettings& settings)
{
    LogFlags inForce{settings.xLog, settings.yLog, settings.zLog};
    if (!inForce.x && !inForce.y && !inForce.z) {
        return inForce;
    }
    for (const auto& r : raws) {
        const LogFlags allowed = checkLogApplicability(r, LogFlags{settings.xLog, settings.yLog, settings.zLog});
        inForce.x = inForce.x && allowed.x;
        inForce.y = inForce.y && allowed.y;
        inForce.z = inForce.z && allowed.z;
    }
    if (inForce.x || inForce.y || inForce.z) {
        for (auto& r : raws) {
            applyLogTransform(r, inForce);
        }
    }
    return inForce;
}

// The plot type and payload, by the number of dimensions of the first item (its values included).
void setPayload(PlotData& data, const std::vector<RawData>& raws, const PlotState& state, const ScaleModes& modes)
{
    const auto& settings = state.plotSettings;
    const int present = raws.front().nDim();
    if (present == 2) {
        if (settings.returnHistogram) {
            data.plotType = PlotType::histogram;
            data.plotData = frozen(convertRawData2histogram(raws, state), modes);
        } else if (settings.returnCorrelation) {
            data.plotType = PlotType::scatterPlot;
            data.plotData = frozen(convertRawData2LinePlots(raws, state), modes);
        } else {
            data.plotType = PlotType::linePlot;
            data.plotData = frozen(convertRawData2LinePlots(raws, state), modes);
        }
    } else if (present == 3) {
        if (settings.returnCorrelation && !settings.returnHistogram) {
            data.plotType = PlotType::scatter3D;
            data.plotData = frozen(convertRawData2scatter3D(raws, state), modes);
        } else {
            data.plotType = PlotType::heatMap;
            data.plotData = frozen(heatMapPayload(raws.front(), state), modes);
        }
    } else {
        throw PlotTextError("Cannot process the request. Not enough dimensions present in the data to plot.");
    }
}

}  // namespace

PlotData generatePlotData(std::int64_t plotId, const PlotState& state, CacheManager& cache)
{
    std::vector<AxisValues> axisValues;
    try {
        if (state.plotItems.empty()) {
            throw PlotTextError("Cannot process the request. Not enough dimensions present in the data to plot.");
        }
        axisValues = fetchAxisData(plotId, state.plotItems.front(), cache);
        const SelectionMode mode = state.selectionMode();
        std::vector<RawData> raws;
        for (const auto& item : state.plotItems) {
            raws.push_back(fetchPlotItemData(plotId, item, cache, mode));
        }
        const bool isComplex = transformRaws(raws, state.plotSettings);
        const LogFlags inForce = applyLogScales(raws, state.plotSettings);
        if (raws.empty()) {
            throw PlotTextError("Cannot process the request. Not enough dimensions present in the data to plot.");
        }
        const auto modeOf = [](bool on) { return on ? AxisScaleMode::log10 : AxisScaleMode::linear; };
        // Set before the payload is shared: a heat map's patches are far too large to copy for three flags.
        const ScaleModes modes{modeOf(inForce.x), modeOf(inForce.y), modeOf(inForce.z)};
        PlotData data;
        setPayload(data, raws, state, modes);
        data.axisValues = std::move(axisValues);
        data.stateCode = state.stateCode();
        data.isComplex = isComplex;
        return data;
    } catch (const std::exception& e) {
        const auto trace = core::StackTrace::capture();
        core::NamedLogger::get(QStringLiteral("netcdf4_agent"))
            .severe(QStringLiteral("Error in generating plots data"), QString::fromUtf8(e.what()), trace);
        return PlotData::failure(errorText(e), std::move(axisValues));
    }
}

}  // namespace sondrix::plotengine
