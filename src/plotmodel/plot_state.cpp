/*
 * Turns the selections and settings of a plot into index ranges, text and a state code, and keeps
 * the selections in step with the processing mode. Selections, dimensions and items hash into the
 * level above them, and stateCode folds the items together with the FFT, histogram and correlation
 * flags. That code is the key under which axis limits are stored, so an edit to a hashed field
 * leads to another set of limits. Switching the histogram on or off can rewrite the selection
 * types, and validateState throws when types and mode do not fit together.
 */
#include "plotmodel/plot_state.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include <QHash>

#include "plotmodel/units.h"

namespace sondrix::plotmodel {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::uint64_t hashText(const QString& text)
{
    // The fixed seed 0 makes equal texts hash alike wherever the state is copied to, which the
    // lookup by state code relies on.
    return static_cast<std::uint64_t>(qHash(text, 0));
}

std::uint64_t hashOptional(const std::optional<std::int64_t>& value)
{
    // A marker that no index takes keeps "none" apart from every number.
    return value ? static_cast<std::uint64_t>(*value) : 0x6e756c6c6e756c6cULL;
}

int countType(const PlotItem& item, AxisSelectionType type)
{
    // Counts active dimensions only; a locked one never adds to the count, whatever its type.
    int n = 0;
    for (std::size_t i = 0; i < item.activeDimCount(); ++i) {
        n += item.activeDim(i).axisSelection.type == type ? 1 : 0;
    }
    return n;
}

bool sameLimit(double a, double b)
{
    // NaN compares unequal to itself, so without the second test two automatic limits would count
    // as different.
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

QString toString(AxisSelectionType type)
{
    return core::printEnum(type);
}

QString toString(ComplexMappingMode mode)
{
    return core::printEnum(mode);
}

QString toString(SelectionMode mode)
{
    return core::printEnum(mode);
}

QString toString(DataType type)
{
    return core::printEnum(type);
}

QString toString(DataSourceType type)
{
    return core::printEnum(type);
}

std::uint64_t combineHash(std::uint64_t seed, std::uint64_t value)
{
    // The shifted seed makes the order of the values matter, and the constant makes a zero count:
    // combineHash(0, 0) is 0x9e3779b97f4a7c15, not 0. Unsigned overflow simply wraps.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// --- AxisSelection ---

arrays::Slice AxisSelection::slice() const
{
    // The stop is exclusive: sliceIndex 3 gives 3 to 4, a single index. An average passes its
    // range on, with an absent stop left absent, and the other types read the whole axis.
    switch (type) {
        case AxisSelectionType::slice:
            return arrays::Slice(sliceIndex, sliceIndex + 1, 1);
        case AxisSelectionType::average:
            return arrays::Slice(range.start, range.stop, 1);
        default:
            return arrays::Slice(0, std::nullopt, 1);
    }
}

std::uint64_t AxisSelection::hash() const
{
    // The fields are hashed whatever the type, as operator== compares them, so a changed
    // sliceIndex alters the state code even on a dimension that is not sliced.
    std::uint64_t h = combineHash(0, static_cast<std::uint64_t>(type));
    h = combineHash(h, static_cast<std::uint64_t>(sliceIndex));
    h = combineHash(h, static_cast<std::uint64_t>(range.start));
    return combineHash(h, hashOptional(range.stop));
}

QString AxisSelection::toString() const
{
    // Qualified, because inside the class the name toString finds only this member.
    QString text = QStringLiteral("AxisSelection with type: ") + plotmodel::toString(type);
    if (type == AxisSelectionType::slice) {
        text += QStringLiteral(" with slice: ") + QString::number(sliceIndex);
    } else if (type == AxisSelectionType::average) {
        text += QStringLiteral(" with range: ") + QString::number(range.start) + QStringLiteral(" to ") +
                (range.stop ? QString::number(*range.stop) : QStringLiteral("null"));
    }
    return text;
}

// --- DimInfo ---

DimInfo::DimInfo(QString dimName, QString dimLabel, const QString& unitText, AxisSelection selection, DataType type,
                 std::optional<QString> errorVariable)
    : name(std::move(dimName)),
      label(std::move(dimLabel)),
      dType(type),
      datasetNameOfYErrVar(std::move(errorVariable)),
      axisSelection(selection)
{
    // Assigned in the body because one call yields both values; `unit` therefore holds the base
    // unit, not the text passed in.
    std::tie(unit, scale) = toBaseUnit(unitText);
}

bool DimInfo::operator==(const DimInfo& other) const
{
    return name == other.name && label == other.label && unit == other.unit && scale == other.scale &&
           axisSelection == other.axisSelection;
}

std::uint64_t DimInfo::hash() const
{
    // Takes the same five fields as operator==. A field added to one belongs in the other too, or
    // equal dimensions could hash differently.
    std::uint64_t h = combineHash(0, hashText(name));
    h = combineHash(h, hashText(label));
    h = combineHash(h, hashText(unit));
    h = combineHash(h, static_cast<std::uint64_t>(qHash(scale, 0)));
    return combineHash(h, axisSelection.hash());
}

// --- PlotItem ---

PlotItem::PlotItem(QString file, QString dataset, DimInfo main, std::vector<DimInfo> dimensions,
                   std::optional<QString> joinPlot, std::vector<std::int64_t> locked)
    : filePath(std::move(file)),
      datasetPath(std::move(dataset)),
      mainVariable(std::move(main)),
      dims(std::move(dimensions)),
      lockedDimensions(std::move(locked)),
      joinPlotDatasetName(std::move(joinPlot))
{
    // Starts with every position active; the locked ones are then taken out, while `dims` itself
    // stays complete.
    activePositions_.resize(dims.size());
    for (std::size_t i = 0; i < dims.size(); ++i) {
        activePositions_[i] = i;
    }
    for (const std::int64_t position : lockedDimensions) {
        // Checked against the list as shortened so far. With four dimensions, locking {1, 1} goes
        // from 0,1,2,3 to 0,2,3 and then to 0,3, whereas {0, 3} throws because only three
        // positions remain for the second entry.
        if (position < 0 || position >= static_cast<std::int64_t>(activePositions_.size())) {
            throw std::out_of_range("Locked dimension " + std::to_string(position) + " is outside the " +
                                    std::to_string(activePositions_.size()) + " dimensions of the item");
        }
        activePositions_.erase(activePositions_.begin() + position);
    }
    // Each lock removed exactly one position, so this equals activeDimCount() on construction.
    nDim = static_cast<std::int64_t>(dims.size()) - static_cast<std::int64_t>(lockedDimensions.size());
}

std::uint64_t PlotItem::hash() const
{
    std::uint64_t h = combineHash(0, hashText(filePath));
    h = combineHash(h, hashText(datasetPath));
    h = combineHash(h, mainVariable.hash());
    // The active dimensions, all dimensions and the locked positions are each hashed as a list of
    // their own before joining h. An edit to a locked dimension thus still changes the result,
    // through the second list.
    std::uint64_t active = 0;
    for (std::size_t i = 0; i < activeDimCount(); ++i) {
        active = combineHash(active, activeDim(i).hash());
    }
    h = combineHash(h, active);
    std::uint64_t all = 0;
    for (const auto& dim : dims) {
        all = combineHash(all, dim.hash());
    }
    h = combineHash(h, all);
    std::uint64_t locked = 0;
    for (const std::int64_t position : lockedDimensions) {
        locked = combineHash(locked, static_cast<std::uint64_t>(position));
    }
    return combineHash(h, locked);
}

QString PlotItem::toString() const
{
    QString text = QStringLiteral("PlotItem with main variable: ") + mainVariable.label +
                   QStringLiteral(". The dependent variables are:\n");
    for (std::size_t i = 0; i < activeDimCount(); ++i) {
        const DimInfo& dim = activeDim(i);
        text += QLatin1Char('\t') + dim.label + QStringLiteral(" with axis selection: ") +
                plotmodel::toString(dim.axisSelection.type) + QLatin1Char('\n');
    }
    return text;
}

// --- limits, mapping, settings ---

bool LimitSelection::operator==(const LimitSelection& other) const
{
    // Exact comparison without a tolerance, apart from the NaN case that sameLimit handles.
    return sameLimit(min, other.min) && sameLimit(max, other.max);
}

bool LimitSelectionWithColorInfo::operator==(const LimitSelectionWithColorInfo& other) const
{
    return sameLimit(min, other.min) && sameLimit(max, other.max) && heatmapColors == other.heatmapColors;
}

LimitSelectionWithColorInfo LimitSelectionWithColorInfo::withInitialValues()
{
    LimitSelectionWithColorInfo limits;
    // Five opaque colours at rising positions from 0 to 1. min and max keep their NaN defaults, so
    // a fresh configuration starts with automatic colour limits.
    limits.heatmapColors = {
        {0.0, 0xFF000004u}, {0.25, 0xFF57106Eu}, {0.5, 0xFFBC3754u}, {0.75, 0xFFF98E09u}, {1.0, 0xFFFCFFA4u},
    };
    return limits;
}

QString LimitSelectionWithColorInfo::toString() const
{
    QString list = QStringLiteral("[");
    for (std::size_t i = 0; i < heatmapColors.size(); ++i) {
        // Colours are padded to eight upper-case hex digits, alpha first, so the second default
        // stop reads (0.25, #FF57106E).
        list += (i ? QStringLiteral(", ") : QString()) + QLatin1Char('(') + doubleText(heatmapColors[i].position) +
                QStringLiteral(", #") +
                QStringLiteral("%1").arg(heatmapColors[i].color, 8, 16, QLatin1Char('0')).toUpper() + QLatin1Char(')');
    }
    list += QLatin1Char(']');
    return QStringLiteral("LimitSelectionWithColorInfo\n\tmin: ") + doubleText(min) + QStringLiteral(", max: ") +
           doubleText(max) + QStringLiteral("\n\theatmapColors: ") + list;
}

QString ComplexMapping::toString() const
{
    return QStringLiteral("ComplexMapping(mode: ") + plotmodel::toString(mode) + QStringLiteral(", rotationAngle: ") +
           doubleText(rotationAngle) + QLatin1Char(')');
}

QString PlotSettings::toString() const
{
    // Prints every setting, including the log flags, histBins and the complex mapping, which
    // stateCode leaves out.
    return QStringLiteral("PlotSettings\n\treturnFFT: ") + boolText(returnFFT) + QStringLiteral(", returnHistogram: ") +
           boolText(returnHistogram) + QStringLiteral(" (histBins: ") + QString::number(histBins) +
           QStringLiteral("), returnCorrelation: ") + boolText(returnCorrelation) + QStringLiteral("\n\txLog: ") +
           boolText(xLog) + QStringLiteral(", yLog: ") + boolText(yLog) + QStringLiteral(", zLog: ") + boolText(zLog) +
           QStringLiteral("\n\tcomplexMapping: ") + complexMapping.toString();
}

// --- PlotState ---

PlotState::PlotState(std::vector<PlotItem> items, PlotSettings settings)
    : plotItems(std::move(items)), plotSettings(settings)
{
}

std::int64_t PlotState::stateCode() const
{
    std::uint64_t items = 0;
    for (const auto& item : plotItems) {
        items = combineHash(items, item.hash());
    }
    // Log flags, histBins and the complex mapping take no part, so changing them keeps the same
    // stored limits. Adding a setting here would give each of its values separate limits.
    std::uint64_t h = combineHash(0, items);
    h = combineHash(h, plotSettings.returnFFT ? 1 : 0);
    h = combineHash(h, plotSettings.returnHistogram ? 1 : 0);
    h = combineHash(h, plotSettings.returnCorrelation ? 1 : 0);
    return static_cast<std::int64_t>(h);
}

AxisLimitSelection& PlotState::axisLimits()
{
    // Worked out afresh on each call, since items and settings are public and may have changed
    // since the last one.
    const std::int64_t code = stateCode();
    for (auto& [key, limits] : axisLimitsByStateCode) {
        if (key == code) {
            return limits;
        }
    }
    // Entries are only appended here, which keeps the order of first visit; growth of the vector
    // can invalidate references returned earlier.
    return axisLimitsByStateCode.emplace_back(code, AxisLimitSelection{}).second;
}

AxisLimitSelection PlotState::currentAxisLimits() const
{
    const std::int64_t code = stateCode();
    for (const auto& [key, limits] : axisLimitsByStateCode) {
        if (key == code) {
            return limits;
        }
    }
    // Returns a copy and leaves the map alone, so it also works on a const state such as the
    // worker's.
    return AxisLimitSelection{};
}

SelectionMode PlotState::selectionMode() const
{
    // The FFT flag plays no part: a spectrum is still plotted with x and y axis selections.
    return plotSettings.returnHistogram || plotSettings.returnCorrelation ? SelectionMode::isMode
                                                                          : SelectionMode::xyMode;
}

std::vector<AxisSelection> PlotState::axisSelection() const
{
    std::vector<AxisSelection> selections;
    if (plotItems.empty()) {
        return selections;
    }
    // The first item stands for the whole plot; updateAxisSelection writes the selections back to
    // all items.
    const PlotItem& first = plotItems.front();
    for (std::size_t i = 0; i < first.activeDimCount(); ++i) {
        selections.push_back(first.activeDim(i).axisSelection);
    }
    return selections;
}

std::int64_t PlotState::getNdim() const
{
    // Zero for a state without items, so that updateAxisSelection accepts an empty list there.
    return plotItems.empty() ? 0 : plotItems.front().nDim;
}

void PlotState::updateAxisSelection(const std::vector<AxisSelection>& selections)
{
    // Checked before anything is written, so a mismatch leaves the items as they were.
    if (static_cast<std::int64_t>(selections.size()) != getNdim()) {
        throw std::invalid_argument(
            "Number of dimensions in the plotItems does not match the number of axisSelectionTypes");
    }
    for (auto& item : plotItems) {
        // Later items may have another number of dimensions than the first: surplus selections are
        // dropped and surplus dimensions keep what they had. nDim is a public field, so it is
        // raised to at least 0 before the unsigned cast and capped at the active count, beyond
        // which activeDim would throw.
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(item.nDim, 0)),
                                             item.activeDimCount());
        for (std::size_t i = 0; i < n && i < selections.size(); ++i) {
            item.activeDim(i).axisSelection = selections[i];
        }
    }
}

void PlotState::setReturnHistogram(bool value)
{
    // The mode must be read before the flag changes. With correlation already on, it is isMode
    // both times and the selections stay untouched. Writing the flag directly in plotSettings
    // skips this conversion.
    const SelectionMode before = selectionMode();
    plotSettings.returnHistogram = value;
    const SelectionMode after = selectionMode();
    if (after != before) {
        updateAxisSelectionMode(after);
    }
}

void PlotState::updateAxisSelectionMode(SelectionMode mode)
{
    std::vector<AxisSelection> selections = axisSelection();
    // Only the x and y axes become include; average, slice and show are valid in this mode and
    // stay. Which dimension was x and which was y is not remembered for the way back.
    if (mode == SelectionMode::isMode) {
        for (auto& s : selections) {
            if (s.type == AxisSelectionType::xAxis || s.type == AxisSelectionType::yAxis) {
                s.type = AxisSelectionType::include;
            }
        }
    } else {
        // j is the number of show and include dimensions that need a new role. It is counted first
        // because a role depends on how many are still to come.
        int j = 0;
        for (const auto& s : selections) {
            j += s.type == AxisSelectionType::show || s.type == AxisSelectionType::include ? 1 : 0;
        }
        int n = 0;
        for (auto& s : selections) {
            if (s.type != AxisSelectionType::show && s.type != AxisSelectionType::include) {
                continue;
            }
            // A lone dimension needs its own case, as j - n would be 1 and make it the y axis.
            if (j == 1) {
                // Only the type changes in this loop; a dimension that becomes an average uses the
                // range it already holds.
                s.type = AxisSelectionType::xAxis;
            } else if (j - n > 2) {
                // The last two become x and y and those before them are averaged: with j = 3, j -
                // n runs 3, 2, 1 and gives average, x axis, y axis.
                s.type = AxisSelectionType::average;
            } else if (j - n == 2) {
                s.type = AxisSelectionType::xAxis;
            } else {
                s.type = AxisSelectionType::yAxis;
            }
            // Counts converted dimensions only; the `continue` above keeps sliced or averaged ones
            // from shifting the roles.
            ++n;
        }
    }
    updateAxisSelection(selections);
}

void PlotState::validateState() const
{
    // The mode applies to the whole state, but the limits on counts below hold per item. Average,
    // slice and notApplicable pass in both modes, and a missing x, y or show selection is
    // accepted.
    const bool histogramMode = selectionMode() == SelectionMode::isMode;
    for (const auto& item : plotItems) {
        for (std::size_t i = 0; i < item.activeDimCount(); ++i) {
            const AxisSelectionType t = item.activeDim(i).axisSelection.type;
            if (histogramMode && (t == AxisSelectionType::xAxis || t == AxisSelectionType::yAxis)) {
                throw std::invalid_argument("Cannot set a x or y axis selection in correlation or histogram mode");
            }
            if (!histogramMode && (t == AxisSelectionType::show || t == AxisSelectionType::include)) {
                throw std::invalid_argument("Cannot set a show or include axis selection in normal mode");
            }
        }
        // The loop above has already ruled out the other mode's types, so only duplicates remain
        // to be found.
        if (histogramMode) {
            if (countType(item, AxisSelectionType::show) > 1) {
                throw std::invalid_argument(
                    "Cannot set more than one show axis selection in correlation or histogram mode");
            }
        } else {
            if (countType(item, AxisSelectionType::xAxis) > 1) {
                throw std::invalid_argument("Cannot set more than one x axis selection in normal mode");
            }
            if (countType(item, AxisSelectionType::yAxis) > 1) {
                throw std::invalid_argument("Cannot set more than one y axis selection in normal mode");
            }
        }
    }
}

QString PlotState::toString() const
{
    // Lists items and settings; the stored axis limits are not part of the text.
    QString text = QStringLiteral("PlotState with the following plotItems:\n");
    for (const auto& item : plotItems) {
        text += QStringLiteral("- ") + item.toString() + QLatin1Char('\n');
    }
    text += QStringLiteral("PlotSettings: ") + plotSettings.toString() + QLatin1Char('\n');
    return text;
}

}  // namespace sondrix::plotmodel
