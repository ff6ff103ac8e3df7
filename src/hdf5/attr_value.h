#pragma once
// A decoded attribute value: a text, a number, nested lists whose innermost lists keep the element width,
// a map of compound members, an opened group or dataset (object references), or nothing (an enumeration
// value no member has). Values never refer to the buffer they were decoded from.
// THREADING: a plain value; the groups and datasets it may hold belong to the thread of their file.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>

namespace sondrix::hdf5 {

class H5Group;
class H5Dataset;
struct AttrValue;

using AttrList = std::vector<AttrValue>;
// Compound members in member order.
using AttrMap = std::vector<std::pair<QString, AttrValue>>;

struct AttrValue {
    // Unsigned integers keep their values: a scalar is an int64 unless it lies above the signed range (then a
    // uint64); lists keep the element width and signedness.
    using Variant =
        std::variant<std::monostate, QString, std::int64_t, double, QStringList, std::vector<std::int8_t>,
                     std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                     std::vector<float>, std::vector<double>, std::shared_ptr<H5Group>, std::shared_ptr<H5Dataset>,
                     AttrList, AttrMap, std::uint64_t, std::vector<std::uint8_t>, std::vector<std::uint16_t>,
                     std::vector<std::uint32_t>, std::vector<std::uint64_t>>;
    Variant value;

    AttrValue() = default;
    template <typename T>
    requires std::is_constructible_v<Variant, T&&> &&(!std::is_same_v<std::decay_t<T>, AttrValue>)AttrValue(T&& v)
        : value(std::forward<T>(v))
    {
    }

    bool isNone() const { return std::holds_alternative<std::monostate>(value); }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    // Throws std::bad_variant_access when the value holds another kind.
    template <typename T>
    const T& get() const
    {
        return std::get<T>(value);
    }
    // The member of that name in a map value; nullptr when absent or not a map.
    const AttrValue* find(const QString& member) const;
    // An integer scalar (as a one-element list) or an integer list of any width as 64-bit signed values;
    // none for other values and for a value above the signed range, which is never wrapped.
    std::optional<std::vector<std::int64_t>> integers() const;
};

}  // namespace sondrix::hdf5
