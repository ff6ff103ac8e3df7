#pragma once
// The one access point for settings: three application-wide keys ("themeMode", "server_name",
// "oidc_provider_name") in the settings file of the base folder, the package information, and the current
// user's preferences, read from and written to StorageService's current UserPrefs record.
// THREADING: main thread only (the width save pause is a main-thread timer), except packageInfo().
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace sondrix::core {

struct PackageInfo {
    QString version;
    QString buildNumber;
};

class KeyValueStore;

class SettingsManager {
public:
    SettingsManager() = delete;

    static QString settingsFileName() { return QStringLiteral("settings.json"); }
    static QStringList allowList();

    // Opens the settings store (a fresh cache over the same file at each call) and reads packageInfo.
    static QCoro::Task<> init();

    // The first launch step: when the settings file lacks "migrationCompleted", takes over the legacy store
    // (none exists on this platform) and sets the mark to true. Opens the store first when init() has not.
    static QCoro::Task<> migrateLegacyPreferences();

    // Throws std::logic_error before init(). Safe from any thread.
    static PackageInfo packageInfo();

    static bool getIsDarkMode();
    static QCoro::Task<> setIsDarkMode(bool value);
    static std::optional<QString> getServerName();
    static QCoro::Task<> setServerName(QString value);
    static std::optional<QString> getOidcProviderName();
    static QCoro::Task<> setOidcProviderName(QString value);
    // Starts removing "server_name" and "oidc_provider_name"; a failure is logged.
    static void removeServerInfo();

    static bool getShowLivePlot();
    static QCoro::Task<> setShowLivePlot(bool value);
    static bool getIsAttributesShownInDatasetTile();
    static QCoro::Task<> setIsAttributesShownInDatasetTile(bool value);
    static bool getIsDescriptionShownInDatasetTile();
    static QCoro::Task<> setIsDescriptionShownInDatasetTile(bool value);
    static bool getTrackLastFileViewed();
    static QCoro::Task<> setTrackLastFileViewed(bool value);
    static bool getGalleryImageFitContain();
    static QCoro::Task<> setGalleryImageFitContain(bool value);
    static QStringList getPriorityAttributes();
    static QCoro::Task<> setPriorityAttributes(QStringList value);
    static std::optional<QString> getFirstFileGlobPattern();
    static QCoro::Task<> setFirstFileGlobPattern(std::optional<QString> value);
    static std::optional<qint64> getMaxTabWidth();
    static QCoro::Task<> setMaxTabWidth(std::optional<qint64> value);
    // The two widths are saved together, once, 500 ms after the last change of either.
    static std::optional<double> getDsListPanelWidth();
    static QCoro::Task<> setDsListPanelWidth(std::optional<double> value);
    static std::optional<double> getJsonPanelWidth();
    static QCoro::Task<> setJsonPanelWidth(std::optional<double> value);

    static constexpr int widthSavePauseMs = 500;
    // Whether a width save is waiting for its pause to end.
    static bool isWidthSavePending();

    // For tests: forgets the store, the package information and a pending width save.
    static void resetForTests();
};

}  // namespace sondrix::core
