#pragma once
// Axis labels and units of a plot as they follow from its state and the transforms applied to the data,
// and the rows of the axis menu.
// THREADING: plain values; built on whichever thread holds the state (worker copy or live main state).
#include <cstdint>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "plotmodel/plot_state.h"
#include "plotmodel/shared_reals.h"

namespace sondrix::plotmodel {

struct LabelEntry {
    QString label;
    QString unit;
    bool operator==(const LabelEntry&) const = default;
};

// (label, unit) of an axis after an FFT: time <-> frequency, anything else becomes ℱ(label) in 1/unit.
LabelEntry fftOfAxisLabelSingle(const QString& label, const QString& unit);

class WidgetLabel {
public:
    std::vector<LabelEntry> entries;

    // The unit is stored as its base unit.
    void addLabelAndUnit(const QString& label, const QString& unit);
    void addDimInfo(const DimInfo& dim) { addLabelAndUnit(dim.label, dim.unit); }

    QStringList rawLabels() const;
    QStringList rawUnits() const;
    // "" without entries, the common label, else "Multiple items".
    QString label() const;
    // The common unit when it is not "", else "a.u.".
    QString unit() const;
    QString toString() const { return textForm(QStringLiteral("WidgetLabel")); }

protected:
    QString textForm(const QString& typeName) const;
};

class AxisLabel : public WidgetLabel {
public:
    AxisLabel() = default;
    static AxisLabel from(const AxisLabel& other) { return other; }
    static AxisLabel convertToFFTLabels(const AxisLabel& other);
    QString toString() const { return textForm(QStringLiteral("AxisLabel")); }
};

class AxisLabels {
public:
    std::int64_t nDim = 0;
    AxisLabel x;
    AxisLabel y;
    AxisLabel z;

    void add(const PlotItem& item);
    void toFFT();
    // Throws std::runtime_error for 0-D and 3-D labels.
    void toHistogram();
    // Throws std::runtime_error for 3-D labels and when there are no variables.
    AxisLabels toCorrelationPlot() const;
    void toComplexMapping(const ComplexMapping& mapping);
    QString toString() const;
};

struct AxisWidgetDataItem {
    std::int64_t index = 0;
    AxisSelection axisSelection{AxisSelectionType::notApplicable};
    QString label;
    QString unit;
    SharedReals values;
};

struct AxisWidgetData {
    QString graphName;
    SelectionMode selectionMode = SelectionMode::xyMode;
    std::vector<AxisWidgetDataItem> items;
};

}  // namespace sondrix::plotmodel
