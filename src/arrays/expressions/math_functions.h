// Element-wise functions for real and complex arrays, and the closeness test of two reals.
#pragma once

#include "arrays/base/ndarray.h"

namespace sondrix::arrays {

NdArray log10(const NdArray& a);
// Magnitudes for complex elements; always a real array.
NdArray abs(const NdArray& a);
NdArray angle(const NdArray& a);
NdArray real(const NdArray& a);
NdArray imag(const NdArray& a);
// Real part of every element rotated by angle radians (counter-clockwise); a real array of a's shape.
NdArray complexRotate(const NdArray& a, double angle);

// Relative tolerance 1e-9, absolute tolerance 0 (never met); false when (a - b) / a is NaN.
bool isClose(double a, double b);

}  // namespace sondrix::arrays
