#include "hdf5/attribute_mgr.h"

#include <vector>

#include "hdf5/h5_file.h"
#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

AttributeMgr::AttributeMgr(std::weak_ptr<H5File> file, std::function<hid()> objectId, QStringList names)
    : file_(std::move(file)), objectId_(std::move(objectId)), names_(std::move(names))
{
}

AttrValue AttributeMgr::operator[](const QString& name) const
{
    if (!names_.contains(name)) {
        throw Hdf5TextError(QStringLiteral("AttributeError : %1 does not exist.").arg(name));
    }
    const std::shared_ptr<H5File> file = file_.lock();
    return readAttr(file.get(), objectId(), name);
}

AttributeMgr::Entry AttributeMgr::Iterator::operator*() const
{
    if (mgr_ == nullptr || index_ < 0 || index_ >= mgr_->names_.size()) {
        throw Hdf5TextError(QStringLiteral("IndexError : Index out of range."));
    }
    const QString& name = mgr_->names_[index_];
    return {name, (*mgr_)[name]};
}

QStringList getAttrNames(hid objectId)
{
    const long long n = bindings().H5A.getNumAttrs(objectId);
    QStringList names;
    names.reserve(static_cast<qsizetype>(n));
    for (long long i = 0; i < n; ++i) {
        names.append(bindings().H5A.getNameByIdx(objectId, i));
    }
    return names;
}

namespace {

// The library allocated the variable-length parts of what it read (strings and sequences, also inside
// compounds and arrays). The decoders only copy from them; they go back once, after decoding, also when a
// decoder refuses the value.
void releaseVariableParts(const TypeInfo& type, const SpaceInfo& space, void* buffer)
{
    try {
        if (bindings().H5T.mayHoldVariableLength(type.nativeType())) {
            bindings().H5T.reclaim(type.nativeType(), space.spaceId(), buffer);
        }
    } catch (const Hdf5Error&) {
        // Logged by the binding. Only memory stays behind; the value or the decoding error is what counts.
    }
}

}  // namespace

AttrValue readAttr(H5File* file, hid objectId, const QString& name)
{
    OwnedId attribute = OwnedId::attribute(bindings().H5A.open(objectId, name));
    TypeInfo type = getTypeInfo(bindings().H5A.getType(attribute.get()));
    SpaceInfo space = getSpaceInfo(bindings().H5A.getSpace(attribute.get()));
    // 64-bit sized and zero-filled, so that every native element type is aligned and an unset value reads 0.
    const auto bytes = static_cast<std::size_t>(type.nativeSize() * getNElem(space.dims()));
    std::vector<std::uint64_t> buffer((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) + 1, 0);
    bindings().H5A.read(attribute.get(), type.nativeType(), buffer.data());
    AttrValue value;
    try {
        value = cAttrDataToValues(file, reinterpret_cast<const std::byte*>(buffer.data()), type, space);
    } catch (const H5RankException&) {
        releaseVariableParts(type, space, buffer.data());
        throw H5RankException(name, space.rank());
    } catch (...) {
        releaseVariableParts(type, space, buffer.data());
        throw;
    }
    releaseVariableParts(type, space, buffer.data());
    type.dispose();
    space.dispose();
    attribute.close();
    return value;
}

}  // namespace sondrix::hdf5
