// Decoding raw attribute bytes into plain values.
#include <cstring>
#include <limits>
#include <map>
#include <span>

#include <hdf5.h>

#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_file.h"
#include "hdf5/hdf5_errors.h"
#include "hdf5/text_conversions.h"

namespace sondrix::hdf5 {

namespace {

// The index counts elements of T, not bytes: readAt<std::uint16_t>(p, 3) copies bytes 6 and 7. The
// caller must know that the buffer holds that element, since nothing here checks a length.
template <typename T>
T readAt(const std::byte* p, std::size_t index)
{
    // Members of a native compound and records of the library need not be aligned for T.
    T value;
    std::memcpy(&value, p + index * sizeof(T), sizeof(T));
    return value;
}

// A copy of `count` elements starting at element `offset`: independent of the read buffer.
template <typename T>
std::vector<T> copyElements(const std::byte* p, std::int64_t offset, std::int64_t count)
{
    std::vector<T> out(static_cast<std::size_t>(count));
    // An empty extent can come with a null source, as in an empty variable-length record, and
    // memcpy must not be given a null pointer even for zero bytes.
    if (count > 0) {
        std::memcpy(out.data(), p + static_cast<std::size_t>(offset) * sizeof(T), out.size() * sizeof(T));
    }
    return out;
}

// Recursion peels off the first extent at each level until one is left, which becomes a typed
// vector. The pointer p never moves; the position travels in offset, counted in elements. At least
// one extent is required, so callers handle scalars before coming here.
template <typename T>
AttrValue build(const std::byte* p, std::span<const std::int64_t> dims, std::int64_t offset)
{
    if (dims.size() == 1) {
        return copyElements<T>(p, offset, dims[0]);
    }
    // One step along the first extent skips this many elements, as the last extent varies fastest.
    // With dims {2, 3} inner is 3, so the two sublists start at elements 0 and 3. With {2, 3, 4}
    // it is 12 on the outer level and 4 on the next.
    const std::int64_t inner = getNElem({dims.begin() + 1, dims.end()});
    AttrList list;
    list.reserve(static_cast<std::size_t>(dims[0]));
    for (std::int64_t i = 0; i < dims[0]; ++i) {
        list.push_back(build<T>(p, dims.subspan(1), offset + i * inner));
    }
    return list;
}

// Nested lists, one level per extent; the innermost lists are typed by the element width.
template <typename T>
AttrValue buildMultiDimensionalList(const std::byte* p, const std::vector<std::int64_t>& dims)
{
    return build<T>(p, dims, 0);
}

// The first element when there are no dims, else the nested lists.
template <typename T, typename Scalar>
AttrValue cPtrToValue(const std::byte* p, const std::vector<std::int64_t>& dims)
{
    // Only scalars are widened to Scalar; lists keep T. A single int16 thus becomes an int64,
    // while a list of int16 stays a std::vector<std::int16_t>, and code that reads the value must
    // expect both.
    if (dims.empty()) {
        return static_cast<Scalar>(readAt<T>(p, 0));
    }
    return buildMultiDimensionalList<T>(p, dims);
}

AttrValue decodeUnsigned64(const std::byte* p, const SpaceInfo& s)
{
    if (!s.dims().empty()) {
        return buildMultiDimensionalList<std::uint64_t>(p, s.dims());
    }
    // Within the signed range the value is an ordinary integer; above it, it stays unsigned, never wrapped.
    const auto value = readAt<std::uint64_t>(p, 0);
    // The limit is cast to unsigned so that both sides compare without a sign conversion:
    // 9223372036854775807 is returned as an int64, 9223372036854775808 as a uint64.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

// The native size and the signedness together choose the element type that the bytes are read as.
// Both come from the native type, so they describe the memory layout of the buffer rather than the
// layout in the file.
AttrValue decodeInteger(const std::byte* p, const TypeInfo& t, const SpaceInfo& s)
{
    // Bitfields carry no sign; integers say whether they have one.
    const bool isUnsigned = t.typeClass() == H5T_class_t::BITFIELD || bindings().H5T.isUnsigned(t.nativeType());
    switch (t.nativeSize()) {
        case 1:
            return isUnsigned ? cPtrToValue<std::uint8_t, std::int64_t>(p, s.dims())
                              : cPtrToValue<std::int8_t, std::int64_t>(p, s.dims());
        case 2:
            return isUnsigned ? cPtrToValue<std::uint16_t, std::int64_t>(p, s.dims())
                              : cPtrToValue<std::int16_t, std::int64_t>(p, s.dims());
        case 4:
            return isUnsigned ? cPtrToValue<std::uint32_t, std::int64_t>(p, s.dims())
                              : cPtrToValue<std::int32_t, std::int64_t>(p, s.dims());
        case 8:
            // Unsigned 64-bit is the one width whose scalars may not fit an int64, so it has its
            // own function; a plain cast would make large values negative. The narrower unsigned
            // types above fit without loss.
            return isUnsigned ? decodeUnsigned64(p, s) : cPtrToValue<std::int64_t, std::int64_t>(p, s.dims());
        default:
            throw Hdf5TextError(QStringLiteral("Currenly only supporting signed int32 and int64."));
    }
}

// A float scalar is widened to double, which is exact, while lists stay float or double as stored.
// Other widths are refused, including 2-byte half precision.
AttrValue decodeFloat(const std::byte* p, const TypeInfo& t, const SpaceInfo& s)
{
    switch (t.nativeSize()) {
        case 4:
            return cPtrToValue<float, double>(p, s.dims());
        case 8:
            return cPtrToValue<double, double>(p, s.dims());
        default:
            throw Hdf5TextError(QStringLiteral("Currenly only supporting float32 and double64."));
    }
}

QString variableString(const char* text, H5T_cset_t cset)
{
    // An unset variable-length string is a null pointer: it reads as an empty text.
    return text == nullptr ? QString() : attributeText(text, cset);
}

// The buffer means two different things here. For a fixed-length string it holds the characters
// themselves; for variable-length strings it holds an array of char pointers to memory that the
// library allocated. Only the variable kind may have an extent of rank 1, which gives a
// QStringList.
AttrValue decodeString(const std::byte* p, const TypeInfo& t, const SpaceInfo& s)
{
    auto& h5t = bindings().H5T;
    const H5T_cset_t cset = h5t.getCSet(t.nativeType());
    const bool variable = h5t.isVariableStr(t.nativeType()) > 0;
    if (s.rank() >= 2) {
        throw H5RankException();
    }
    if (!variable) {
        if (s.rank() == 1) {
            throw Hdf5TextError(QStringLiteral("Rank 1 Non-variable strings are currently not supported"));
        }
        // A fixed-length string may fill its whole size without a terminating zero, so the size
        // has to go along with the pointer.
        return attributeText(reinterpret_cast<const char*>(p), cset, t.nativeSize());
    }
    // The strings belong to the read buffer's owner, which hands them back to the library after decoding.
    const std::size_t n = s.rank() == 0 ? 1 : static_cast<std::size_t>(s.dims()[0]);
    // A scalar is treated as one pointer, so both ranks share the loop that reads them.
    std::vector<const char*> pointers(n);
    for (std::size_t i = 0; i < n; ++i) {
        pointers[i] = readAt<const char*>(p, i);
    }
    if (s.rank() == 0) {
        return variableString(pointers[0], cset);
    }
    // The set is checked once before any text is converted, so a list with an unsupported
    // character set is refused even when it is empty or holds only null pointers.
    if (cset != H5T_cset_t::ASCII && cset != H5T_cset_t::UTF8) {
        throw Hdf5Exception(QStringLiteral("Unsupported character set"));
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(n));
    for (const char* text : pointers) {
        texts.append(variableString(text, cset));
    }
    return texts;
}

// The reference is opened only to learn the path and kind of its target. That id is then closed
// and the object is opened again by path through the file, so what the caller gets is the file's
// own group or dataset object and not a bare id.
AttrValue dereference(H5File* file, const std::byte* reference)
{
    auto& b = bindings();
    // The guard closes the id when reading the name or kind throws, and also for an unsupported
    // kind, where the exception below leaves the function. For groups and datasets, release()
    // takes the id out of the guard first, so that it is not closed twice.
    OwnedId object(b.H5R.deReference(file ? file->fileId() : invalidId, reference),
                   [](hid id) { bindings().H5O.closeObject(id); });
    const QString path = b.H5R.getName(object.get(), reference);
    const H5O_type_t kind = b.H5R.getObjType(object.get(), reference);
    if (kind == H5O_type_t::GROUP) {
        b.H5G.close(object.release());
        return file->openGroup(path);
    }
    if (kind == H5O_type_t::DATASET) {
        b.H5D.close(object.release());
        return file->openDataset(path);
    }
    throw Hdf5TextError(
        QStringLiteral("object type %1 (%2) not supported").arg(displayName(kind)).arg(nativeValue(kind)));
}

AttrValue decodeReference(H5File* file, const std::byte* p, const TypeInfo& t, const SpaceInfo& s)
{
    if (s.rank() >= 2) {
        throw H5RankException();
    }
    // Region references have another size; reading them as object references would open the wrong object.
    if (t.nativeSize() != static_cast<long long>(sizeof(hobj_ref_t))) {
        throw Hdf5Exception(QStringLiteral("Only object references are supported."));
    }
    if (s.rank() == 0) {
        return dereference(file, p);
    }
    AttrList list;
    for (std::int64_t i = 0; i < s.dims()[0]; ++i) {
        // References lie one after another, sizeof(hobj_ref_t) bytes apart; at 8 bytes each, the
        // third starts at byte 16. An exception for one element ends the whole list, so no partial
        // result is returned.
        list.push_back(dereference(file, p + static_cast<std::size_t>(i) * sizeof(hobj_ref_t)));
    }
    return list;
}

// An enumeration value as a map key: unsigned 64-bit values above the signed range keep their bits, so that
// equal values still meet.
std::int64_t enumKey(const AttrValue& integer)
{
    if (integer.is<std::uint64_t>()) {
        // The conversion is modulo 2^64, so 18446744073709551615 becomes the key -1. This cannot
        // mix up two values, because the member values and the value looked up share one base type
        // and both pass through here.
        return static_cast<std::int64_t>(integer.get<std::uint64_t>());
    }
    return integer.get<std::int64_t>();
}

// A table from integer value to member name is built from the datatype, then the value at p is
// looked up in it. Member values and data are decoded by the same integer path, so width and sign
// are treated alike on both sides.
AttrValue decodeEnum(H5File* file, const std::byte* p, const TypeInfo& t, const SpaceInfo& s)
{
    // An empty extent (such as an empty variable-length record, whose data pointer is null) holds no value.
    if (getNElem(s.dims()) == 0) {
        return AttrList{};
    }
    auto& h5t = bindings().H5T;
    const int m = h5t.getNMembers(t.nativeType());
    // getSuper opens a new type id for the underlying integer type. It is needed for the members
    // and for the value itself, so it is disposed only after both have been decoded.
    TypeInfo base = getTypeInfo(h5t.getSuper(t.nativeType()));
    // A scalar space makes the integer decoder return a single int64 or uint64. With an extent it
    // would return a vector, and enumKey would throw std::bad_variant_access.
    const SpaceInfo scalar = SpaceInfo::madeUp({});
    const auto integerOf = [&](const std::byte* bytes) { return cAttrDataToValues(file, bytes, base, scalar); };
    std::map<std::int64_t, QString> names;
    // Whole 64-bit words keep the buffer aligned, and the size is rounded up with one word to
    // spare: a 4-byte base gives (4 + 7) / 8 + 1 = 2 words.
    std::vector<std::uint64_t> valueBuffer(static_cast<std::size_t>(base.nativeSize() + 7) / 8 + 1, 0);
    for (int i = 0; i < m; ++i) {
        const QString name = h5t.getMemberName(t.nativeType(), i);
        std::fill(valueBuffer.begin(), valueBuffer.end(), 0);
        h5t.getMemberValue(t.nativeType(), i, valueBuffer.data());
        names[enumKey(integerOf(reinterpret_cast<const std::byte*>(valueBuffer.data())))] = name;
    }
    const std::int64_t value = enumKey(integerOf(p));
    base.dispose();
    const auto it = names.find(value);
    // A value that matches no member is not an error. With members 0 and 1, a stored 2 gives a
    // value for which isNone() is true.
    return it == names.end() ? AttrValue() : AttrValue(it->second);
}

// Each element of the extent is an hvl_t, a length and a pointer to separately allocated data.
// Every record is decoded as a list of its own through cAttrDataToValues, so the base type may
// itself be a compound, an enumeration or another variable-length type.
AttrValue decodeVlen(H5File* file, const std::byte* p, const TypeInfo& t, const SpaceInfo& s)
{
    if (s.rank() == 0) {
        throw Hdf5Exception(QStringLiteral("Index out of range: a scalar variable-length value has no extent"));
    }
    if (s.rank() >= 2) {
        throw H5RankException();
    }
    TypeInfo base = getTypeInfo(bindings().H5T.getSuper(t.nativeType()));
    // Every element of the extent holds a record (none when the extent is empty). The records' data
    // belongs to the read buffer's owner, which hands it back to the library after decoding.
    const std::int64_t records = getNElem(s.dims());
    AttrList list;
    list.reserve(static_cast<std::size_t>(records));
    for (std::int64_t i = 0; i < records; ++i) {
        const auto record = readAt<hvl_t>(p, static_cast<std::size_t>(i));
        // The length of the record becomes its only extent: three int32 values give a
        // std::vector<std::int32_t> of size 3. A length of 0 gives an empty list, and the data
        // pointer is then not read.
        const SpaceInfo space = SpaceInfo::madeUp({static_cast<std::int64_t>(record.len)});
        list.push_back(cAttrDataToValues(file, static_cast<const std::byte*>(record.p), base, space));
    }
    base.dispose();
    return list;
}

// The members are described once and then applied to every element, which avoids asking the
// library again for each one. A scalar gives one map, rank 1 a list of maps.
AttrValue decodeCompound(H5File* file, const std::byte* p, const TypeInfo& t, const SpaceInfo& s)
{
    auto& h5t = bindings().H5T;
    const int m = h5t.getNMembers(t.nativeType());
    std::vector<CompoundMemberInfo> members;
    members.reserve(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        QString name = h5t.getMemberName(t.nativeType(), i);
        TypeInfo type = getTypeInfo(h5t.getMemberType(t.nativeType(), i));
        // The offset is taken from the native type, as the buffer has that layout; offsets in the
        // file's type can differ.
        const long long offset = h5t.getMemberOffset(t.nativeType(), i);
        // Every member gets a scalar space, so the decoders return one value for it. Nested
        // compounds work through the same recursion and become nested maps.
        members.push_back(CompoundMemberInfo{std::move(name), SpaceInfo::madeUp({}), std::move(type), offset});
    }
    const auto element = [&](const std::byte* base) {
        AttrMap map;
        map.reserve(members.size());
        for (const CompoundMemberInfo& member : members) {
            map.emplace_back(member.name, cAttrDataToValues(file, base + member.offset, member.typeInfo, member.space));
        }
        return map;
    };
    AttrValue value;
    if (s.rank() == 0) {
        value = element(p);
    } else if (s.rank() == 1) {
        AttrList list;
        for (std::int64_t i = 0; i < s.dims()[0]; ++i) {
            // The step is the full native size, padding included. With members at offsets 0 and 8
            // in a 16-byte type, the second member of element 2 is read at byte 2 * 16 + 8 = 40.
            list.push_back(element(p + static_cast<std::size_t>(i * t.nativeSize())));
        }
        value = std::move(list);
    } else {
        throw H5RankException();
    }
    // The element lambda reads through these types, so they can be given back only once all
    // elements are decoded.
    for (CompoundMemberInfo& member : members) {
        member.typeInfo.dispose();
        member.space.dispose();
    }
    return value;
}

}  // namespace

// This is the single dispatch point, and the enumeration, variable-length and compound decoders
// call back into it for their base and member types. The file is used only by references but is
// passed down every path, because they may sit inside a compound or a sequence. An H5RankException
// leaves here without details; readAttr replaces it with one that has the attribute's name and
// rank.
AttrValue cAttrDataToValues(H5File* file, const std::byte* buffer, const TypeInfo& t, const SpaceInfo& s)
{
    switch (t.typeClass()) {
        case H5T_class_t::STRING:
            return decodeString(buffer, t, s);
        case H5T_class_t::INTEGER:
        case H5T_class_t::BITFIELD:
            return decodeInteger(buffer, t, s);
        case H5T_class_t::FLOAT:
            return decodeFloat(buffer, t, s);
        case H5T_class_t::REFERENCE:
            return decodeReference(file, buffer, t, s);
        case H5T_class_t::ENUM:
            return decodeEnum(file, buffer, t, s);
        case H5T_class_t::ARRAY:
            throw Hdf5TextError(QStringLiteral("Array attributes currently not supported."));
        case H5T_class_t::VLEN:
            return decodeVlen(file, buffer, t, s);
        case H5T_class_t::COMPOUND:
            return decodeCompound(file, buffer, t, s);
        default:
            throw H5TTypeException();
    }
}

}  // namespace sondrix::hdf5
