/*
 * The process-wide objects here are built on the first call of their accessor, which then hands
 * out a reference to that same object. Function-local statics hold what stays until exit, while
 * the four value holders sit in resettable pointers so that home_bound::forgetAll() can drop them.
 * Two holders take their first value from SettingsManager, and calcDatasetTileHeight() pushes a
 * height worked out from preferences into a third. The version text runs from sondrixVersion()
 * through composeVersionText() to convertBuildNr(), and an exception on that path ends as
 * "unknown".
 */
#include "core/globals.h"

#include <memory>
#include <stdexcept>

#include <QStringList>

#include "core/folders.h"
#include "core/home_bound.h"
#include "core/settings_manager.h"

namespace sondrix::core {

namespace {
std::unique_ptr<ValueNotifier<std::optional<qint64>>> maxTabWidth;
std::unique_ptr<ValueNotifier<bool>> galleryFit;
std::unique_ptr<ValueNotifier<qint64>> attributeOrder;
std::unique_ptr<ValueNotifier<double>> tileHeight;
}  // namespace

NavigatorKey& navigatorKey()
{
    static NavigatorKey key;
    return key;
}

ConnCheck& connCheck()
{
    // The pointer is never deleted, so no destructor runs during static destruction, when objects
    // it uses may already be gone.
    static ConnCheck* check = new ConnCheck(std::make_unique<NetworkInterfaceProbe>());  // lives until exit
    return *check;
}

const QString& loggingDirectory()
{
    static const QString dir = getLogDirOrPath();
    return dir;
}

ValueNotifier<std::optional<qint64>>& maxTabWidthNotifier()
{
    // The preference is read when the holder is made; later calls return the holder without
    // reading it again.
    if (!maxTabWidth) {
        maxTabWidth = std::make_unique<ValueNotifier<std::optional<qint64>>>(SettingsManager::getMaxTabWidth());
    }
    return *maxTabWidth;
}

ValueNotifier<double>& datasetTileHeightNotifier()
{
    if (!tileHeight) {
        tileHeight = std::make_unique<ValueNotifier<double>>(72.0);
    }
    return *tileHeight;
}

QString webFrontEndAddress()
{
    return QStringLiteral(SONDRIX_WEB_FRONTEND_URL);
}

QString datasetWebLink(const QString& datasetUuid)
{
    QString uuid = datasetUuid;
    uuid.remove(QLatin1Char('-'));
    return webFrontEndAddress() + QStringLiteral("/dataset/") + uuid;
}

void calcDatasetTileHeight()
{
    // With attributes and description both shown the result is 73 + 15 = 88; with neither it stays
    // 58.
    double height = SettingsManager::getIsAttributesShownInDatasetTile() ? 73.0 : 58.0;
    if (SettingsManager::getIsDescriptionShownInDatasetTile()) {
        height += 15.0;
    }
    datasetTileHeightNotifier().setValue(height);
}

ValueNotifier<bool>& galleryImageFitContainNotifier()
{
    if (!galleryFit) {
        galleryFit = std::make_unique<ValueNotifier<bool>>(SettingsManager::getGalleryImageFitContain());
    }
    return *galleryFit;
}

ValueNotifier<qint64>& attributeOrderNotifier()
{
    if (!attributeOrder) {
        attributeOrder = std::make_unique<ValueNotifier<qint64>>(0);
    }
    return *attributeOrder;
}

std::optional<QString> convertBuildNr(const QString& buildNumber)
{
    if (buildNumber.isEmpty()) {
        return std::nullopt;
    }
    // "1.4.2" splits into "1" and the rest "4.2", giving "beta.4.2"; a bare "2" gives just "rc".
    QStringList parts = buildNumber.split(QLatin1Char('.'));
    const QString first = parts.takeFirst();
    QString label;
    if (first == QLatin1String("0")) {
        label = QStringLiteral("alpha");
    } else if (first == QLatin1String("1")) {
        label = QStringLiteral("beta");
    } else if (first == QLatin1String("2")) {
        label = QStringLiteral("rc");
    } else if (first == QLatin1String("3")) {
        return std::nullopt;
    } else {
        throw std::invalid_argument("the build number provided is not recognized by our mapping to prerelease");
    }
    if (parts.isEmpty()) {
        return label;
    }
    return label + QLatin1Char('.') + parts.join(QLatin1Char('.'));
}

QString composeVersionText(const QString& version, const QString& buildNumber)
{
    try {
        // A build number equal to the version counts as absent. Otherwise "1.2.0" for both would
        // read as a beta and give "1.2.0-beta.2.0".
        const QString build = buildNumber == version ? QString() : buildNumber;
        const auto suffix = convertBuildNr(build);
        return suffix ? version + QLatin1Char('-') + *suffix : version;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString sondrixVersion()
{
    try {
        const PackageInfo info = SettingsManager::packageInfo();
        return composeVersionText(info.version, info.buildNumber);
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

namespace globals_detail {
void resetValueNotifiersForTests()
{
    // This destroys the holders, so a reference taken from an accessor earlier must not be used
    // after this call.
    tileHeight.reset();
    maxTabWidth.reset();
    galleryFit.reset();
    attributeOrder.reset();
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    home_bound::registerReset(home_bound::Rank::valueHolders, &resetValueNotifiersForTests);
}  // namespace
}  // namespace globals_detail

}  // namespace sondrix::core
