// Histogram with equal bins.
#pragma once

#include "arrays/base/ndarray.h"

namespace sondrix::arrays {

struct Histogram {
    NdArray counts;  // nbins counts as float64
    NdArray edges;   // nbins + 1 float64 bin edges
};

// Counts of the elements in nbins equal bins between min and max; a value equal to max falls into the
// last bin, values outside and NaN are not counted.
Histogram histogramLinBin(const NdArray& a, int nbins, double min, double max);

}  // namespace sondrix::arrays
