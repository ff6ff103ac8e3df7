// Datasets.
#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/text_conversions.h"

namespace sondrix::hdf5 {

using namespace detail;
using core::LogLevel;

// The path is resolved relative to locationId. A failure throws, so the returned id is valid, and
// it must later go to close() of this class.
hid H5DBindings::open(hid locationId, const QString& path)
{
    const hid result = H5Dopen2(locationId, strToChar(path).constData(), H5P_DEFAULT);
    logAt(LogLevel::Info, [&] { return QStringLiteral("Opened dataset with the id ") + num(result); });
    if (result < 0) {
        fail(QStringLiteral("Failed to open dataset with name %1 at the id %2").arg(path, num(result)),
             QStringLiteral("Failed to open dataset"));
    }
    return result;
}

// The record names the id and is written before the status check, so it appears for a failed close
// as well.
hid H5DBindings::close(hid id)
{
    const hid result = H5Dclose(id);
    logAt(LogLevel::Info, [&] { return QStringLiteral("Closed dataset with id ") + num(id); });
    if (result < 0) {
        fail(QStringLiteral("Failed to close dataset with status %1 and id %2").arg(num(result), num(id)),
             QStringLiteral("Failed to close dataset"));
    }
    return result;
}

// The dataspace is a copy with its own id, which the caller has to close. It keeps the extent from
// the time of the call and does not follow a dataset that grows.
hid H5DBindings::getSpace(hid id)
{
    const hid result = H5Dget_space(id);
    logAt(LogLevel::Fine, [&] { return QStringLiteral("Got dataspace for dataset with id ") + num(id); });
    if (result < 0) {
        fail(QStringLiteral("Failed to get dataspace for dataset with id ") + num(id),
             QStringLiteral("Failed to get dataspace"));
    }
    return result;
}

// This is the type as stored in the file, not the native one, and its id also has to be closed by
// the caller.
hid H5DBindings::getType(hid id)
{
    const hid result = H5Dget_type(id);
    if (result < 0) {
        fail(QStringLiteral("Failed to get datatype for dataset with id ") + num(id),
             QStringLiteral("Failed to get datatype"));
    }
    return result;
}

// The list is a copy of the settings the dataset was created with, such as chunking and filters,
// and its id must be closed separately from the dataset.
hid H5DBindings::getCreatePlist(hid id)
{
    const hid result = H5Dget_create_plist(id);
    if (result < 0) {
        fail(QStringLiteral("Failed to get create property list for dataset with id ") + num(id),
             QStringLiteral("Failed to get create property list"));
    }
    return result;
}

long long H5DBindings::getStorageSize(hid id)
{
    // The library answers 0 both for "nothing stored yet" and for a failure, so a closed or foreign id
    // is caught before the call.
    if (H5Iget_type(id) != H5I_DATASET) {
        fail(QStringLiteral("Failed to get storage size for dataset with id ") + num(id),
             QStringLiteral("Failed to get storage size"));
    }
    const auto result = static_cast<long long>(H5Dget_storage_size(id));
    // The library returns an unsigned size, so a negative number here is no error code: it means a
    // size above 9223372036854775807 that does not fit the signed result.
    if (result < 0) {
        fail(QStringLiteral("Failed to get storage size for dataset with id ") + num(id),
             QStringLiteral("Failed to get storage size"));
    }
    return result;
}

// The memory and file spaces must select the same number of elements, and the buffer must hold the
// memory space in memoryType, since its size is not passed on. After an exception its contents
// must not be used.
hid H5DBindings::read(hid id, hid memoryType, hid memorySpace, hid fileSpace, void* buffer)
{
    const hid result = H5Dread(id, memoryType, memorySpace, fileSpace, H5P_DEFAULT, buffer);
    if (result < 0) {
        fail(QStringLiteral("Failed to read dataset with id ") + num(id), QStringLiteral("Failed to read dataset"));
    }
    return result;
}

// Drops the cached metadata and loads it again from the file, which makes changes by another
// writer visible. Dataspaces fetched earlier keep their old extent, so getSpace has to be called
// again afterwards.
hid H5DBindings::refresh(hid id)
{
    const hid result = H5Drefresh(id);
    logAt(LogLevel::Fine, [&] { return QStringLiteral("Refreshed dataset with id ") + num(id); });
    if (result < 0) {
        fail(QStringLiteral("Failed to refresh dataset with id ") + num(id),
             QStringLiteral("Failed to refresh dataset"));
    }
    return result;
}

}  // namespace sondrix::hdf5
