// Links, objects and references.
#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/text_conversions.h"

namespace sondrix::hdf5 {

using namespace detail;

QString H5LBindings::getNameByIdx(hid locationId, long long index)
{
    const auto n = static_cast<hsize_t>(index);
    const QString failure = QStringLiteral("Failed to get link name by index for location ") + num(locationId);
    // Asked with a null buffer and size 0, the library returns only the name's length, without the
    // terminating zero.
    const ssize_t size =
        H5Lget_name_by_idx(locationId, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, n, nullptr, 0, H5P_DEFAULT);
    if (size < 0) {
        fail(failure, QStringLiteral("Failed to get link name by index"));
    }
    // One byte more than the length leaves room for the terminator: the name "data" gives size 4
    // and a buffer of 5.
    QByteArray buffer(static_cast<qsizetype>(size) + 1, '\0');
    if (H5Lget_name_by_idx(locationId, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, n, buffer.data(),
                           static_cast<size_t>(buffer.size()), H5P_DEFAULT) < 0) {
        fail(failure, QStringLiteral("Failed to get link name by index"));
    }
    return nameToString(buffer.constData());
}

QString H5LBindings::describeByIdx(hid locationId, long long index)
{
    const auto n = static_cast<hsize_t>(index);
    H5L_info_t info{};
    if (H5Lget_info_by_idx(locationId, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, n, &info, H5P_DEFAULT) < 0) {
        return QStringLiteral("link");
    }
    // Hard links must leave before val_size is read: for them the union info.u holds an object
    // address, not a value size.
    if (info.type == H5L_TYPE_HARD) {
        return QStringLiteral("hard link");
    }
    // The value of a user-defined link has a layout known only to its own link class, so it is not
    // read.
    if (info.type != H5L_TYPE_SOFT && info.type != H5L_TYPE_EXTERNAL) {
        return QStringLiteral("user-defined link");
    }
    // For a soft link val_size already counts the terminator, so "/x" gives 3 and a buffer of 4;
    // the spare zero byte keeps the text ended in either case.
    QByteArray value(static_cast<qsizetype>(info.u.val_size) + 1, '\0');
    if (H5Lget_val_by_idx(locationId, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, n, value.data(),
                          static_cast<size_t>(value.size()), H5P_DEFAULT) < 0) {
        return QStringLiteral("link");
    }
    if (info.type == H5L_TYPE_SOFT) {
        return QStringLiteral("soft link to '%1'").arg(nameToString(value.constData()));
    }
    const char* fileName = nullptr;
    const char* objectPath = nullptr;
    // Both pointers are set to point into value, so value has to outlive them. The length passed
    // is val_size, without the spare byte.
    if (H5Lunpack_elink_val(value.data(), info.u.val_size, nullptr, &fileName, &objectPath) < 0) {
        return QStringLiteral("external link");
    }
    // Passing both texts to one arg call replaces the markers in a single pass, so a %2 inside the
    // object path stays as it is.
    return QStringLiteral("external link to '%1' in '%2'").arg(nameToString(objectPath), QString::fromUtf8(fileName));
}

namespace {

ObjectKey keyOf(const H5O_info_t& record)
{
    // An address is unique only within its file, and external links lead into other files, so the
    // key needs both numbers.
    return ObjectKey{static_cast<std::uint64_t>(record.fileno), static_cast<std::uint64_t>(record.addr)};
}

}  // namespace

std::optional<ObjectInfo> H5OBindings::findInfoByIdx(hid locationId, long long index)
{
    H5O_info_t record{};
    // H5O_INFO_BASIC covers the file number, address and type used here and spares the library
    // collecting times and attribute counts.
    if (H5Oget_info_by_idx2(locationId, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, static_cast<hsize_t>(index),
                            &record, H5O_INFO_BASIC, H5P_DEFAULT) < 0) {
        return std::nullopt;
    }
    return ObjectInfo{static_cast<int>(record.type), keyOf(record)};
}

ObjectKey H5OBindings::getKey(hid id)
{
    H5O_info_t record{};
    if (H5Oget_info2(id, &record, H5O_INFO_BASIC) < 0) {
        fail(QStringLiteral("Failed to get object info for id ") + num(id),
             QStringLiteral("Failed to get object info"));
    }
    // Built by the same keyOf as in findInfoByIdx, so a child can be compared with an object that
    // is already open.
    return keyOf(record);
}

int H5OBindings::getInfoByIdx(hid locationId, long long index)
{
    // 1.10's by-index call with the library's own record (its layout differs between versions).
    H5O_info_t record{};
    if (H5Oget_info_by_idx2(locationId, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, static_cast<hsize_t>(index),
                            &record, H5O_INFO_BASIC, H5P_DEFAULT) < 0) {
        fail(QStringLiteral("Failed to get link info by index for location ") + num(locationId),
             QStringLiteral("Failed to get link info by index"));
    }
    return static_cast<int>(record.type);
}

void H5OBindings::closeObject(hid id)
{
    if (H5Oclose(id) < 0) {
        fail(QStringLiteral("Failed to close object with id ") + num(id), QStringLiteral("Failed to close object"));
    }
}

hid H5RBindings::deReference(hid fileId, const void* reference)
{
    // The id returned is a new open object that the caller has to release; closeObject takes it
    // whatever its kind.
    const hid result = H5Rdereference2(fileId, H5P_DEFAULT, H5R_OBJECT, reference);
    if (result < 0) {
        fail(QStringLiteral("Failed to dereference reference"), QStringLiteral("Failed to dereference"));
    }
    return result;
}

QString H5RBindings::getName(hid objectId, const void* reference)
{
    const ssize_t size = H5Rget_name(objectId, H5R_OBJECT, reference, nullptr, 0);
    if (size < 0) {
        fail(QStringLiteral("Failed to get name of reference (size)"), QStringLiteral("Failed to get name"));
    }
    QByteArray buffer(static_cast<qsizetype>(size) + 1, '\0');
    if (H5Rget_name(objectId, H5R_OBJECT, reference, buffer.data(), static_cast<size_t>(buffer.size())) < 0) {
        fail(QStringLiteral("Failed to get name of reference"), QStringLiteral("Failed to get name"));
    }
    return nameToString(buffer.constData());
}

H5O_type_t H5RBindings::getObjType(hid objectId, const void* reference)
{
    ::H5O_type_t type = H5O_TYPE_UNKNOWN;
    if (H5Rget_obj_type2(objectId, H5R_OBJECT, reference, &type) < 0) {
        fail(QStringLiteral("Failed to get object type of reference"), QStringLiteral("Failed to get object type"));
    }
    // The leading :: above picks the library's enum, since the plain name is this namespace's own;
    // fromIdx maps one to the other.
    return IndexEnum<H5O_type_t>::fromIdx(type);
}

}  // namespace sondrix::hdf5
