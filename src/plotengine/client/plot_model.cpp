/*
 * Turns an edit of a shown plot into a changed copy of its state, which replaces the old state
 * once it has been validated and the engine request has accepted it. The setters clamp or refuse
 * their arguments and end in apply(), which compares the old and the new state to decide whether
 * anything is requested or signalled. Dimension lengths arrive separately, from plot data, and
 * only narrow the indexes passed to later calls.
 */
#include "plotengine/client/plot_model.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "plotengine/client/plot_client.h"

namespace sondrix::plotengine {

namespace {

std::vector<std::vector<AxisSelection>> selectionsOf(const PlotState& state)
{
    std::vector<std::vector<AxisSelection>> all;
    for (const auto& item : state.plotItems) {
        auto& selections = all.emplace_back();
        for (const auto& dim : item.dims) {
            selections.push_back(dim.axisSelection);
        }
    }
    return all;
}

// Returns a default by value for an unknown code and stores nothing, so comparing two states
// leaves both untouched.
AxisLimitSelection limitsAt(const PlotState& state, std::int64_t code)
{
    for (const auto& [key, limits] : state.axisLimitsByStateCode) {
        if (key == code) {
            return limits;
        }
    }
    return AxisLimitSelection{};
}

// What differs between two states; a configuration without an entry counts as having the default limits.
PlotChange differences(const PlotState& before, const PlotState& after)
{
    PlotChange change;
    if (selectionsOf(before) != selectionsOf(after)) {
        change |= PlotChangeFlag::selection;
    }
    if (!(before.plotSettings == after.plotSettings)) {
        change |= PlotChangeFlag::settings;
    }
    // The codes of both states are merged, so an entry present on one side only is still compared:
    // with codes {3} before and {3, 5} after, code 5 is checked against the defaults.
    std::set<std::int64_t> codes;
    for (const auto* state : {&before, &after}) {
        for (const auto& entry : state->axisLimitsByStateCode) {
            codes.insert(entry.first);
        }
    }
    for (const auto code : codes) {
        const AxisLimitSelection a = limitsAt(before, code);
        const AxisLimitSelection b = limitsAt(after, code);
        if (!(a.xLimits == b.xLimits) || !(a.yLimits == b.yLimits)) {
            change |= PlotChangeFlag::limits;
        }
        if (!(a.colorLimits == b.colorLimits)) {
            change |= PlotChangeFlag::colors;
        }
    }
    return change;
}

void checkLimit(double value)
{
    if (std::isinf(value)) {
        throw std::invalid_argument("A limit must be a number or automatic (NaN)");
    }
}

}  // namespace

PlotModel::PlotModel(PlotStream& stream, QObject* parent) : QObject(parent), state_(stream.plotState())
{
    // The request may outlive the stream; the QPointer turns null when the stream is destroyed,
    // where a captured reference would dangle.
    QPointer<PlotStream> guarded(&stream);
    request_ = [guarded](const PlotState& state) {
        if (guarded) {
            guarded->plotUpdateRequest(state);
        }
    };
    takeDimensionLengths(stream.lastPlotData());
    connect(&stream, &PlotStream::stream, this, &PlotModel::takeDimensionLengths);
}

PlotModel::PlotModel(PlotState state, UpdateRequest request, QObject* parent)
    : QObject(parent), state_(std::move(state)), request_(std::move(request))
{
}

void PlotModel::takeDimensionLengths(const PlotData& data)
{
    // Data with another number of axes than the active dimensions, say one axis for two
    // dimensions, cannot be matched to them; the earlier lengths then stay.
    if (state_.plotItems.empty() || data.axisValues.empty() ||
        data.axisValues.size() != state_.plotItems.front().activeDimCount()) {
        return;
    }
    std::vector<std::int64_t> lengths;
    for (const auto& axis : data.axisValues) {
        lengths.push_back(static_cast<std::int64_t>(axis.values.size()));
    }
    lengths_ = std::move(lengths);
}

template <typename Edit>
void PlotModel::apply(Edit edit)
{
    PlotState next = state_;
    edit(next);
    const PlotChange change = differences(state_, next);
    if (!change) {
        return;
    }
    // Validation and request both come before the store: either may throw, and state_ is then
    // unchanged and nothing is emitted.
    next.validateState();
    if (request_) {
        request_(next);
    }
    // Stored before the signal, so a slot that reads state() sees the new values.
    state_ = std::move(next);
    emit changed(change);
}

void PlotModel::checkDimension(std::size_t dim) const
{
    // Counts the dimensions of the first item; a plot without items has none, so each index is
    // refused. The setters index their selection lists unchecked and depend on this call.
    const std::size_t n = state_.plotItems.empty() ? 0 : state_.plotItems.front().activeDimCount();
    if (dim >= n) {
        throw std::out_of_range("Dimension " + std::to_string(dim) + " is outside the " + std::to_string(n) +
                                " dimensions of the plot");
    }
}

std::int64_t PlotModel::clampIndex(std::size_t dim, std::int64_t index) const
{
    // With a length of 10, index 12 becomes 9 and -3 becomes 0. A length of 0 sets no upper bound,
    // as the last index would be -1.
    index = std::max<std::int64_t>(index, 0);
    if (dim < lengths_.size() && lengths_[dim] > 0) {
        index = std::min(index, lengths_[dim] - 1);
    }
    return index;
}

void PlotModel::setAxisSelections(const std::vector<AxisSelection>& selections)
{
    apply([&](PlotState& next) { next.updateAxisSelection(selections); });
}

void PlotModel::setAxisSelectionType(std::size_t dim, AxisSelectionType type)
{
    checkDimension(dim);
    // A copy: editing state_ in place would leave apply() no difference to find.
    auto selections = state_.axisSelection();
    selections[dim].type = type;
    setAxisSelections(selections);
}

void PlotModel::setSliceIndex(std::size_t dim, std::int64_t index)
{
    checkDimension(dim);
    auto selections = state_.axisSelection();
    selections[dim].sliceIndex = clampIndex(dim, index);
    setAxisSelections(selections);
}

void PlotModel::setAverageRange(std::size_t dim, std::int64_t start, std::optional<std::int64_t> stop)
{
    checkDimension(dim);
    auto selections = state_.axisSelection();
    // The start must name an element, the stop may be one past the last: with a length of 10,
    // start 12 becomes 9 and stop 12 becomes 10. A missing stop stays missing.
    start = clampIndex(dim, start);
    if (stop) {
        // The stop may name the end of the axis itself.
        stop = std::max<std::int64_t>(*stop, 0);
        if (dim < lengths_.size() && lengths_[dim] > 0) {
            stop = std::min(*stop, lengths_[dim]);
        }
    }
    selections[dim].range = AverageRange{start, stop};
    setAxisSelections(selections);
}

void PlotModel::setLimits(std::optional<LimitSelection> x, std::optional<LimitSelection> y)
{
    // Both axes are checked first and then set in one edit, so a call for two axes emits at most
    // one changed().
    for (const auto& limits : {x, y}) {
        if (limits) {
            checkLimit(limits->min);
            checkLimit(limits->max);
        }
    }
    apply([&](PlotState& next) {
        AxisLimitSelection& current = next.axisLimits();
        if (x) {
            current.xLimits = *x;
        }
        if (y) {
            current.yLimits = *y;
        }
    });
}

void PlotModel::setXLimits(LimitSelection limits)
{
    setLimits(limits, std::nullopt);
}

void PlotModel::setYLimits(LimitSelection limits)
{
    setLimits(std::nullopt, limits);
}

void PlotModel::setAxisLimits(LimitSelection x, LimitSelection y)
{
    setLimits(x, y);
}

void PlotModel::setColorLimits(double min, double max)
{
    checkLimit(min);
    checkLimit(max);
    apply([&](PlotState& next) {
        AxisLimitSelection& current = next.axisLimits();
        current.colorLimits.min = min;
        current.colorLimits.max = max;
    });
}

void PlotModel::setColorStops(std::vector<ColorStop> stops)
{
    for (auto& stop : stops) {
        // Tested before clamping because a NaN compares false with both bounds and would pass
        // through std::clamp unchanged. Other positions are moved: 1.5 becomes 1.0.
        if (std::isnan(stop.position)) {
            throw std::invalid_argument("A colour stop needs a position");
        }
        stop.position = std::clamp(stop.position, 0.0, 1.0);
    }
    apply([&](PlotState& next) { next.axisLimits().colorLimits.heatmapColors = stops; });
}

void PlotModel::setReturnFFT(bool value)
{
    apply([&](PlotState& next) { next.setReturnFFT(value); });
}

void PlotModel::setReturnHistogram(bool value)
{
    apply([&](PlotState& next) { next.setReturnHistogram(value); });
}

void PlotModel::setHistBins(std::int64_t bins)
{
    apply([&](PlotState& next) { next.plotSettings.histBins = std::max<std::int64_t>(bins, 0); });
}

void PlotModel::setXLog(bool value)
{
    apply([&](PlotState& next) { next.plotSettings.xLog = value; });
}

void PlotModel::setYLog(bool value)
{
    apply([&](PlotState& next) { next.plotSettings.yLog = value; });
}

void PlotModel::setZLog(bool value)
{
    apply([&](PlotState& next) { next.plotSettings.zLog = value; });
}

void PlotModel::setComplexMapping(ComplexMapping mapping)
{
    // Refused before the edit, so no copy is made and no request sent.
    if (!std::isfinite(mapping.rotationAngle)) {
        throw std::invalid_argument("The rotation angle must be a number");
    }
    apply([&](PlotState& next) { next.plotSettings.complexMapping = mapping; });
}

}  // namespace sondrix::plotengine
