#pragma once
// Mirrors of the HDF5 library's C enumerations. Each member carries the library's value of the
// enumerator of the same name (nativeValue) and a display name; the text form is
// "<enumeration>.<member>", e.g. "H5D_layout_t.CHUNKED". The mirrors carry the C names so that the
// texts match; inside this namespace they hide the C types, which the bindings reach as ::H5T_class_t etc.
// THREADING: constant tables; safe on any thread.
#include <optional>
#include <span>

#include <QString>

#include "core/enum_names.h"

namespace sondrix::hdf5 {

enum class H5T_class_t {
    NO_CLASS,
    INTEGER,
    FLOAT,
    TIME,
    STRING,
    BITFIELD,
    OPAQUE,
    COMPOUND,
    REFERENCE,
    ENUM,
    VLEN,
    ARRAY
};

enum class H5T_cset_t {
    ERROR,
    ASCII,
    UTF8,
    RESERVED_2,
    RESERVED_3,
    RESERVED_4,
    RESERVED_5,
    RESERVED_6,
    RESERVED_7,
    RESERVED_8,
    RESERVED_9,
    RESERVED_10,
    RESERVED_11,
    RESERVED_12,
    RESERVED_13,
    RESERVED_14,
    RESERVED_15
};

enum class H5O_type_t { UNKNOWN, GROUP, DATASET, NAMED_DATATYPE, MAP, NTYPES };

enum class H5D_layout_t { LAYOUT_ERROR, COMPACT, CONTIGUOUS, CHUNKED, VIRTUAL, NLAYERS };

// OTHER stands for any filter outside the library's own set (a plugin); fromIdx never gives it.
enum class H5Z_filter_t { ERROR, NONE, DEFLATE, SHUFFLE, FLETCHER32, SZIP, NBIT, SCALEOFFSET, OTHER };

template <typename E>
struct IndexEnumMember {
    E value;
    // The library's value; none where the linked library has no such enumerator (H5O_type_t.MAP).
    std::optional<int> nativeValue;
    const char* name;
    const char* displayName;
};

template <typename E>
struct IndexEnum {
    static const char* enumName();
    static std::span<const IndexEnumMember<E>> members();

    static const IndexEnumMember<E>& entry(E member);
    // The first member whose native value equals `value`; Hdf5Exception "Invalid index for enum
    // conversion" when none does.
    static E fromIdx(long long value);
};

// Native value of a member; -1 for a member the linked library does not have.
template <typename E>
int nativeValue(E member)
{
    return IndexEnum<E>::entry(member).nativeValue.value_or(-1);
}
template <typename E>
QString displayName(E member)
{
    return QString::fromLatin1(IndexEnum<E>::entry(member).displayName);
}
// "<enumeration>.<member>", through core's enumeration names.
template <typename E>
QString toString(E member)
{
    return core::printEnum(member);
}

template <>
const char* IndexEnum<H5T_class_t>::enumName();
template <>
std::span<const IndexEnumMember<H5T_class_t>> IndexEnum<H5T_class_t>::members();
template <>
const char* IndexEnum<H5T_cset_t>::enumName();
template <>
std::span<const IndexEnumMember<H5T_cset_t>> IndexEnum<H5T_cset_t>::members();
template <>
const char* IndexEnum<H5O_type_t>::enumName();
template <>
std::span<const IndexEnumMember<H5O_type_t>> IndexEnum<H5O_type_t>::members();
template <>
const char* IndexEnum<H5D_layout_t>::enumName();
template <>
std::span<const IndexEnumMember<H5D_layout_t>> IndexEnum<H5D_layout_t>::members();
template <>
const char* IndexEnum<H5Z_filter_t>::enumName();
template <>
std::span<const IndexEnumMember<H5Z_filter_t>> IndexEnum<H5Z_filter_t>::members();

extern template struct IndexEnum<H5T_class_t>;
extern template struct IndexEnum<H5T_cset_t>;
extern template struct IndexEnum<H5O_type_t>;
extern template struct IndexEnum<H5D_layout_t>;
extern template struct IndexEnum<H5Z_filter_t>;

template <typename E>
inline constexpr bool kIsIndexEnum = false;
template <>
inline constexpr bool kIsIndexEnum<H5T_class_t> = true;
template <>
inline constexpr bool kIsIndexEnum<H5T_cset_t> = true;
template <>
inline constexpr bool kIsIndexEnum<H5O_type_t> = true;
template <>
inline constexpr bool kIsIndexEnum<H5D_layout_t> = true;
template <>
inline constexpr bool kIsIndexEnum<H5Z_filter_t> = true;

}  // namespace sondrix::hdf5

// The mirrors take part in core's enumeration names.
template <typename E>
requires sondrix::hdf5::kIsIndexEnum<E>
struct sondrix::core::EnumNames<E> {
    static const char* type() { return ::sondrix::hdf5::IndexEnum<E>::enumName(); }
    static auto entries() { return ::sondrix::hdf5::IndexEnum<E>::members(); }
};
