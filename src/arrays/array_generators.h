// Array generators: evenly spaced values, counting ranges, zero arrays, numbers as arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "arrays/base/ndarray.h"

namespace sondrix::arrays {

// count float64 values from start to stop inclusive (count 1 gives NaN; count < 1 raises ArrayError).
NdArray linspace(int64_t count, double start, double stop);
// float64 values 0.0, 1.0, ..., n - 1.
NdArray arange(int64_t n);
// An array is returned itself; a number becomes a one-element float64 array; a Complex raises
// ArrayError "Invalid data type".
NdArray asarray(NdArray&& x);
NdArray asarray(double x);
NdArray asarray(int64_t x);
NdArray asarray(const Scalar& x);
NdArray asarray(ArrayOrScalar&& x);
// float64 zeros of that shape (the two are the same operation).
NdArray empty(const std::vector<int64_t>& shape);
NdArray zeros(const std::vector<int64_t>& shape);

}  // namespace sondrix::arrays
