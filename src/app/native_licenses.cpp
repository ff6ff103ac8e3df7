#include "app/native_licenses.h"

#include <QFile>

#include "core/license_registry.h"

namespace sondrix::app {

void registerNativeLibraryLicenses()
{
    core::LicenseRegistry::addLicenseSource([] {
        struct Asset {
            const char* package;
            const char* path;
        };
        // Our FFT is our own code; these are the native libraries linked into the app.
        static const Asset assets[] = {
            {"xtl", ":/assets/licenses/xtl_license.txt"},
            {"xtensor", ":/assets/licenses/xtensor_license.txt"},
            {"HDF5", ":/assets/licenses/hdf5_license.txt"},
        };
        std::vector<core::LicenseEntry> entries;
        for (const Asset& a : assets) {
            QFile file(QString::fromLatin1(a.path));
            if (file.open(QIODevice::ReadOnly)) {
                entries.push_back({{QString::fromLatin1(a.package)}, QString::fromUtf8(file.readAll())});
            }
        }
        return entries;
    });
}

}  // namespace sondrix::app
