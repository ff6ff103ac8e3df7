/*
 * Looks up compound members by name and turns integer values of any width into one signed 64-bit
 * list, so that callers need not handle each alternative of the variant.
 */
#include "hdf5/attr_value.h"

#include <limits>

#include "hdf5/h5_file.h"

namespace sondrix::hdf5 {

namespace {
// True only for vectors of a built-in integer type, so vectors of float, double or AttrValue fall
// through to the "none" branch of integers().
template <typename T>
constexpr bool isIntegerList = false;
template <typename E>
constexpr bool isIntegerList<std::vector<E>> = std::is_integral_v<E>;
}  // namespace

const AttrValue* AttrValue::find(const QString& member) const
{
    if (const auto* map = std::get_if<AttrMap>(&value)) {
        // The search is linear and the first match wins. The returned pointer refers into this
        // value and dies with it.
        for (const auto& [name, v] : *map) {
            if (name == member) {
                return &v;
            }
        }
    }
    return nullptr;
}

std::optional<std::vector<std::int64_t>> AttrValue::integers() const
{
    constexpr auto signedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return std::visit(
        [](const auto& v) -> std::optional<std::vector<std::int64_t>> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::vector<std::int64_t>{v};
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                if (v > signedMax) {
                    return std::nullopt;
                }
                return std::vector<std::int64_t>{static_cast<std::int64_t>(v)};
            } else if constexpr (isIntegerList<T>) {
                std::vector<std::int64_t> out;
                out.reserve(v.size());
                for (const auto element : v) {
                    // Only uint64 elements can exceed the signed range. One such element rejects
                    // the whole list: {1, 9223372036854775808} gives none, whereas an empty list
                    // gives an empty vector.
                    if constexpr (std::is_same_v<typename T::value_type, std::uint64_t>) {
                        if (element > signedMax) {
                            return std::nullopt;
                        }
                    }
                    out.push_back(static_cast<std::int64_t>(element));
                }
                return out;
            } else {
                return std::nullopt;
            }
        },
        value);
}

}  // namespace sondrix::hdf5
