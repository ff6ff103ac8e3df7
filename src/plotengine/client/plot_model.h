#pragma once
// The model of one shown plot: the only owner of the plot's current state. Views read it and change it
// through the setters; each setter that changes a value hands the new state to the plot's engine request
// (validate, store, send) and then emits one changed() saying what changed. A setter given the value the
// state already holds does nothing.
// THREADING: main thread only; what reaches the worker is a copy behind a shared_ptr<const PlotState>.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QFlags>
#include <QObject>
#include <QPointer>

#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

class PlotStream;

enum class PlotChangeFlag : unsigned {
    selection = 0x1,  // roles, slice positions, average ranges (and so the state code)
    limits = 0x2,     // axis limits
    settings = 0x4,   // FFT, histogram, bins, log flags, complex mapping
    colors = 0x8,     // colour limits and stops
};
Q_DECLARE_FLAGS(PlotChange, PlotChangeFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(PlotChange)

class PlotModel : public QObject {
    Q_OBJECT
public:
    // Receives every new state before the model takes it; throws to refuse it.
    using UpdateRequest = std::function<void(const PlotState&)>;

    // Starts from the stream's current state and sends every change through the stream. Once the stream is
    // gone, changes stay in the model only.
    explicit PlotModel(PlotStream& stream, QObject* parent = nullptr);
    PlotModel(PlotState state, UpdateRequest request, QObject* parent = nullptr);

    const PlotState& state() const { return state_; }
    // The limits of the current configuration; the first lookup of a configuration stores its default entry
    // (no request, no signal: no value the views see has changed). The reference holds until the next
    // change.
    const AxisLimitSelection& axisLimits() { return state_.axisLimits(); }

    // The number of coordinate values of each active dimension, from the newest plot data; slice positions
    // and average ranges are clamped into them. Unknown (no plot data yet): only negative indexes are clamped.
    void setDimensionLengths(std::vector<std::int64_t> lengths) { lengths_ = std::move(lengths); }
    // Takes the dimension lengths from plot data whose axis values match the active dimensions.
    void takeDimensionLengths(const PlotData& data);

    // Selection. Every setter throws std::invalid_argument with the state's validation text for a selection
    // the current mode forbids (a second x axis in normal mode, ...), and std::out_of_range for a dimension
    // index past the active dimensions.
    void setAxisSelections(const std::vector<AxisSelection>& selections);
    void setAxisSelectionType(std::size_t dim, AxisSelectionType type);
    void setSliceIndex(std::size_t dim, std::int64_t index);
    void setAverageRange(std::size_t dim, std::int64_t start, std::optional<std::int64_t> stop);

    // Limits: NaN means automatic; an infinite limit is refused (std::invalid_argument).
    void setXLimits(LimitSelection limits);
    void setYLimits(LimitSelection limits);
    void setAxisLimits(LimitSelection x, LimitSelection y);
    void setColorLimits(double min, double max);
    // Positions are clamped into [0, 1]; a NaN position is refused (std::invalid_argument).
    void setColorStops(std::vector<ColorStop> stops);

    // Settings.
    void setReturnFFT(bool value);
    void setReturnHistogram(bool value);
    void setHistBins(std::int64_t bins);  // negative counts are clamped to 0
    void setXLog(bool value);
    void setYLog(bool value);
    void setZLog(bool value);
    // A NaN or infinite rotation angle is refused (std::invalid_argument).
    void setComplexMapping(ComplexMapping mapping);

signals:
    void changed(sondrix::plotengine::PlotChange change);

private:
    // Applies the edit to a copy; when anything differs, validates, requests, takes the copy and signals.
    template <typename Edit>
    void apply(Edit edit);
    void setLimits(std::optional<LimitSelection> x, std::optional<LimitSelection> y);
    std::int64_t clampIndex(std::size_t dim, std::int64_t index) const;
    void checkDimension(std::size_t dim) const;

    PlotState state_;
    UpdateRequest request_;
    std::vector<std::int64_t> lengths_;
};

}  // namespace sondrix::plotengine
