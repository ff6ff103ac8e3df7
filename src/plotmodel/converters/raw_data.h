#pragma once
// The arrays fetched for one plot item, as the converters receive them.
// THREADING: holds arrays of the plot worker; made, transformed and dropped on that thread only. What leaves
// the worker is a SharedReals view (`reals()`), never the array itself.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "arrays/base/ndarray.h"
#include "plotmodel/shared_reals.h"

namespace sondrix::plotmodel {

// One array of a record, read only: the dataset cache's own array where it is used as read (every copy of
// this value shares it), or a new array that a transform made. Its NaN-ignoring limits are worked out once
// and kept with the array, so a re-render of the same data (a zoom) does not scan it again.
class SharedArray {
public:
    SharedArray(arrays::NdArray array);  // NOLINT(google-explicit-constructor): transforms assign new arrays
    // With its limits already known (worked out while it was read).
    SharedArray(arrays::NdArray array, std::pair<double, double> limits);

    const arrays::NdArray& array() const { return held_->array; }
    operator const arrays::NdArray&() const { return held_->array; }  // NOLINT(google-explicit-constructor)

    int ndim() const { return held_->array.ndim(); }
    std::vector<std::int64_t> shape() const { return held_->array.shape(); }
    std::int64_t size() const { return held_->array.size(); }
    arrays::DType dtype() const { return held_->array.dtype(); }

    // (NaN-ignoring minimum, maximum), (NaN, NaN) when there is no number; real arrays only.
    std::pair<double, double> nanLimits() const;
    // The values as reals: a float64 array is viewed in place (the view keeps it alive), others are converted.
    SharedReals reals() const;
    // Whether both share one array.
    bool sameArray(const SharedArray& other) const { return held_ == other.held_; }

private:
    struct Held {
        arrays::NdArray array;
        mutable std::optional<std::pair<double, double>> limits;  // worker thread only
    };
    std::shared_ptr<const Held> held_;
};

struct RawData {
    std::optional<SharedArray> x;
    std::optional<SharedArray> y;
    std::optional<SharedArray> values;
    std::optional<SharedArray> yErr;

    // Number of arrays present among x, y and values: 2 for line data, 3 for 2-D data.
    int nDim() const { return (x ? 1 : 0) + (y ? 1 : 0) + (values ? 1 : 0); }
    bool hasComplexData() const { return values && arrays::isComplex(values->dtype()); }
};

}  // namespace sondrix::plotmodel
