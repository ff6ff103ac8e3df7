#include "vexa_array.h"

namespace vexa {

namespace {
thread_local std::string lastError;
}

void setLastError(const std::string& text)
{
    lastError = text;
}

}  // namespace vexa

extern "C" VEXA_API const char* get_last_error_message(void)
{
    return vexa::lastError.c_str();
}

namespace vexa {

Array& arrayOf(void* handle)
{
    if (handle == nullptr) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null array handle");
    }
    return *static_cast<Array*>(handle);
}

Shape shapeOf(const Array& a)
{
    return std::visit([](const auto& x) { return Shape(x.shape().begin(), x.shape().end()); }, a.data);
}

std::size_t sizeOf(const Array& a)
{
    return std::visit([](const auto& x) { return static_cast<std::size_t>(x.size()); }, a.data);
}

Shape shapeFromC(int ndim, const int64_t* shape)
{
    if (ndim < 1) {
        throw Failure(VEXA_ERR_INVALID_ARG, "an array needs at least one axis, got " + std::to_string(ndim));
    }
    if (shape == nullptr) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null shape");
    }
    Shape out;
    std::size_t total = 1;
    for (int i = 0; i < ndim; ++i) {
        if (shape[i] < 0) {
            throw Failure(VEXA_ERR_INVALID_ARG,
                          "negative extent " + std::to_string(shape[i]) + " at axis " + std::to_string(i));
        }
        const auto extent = static_cast<std::size_t>(shape[i]);
        if (extent != 0 && total > std::numeric_limits<int32_t>::max() / extent) {
            throw Failure(VEXA_ERR_MEMORY_ALLOCATION, "array too large");
        }
        total *= extent;
        out.push_back(extent);
    }
    return out;
}

std::vector<AxisSelection> selectionOf(const Shape& shape, const int64_t* starts, const int64_t* stops,
                                       const int64_t* steps, int n)
{
    if (n != static_cast<int>(shape.size())) {
        throw Failure(VEXA_ERR_DIMENSION_MISMATCH, "selection of " + std::to_string(n) + " axes on an array of " +
                                                       std::to_string(shape.size()) + " axes");
    }
    if (n > 0 && (starts == nullptr || stops == nullptr || steps == nullptr)) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null selection list");
    }
    std::vector<AxisSelection> out;
    for (int i = 0; i < n; ++i) {
        const auto extent = static_cast<int64_t>(shape[i]);
        const int64_t start = starts[i], stop = stops[i], step = steps[i];
        const std::string axis = " on axis " + std::to_string(i);
        if (step <= 0) {
            throw Failure(VEXA_ERR_INVALID_ARG, "step must be positive, got " + std::to_string(step) + axis);
        }
        if (start == stop) {
            if (start < 0 || start >= extent) {
                throw Failure(VEXA_ERR_OUT_OF_BOUNDS, "index " + std::to_string(start) + " out of bounds for extent " +
                                                          std::to_string(extent) + axis);
            }
            out.push_back({static_cast<std::size_t>(start), 1, 1});
            continue;
        }
        if (start < 0 || start >= extent || stop < 0 || stop > extent) {
            if (!(start > stop && stop >= 0 && start <= extent)) {
                throw Failure(VEXA_ERR_OUT_OF_BOUNDS, "range " + std::to_string(start) + ":" + std::to_string(stop) +
                                                          " out of bounds for extent " + std::to_string(extent) + axis);
            }
        }
        const std::size_t count = start < stop ? static_cast<std::size_t>((stop - start + step - 1) / step) : 0;
        out.push_back({static_cast<std::size_t>(std::max<int64_t>(start, 0)), static_cast<std::size_t>(step), count});
    }
    return out;
}

}  // namespace vexa
