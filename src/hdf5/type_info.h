#pragma once
// Descriptions of one datatype (TypeInfo) and one dataspace (SpaceInfo). Each owns the ids it was made
// from; dispose() releases them (errors reach the caller), and a description that is dropped without
// dispose() releases them quietly. A made-up description (id -1) owns nothing.
// THREADING: owned by the thread that uses the HDF5 objects.
#include <cstdint>
#include <vector>

#include <QString>

#include "hdf5/index_enums.h"
#include "hdf5/owned_id.h"

namespace sondrix::hdf5 {

class TypeInfo {
public:
    H5T_class_t typeClass() const { return typeClass_; }
    hid nativeType() const { return nativeType_.get(); }
    long long nativeSize() const { return nativeSize_; }
    hid typeId() const { return typeId_.get(); }

    // Closes the native type, then the described type.
    void dispose();
    // "Int32", "Float64", "Compound", "String", ...
    QString toString() const;

private:
    friend TypeInfo getTypeInfo(hid typeId);
    H5T_class_t typeClass_ = H5T_class_t::NO_CLASS;
    OwnedId typeId_;  // declared first: released after the native type
    OwnedId nativeType_;
    long long nativeSize_ = 0;
};

// Takes ownership of `typeId` (released also when the description cannot be made).
TypeInfo getTypeInfo(hid typeId);

class SpaceInfo {
public:
    // A description made up for decoding: owns nothing.
    static SpaceInfo madeUp(std::vector<std::int64_t> dims);

    int rank() const { return static_cast<int>(dims_.size()); }
    const std::vector<std::int64_t>& dims() const { return dims_; }
    hid spaceId() const { return spaceId_.get(); }

    void dispose() { spaceId_.close(); }

private:
    friend SpaceInfo getSpaceInfo(hid spaceId);
    std::vector<std::int64_t> dims_;
    OwnedId spaceId_;
};

// Takes ownership of `spaceId` (released also when the description cannot be made).
SpaceInfo getSpaceInfo(hid spaceId);

// Product of the dims; 1 when there are none.
std::int64_t getNElem(const std::vector<std::int64_t>& dims);

struct CompoundMemberInfo {
    QString name;
    SpaceInfo space;
    TypeInfo typeInfo;
    long long offset = 0;
};

}  // namespace sondrix::hdf5
