// Reductions: NaN-ignoring minimum, maximum and mean, plain minimum and maximum, normalisation.
#pragma once

#include <optional>
#include <vector>

#include "arrays/base/ndarray.h"

namespace sondrix::arrays {

// Over every axis, NaN ignored: a real for real arrays, an integer for integer arrays, a Complex for
// complex arrays (ordered by real part, then imaginary part).
Scalar nanmin(const NdArray& a);
Scalar nanmax(const NdArray& a);
// Mean over the given axes (every axis when none is given), NaN ignored. Duplicates are dropped; a
// scalar when the axes cover every axis, else a new array. An empty list returns the elements unreduced.
ArrayOrScalar nanmean(const NdArray& a, const std::optional<std::vector<int64_t>>& axes = std::nullopt);
// Over every element; a NaN element makes the result NaN.
Scalar min(const NdArray& a);
Scalar max(const NdArray& a);
// Scaled linearly so that the smallest element becomes 0 and the largest 1 (NaN ignored, stays NaN).
NdArray normalize(const NdArray& a);

}  // namespace sondrix::arrays
