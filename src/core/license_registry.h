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
    // Every entry of every source, in the order the sources were added.
    static std::vector<LicenseEntry> collect();
    static void resetForTests();
};

}  // namespace sondrix::core
