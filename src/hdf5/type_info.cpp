/*
 * Wraps datatype and dataspace ids together with the facts read from them once, so later queries
 * need no further library call for class, size or extents. getTypeInfo and getSpaceInfo take over
 * the id passed in, and the caller must not close it separately.
 */
#include "hdf5/type_info.h"

#include "core/record_log.h"
#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

TypeInfo getTypeInfo(hid typeId)
{
    TypeInfo info;
    info.typeId_ = OwnedId::datatype(typeId);
    auto& t = bindings().H5T;
    info.typeClass_ = t.getClass(typeId);
    // The native type is a second id with its own owner. The size is taken from it, not from the
    // stored type, because it describes elements in memory.
    info.nativeType_ = OwnedId::datatype(t.getNativeType(typeId));
    info.nativeSize_ = t.getSize(info.nativeType_.get());
    return info;
}

void TypeInfo::dispose()
{
    nativeType_.close();
    typeId_.close();
}

QString TypeInfo::toString() const
{
    switch (typeClass_) {
        case H5T_class_t::INTEGER:
        case H5T_class_t::FLOAT:
        case H5T_class_t::BITFIELD:
            try {
                return baseTypeName(bindings().H5T.getBaseTypeFromNativeType(nativeType(), nativeSize_));
            } catch (const Hdf5Error& e) {
                // A failed lookup is only logged; control then leaves the switch and the class
                // name is returned instead.
                core::NamedLogger::get(QStringLiteral("hdf5"))
                    .warning(QStringLiteral("Failed to get base type from native type: ") + e.toString() +
                             QLatin1Char('\n') + e.stackTrace().toString());
            }
            break;
        default:
            break;
    }
    return displayName(typeClass_);
}

SpaceInfo SpaceInfo::madeUp(std::vector<std::int64_t> dims)
{
    SpaceInfo info;
    info.dims_ = std::move(dims);
    return info;
}

SpaceInfo getSpaceInfo(hid spaceId)
{
    SpaceInfo info;
    info.spaceId_ = OwnedId::dataspace(spaceId);
    auto& s = bindings().H5S;
    const int rank = s.getSimpleExtentNdims(spaceId);
    // Rank 0 (a scalar) and a negative rank both leave the dims empty.
    if (rank > 0) {
        info.dims_ = s.getSimpleExtentDims(spaceId, rank);
    }
    return info;
}

// Empty dims give 1, the single value of a scalar; a zero extent gives 0.
std::int64_t getNElem(const std::vector<std::int64_t>& dims)
{
    std::int64_t n = 1;
    for (const std::int64_t d : dims) {
        n *= d;
    }
    return n;
}

}  // namespace sondrix::hdf5
