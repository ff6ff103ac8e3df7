// Building the binding, the library start and the shared helpers of the checked operations.
#include "hdf5/bindings/hdf5_bindings.h"

#include <dlfcn.h>

#include <type_traits>

#include <hdf5.h>

#include "hdf5/bindings/checked.h"
#include "hdf5/hdf5_errors.h"

namespace sondrix::hdf5 {

static_assert(std::is_same_v<hid, hid_t>, "the binding passes identifiers as the library's hid_t");
static_assert(sizeof(herr_t) <= sizeof(hid) && sizeof(hssize_t) == sizeof(hid));

namespace detail {

core::NamedLogger& log()
{
    static core::NamedLogger& logger = core::NamedLogger::get(QStringLiteral("hdf5"));
    return logger;
}

void fail(const QString& severeRecord, const QString& error)
{
    // The library keeps the failed call's error stack until the thread's next call; a worker thread that
    // ends before then would take it along unreleased.
    H5Eclear2(H5E_DEFAULT);
    log().severe(severeRecord);
    throw Hdf5Exception(error);
}

}  // namespace detail

using namespace detail;

void H5Bindings::open()
{
    if (H5open() < 0) {
        fail(QStringLiteral("Failed to open HDF5 library"));
    }
}

void H5Bindings::freeMemory(void* buffer)
{
    H5free_memory(buffer);
}

void H5PBindings::probeOptionalDrivers()
{
    // The read-only S3 driver is only looked up; a library built without it loads all the same.
    hasRos3_ = dlsym(RTLD_DEFAULT, "H5Pset_fapl_ros3") != nullptr;
    if (!hasRos3_) {
        log().info(QStringLiteral("ROS3 VFD not available - library not compiled with --enable-ros3-vfd"));
    }
    hasRos3Token_ = dlsym(RTLD_DEFAULT, "H5Pset_fapl_ros3_token") != nullptr;
    if (!hasRos3Token_) {
        log().info(QStringLiteral("ROS3 token VFD not available - library not compiled with --enable-ros3-vfd"));
    }
}

void H5TBindings::readNativeIds()
{
    // The globals behind these macros are valid only after H5open.
    nativeIds_ = {H5T_NATIVE_SCHAR, H5T_NATIVE_SHORT,  H5T_NATIVE_INT,     H5T_NATIVE_LONG,  H5T_NATIVE_LLONG,
                  H5T_NATIVE_UCHAR, H5T_NATIVE_USHORT, H5T_NATIVE_UINT,    H5T_NATIVE_ULONG, H5T_NATIVE_ULLONG,
                  H5T_NATIVE_FLOAT, H5T_NATIVE_DOUBLE, H5T_NATIVE_LDOUBLE, H5T_NATIVE_B8,    H5T_NATIVE_B16,
                  H5T_NATIVE_B32,   H5T_NATIVE_B64};
}

HDF5Bindings::HDF5Bindings()
{
    log().info(QStringLiteral("Loading HDF5 library %1").arg(QStringLiteral(H5_VERSION)));
    H5.open();
    log().info(QStringLiteral("HDF5 library loaded"));
    // Our errors carry their own texts; the library's error stack printing would only duplicate them.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    H5P.probeOptionalDrivers();
    H5T.readNativeIds();
}

HDF5Bindings& HDF5Bindings::instance()
{
    static HDF5Bindings binding;
    return binding;
}

QString baseTypeName(BaseType type)
{
    static const char* const names[] = {"Char",    "UChar",   "Int8",     "Int16",    "Int32",   "Int64",
                                        "Uint8",   "Uint16",  "Uint32",   "Uint64",   "Float16", "Float32",
                                        "Float64", "Binary8", "Binary16", "Binary32", "Binary64"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

}  // namespace sondrix::hdf5
