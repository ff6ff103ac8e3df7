/*
 * Builds the two PlotData values that carry no plot, the placeholder and the failure, and spells
 * out axis descriptions as text.
 */
#include "plotmodel/plot_data.h"

#include "plotmodel/plot_state.h"

namespace sondrix::plotmodel {

QString toString(PlotType type)
{
    return core::printEnum(type);
}

QString toString(AxisScaleMode mode)
{
    return core::printEnum(mode);
}

QString AxisInfo::toString() const
{
    // The last call is qualified because this member's name hides the free toString overloads.
    return QStringLiteral("AxisInfo :: minVal: ") + doubleText(minVal) + QStringLiteral(", maxVal: ") +
           doubleText(maxVal) + QStringLiteral(", nValues: ") + QString::number(nValues) + QStringLiteral(", label: ") +
           label + QStringLiteral(", unit: ") + unit + QStringLiteral(", scaleMode: ") + plotmodel::toString(scaleMode);
}

PlotData PlotData::placeholder()
{
    PlotData data;
    data.plotType = PlotType::empty;
    // The payload is a PlotError as in failure(), so plotType, empty here and error there, tells
    // the two apart.
    data.plotData = std::make_shared<const PlotError>(PlotError{QStringLiteral("Rendering data")});
    return data;
}

PlotData PlotData::failure(const QString& message, std::vector<AxisValues> axisValues)
{
    PlotData data;
    data.plotType = PlotType::error;
    data.plotData = std::make_shared<const PlotError>(PlotError{message});
    data.axisValues = std::move(axisValues);
    return data;
}

}  // namespace sondrix::plotmodel
