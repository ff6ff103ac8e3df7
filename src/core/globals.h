#pragma once
// Process-wide values many screens share, each created on first use and living until the process ends:
// the navigator key, the connectivity poller, the log folder, the value holders that open views
// follow, and the version text. (The browser's preference layer lives in the browser layer.)
// THREADING: main thread only, except sondrixVersion(), which the loggers may call from any thread once
// the settings are open.
#include <optional>

#include <QString>

#include "core/conn_check.h"
#include "core/value_notifier.h"

namespace sondrix::core {

// What the application's navigator offers to code outside the view tree.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;
    // Replaces the current page by a named route ("/login", "/server_selection", "/homepage").
    virtual void pushReplacementNamed(const QString& route) = 0;
};

// The key of the application's navigator: the navigator registers itself once it is built.
class NavigatorKey {
public:
    void attach(RouteNavigator* navigator) { current_ = navigator; }
    void detach(RouteNavigator* navigator)
    {
        if (current_ == navigator) {
            current_ = nullptr;
        }
    }
    // None before the navigator is built.
    RouteNavigator* currentState() const { return current_; }

private:
    RouteNavigator* current_ = nullptr;
};

NavigatorKey& navigatorKey();
// Created with the interface probe; polls every second from its creation.
ConnCheck& connCheck();
// The "logs" folder.
const QString& loggingDirectory();

ValueNotifier<std::optional<qint64>>& maxTabWidthNotifier();
ValueNotifier<bool>& galleryImageFitContainNotifier();
ValueNotifier<qint64>& attributeOrderNotifier();
// The one height every dataset tile has, in logical pixels; starts at 72.
ValueNotifier<double>& datasetTileHeightNotifier();
// Sets the tile height from the preferences: 73 with attributes shown, else 58; 15 more with the
// description shown. Notifies only when the value changes.
void calcDatasetTileHeight();

// The base address of the platform's web front end (scheme and host, no trailing slash), a build setting.
QString webFrontEndAddress();
// The address of a dataset's page on the web front end: "<front end>/dataset/<uuid without dashes>".
QString datasetWebLink(const QString& datasetUuid);

// The pre-release suffix of a build number: "0" alpha, "1" beta, "2" rc (each followed by "." and the
// further parts), "3" none. Throws std::invalid_argument for any other first part.
std::optional<QString> convertBuildNr(const QString& buildNumber);
// "<version>" or "<version>-<suffix>"; "unknown" when the build number is not recognised.
QString composeVersionText(const QString& version, const QString& buildNumber);
// The running version from SettingsManager::packageInfo(); "unknown" before the settings are open.
QString sondrixVersion();

namespace globals_detail {
// Forgets the value holders so that the next use reads the settings again.
void resetValueNotifiersForTests();
}  // namespace globals_detail

}  // namespace sondrix::core
