#pragma once
// What a render of a plot state produces: the payloads of line plots, histograms, scatter plots and heat
// maps, the axis descriptions and the PlotData envelope that carries one of them to a plot host.
// THREADING: built once on the plot worker, then read only. Payloads are held as shared_ptr<const T>,
// so the value crosses to the main thread and reaches every view without a copy or a mutable alias.
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "core/enum_names.h"
#include "plotmodel/shared_reals.h"

namespace sondrix::plotmodel {

enum class PlotType : int {
    linePlot = 0,
    heatMap = 1,
    scatterPlot = 2,
    scatter3D = 3,
    histogram = 4,
    error = 5,
    empty = 6
};
enum class AxisScaleMode : int { linear = 0, log10 = 1 };

// "PlotType.linePlot" and the like: core::printEnum over the names below.
QString toString(PlotType type);
QString toString(AxisScaleMode mode);

struct AxisInfo {
    double minVal = 0.0;
    double maxVal = 1.0;
    std::int64_t nValues = 0;
    QString label;
    QString unit;
    AxisScaleMode scaleMode = AxisScaleMode::linear;

    QString toString() const;
};

// The coordinate values of one dimension, in base units (shared with the worker's cache, not copied).
struct AxisValues {
    SharedReals values;
};

struct LinePlotItem {
    QString label;
    std::vector<double> x;
    std::vector<double> y;
    std::optional<std::vector<double>> yErr;
    std::int64_t step = 1;
};

struct LinePlotData {
    AxisInfo xAxis;
    AxisInfo yAxis;
    std::vector<LinePlotItem> lines;
    bool isSubSampled = false;
};

// Result of sub-sampling one line; stays on the worker.
struct SubSampleData {
    std::vector<double> x;
    std::vector<double> y;
    std::optional<std::vector<double>> yErr;
    std::int64_t step = 1;
};

// One heat map. `image` holds one pixel per cell (Format_ARGB32, the cell's colour), laid out as the map is
// seen: the smallest x at the left, the largest y at the top, whatever the order in the file. Column c of the
// image is value column c of `zValues`, or nx - 1 - c when `columnsReversed`; row r is value row r, or
// ny - 1 - r when `rowsReversed`. `xEdges` and `yEdges` (data units) stay in the order of the file.
struct HeatMapItemRaw {
    AxisInfo xAxis;
    AxisInfo yAxis;
    AxisInfo zAxis;
    std::vector<double> zHistogram;
    QImage image;
    bool columnsReversed = false;
    bool rowsReversed = false;
    QSizeF size;
    QPointF offset;
    SharedReals zValues;  // nx * ny values, row after row (column j of row i at nx * i + j)
    std::vector<double> xEdges;
    std::vector<double> yEdges;
};

struct HeatMapDataRaw {
    std::vector<HeatMapItemRaw> items;
};

struct Scatter3D {
    AxisInfo xAxis;
    AxisInfo yAxis;
    AxisInfo zAxis;
};

struct PlotError {
    QString message;
};

using PlotPayload = std::variant<std::shared_ptr<const LinePlotData>, std::shared_ptr<const HeatMapDataRaw>,
                                 std::shared_ptr<const Scatter3D>, std::shared_ptr<const PlotError>>;

struct PlotData {
    PlotType plotType = PlotType::empty;
    PlotPayload plotData;
    std::vector<AxisValues> axisValues;
    std::int64_t stateCode = -1;
    bool isComplex = false;

    // The first value of a plot stream, shown until a render arrives.
    static PlotData placeholder();
    // A failed render: the failure's text, the axis values read so far.
    static PlotData failure(const QString& message, std::vector<AxisValues> axisValues = {});

    // The payload as T, or null when it holds another kind.
    template <typename T>
    std::shared_ptr<const T> payload() const
    {
        const auto* p = std::get_if<std::shared_ptr<const T>>(&plotData);
        return p ? *p : nullptr;
    }
};

}  // namespace sondrix::plotmodel

template <>
struct sondrix::core::EnumNames<sondrix::plotmodel::PlotType> {
    using E = plotmodel::PlotType;
    static const char* type() { return "PlotType"; }
    static constexpr EnumEntry<E> kEntries[] = {
        {E::linePlot, "linePlot"},   {E::heatMap, "heatMap"},     {E::scatterPlot, "scatterPlot"},
        {E::scatter3D, "scatter3D"}, {E::histogram, "histogram"}, {E::error, "error"},
        {E::empty, "empty"}};
    static const auto& entries() { return kEntries; }
};

template <>
struct sondrix::core::EnumNames<sondrix::plotmodel::AxisScaleMode> {
    using E = plotmodel::AxisScaleMode;
    static const char* type() { return "AxisScaleMode"; }
    static constexpr EnumEntry<E> kEntries[] = {{E::linear, "linear"}, {E::log10, "log10"}};
    static const auto& entries() { return kEntries; }
};
