#include "core/license_registry.h"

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
