#pragma once
// The plot state: what one plot of one data file shows (plot items and their axis selections), which
// processing is on (plot settings), and the axis and colour limits chosen per configuration (keyed by
// the state code).
// THREADING: plain values without locks: a copy shares nothing with its source. The live state belongs to
// one plot model on the main thread; the worker gets a copy behind a shared_ptr<const PlotState>.
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "arrays/base/slice.h"
#include "core/enum_names.h"
#include "core/number_text.h"

namespace sondrix::plotmodel {

class AxisLabels;
struct AxisValues;
struct AxisWidgetData;

enum class AxisSelectionType : int {
    xAxis = 0,
    yAxis = 1,
    average = 2,
    slice = 3,
    include = 4,
    show = 5,
    notApplicable = 6
};
enum class ComplexMappingMode : int {
    real = 0,
    imaginary = 1,
    magnitude = 2,
    magnitudeDB = 3,
    phase = 4,
    customAngle = 5
};
enum class SelectionMode { xyMode, isMode };
enum class DataType { double_, complex };
enum class DataSourceType { normal, xArray };

// "AxisSelectionType.xAxis" and the like: core::printEnum over the names below.
QString toString(AxisSelectionType type);
QString toString(ComplexMappingMode mode);
QString toString(SelectionMode mode);
QString toString(DataType type);
QString toString(DataSourceType type);

// Text form of a double as the log records show it: shortest round trip, integral values with ".0".
inline QString doubleText(double value)
{
    return core::shortestDoubleText(value);
}

// Order-sensitive hash combination; equal inputs give equal results within one run on every thread.
std::uint64_t combineHash(std::uint64_t seed, std::uint64_t value);

struct AverageRange {
    std::int64_t start = 0;
    std::optional<std::int64_t> stop;  // none: to the end of the axis
    bool operator==(const AverageRange&) const = default;
};

class AxisSelection {
public:
    explicit AxisSelection(AxisSelectionType selectionType, std::int64_t index = 0, AverageRange averageRange = {})
        : type(selectionType), sliceIndex(index), range(averageRange)
    {
    }
    AxisSelectionType type;
    std::int64_t sliceIndex = 0;
    AverageRange range;

    // The index range of this dimension that the worker reads (stop none: to the end of the axis).
    arrays::Slice slice() const;
    void setRange(std::int64_t start, std::int64_t stop) { range = AverageRange{start, stop}; }

    bool operator==(const AxisSelection& other) const
    {
        return type == other.type && sliceIndex == other.sliceIndex && range == other.range;
    }
    std::uint64_t hash() const;
    QString toString() const;
};

class DimInfo {
public:
    // unitText is reduced to its base unit; the factor becomes scale.
    DimInfo(QString name, QString label, const QString& unitText, AxisSelection axisSelection,
            DataType dType = DataType::double_, std::optional<QString> datasetNameOfYErrVar = std::nullopt);
    QString name;
    QString label;
    QString unit;
    double scale = 1.0;
    DataType dType = DataType::double_;
    std::optional<QString> datasetNameOfYErrVar;
    std::optional<QString> extraName;
    AxisSelection axisSelection;

    // dType, datasetNameOfYErrVar and extraName take no part; a NaN scale equals nothing.
    bool operator==(const DimInfo& other) const;
    std::uint64_t hash() const;
};

// One plottable variable. Its active dimensions (those not locked) are positions in dims, so an edit of a
// dimension is seen through both by construction, and a copy is an ordinary value.
class PlotItem {
public:
    // Throws std::out_of_range when a locked position lies outside the remaining dimensions.
    PlotItem(QString filePath, QString datasetPath, DimInfo mainVariable, std::vector<DimInfo> dims,
             std::optional<QString> joinPlotDatasetName = std::nullopt,
             std::vector<std::int64_t> lockedDimensions = {});

    QString filePath;
    QString datasetPath;
    DimInfo mainVariable;
    std::vector<DimInfo> dims;
    // Each position counts in the list already shortened by the removals before it; set by the constructor.
    std::vector<std::int64_t> lockedDimensions;
    std::int64_t nDim = 0;
    std::optional<QString> joinPlotDatasetName;

    // The active dimensions, in order, as positions in dims.
    const std::vector<std::size_t>& activeDimPositions() const { return activePositions_; }
    std::size_t activeDimCount() const { return activePositions_.size(); }
    const DimInfo& activeDim(std::size_t i) const { return dims.at(activePositions_.at(i)); }
    DimInfo& activeDim(std::size_t i) { return dims.at(activePositions_.at(i)); }

    std::uint64_t hash() const;
    QString toString() const;

private:
    std::vector<std::size_t> activePositions_;
};

// NaN in min or max means "automatic": the data's own end is used.
struct LimitSelection {
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
    // NaN equals NaN here: both mean "automatic".
    bool operator==(const LimitSelection& other) const;
};

struct ColorStop {
    double position = 0.0;    // in [0, 1]
    std::uint32_t color = 0;  // ARGB
    bool operator==(const ColorStop&) const = default;
};

struct LimitSelectionWithColorInfo {
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
    std::vector<ColorStop> heatmapColors;

    static LimitSelectionWithColorInfo withInitialValues();
    QString toString() const;
    // NaN equals NaN here: both mean "automatic".
    bool operator==(const LimitSelectionWithColorInfo& other) const;
};

struct AxisLimitSelection {
    LimitSelection xLimits;
    LimitSelection yLimits;
    LimitSelectionWithColorInfo colorLimits = LimitSelectionWithColorInfo::withInitialValues();
    bool operator==(const AxisLimitSelection&) const = default;
};

struct ComplexMapping {
    ComplexMappingMode mode = ComplexMappingMode::magnitude;
    double rotationAngle = 0.0;  // in units of pi; used by customAngle only
    QString toString() const;
    bool operator==(const ComplexMapping&) const = default;
};

struct PlotSettings {
    bool returnFFT = false;
    bool returnHistogram = false;
    bool returnCorrelation = false;
    bool xLog = false;
    bool yLog = false;
    bool zLog = false;
    std::int64_t histBins = 0;
    ComplexMapping complexMapping;
    QString toString() const;
    bool operator==(const PlotSettings&) const = default;
};

// The limits chosen per configuration, in the order the configurations were first visited.
using AxisLimitsMap = std::vector<std::pair<std::int64_t, AxisLimitSelection>>;

class PlotState {
public:
    PlotState(std::vector<PlotItem> items, PlotSettings settings);

    std::vector<PlotItem> plotItems;
    PlotSettings plotSettings;
    AxisLimitsMap axisLimitsByStateCode;

    std::int64_t stateCode() const;
    // The limits of the current configuration; a default entry is stored first when there is none. The
    // reference holds until the next entry is stored.
    AxisLimitSelection& axisLimits();
    // The same limits without storing anything: the defaults when the configuration has no entry yet.
    AxisLimitSelection currentAxisLimits() const;
    SelectionMode selectionMode() const;
    // Copies of the first plot item's active axis selections.
    std::vector<AxisSelection> axisSelection() const;
    // Throws std::invalid_argument when the count differs from the number of dimensions.
    void updateAxisSelection(const std::vector<AxisSelection>& selections);
    void setReturnHistogram(bool value);
    void setReturnFFT(bool value) { plotSettings.returnFFT = value; }
    // Throws std::invalid_argument at the first selection that breaks the rules of the current mode.
    void validateState() const;

    // Labels and names (axis_labels.cpp).
    AxisLabels returnAxisLabels() const;
    std::vector<QString> returnGraphLabels() const;
    QString returnGraphName() const;
    AxisWidgetData returnAxisWidgetData(const std::vector<AxisValues>& axisValues) const;

    QString toString() const;

private:
    std::int64_t getNdim() const;
    void updateAxisSelectionMode(SelectionMode mode);
};

}  // namespace sondrix::plotmodel

// The members' names, as the plot records' text forms spell them ("DataType.double", "dataSourceType.normal").
template <>
struct sondrix::core::EnumNames<sondrix::plotmodel::AxisSelectionType> {
    using E = plotmodel::AxisSelectionType;
    static const char* type() { return "AxisSelectionType"; }
    static constexpr EnumEntry<E> kEntries[] = {{E::xAxis, "xAxis"},
                                                {E::yAxis, "yAxis"},
                                                {E::average, "average"},
                                                {E::slice, "slice"},
                                                {E::include, "include"},
                                                {E::show, "show"},
                                                {E::notApplicable, "notApplicable"}};
    static const auto& entries() { return kEntries; }
};

template <>
struct sondrix::core::EnumNames<sondrix::plotmodel::ComplexMappingMode> {
    using E = plotmodel::ComplexMappingMode;
    static const char* type() { return "ComplexMappingMode"; }
    static constexpr EnumEntry<E> kEntries[] = {{E::real, "real"},           {E::imaginary, "imaginary"},
                                                {E::magnitude, "magnitude"}, {E::magnitudeDB, "magnitudeDB"},
                                                {E::phase, "phase"},         {E::customAngle, "customAngle"}};
    static const auto& entries() { return kEntries; }
};

template <>
struct sondrix::core::EnumNames<sondrix::plotmodel::SelectionMode> {
    using E = plotmodel::SelectionMode;
    static const char* type() { return "SelectionMode"; }
    static constexpr EnumEntry<E> kEntries[] = {{E::xyMode, "xyMode"}, {E::isMode, "isMode"}};
    static const auto& entries() { return kEntries; }
};

template <>
struct sondrix::core::EnumNames<sondrix::plotmodel::DataType> {
    using E = plotmodel::DataType;
    static const char* type() { return "DataType"; }
    static constexpr EnumEntry<E> kEntries[] = {{E::double_, "double"}, {E::complex, "complex"}};
    static const auto& entries() { return kEntries; }
};

template <>
struct sondrix::core::EnumNames<sondrix::plotmodel::DataSourceType> {
    using E = plotmodel::DataSourceType;
    static const char* type() { return "dataSourceType"; }
    static constexpr EnumEntry<E> kEntries[] = {{E::normal, "normal"}, {E::xArray, "xArray"}};
    static const auto& entries() { return kEntries; }
};
