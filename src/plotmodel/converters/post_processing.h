#pragma once
// Transforms of fetched records before they become plot data: complex mapping, FFT, correlation,
// histogram and log scales, and the payloads of histograms and three-variable correlations.
// THREADING: plot worker only.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "plotmodel/converters/raw_data.h"
#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotmodel {

inline constexpr std::int64_t kDefaultHistogramBins = 50;

// Raised for a correlation of data it has no form for; its text is the type's name.
class UnimplementedError : public std::logic_error {
public:
    UnimplementedError() : std::logic_error("UnimplementedError") {}
};

struct LogFlags {
    bool x = false;
    bool y = false;
    bool z = false;
    bool operator==(const LogFlags&) const = default;
};

// Real values in place of complex ones, by the mapping's mode; real records are returned unchanged.
RawData& transformComplexData(RawData& record, const ComplexMapping& mapping);
// Spectra in place of signals: moduli of the real FFT over the non-negative frequencies. Throws
// std::invalid_argument when a transformed axis has a zero or non-finite spacing.
RawData& performFFT(RawData& record);
// One record of the first two: throws std::invalid_argument (fewer than two, different dimensionality,
// size or shape) or UnimplementedError.
std::vector<RawData> generateCorrelation(std::vector<RawData>&& records);
// Counts in place of values; throws std::invalid_argument for data other than 1-D and 2-D.
std::vector<RawData>& generateHistogram(std::vector<RawData>& records, std::int64_t histBins);

// True when the NaN-ignoring minimum is greater than 0.
bool canLog(const arrays::NdArray& a);
LogFlags checkLogApplicability(const RawData& record, LogFlags requested);
RawData& applyLogTransform(RawData& record, LogFlags flags);

LinePlotData convertRawData2histogram(const std::vector<RawData>& records, const PlotState& state);
Scatter3D convertRawData2scatter3D(const std::vector<RawData>& records, const PlotState& state);

}  // namespace sondrix::plotmodel
