#pragma once
// The plot state: what one plot of one data file shows (plot items and their axis selections), which
// processing is on (plot settings), and the axis and colour limits chosen per configuration (keyed by
// the state code).
// THREADING: plain mutable values without locks. The live state belongs to the main thread; the worker
// gets its own deep copy (PlotState::from) and never sees the live one.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "arrays/base/slice.h"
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

// "AxisSelectionType.xAxis" and the like.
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
    static AxisSelection from(const AxisSelection& other) { return other; }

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
    static DimInfo from(const DimInfo& other) { return other; }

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

using DimInfoPtr = std::shared_ptr<DimInfo>;

// One plottable variable. In a built item, activeDims and dims hold the same DimInfo objects, so an edit
// through one list is seen through the other; a copy made by from() keeps that sharing but holds objects of
// its own, so nothing it holds is shared with its source.
// Copies go through from(): an implicit copy would silently share the DimInfo objects between states.
class PlotItem {
public:
    // Throws std::out_of_range when a locked position lies outside the remaining dimensions.
    PlotItem(QString filePath, QString datasetPath, DimInfo mainVariable, std::vector<DimInfoPtr> dims,
             std::optional<QString> joinPlotDatasetName = std::nullopt,
             std::vector<std::int64_t> lockedDimensions = {});
    PlotItem(PlotItem&&) = default;
    PlotItem& operator=(PlotItem&&) = default;
    PlotItem(const PlotItem&) = delete;
    PlotItem& operator=(const PlotItem&) = delete;
    static PlotItem from(const PlotItem& other);

    QString filePath;
    QString datasetPath;
    DimInfo mainVariable;
    std::vector<DimInfoPtr> activeDims;
    std::vector<DimInfoPtr> dims;
    std::vector<std::int64_t> lockedDimensions;
    std::int64_t nDim = 0;
    std::optional<QString> joinPlotDatasetName;

    std::uint64_t hash() const;
    QString toString() const;

private:
    PlotItem() : mainVariable(QString(), QString(), QString(), AxisSelection(AxisSelectionType::notApplicable)) {}
};

// NaN in min or max means "automatic": the data's own end is used.
struct LimitSelection {
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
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
};

// The limit objects are handed to the axis controls of the views, which change min and max in place.
struct AxisLimitSelection {
    std::shared_ptr<LimitSelection> xLimits = std::make_shared<LimitSelection>();
    std::shared_ptr<LimitSelection> yLimits = std::make_shared<LimitSelection>();
    std::shared_ptr<LimitSelectionWithColorInfo> colorLimits =
        std::make_shared<LimitSelectionWithColorInfo>(LimitSelectionWithColorInfo::withInitialValues());

    static AxisLimitSelection from(const AxisLimitSelection& other);
};

struct ComplexMapping {
    ComplexMappingMode mode = ComplexMappingMode::magnitude;
    double rotationAngle = 0.0;  // in units of pi; used by customAngle only
    QString toString() const;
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
};

// The limits chosen per configuration, in the order the configurations were first visited.
using AxisLimitsMap = std::vector<std::pair<std::int64_t, std::shared_ptr<AxisLimitSelection>>>;

class PlotState {
public:
    PlotState(std::vector<PlotItem> items, PlotSettings settings);
    PlotState(PlotState&&) = default;
    PlotState& operator=(PlotState&&) = default;
    PlotState(const PlotState&) = delete;
    PlotState& operator=(const PlotState&) = delete;
    // Deep copy: nothing of the copy is shared with the source.
    static PlotState from(const PlotState& other);

    std::vector<PlotItem> plotItems;
    PlotSettings plotSettings;
    AxisLimitsMap axisLimitsByStateCode;

    std::int64_t stateCode() const;
    // The limits of the current configuration; a default entry is stored first when there is none.
    std::shared_ptr<AxisLimitSelection> axisLimits();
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
