#pragma once
// Limits and sub-sampling of one line over plain spans of doubles: a line of more than 4000 points is
// cut to the zoomed window (plus a margin) and thinned by a power-of-two stride.
// THREADING: pure functions; safe from any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "plotmodel/plot_data.h"

namespace sondrix::plotmodel {

inline constexpr std::int64_t kLinePointLimit = 4000;
inline constexpr double kLineRangeMargin = 0.2;
inline constexpr std::int64_t kNarrowWindowSteps = 5;

// Relative closeness with tolerance 1e-9; false when (a - b) / a is NaN.
bool isCloseRelative(double a, double b);

// (NaN-ignoring minimum, maximum) of the values, widened by the error half-widths when given. Equal
// limits become (v - 1, v + 1); non-finite limits (0, 1). Throws std::invalid_argument when the error
// values and the values differ in length.
std::pair<double, double> getLimits(std::span<const double> values,
                                    std::optional<std::span<const double>> errors = std::nullopt);

// Whether x is evenly spaced; trailing NaN values (a file still being written) are ignored. A constant
// (zero-spacing) or shorter than two-element array is not evenly spaced.
bool isLinScale(std::span<const double> x);

// The rule of getLimits applied to a (NaN-ignoring minimum, maximum) pair already known.
std::pair<double, double> usableLimits(std::pair<double, double> limits);

// The largest power of two not above ceil(count / 4000); 1 for counts up to 4000.
std::int64_t subSampleStep(std::int64_t count);

// The points of one line to send for the x range [xMin, xMax]. Arrays of different lengths give each
// array's own part of the selected index range; the point-wise filter of uneven x stops at the
// shortest array.
SubSampleData subSampleXY(std::span<const double> x, std::span<const double> y,
                          std::optional<std::span<const double>> yErr, double xMin, double xMax);

}  // namespace sondrix::plotmodel
