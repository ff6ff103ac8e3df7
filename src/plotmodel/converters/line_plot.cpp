/*
 * Turns each record into one sub-sampled line and gathers the limits of all records into common
 * axes. The array overloads of getLimits, isLinScale and subSampleXY only wrap their arguments in
 * RealValues and hand spans to the overloads that do the work. The converter calls the span
 * versions directly, so it wraps each array once per record.
 */
#include "plotmodel/converters/line_plot.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "plotmodel/axis_labels.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/processing/line_sampling.h"

namespace sondrix::plotmodel {

std::pair<double, double> getLimits(const arrays::NdArray& values, const arrays::NdArray* errors)
{
    const RealValues v(values);
    if (!errors) {
        return plotmodel::getLimits(v.span());
    }
    const RealValues e(*errors);
    return plotmodel::getLimits(v.span(), e.span());
}

bool isLinScale(const arrays::NdArray& x)
{
    return plotmodel::isLinScale(RealValues(x).span());
}

SubSampleData subSampleXY(const arrays::NdArray& x, const arrays::NdArray& y, const arrays::NdArray* yErr, double xMin,
                          double xMax)
{
    const RealValues xs(x);
    const RealValues ys(y);
    // Declared outside the branch because the span in errors points into it and is still read by
    // the call below.
    std::optional<RealValues> es;
    std::optional<std::span<const double>> errors;
    if (yErr) {
        es.emplace(*yErr);
        errors = es->span();
    }
    return plotmodel::subSampleXY(xs.span(), ys.span(), errors, xMin, xMax);
}

LinePlotData convertRawData2LinePlots(const std::vector<RawData>& records, const PlotState& state)
{
    const AxisLabels labels = state.returnAxisLabels();
    const std::vector<QString> lineLabels = state.returnGraphLabels();

    LinePlotData data;
    std::vector<double> xLimits;
    std::vector<double> yLimits;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RawData& record = records[i];
        if (!record.x || !record.values) {
            throw std::invalid_argument(
                "Cannot process the request. Not enough dimensions present in the data to plot.");
        }
        // Labels are matched by position, which needs equal counts; otherwise the lines are called
        // "label 0", "label 1" and so on.
        const QString label =
            records.size() == lineLabels.size() ? lineLabels[i] : QStringLiteral("label ") + QString::number(i);

        const RealValues xs(*record.x);
        const RealValues vs(*record.values);
        std::optional<RealValues> es;
        std::optional<std::span<const double>> errors;
        if (record.yErr) {
            es.emplace(*record.yErr);
            errors = es->span();
        }
        // Limits kept with the arrays: a zoom of the same data does not scan them again.
        const auto [xMin, xMax] = usableLimits(record.x->nanLimits());
        // Error bars take part in the y range, so the limits kept for the values alone do not
        // serve when errors are present.
        const auto [yMin, yMax] =
            errors ? plotmodel::getLimits(vs.span(), errors) : usableLimits(record.values->nanLimits());
        xLimits.insert(xLimits.end(), {xMin, xMax});
        yLimits.insert(yLimits.end(), {yMin, yMax});

        const LimitSelection chosen = state.currentAxisLimits().xLimits;
        // Each end is chosen on its own and only NaN means unset: (NaN, 5) over x from 0 to 10
        // samples 0 to 5.
        const double from = std::isnan(chosen.min) ? xMin : chosen.min;
        const double to = std::isnan(chosen.max) ? xMax : chosen.max;
        SubSampleData sampled = plotmodel::subSampleXY(xs.span(), vs.span(), errors, from, to);

        data.lines.push_back(
            LinePlotItem{label, std::move(sampled.x), std::move(sampled.y), std::move(sampled.yErr), sampled.step});
        // Stays set once one line exceeds the limit. All samples of the record count, not just
        // those in the zoomed range.
        data.isSubSampled = data.isSubSampled || static_cast<std::int64_t>(xs.size()) > kLinePointLimit;
    }
    // Records spanning 0 to 4 and 2 to 9 leave the list 0, 4, 2, 9 to reduce. These are full data
    // ranges, so a zoom does not narrow the axes.
    const auto [xLo, xHi] = plotmodel::getLimits(xLimits);
    const auto [yLo, yHi] = plotmodel::getLimits(yLimits);
    data.xAxis = AxisInfo{xLo, xHi, 0, labels.x.label(), labels.x.unit(), AxisScaleMode::linear};
    data.yAxis = AxisInfo{yLo, yHi, 0, labels.y.label(), labels.y.unit(), AxisScaleMode::linear};
    return data;
}

}  // namespace sondrix::plotmodel
