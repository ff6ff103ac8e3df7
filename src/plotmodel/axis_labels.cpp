/*
 * Derives axis labels, graph names and axis-widget rows from the items of a plot state.
 * AxisLabels::add spreads an item's dimensions over x and y and puts the main variable on the axis
 * after them. returnAxisLabels then runs the complex mapping, the FFT, the histogram and the
 * correlation in that order; they read nDim to tell dimensions from the main variable, and the
 * last two move it, so the order matters. Differing labels on one axis stay separate entries until
 * their text is asked for.
 */
#include "plotmodel/axis_labels.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "plotmodel/plot_data.h"
#include "plotmodel/units.h"

namespace sondrix::plotmodel {

namespace {

const QString kFourier = QStringLiteral("ℱ(");

QString replaceFirst(const QString& text, const QString& what, const QString& with)
{
    QString result = text;
    const qsizetype at = result.indexOf(what);
    if (at >= 0) {
        result.replace(at, what.size(), with);
    }
    return result;
}

QString fourierOf(const QString& label)
{
    return kFourier + label + QLatin1Char(')');
}

QStringList distinct(const std::vector<LabelEntry>& entries, QString LabelEntry::*field)
{
    QStringList list;
    for (const auto& entry : entries) {
        if (!list.contains(entry.*field)) {
            list.append(entry.*field);
        }
    }
    return list;
}

LabelEntry mapComplexEntry(const LabelEntry& entry, const ComplexMapping& mapping)
{
    const auto inParentheses = [&](const QString& prefix) {
        return prefix + QLatin1Char('(') + entry.label + QLatin1Char(')');
    };
    const QString bars = QLatin1Char('|') + entry.label + QLatin1Char('|');
    switch (mapping.mode) {
        case ComplexMappingMode::real:
            return {inParentheses(QStringLiteral("Re")), entry.unit};
        case ComplexMappingMode::imaginary:
            return {inParentheses(QStringLiteral("Im")), entry.unit};
        case ComplexMappingMode::magnitude:
            return {bars, entry.unit};
        case ComplexMappingMode::magnitudeDB:
            return {bars, QStringLiteral("dB")};
        case ComplexMappingMode::phase:
            return {inParentheses(QStringLiteral("φ")), QStringLiteral("rad")};
        case ComplexMappingMode::customAngle:
            break;
    }
    // rotationAngle counts half turns, so 0.25 gives 45 and the label ∠45°(x). A non-finite angle
    // goes through doubleText.
    const double degrees = mapping.rotationAngle * 180.0;
    const QString angle = std::isfinite(degrees) ? QString::number(degrees, 'f', 0) : doubleText(degrees);
    return {inParentheses(QStringLiteral("∠") + angle + QStringLiteral("°")), entry.unit};
}

}  // namespace

LabelEntry fftOfAxisLabelSingle(const QString& label, const QString& unit)
{
    // The unit picks the set of rules, and the label text then the wording: time in s becomes
    // frequency in Hz, while t in s, without the word, becomes ℱ(t) in Hz.
    if (unit == QStringLiteral("s")) {
        const QString hz = QStringLiteral("Hz");
        if (label.contains(QStringLiteral("time"))) {
            return {replaceFirst(label, QStringLiteral("time"), QStringLiteral("frequency")), hz};
        }
        if (label.contains(QStringLiteral("Time"))) {
            return {replaceFirst(label, QStringLiteral("Time"), QStringLiteral("Frequency")), hz};
        }
        return {fourierOf(label), hz};
    }
    if (unit == QStringLiteral("Hz")) {
        const QString s = QStringLiteral("s");
        // The rules are tried in order, and the long words must come first: with freq ahead,
        // frequency would turn into timeuency.
        static const std::pair<const char*, const char*> rules[] = {
            {"frequency", "time"}, {"Frequency", "Time"}, {"freq", "time"}, {"Freq", "Time"}};
        for (const auto& [from, to] : rules) {
            if (label.contains(QLatin1String(from))) {
                return {replaceFirst(label, QString::fromLatin1(from), QString::fromLatin1(to)), s};
            }
        }
        return {fourierOf(label), s};
    }
    return {fourierOf(label), QStringLiteral("1/") + unit};
}

// --- WidgetLabel ---

void WidgetLabel::addLabelAndUnit(const QString& label, const QString& unit)
{
    entries.push_back({label, toBaseUnit(unit).first});
}

QStringList WidgetLabel::rawLabels() const
{
    return distinct(entries, &LabelEntry::label);
}

QStringList WidgetLabel::rawUnits() const
{
    return distinct(entries, &LabelEntry::unit);
}

QString WidgetLabel::label() const
{
    const QStringList labels = rawLabels();
    if (labels.isEmpty()) {
        return {};
    }
    return labels.size() == 1 ? labels.front() : QStringLiteral("Multiple items");
}

QString WidgetLabel::unit() const
{
    const QStringList list = rawUnits();
    // No unit, several different ones or a single empty one all read as a.u., since one text must
    // hold for the whole axis.
    if (list.size() == 1 && !list.front().isEmpty()) {
        return list.front();
    }
    return QStringLiteral("a.u.");
}

QString WidgetLabel::textForm(const QString& typeName) const
{
    return typeName + QStringLiteral(": ") + label() + QStringLiteral(" (") + unit() + QLatin1Char(')');
}

AxisLabel AxisLabel::convertToFFTLabels(const AxisLabel& other)
{
    AxisLabel result;
    for (const auto& entry : other.entries) {
        const LabelEntry mapped = fftOfAxisLabelSingle(entry.label, entry.unit);
        result.entries.push_back({mapped.label, toBaseUnit(mapped.unit).first});
    }
    return result;
}

// --- AxisLabels ---

void AxisLabels::add(const PlotItem& item)
{
    const DimInfo& mainVariable = item.mainVariable;
    // A set, so two dimensions with the same role count once towards nDim. yAxis and show both
    // land on y but count as different roles.
    std::set<AxisSelectionType> types;
    for (std::size_t i = 0; i < item.activeDimCount(); ++i) {
        const DimInfo* dim = &item.activeDim(i);
        switch (dim->axisSelection.type) {
            case AxisSelectionType::xAxis:
                x.addDimInfo(*dim);
                break;
            case AxisSelectionType::yAxis:
            case AxisSelectionType::show:
                y.addDimInfo(*dim);
                break;
            case AxisSelectionType::include:
                x.addLabelAndUnit(QStringLiteral("Item"), QStringLiteral("#"));
                break;
            default:
                // Goes on to the next dimension and skips the insert below, so roles without an
                // axis do not raise nDim.
                continue;
        }
        types.insert(dim->axisSelection.type);
    }
    nDim = static_cast<std::int64_t>(types.size());
    // The main variable takes the next axis: with an x dimension alone it goes to y, with x and y
    // dimensions to z. From three roles on there is no axis left for it.
    if (nDim == 0) {
        x.addDimInfo(mainVariable);
    } else if (nDim == 1) {
        y.addDimInfo(mainVariable);
    } else if (nDim == 2) {
        z.addDimInfo(mainVariable);
    }
}

void AxisLabels::toFFT()
{
    // Only dimension axes change. At nDim 1 the y axis holds the main variable, so it keeps its
    // label and unit.
    if (nDim > 0) {
        x = AxisLabel::convertToFFTLabels(x);
    }
    if (nDim > 1) {
        y = AxisLabel::convertToFFTLabels(y);
    }
}

void AxisLabels::toHistogram()
{
    AxisLabel frequency;
    frequency.addLabelAndUnit(QStringLiteral("Frequency"), QStringLiteral("#"));
    switch (nDim) {
        case 0:
            throw std::runtime_error("Histogram plot not implemented for 0D data");
        case 1:
            // The values move to x before their old axis is overwritten with the counts, and nDim
            // grows by one to match the extra axis in use.
            x = AxisLabel::from(y);
            y = frequency;
            nDim = 2;
            return;
        case 2:
            x = AxisLabel::from(z);
            z = frequency;
            nDim = 3;
            return;
        default:
            throw std::runtime_error("Histogram plot not implemented for 3D data");
    }
}

AxisLabels AxisLabels::toCorrelationPlot() const
{
    if (nDim >= 3) {
        throw std::runtime_error("Correlation plot not implemented for 3D data");
    }
    if (nDim == 0) {
        throw std::runtime_error("Correlation plots cannot be made with less than 2 variables");
    }
    // The variables to correlate sit on y for 1-D data and on z for 2-D data. The first two become
    // x and y, further ones are ignored, and with a single one y stays empty.
    const std::vector<LabelEntry>& variables = nDim == 1 ? y.entries : z.entries;
    AxisLabels result;
    result.nDim = 1;
    if (!variables.empty()) {
        result.x.entries.push_back(variables[0]);
    }
    if (variables.size() > 1) {
        result.y.entries.push_back(variables[1]);
    }
    if (nDim == 2) {
        result.z = AxisLabel::from(y);
        result.nDim = 2;
    }
    return result;
}

void AxisLabels::toComplexMapping(const ComplexMapping& mapping)
{
    // This matches where add puts the main variable, so the mapping must run before the histogram
    // or the correlation moves it.
    AxisLabel& target = nDim == 0 ? x : (nDim == 1 ? y : z);
    for (auto& entry : target.entries) {
        const LabelEntry mapped = mapComplexEntry(entry, mapping);
        entry = {mapped.label, toBaseUnit(mapped.unit).first};
    }
}

QString AxisLabels::toString() const
{
    return QStringLiteral("AxisLabels: x: ") + x.toString() + QStringLiteral(", y: ") + y.toString() +
           QStringLiteral(", z: ") + z.toString();
}

// --- the label operations of PlotState ---

AxisLabels PlotState::returnAxisLabels() const
{
    AxisLabels labels;
    bool complex = false;
    for (const auto& item : plotItems) {
        labels.add(item);
        complex = complex || item.mainVariable.dType == DataType::complex;
    }
    if (complex) {
        labels.toComplexMapping(plotSettings.complexMapping);
    }
    // The FFT has to come before the histogram. For voltage over time with both on, x first turns
    // into frequency, then the histogram puts voltage on x and its counts on y. In the other order
    // the FFT would transform the voltage label.
    if (plotSettings.returnFFT) {
        labels.toFFT();
    }
    if (plotSettings.returnHistogram) {
        labels.toHistogram();
    }
    if (plotSettings.returnCorrelation) {
        labels = labels.toCorrelationPlot();
    }
    return labels;
}

std::vector<QString> PlotState::returnGraphLabels() const
{
    std::vector<QString> labels;
    for (const auto& item : plotItems) {
        // Main variables get the plain ℱ() form here, not the time and frequency rules of the
        // axes.
        labels.push_back(plotSettings.returnFFT ? fourierOf(item.mainVariable.label) : item.mainVariable.label);
    }
    return labels;
}

QString PlotState::returnGraphName() const
{
    QStringList names;
    for (const auto& label : returnGraphLabels()) {
        names.append(label);
    }
    return names.join(QStringLiteral(", "));
}

AxisWidgetData PlotState::returnAxisWidgetData(const std::vector<AxisValues>& axisValues) const
{
    AxisWidgetData data;
    data.graphName = returnGraphName();
    data.selectionMode = selectionMode();
    if (plotItems.empty()) {
        return data;
    }
    const std::size_t n = plotItems.front().activeDimCount();
    std::vector<WidgetLabel> labels(n);
    for (const auto& item : plotItems) {
        // A negative nDim would wrap to a huge unsigned count, so it is raised to 0 first. n comes
        // from the first item and caps the rest, since labels has n entries.
        const std::size_t count =
            std::min({static_cast<std::size_t>(std::max<std::int64_t>(item.nDim, 0)), item.activeDimCount(), n});
        for (std::size_t i = 0; i < count; ++i) {
            labels[i].addDimInfo(item.activeDim(i));
        }
    }
    const std::vector<AxisSelection> selections = axisSelection();
    for (std::size_t i = 0; i < selections.size(); ++i) {
        AxisWidgetDataItem row;
        row.index = static_cast<std::int64_t>(i);
        row.axisSelection = selections[i];
        row.label = labels[i].label();
        row.unit = labels[i].unit();
        // Values are attached when there is exactly one list per dimension; otherwise the rows
        // carry none.
        if (axisValues.size() == n) {
            row.values = axisValues[i].values;
        }
        data.items.push_back(std::move(row));
    }
    return data;
}

}  // namespace sondrix::plotmodel
