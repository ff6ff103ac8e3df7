#pragma once
// Reading array elements as doubles without a per-element library call, and making arrays from doubles.
// THREADING: plot worker only, like the arrays themselves.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "arrays/base/ndarray.h"

namespace sondrix::plotmodel {

// The elements of a real array as doubles in row-major order. A float64 array is viewed in place (the
// view is valid while the array is neither changed nor dropped); other real types are copied. Throws
// std::invalid_argument for complex arrays, which need a complex mapping first.
class RealValues {
public:
    explicit RealValues(const arrays::NdArray& array);
    RealValues(const RealValues&) = delete;
    RealValues& operator=(const RealValues&) = delete;

    std::span<const double> span() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

private:
    std::vector<double> owned_;
    const double* data_ = nullptr;
    std::size_t size_ = 0;
};

// A new float64 array of the given shape (the product of the extents must be the number of values).
arrays::NdArray makeArray(std::span<const double> values, const std::vector<std::int64_t>& shape);
inline arrays::NdArray makeArray(std::span<const double> values)
{
    return makeArray(values, {static_cast<std::int64_t>(values.size())});
}

// For every step that computes on reals (axes, values, histograms, transforms): an integer array becomes a
// new float64 array of the same shape, kept in `converted` and returned; any other array is returned
// itself, uncopied. `array` may be the array held in `converted`.
const arrays::NdArray& asReals(const arrays::NdArray& array, std::optional<arrays::NdArray>& converted);

// A reduction result as a double (an integer widened, a complex value's real part).
double realOf(const arrays::Scalar& value);

}  // namespace sondrix::plotmodel
