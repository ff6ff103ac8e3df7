// Rearranging axes.
#pragma once

#include <cstdint>

#include "arrays/base/ndarray.h"

namespace sondrix::arrays {

// A new array with the two axes exchanged (negative axes count from the end).
NdArray swapaxes(const NdArray& a, int32_t axis1, int32_t axis2);

}  // namespace sondrix::arrays
