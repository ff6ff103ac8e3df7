/*
 * Ties each mirror enumeration to the HDF5 library's values and to its texts through one constant
 * table per enumeration. The specializations of members() hand the tables out; entry() finds a row
 * by the member's position, and fromIdx() goes the other way by searching for the library's value.
 * The numbers come from the library's header, so they follow the version built against.
 */
#include "hdf5/index_enums.h"

#include <array>

#include <hdf5.h>

#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

namespace {

using Class = H5T_class_t;
// A row's position must equal its member's own number, which is not the library's: INTEGER sits at
// position 1 but has the native value 0, because NO_CLASS is -1 there. Converting by a plain cast
// would therefore be off by one.
constexpr std::array<IndexEnumMember<Class>, 12> classMembers{{
    {Class::NO_CLASS, H5T_NO_CLASS, "NO_CLASS", "No Class"},
    {Class::INTEGER, H5T_INTEGER, "INTEGER", "Integer"},
    {Class::FLOAT, H5T_FLOAT, "FLOAT", "Float"},
    {Class::TIME, H5T_TIME, "TIME", "Time"},
    {Class::STRING, H5T_STRING, "STRING", "String"},
    {Class::BITFIELD, H5T_BITFIELD, "BITFIELD", "Bitfield"},
    {Class::OPAQUE, H5T_OPAQUE, "OPAQUE", "Opaque"},
    {Class::COMPOUND, H5T_COMPOUND, "COMPOUND", "Compound"},
    {Class::REFERENCE, H5T_REFERENCE, "REFERENCE", "Reference"},
    {Class::ENUM, H5T_ENUM, "ENUM", "Enum"},
    {Class::VLEN, H5T_VLEN, "VLEN", "Vlen"},
    {Class::ARRAY, H5T_ARRAY, "ARRAY", "Array"},
}};

using Cset = H5T_cset_t;
constexpr std::array<IndexEnumMember<Cset>, 17> csetMembers{{
    {Cset::ERROR, H5T_CSET_ERROR, "ERROR", "Error"},
    {Cset::ASCII, H5T_CSET_ASCII, "ASCII", "ASCII"},
    {Cset::UTF8, H5T_CSET_UTF8, "UTF8", "UTF-8"},
    {Cset::RESERVED_2, H5T_CSET_RESERVED_2, "RESERVED_2", "Reserved 2"},
    {Cset::RESERVED_3, H5T_CSET_RESERVED_3, "RESERVED_3", "Reserved 3"},
    {Cset::RESERVED_4, H5T_CSET_RESERVED_4, "RESERVED_4", "Reserved 4"},
    {Cset::RESERVED_5, H5T_CSET_RESERVED_5, "RESERVED_5", "Reserved 5"},
    {Cset::RESERVED_6, H5T_CSET_RESERVED_6, "RESERVED_6", "Reserved 6"},
    {Cset::RESERVED_7, H5T_CSET_RESERVED_7, "RESERVED_7", "Reserved 7"},
    {Cset::RESERVED_8, H5T_CSET_RESERVED_8, "RESERVED_8", "Reserved 8"},
    {Cset::RESERVED_9, H5T_CSET_RESERVED_9, "RESERVED_9", "Reserved 9"},
    {Cset::RESERVED_10, H5T_CSET_RESERVED_10, "RESERVED_10", "Reserved 10"},
    {Cset::RESERVED_11, H5T_CSET_RESERVED_11, "RESERVED_11", "Reserved 11"},
    {Cset::RESERVED_12, H5T_CSET_RESERVED_12, "RESERVED_12", "Reserved 12"},
    {Cset::RESERVED_13, H5T_CSET_RESERVED_13, "RESERVED_13", "Reserved 13"},
    {Cset::RESERVED_14, H5T_CSET_RESERVED_14, "RESERVED_14", "Reserved 14"},
    {Cset::RESERVED_15, H5T_CSET_RESERVED_15, "RESERVED_15", "Reserved 15"},
}};

// 1.10 has no map objects and counts three object types.
using OType = H5O_type_t;
// MAP has no native value, so fromIdx() cannot return it. It still needs its row: without it
// NTYPES, at position 5, would be looked up in the wrong place.
constexpr std::array<IndexEnumMember<OType>, 6> objectTypeMembers{{
    {OType::UNKNOWN, H5O_TYPE_UNKNOWN, "UNKNOWN", "Unknown"},
    {OType::GROUP, H5O_TYPE_GROUP, "GROUP", "Group"},
    {OType::DATASET, H5O_TYPE_DATASET, "DATASET", "Dataset"},
    {OType::NAMED_DATATYPE, H5O_TYPE_NAMED_DATATYPE, "NAMED_DATATYPE", "Named Datatype"},
    {OType::MAP, std::nullopt, "MAP", "Map"},
    {OType::NTYPES, H5O_TYPE_NTYPES, "NTYPES", "NTypes"},
}};

using Layout = H5D_layout_t;
// The first and last rows are the library's error value and its count of layouts, not storage
// layouts.
constexpr std::array<IndexEnumMember<Layout>, 6> layoutMembers{{
    {Layout::LAYOUT_ERROR, H5D_LAYOUT_ERROR, "LAYOUT_ERROR", "Layout Error"},
    {Layout::COMPACT, H5D_COMPACT, "COMPACT", "Compact"},
    {Layout::CONTIGUOUS, H5D_CONTIGUOUS, "CONTIGUOUS", "Contiguous"},
    {Layout::CHUNKED, H5D_CHUNKED, "CHUNKED", "Chunked"},
    {Layout::VIRTUAL, H5D_VIRTUAL, "VIRTUAL", "Virtual"},
    {Layout::NLAYERS, H5D_NLAYOUTS, "NLAYERS", "NLayers"},
}};

using Filter = H5Z_filter_t;
// nativeValue() gives -1 for OTHER, the same as for ERROR, so the number does not lead back:
// fromIdx(-1) returns ERROR.
constexpr std::array<IndexEnumMember<Filter>, 9> filterMembers{{
    {Filter::ERROR, H5Z_FILTER_ERROR, "ERROR", "Error"},
    {Filter::NONE, H5Z_FILTER_NONE, "NONE", "None"},
    {Filter::DEFLATE, H5Z_FILTER_DEFLATE, "DEFLATE", "Deflate"},
    {Filter::SHUFFLE, H5Z_FILTER_SHUFFLE, "SHUFFLE", "Shuffle"},
    {Filter::FLETCHER32, H5Z_FILTER_FLETCHER32, "FLETCHER32", "Fletcher32"},
    {Filter::SZIP, H5Z_FILTER_SZIP, "SZIP", "SZip"},
    {Filter::NBIT, H5Z_FILTER_NBIT, "NBIT", "NBit"},
    {Filter::SCALEOFFSET, H5Z_FILTER_SCALEOFFSET, "SCALEOFFSET", "ScaleOffset"},
    {Filter::OTHER, std::nullopt, "OTHER", "Other"},
}};

}  // namespace

template <>
const char* IndexEnum<H5T_class_t>::enumName()
{
    return "H5T_class_t";
}
// The span points into a constant table with static lifetime, so callers may keep it.
template <>
std::span<const IndexEnumMember<H5T_class_t>> IndexEnum<H5T_class_t>::members()
{
    return classMembers;
}
template <>
const char* IndexEnum<H5T_cset_t>::enumName()
{
    return "H5T_cset_t";
}
template <>
std::span<const IndexEnumMember<H5T_cset_t>> IndexEnum<H5T_cset_t>::members()
{
    return csetMembers;
}
template <>
const char* IndexEnum<H5O_type_t>::enumName()
{
    return "H5O_type_t";
}
template <>
std::span<const IndexEnumMember<H5O_type_t>> IndexEnum<H5O_type_t>::members()
{
    return objectTypeMembers;
}
template <>
const char* IndexEnum<H5D_layout_t>::enumName()
{
    return "H5D_layout_t";
}
template <>
std::span<const IndexEnumMember<H5D_layout_t>> IndexEnum<H5D_layout_t>::members()
{
    return layoutMembers;
}
template <>
const char* IndexEnum<H5Z_filter_t>::enumName()
{
    return "H5Z_filter_t";
}
template <>
std::span<const IndexEnumMember<H5Z_filter_t>> IndexEnum<H5Z_filter_t>::members()
{
    return filterMembers;
}

// Constant-time lookup without a range check: the argument must be a declared member, not a number
// cast to the enumeration.
template <typename E>
const IndexEnumMember<E>& IndexEnum<E>::entry(E member)
{
    // The tables list the members in declaration order.
    return members()[static_cast<std::size_t>(member)];
}

template <typename E>
E IndexEnum<E>::fromIdx(long long value)
{
    for (const auto& m : members()) {
        // Rows without a native value are skipped. The comparison is made in long long, so a value
        // too large for int matches nothing instead of being cut down to a valid one.
        if (m.nativeValue && *m.nativeValue == value) {
            return m.value;
        }
    }
    throw Hdf5Exception(QStringLiteral("Invalid index for enum conversion"));
}

// The bodies of entry() and fromIdx() exist only in this source file, and the header declares
// these instantiations extern. A further mirror needs its own line here as well as its table and
// two specializations, or its users will not link.
template struct IndexEnum<H5T_class_t>;
template struct IndexEnum<H5T_cset_t>;
template struct IndexEnum<H5O_type_t>;
template struct IndexEnum<H5D_layout_t>;
template struct IndexEnum<H5Z_filter_t>;

}  // namespace sondrix::hdf5
