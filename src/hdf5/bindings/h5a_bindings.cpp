// Attributes.
#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/text_conversions.h"

namespace sondrix::hdf5 {

using namespace detail;
using core::LogLevel;

// A negative id never reaches the caller, because fail() throws. The record is written before the
// check, so a failed call is logged too. The caller owns the returned id and has to close it, as
// readAttr does through OwnedId.
hid H5ABindings::open(hid objectId, const QString& name)
{
    // The converted name is a temporary that lives until the end of this statement, which is long
    // enough for the call.
    const hid result = H5Aopen(objectId, strToChar(name).constData(), H5P_DEFAULT);
    logAt(LogLevel::Fine, [&] { return QStringLiteral("Opened attribute with the id ") + num(result); });
    if (result < 0) {
        fail(QStringLiteral("Failed to open attribute with name %1 at the id %2").arg(name, num(result)),
             QStringLiteral("Failed to open attribute"));
    }
    return result;
}

hid H5ABindings::close(hid id)
{
    const hid result = H5Aclose(id);
    logAt(LogLevel::Fine, [&] { return QStringLiteral("Closed attribute with the id ") + num(id); });
    if (result < 0) {
        fail(QStringLiteral("Failed to close attribute with status %1 and id %2").arg(num(result), num(id)),
             QStringLiteral("Failed to close attribute"));
    }
    return result;
}

// A failure throws, so the loop in getAttrNames can use the count as its upper bound without
// checking its sign.
long long H5ABindings::getNumAttrs(hid id)
{
    const long long result = H5Aget_num_attrs(id);
    logAt(LogLevel::Fine, [&] { return QStringLiteral("Number of attributes: ") + num(result); });
    if (result < 0) {
        fail(QStringLiteral("Failed to get number of attributes"));
    }
    return result;
}

// The library is called twice with the same index and order: first without a buffer to learn the
// length, then to fetch the text. The index counts positions in increasing name order, not
// creation order.
QString H5ABindings::getNameByIdx(hid id, long long index)
{
    const auto n = static_cast<hsize_t>(index);
    const auto size = static_cast<long long>(
        H5Aget_name_by_idx(id, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, n, nullptr, 0, H5P_DEFAULT));
    logAt(LogLevel::Fine, [&] {
        return QStringLiteral("Attribute name size: %1 for index %2 of %3").arg(num(size), num(index), num(id));
    });
    // This has to come before the allocation, which uses the size.
    if (size < 0) {
        fail(QStringLiteral("Failed to get attribute name size by index for index %1 of %2").arg(num(index), num(id)),
             QStringLiteral("Failed to get attribute name by index"));
    }
    // The reported length leaves out the terminating zero, so one byte is added: a name of 5 bytes
    // needs a buffer of 6, or its last character would be cut off.
    QByteArray buffer(static_cast<qsizetype>(size) + 1, '\0');
    const auto status = static_cast<long long>(H5Aget_name_by_idx(id, dot_.constData(), H5_INDEX_NAME, H5_ITER_INC, n,
                                                                  buffer.data(), buffer.size(), H5P_DEFAULT));
    // The name is built before the status is checked because the log record below includes it;
    // after a failure it is empty.
    const QString name = status < 0 ? QString() : nameToString(buffer.constData());
    logAt(LogLevel::Fine, [&] {
        return QStringLiteral("Attribute name status: %1 for index %2 of %3 (name == %4)")
            .arg(num(status), num(index), num(id), name);
    });
    if (status < 0) {
        fail(QStringLiteral("Failed to get attribute name by index for index %1 of %2").arg(num(index), num(id)),
             QStringLiteral("Failed to get attribute name by index"));
    }
    return name;
}

// The library opens a new datatype id for each call, which the caller must give back. readAttr
// passes it to getTypeInfo and disposes of the result.
hid H5ABindings::getType(hid id)
{
    const hid result = H5Aget_type(id);
    if (result == -1) {
        fail(QStringLiteral("Failed to get attribute type for attribute with id ") + num(id),
             QStringLiteral("Failed to get attribute type"));
    }
    return result;
}

// As with getType, the id is new and belongs to the caller.
hid H5ABindings::getSpace(hid id)
{
    const hid result = H5Aget_space(id);
    if (result < 0) {
        fail(QStringLiteral("Failed to get attribute space for attribute with id ") + num(id),
             QStringLiteral("Failed to get attribute space"));
    }
    return result;
}

// The library converts the stored values to memoryType and writes them without knowing the size of
// the buffer, so the caller must provide room for all elements in that type. Variable-length parts
// are allocated by the library and have to be reclaimed after use.
hid H5ABindings::read(hid id, hid memoryType, void* buffer)
{
    const hid result = H5Aread(id, memoryType, buffer);
    if (result < 0) {
        fail(QStringLiteral("Failed to read attribute with status %1 and id %2").arg(num(result), num(id)),
             QStringLiteral("Failed to read attribute"));
    }
    return result;
}

}  // namespace sondrix::hdf5
