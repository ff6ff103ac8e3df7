/*
 * Scans an array for its limits at most once and hands its values on as reals; copies of a
 * SharedArray work on one shared holder.
 */
#include "plotmodel/converters/raw_data.h"

#include <variant>

#include "plotmodel/converters/array_values.h"
#include "plotmodel/processing/nan_limits.h"

namespace sondrix::plotmodel {

SharedArray::SharedArray(arrays::NdArray array) : held_(std::make_shared<const Held>(Held{std::move(array), {}})) {}

SharedArray::SharedArray(arrays::NdArray array, std::pair<double, double> limits)
    : held_(std::make_shared<const Held>(Held{std::move(array), limits}))
{
}

std::pair<double, double> SharedArray::nanLimits() const
{
    if (!held_->limits) {
        // `limits` is mutable, so this writes through the pointer to const, and copies made
        // earlier see the result too.
        held_->limits = nanMinMaxOnCores(RealValues(held_->array).span());
    }
    return *held_->limits;
}

SharedReals SharedArray::reals() const
{
    const arrays::NdArray& a = held_->array;
    if (a.dtype() == arrays::DType::float64) {
        const double* data = std::get<double*>(a.getDataPointer());
        return SharedReals(held_, std::span<const double>(data, static_cast<std::size_t>(a.size())));
    }
    // The values are copied into a vector that the view owns, since `converted` ends with this
    // call.
    const RealValues converted(a);
    return SharedReals(std::vector<double>(converted.span().begin(), converted.span().end()));
}

}  // namespace sondrix::plotmodel
