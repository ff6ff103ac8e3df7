/*
 * Turns arrays of real element types into plain doubles for the plot code, and doubles back into
 * arrays. RealValues views or copies the elements, makeArray allocates and fills a new array, and
 * asReals chains the two for integer input. Both single scalars and the element-by-element copy go
 * through realOf.
 */
#include "plotmodel/converters/array_values.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace sondrix::plotmodel {

RealValues::RealValues(const arrays::NdArray& array)
{
    const arrays::DType type = array.dtype();
    if (arrays::isComplex(type)) {
        throw std::invalid_argument("Complex values must be mapped to real values before they are plotted");
    }
    size_ = static_cast<std::size_t>(array.size());
    if (type == arrays::DType::float64) {
        data_ = std::get<double*>(array.getDataPointer());
        return;
    }
    if (type == arrays::DType::float32) {
        owned_ = array.asTypedList();
    } else {
        owned_.reserve(size_);
        const auto flat = array.flat();
        for (std::size_t i = 0; i < size_; ++i) {
            owned_.push_back(realOf(flat[static_cast<std::int64_t>(i)]));
        }
    }
    // Taken only once owned_ is complete, because growing the vector could move its buffer.
    data_ = owned_.data();
}

arrays::NdArray makeArray(std::span<const double> values, const std::vector<std::int64_t>& shape)
{
    arrays::NdArray array = arrays::NdArray::fromShape(shape, arrays::DType::float64);
    // The copy below runs for the length of the span, so a mismatch must stop here; shape {2, 3}
    // takes exactly six values.
    if (static_cast<std::size_t>(array.size()) != values.size()) {
        throw std::invalid_argument("An array of " + std::to_string(array.size()) + " elements cannot hold " +
                                    std::to_string(values.size()) + " values");
    }
    double* data = std::get<double*>(array.getDataPointer());
    std::copy(values.begin(), values.end(), data);
    return array;
}

const arrays::NdArray& asReals(const arrays::NdArray& array, std::optional<arrays::NdArray>& converted)
{
    if (!arrays::isInteger(array.dtype())) {
        return array;
    }
    // Built in full before converted is assigned, because array may refer to the very object that
    // converted holds.
    arrays::NdArray reals = makeArray(RealValues(array).span(), array.shape());
    converted = std::move(reals);
    return *converted;
}

double realOf(const arrays::Scalar& value)
{
    return std::visit(
        [](const auto& v) -> double {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, arrays::Complex>) {
                return v.real();
            } else {
                return static_cast<double>(v);
            }
        },
        value);
}

}  // namespace sondrix::plotmodel
