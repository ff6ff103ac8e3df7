// Real-input Fourier transforms and their frequency axis.
#pragma once

#include <cstdint>

#include "arrays/base/ndarray.h"

namespace sondrix::arrays {

// complex128 array: along the last axis n samples give n div 2 + 1 values (unscaled).
NdArray rfft(const NdArray& a);
// complex128 array: the real-input transform of the last axis, then the full transform of the one before.
NdArray rfft2(const NdArray& a);
// The n div 2 + 1 frequencies k / (n * d) of rfft.
NdArray rFFTfreq(int64_t n, double d);

}  // namespace sondrix::arrays
