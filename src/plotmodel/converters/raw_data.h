#pragma once
// The arrays fetched for one plot item, as the converters receive them.
// THREADING: holds arrays of the plot worker; made, transformed and dropped on that thread only.
#include <optional>

#include "arrays/base/ndarray.h"

namespace sondrix::plotmodel {

struct RawData {
    std::optional<arrays::NdArray> x;
    std::optional<arrays::NdArray> y;
    std::optional<arrays::NdArray> values;
    std::optional<arrays::NdArray> yErr;

    // Number of arrays present among x, y and values: 2 for line data, 3 for 2-D data.
    int nDim() const { return (x ? 1 : 0) + (y ? 1 : 0) + (values ? 1 : 0); }
    bool hasComplexData() const { return values && arrays::isComplex(values->dtype()); }
};

}  // namespace sondrix::plotmodel
