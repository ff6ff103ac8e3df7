// Files and groups.
#include <cstdio>

#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/text_conversions.h"

namespace sondrix::hdf5 {

using namespace detail;
using core::LogLevel;

hid H5FBindings::open(const QString& path)
{
    // The UTF-8 temporary lives until the call returns, so its pointer stays valid for H5Fopen.
    // SWMR read access lets another process append to the file while it is open here.
    const hid result = H5Fopen(path.toUtf8().constData(), H5F_ACC_RDONLY | H5F_ACC_SWMR_READ, H5P_DEFAULT);
    logAt(LogLevel::Info, [&] { return QStringLiteral("Opened file %1 with id %2").arg(path, num(result)); });
    // fail throws, so a caller that gets an id back can rely on it and has to pass it to close
    // once.
    if (result < 0) {
        fail(QStringLiteral("Failed to open file ") + path, QStringLiteral("Failed to open file"));
    }
    return result;
}

void H5FBindings::close(hid id)
{
    const herr_t result = H5Fclose(id);
    logAt(LogLevel::Info, [&] { return QStringLiteral("Closed file with id ") + num(id); });
    if (result < 0) {
        const QString text = QStringLiteral("Failed to close file with id ") + num(id);
        // The notice goes to stderr before fail, because fail throws and nothing after it would
        // run.
        std::fprintf(stderr, "**************\n%s\nPlease report this to the maintainer of Sondrix.\n",
                     text.toLocal8Bit().constData());
        fail(text, QStringLiteral("Failed to close file"));
    }
}

hid H5GBindings::open(hid locationId, const QString& path)
{
    const hid result = H5Gopen2(locationId, strToChar(path).constData(), H5P_DEFAULT);
    logAt(LogLevel::Info, [&] { return QStringLiteral("Opened group with id ") + num(result); });
    if (result < 0) {
        // result is negative here, so the record names the parent location instead.
        fail(QStringLiteral("Failed to open group with id ") + num(locationId), QStringLiteral("Failed to open group"));
    }
    return result;
}

void H5GBindings::close(hid id)
{
    const herr_t result = H5Gclose(id);
    logAt(LogLevel::Info, [&] { return QStringLiteral("Closed group with id ") + num(id); });
    if (result < 0) {
        fail(QStringLiteral("Failed to close group with id ") + num(id), QStringLiteral("Failed to close group"));
    }
}

long long H5GBindings::getNumObjs(hid id)
{
    hsize_t count = 0;
    // The count covers the group's links, so an object linked twice counts twice, and the valid
    // child indexes run from 0 to count - 1.
    if (H5Gget_num_objs(id, &count) < 0) {
        fail(QStringLiteral("Failed to get number of objects in group with id ") + num(id),
             QStringLiteral("Failed to get number of objects in group"));
    }
    return static_cast<long long>(count);
}

}  // namespace sondrix::hdf5
