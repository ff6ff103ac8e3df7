#pragma once
// Licences of bundled third-party software, collected from registered sources when the about and
// licence dialogs ask for them (so nothing is read at start-up).
// THREADING: main thread only.
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

namespace sondrix::core {

struct LicenseEntry {
    QStringList packages;
    QString text;
};

class LicenseRegistry {
public:
    using Source = std::function<std::vector<LicenseEntry>()>;

    static void addLicenseSource(Source source);
    // A source that reads each package's licence from its asset (a Qt resource path) when collected, one
    // entry per package in the given order; an asset that cannot be read is left out.
    struct AssetLicense {
        QString package;
        QString path;
    };
    static void addAssetLicenses(std::vector<AssetLicense> assets);
    // Every entry of every source, in the order the sources were added.
    static std::vector<LicenseEntry> collect();
    static void resetForTests();
};

}  // namespace sondrix::core
