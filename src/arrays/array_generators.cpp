/*
 * Fills new arrays with computed values and turns single numbers into arrays. The variant
 * overloads of asarray unpack their argument and hand it to the overload for the type found.
 */
#include "arrays/array_generators.h"

namespace sondrix::arrays {

NdArray linspace(int64_t count, double start, double stop)
{
    NdArray result = zeros({count});
    // There are count - 1 gaps between count values: 5 values from 0 to 1 give a step of 0.25. The
    // last value is computed like the others, so rounding can leave it slightly off stop.
    const double step = (stop - start) / static_cast<double>(count - 1);
    double* data = std::get<double*>(result.getDataPointer());
    for (int64_t i = 0; i < count; ++i) {
        data[i] = static_cast<double>(i) * step + start;
    }
    return result;
}

NdArray arange(int64_t n)
{
    NdArray result = NdArray::fromShape({n});
    double* data = std::get<double*>(result.getDataPointer());
    for (int64_t i = 0; i < n; ++i) {
        data[i] = static_cast<double>(i);
    }
    return result;
}

NdArray asarray(NdArray&& x)
{
    return std::move(x);
}

NdArray asarray(double x)
{
    return NdArray::fromList({x});
}

NdArray asarray(int64_t x)
{
    return NdArray::fromList({x});
}

NdArray asarray(const Scalar& x)
{
    if (const auto* d = std::get_if<double>(&x)) {
        return asarray(*d);
    }
    if (const auto* i = std::get_if<int64_t>(&x)) {
        return asarray(*i);
    }
    // Only a Complex gets this far.
    throw ArrayError("Invalid data type");
}

NdArray asarray(ArrayOrScalar&& x)
{
    if (auto* a = std::get_if<NdArray>(&x)) {
        return std::move(*a);
    }
    return asarray(std::get<Scalar>(x));
}

NdArray empty(const std::vector<int64_t>& shape)
{
    return NdArray::fromShape(shape);
}

NdArray zeros(const std::vector<int64_t>& shape)
{
    return NdArray::fromShape(shape);
}

}  // namespace sondrix::arrays
