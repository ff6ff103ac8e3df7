/*
 * Gathers the numbers held by two attributes and replaces matching array elements with NaN.
 * readFillValues sorts the numbers into an integer list and a real list; maskFillValues dispatches
 * on the array's element type, turns both lists into values of that type and compares by plain
 * equality. The fills are read first and passed in unchanged, so one FillValues can serve several
 * arrays.
 */
#include "plotengine/engine/fill_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace sondrix::plotengine {

namespace {

void addNumber(FillValues& out, auto value)
{
    using T = decltype(value);
    if constexpr (std::is_floating_point_v<T>) {
        out.reals.push_back(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        // An unsigned value within the signed range joins the integers and stays exact; a larger
        // one becomes a double. So 9223372036854775807 is kept as an integer, while
        // 9223372036854775808 goes to the reals as 2^63.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            out.reals.push_back(static_cast<double>(value));
        } else {
            out.integers.push_back(static_cast<std::int64_t>(value));
        }
    } else {
        out.integers.push_back(static_cast<std::int64_t>(value));
    }
}

void collect(FillValues& out, const hdf5::AttrValue& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_arithmetic_v<T>) {
                addNumber(out, v);
            } else if constexpr (std::is_same_v<T, hdf5::AttrList>) {
                for (const auto& item : v) {
                    collect(out, item);
                }
            } else if constexpr (requires { typename T::value_type; }) {
                // Containers of numbers contribute their elements; one of non-numbers, such as a
                // string with its characters, adds nothing.
                if constexpr (std::is_arithmetic_v<typename T::value_type>) {
                    for (const auto element : v) {
                        addNumber(out, element);
                    }
                }
            }
        },
        value.value);
}

// The fill values as elements of type T, each only when T holds it exactly (a fill of another type that T
// cannot represent matches no element).
template <typename T>
std::vector<T> asElements(const FillValues& fills)
{
    std::vector<T> out;
    const auto add = [&](auto value) {
        using V = decltype(value);
        // The range test has to come before the cast, because converting an out-of-range real to
        // an integer is undefined. For a signed 16-bit T, -32768 passes and 40000 is dropped.
        if constexpr (std::is_integral_v<T>) {
            if (value < static_cast<V>(std::numeric_limits<T>::min()) ||
                value > static_cast<V>(std::numeric_limits<T>::max())) {
                return;
            }
        } else if constexpr (std::is_floating_point_v<V>) {
            // Infinity passes, since a float holds it exactly; a finite 1e300 is beyond a 32-bit
            // float and is dropped before the cast.
            if (std::isfinite(value) && std::abs(value) > static_cast<V>(std::numeric_limits<T>::max())) {
                return;
            }
        }
        // Casting to T and back exposes any loss: 1.5 as an integer returns as 1.0, and 16777217
        // as a 32-bit float returns as 16777216, so neither is kept.
        const auto element = static_cast<T>(value);
        if constexpr (std::is_floating_point_v<T> && std::is_integral_v<V>) {
            // Converting back is defined only inside the integer range.
            if (std::abs(static_cast<double>(element)) >= 0x1p63 || static_cast<V>(element) != value) {
                return;
            }
        } else if (static_cast<V>(element) != value) {
            return;
        }
        out.push_back(element);
    };
    for (const auto i : fills.integers) {
        add(i);
    }
    for (const auto r : fills.reals) {
        // A NaN fill equals nothing, and NaN elements are no data already.
        if (std::isnan(r)) {
            continue;
        }
        if constexpr (std::is_integral_v<T>) {
            // Beyond this no integer element of any width can equal it (and the conversion would overflow).
            if (std::abs(r) >= 0x1p63) {
                continue;
            }
        }
        add(r);
    }
    return out;
}

template <typename T>
void maskTyped(arrays::NdArray& array, T* data, const FillValues& fills)
{
    const std::vector<T> values = asElements<T>(fills);
    if (values.empty()) {
        return;
    }
    const auto n = static_cast<std::size_t>(array.size());
    const auto isFill = [&](T element) { return std::find(values.begin(), values.end(), element) != values.end(); };
    if constexpr (std::is_floating_point_v<T>) {
        for (std::size_t i = 0; i < n; ++i) {
            if (isFill(data[i])) {
                data[i] = std::numeric_limits<T>::quiet_NaN();
            }
        }
    } else {
        // Searching before allocating lets an integer array without fills keep its type and
        // storage.
        const auto first = std::find_if(data, data + n, isFill);
        if (first == data + n) {
            return;
        }
        arrays::NdArray reals = arrays::NdArray::fromShape(array.shape(), arrays::DType::float64);
        double* out = std::get<double*>(reals.getDataPointer());
        for (std::size_t i = 0; i < n; ++i) {
            // The test uses the original integer, not the converted double, so rounding of large
            // values cannot create a false match.
            out[i] = isFill(data[i]) ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(data[i]);
        }
        // This must come last: data points into the old array and is not to be used after the
        // assignment.
        array = std::move(reals);
    }
}

}  // namespace

FillValues readFillValues(const hdf5::AttributeMgr& attr)
{
    FillValues fills;
    // Both attributes count when present; a number named by both is stored twice, which does not
    // change the matching.
    for (const QString& name : {QStringLiteral("_FillValue"), QStringLiteral("missing_value")}) {
        if (attr.contains(name)) {
            collect(fills, attr[name]);
        }
    }
    return fills;
}

void maskFillValues(arrays::NdArray& array, const FillValues& fills)
{
    if (fills.empty() || arrays::isComplex(array.dtype())) {
        return;
    }
    std::visit(
        [&](auto* data) {
            using T = std::remove_pointer_t<decltype(data)>;
            if constexpr (std::is_arithmetic_v<T>) {
                maskTyped(array, data, fills);
            }
        },
        array.getDataPointer());
}

}  // namespace sondrix::plotengine
