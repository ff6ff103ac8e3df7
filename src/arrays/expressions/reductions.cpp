/*
 * Looks up library reductions by symbol name and turns their results into arrays or scalars. The
 * NaN-ignoring reductions go through reduceOver with an axis list, plain min and max through
 * firstOf, and normalize keeps the whole array.
 */
#include "arrays/expressions/reductions.h"

#include <algorithm>

#include "arrays/expressions/call_library.h"

namespace sondrix::arrays {

namespace {

using AxesFn = void* (*)(void*, const int64_t*, int);
using WholeFn = void* (*)(void*);

ArrayOrScalar reduceOver(const NdArray& a, const char* symbol, const char* name, std::vector<int64_t> axes)
{
    auto fn = detail::lookup<AxesFn>(symbol);
    // Negative axes are passed on as they are; the library counts them from the end.
    std::sort(axes.begin(), axes.end());
    // unique drops only adjacent repeats, hence the sort before it: {2, 0, 2} becomes {0, 2}.
    axes.erase(std::unique(axes.begin(), axes.end()), axes.end());
    auto buffer = NdArray::intListToCArray(axes);
    NdArray result = detail::wrapResult(fn(a.handle(), buffer.get(), static_cast<int>(axes.size())), name);
    // With as many distinct axes as dimensions nothing is left to index, so the first element is
    // the whole result.
    if (static_cast<int>(axes.size()) == a.ndim()) {
        return result.flat()[0];
    }
    return result;
}

// For three dimensions this gives {0, 1, 2}. The full list makes reduceOver return its Scalar
// alternative, which the std::get in nanmin and nanmax relies on.
std::vector<int64_t> everyAxis(const NdArray& a)
{
    std::vector<int64_t> axes(static_cast<std::size_t>(a.ndim()));
    for (std::size_t i = 0; i < axes.size(); ++i) {
        axes[i] = static_cast<int64_t>(i);
    }
    return axes;
}

Scalar firstOf(const NdArray& a, const char* symbol, const char* name)
{
    auto fn = detail::lookup<WholeFn>(symbol);
    return detail::wrapResult(fn(a.handle()), name).flat()[0];
}

}  // namespace

Scalar nanmin(const NdArray& a)
{
    return std::get<Scalar>(reduceOver(a, "nanmin_variant_array", "nanmin", everyAxis(a)));
}

Scalar nanmax(const NdArray& a)
{
    return std::get<Scalar>(reduceOver(a, "nanmax_variant_array", "nanmax", everyAxis(a)));
}

ArrayOrScalar nanmean(const NdArray& a, const std::optional<std::vector<int64_t>>& axes)
{
    return reduceOver(a, "nanmean_variant_array", "nanmean", axes ? *axes : everyAxis(a));
}

Scalar min(const NdArray& a)
{
    return firstOf(a, "min_variant_array", "min");
}

Scalar max(const NdArray& a)
{
    return firstOf(a, "max_variant_array", "max");
}

NdArray normalize(const NdArray& a)
{
    auto fn = detail::lookup<WholeFn>("normalize_variant_array");
    return detail::wrapResult(fn(a.handle()), "normalize");
}

}  // namespace sondrix::arrays
