#pragma once
// The values a variable's "_FillValue" and "missing_value" attributes name (the latter may be a list, each
// entry counting): elements equal to one of them are no data and become NaN when the plot engine reads the
// variable. Equality is taken in the element type as read (the variable's stored type; unsigned 32-bit
// values read as 64-bit integers, which keeps them exact); an integer array with such an element becomes
// 64-bit reals. Nothing else of the conventions (valid ranges, scale and offset, the library's default fill)
// is applied.
// THREADING: plot engine worker thread only, like the arrays and attributes it reads.
#include <cstdint>
#include <vector>

#include "arrays/base/ndarray.h"
#include "hdf5/attribute_mgr.h"

namespace sondrix::plotengine {

struct FillValues {
    std::vector<std::int64_t> integers;
    // Real-valued entries, and unsigned 64-bit ones above the signed range.
    std::vector<double> reals;

    bool empty() const { return integers.empty() && reals.empty(); }
};

// The entries of "_FillValue" and "missing_value" of an object; an attribute that is no number or list of
// numbers names nothing.
FillValues readFillValues(const hdf5::AttributeMgr& attr);

// `array` with every element equal to a fill value replaced by NaN: in place for real arrays, as a new
// float64 array for integer arrays that hold one. Complex arrays are left alone.
void maskFillValues(arrays::NdArray& array, const FillValues& fills);

}  // namespace sondrix::plotengine
