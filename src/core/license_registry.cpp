/*
 * Keeps one process-wide list of source functions and runs them all on each collect(), so nothing
 * is cached between calls and texts are read afresh. addAssetLicenses() wraps its assets in one
 * such function.
 */
#include "core/license_registry.h"

#include <QFile>

namespace sondrix::core {

namespace {
std::vector<LicenseRegistry::Source>& sources()
{
    static std::vector<LicenseRegistry::Source> list;
    return list;
}
}  // namespace

void LicenseRegistry::addLicenseSource(Source source)
{
    sources().push_back(std::move(source));
}

void LicenseRegistry::addAssetLicenses(std::vector<AssetLicense> assets)
{
    // The list is moved into the function object because it is read long after the caller's vector
    // is gone.
    addLicenseSource([assets = std::move(assets)] {
        std::vector<LicenseEntry> entries;
        for (const AssetLicense& a : assets) {
            QFile file(a.path);
            if (file.open(QIODevice::ReadOnly)) {
                entries.push_back({{a.package}, QString::fromUtf8(file.readAll())});
            }
        }
        return entries;
    });
}

std::vector<LicenseEntry> LicenseRegistry::collect()
{
    std::vector<LicenseEntry> entries;
    for (const Source& source : sources()) {
        for (LicenseEntry& e : source()) {
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

void LicenseRegistry::resetForTests()
{
    sources().clear();
}

}  // namespace sondrix::core
