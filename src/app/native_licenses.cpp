#include "app/native_licenses.h"

#include "core/license_registry.h"

namespace sondrix::app {

void registerNativeLibraryLicenses()
{
    // Our FFT is our own code; these are the native libraries linked into the app.
    core::LicenseRegistry::addAssetLicenses({
        {QStringLiteral("xtl"), QStringLiteral(":/assets/licenses/xtl_license.txt")},
        {QStringLiteral("xtensor"), QStringLiteral(":/assets/licenses/xtensor_license.txt")},
        {QStringLiteral("HDF5"), QStringLiteral(":/assets/licenses/hdf5_license.txt")},
    });
}

}  // namespace sondrix::app
