/*
 * Serves settings from two places behind static functions: three application-wide keys in a
 * KeyValueStore, and the fields of the UserPrefs record that StorageService currently holds.
 * Without an open store or a loaded record, getters return a fallback and setters do nothing. A
 * preference setter changes the record and has it saved at once, except for the two panel widths,
 * which share one delayed save. The store, the package information and the width timer are
 * file-level state that resetForTests() clears together.
 */
#include "core/settings_manager.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include "core/app_logger.h"
#include "core/build_info.h"
#include "core/delay_timer.h"
#include "core/folders.h"
#include "core/home_bound.h"
#include "core/key_value_store.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"

namespace sondrix::core {

namespace {

const QString themeModeKey = QStringLiteral("themeMode");
const QString serverNameKey = QStringLiteral("server_name");
const QString oidcProviderKey = QStringLiteral("oidc_provider_name");

// Null until init() or migrateLegacyPreferences() opens it, so each use must check or open it
// first.
std::unique_ptr<KeyValueStore> kvStore;
std::mutex packageMutex;  // the loggers read the version text from their threads
std::optional<PackageInfo> package;
std::unique_ptr<DelayTimer> widthSaveTimer;  // absent when idle

// Null when no record is loaded. Callers ask again on each call and do not keep the pointer, since
// the current record can change between calls.
UserPrefs* prefs()
{
    return StorageService::instance().currentPrefs();
}

// Assigns a field of the loaded record and saves it; nothing without a loaded record.
template <typename F>
QCoro::Task<> setAndSave(F assign)
{
    // A QCoro task starts running when it is called, so the field is assigned and the save
    // requested before the caller gets the task back. `assign` is taken by value and thus lives in
    // the coroutine's own frame.
    if (UserPrefs* p = prefs()) {
        assign(*p);
        StorageService::instance().saveUserPrefs();
    }
    co_return;
}

// Each call starts the pause anew: changes at 0, 200 and 400 ms lead to one save at 900 ms. The
// record is saved as it stands when the timer fires, so the latest values of both widths go out
// together.
void scheduleWidthSave()
{
    if (widthSaveTimer) {
        widthSaveTimer->stop();
    }
    widthSaveTimer = std::make_unique<DelayTimer>();
    widthSaveTimer->setSingleShot(true);
    QObject::connect(widthSaveTimer.get(), &DelayTimer::timeout, [] {
        // Leave the timer for Qt to delete: we are inside its signal.
        widthSaveTimer.release()->deleteLater();
        // The exception is caught here because it must not pass through Qt's signal delivery. The
        // timer pointer is already null at this point, so a later width change starts a new timer
        // even if this save failed.
        try {
            StorageService::instance().saveUserPrefs();
        } catch (...) {
            logger().error(QStringLiteral("Error saving user preferences: "), currentExceptionText());
        }
    });
    widthSaveTimer->start(SettingsManager::widthSavePauseMs);
}

}  // namespace

QStringList SettingsManager::allowList()
{
    return {themeModeKey, serverNameKey, oidcProviderKey};
}

QCoro::Task<> SettingsManager::init()
{
    kvStore = KeyValueStore::open(folders_detail::returnBasePath().filePath(settingsFileName()), allowList());
    {
        std::lock_guard lock(packageMutex);
        package = PackageInfo{QString::fromUtf8(build::version), QString::fromUtf8(build::buildNumber)};
    }
    co_return;
}

QCoro::Task<> SettingsManager::migrateLegacyPreferences()
{
    if (!kvStore) {
        // Only needed until init() runs, which replaces this store with a newly opened one.
        kvStore = KeyValueStore::open(folders_detail::returnBasePath().filePath(settingsFileName()), allowList());
    }
    co_await kvStore->migrateLegacyStore();
}

PackageInfo SettingsManager::packageInfo()
{
    // The copy for the caller is made while the lock is held, so a reset on another thread cannot
    // change it halfway.
    std::lock_guard lock(packageMutex);
    if (!package) {
        throw std::logic_error("the package information has not been read yet");
    }
    return *package;
}

bool SettingsManager::getIsDarkMode()
{
    // Dark is the answer in both cases: no store open, or no value stored under the key.
    return kvStore ? kvStore->getBool(themeModeKey).value_or(true) : true;
}

QCoro::Task<> SettingsManager::setIsDarkMode(bool value)
{
    // Without a store the value is dropped and the task completes normally, so the caller gets no
    // sign of it.
    if (kvStore) {
        co_await kvStore->setBool(themeModeKey, value);
    }
}

std::optional<QString> SettingsManager::getServerName()
{
    return kvStore ? kvStore->getString(serverNameKey) : std::nullopt;
}

QCoro::Task<> SettingsManager::setServerName(QString value)
{
    if (kvStore) {
        co_await kvStore->setString(serverNameKey, value);
    }
}

std::optional<QString> SettingsManager::getOidcProviderName()
{
    return kvStore ? kvStore->getString(oidcProviderKey) : std::nullopt;
}

QCoro::Task<> SettingsManager::setOidcProviderName(QString value)
{
    if (kvStore) {
        co_await kvStore->setString(oidcProviderKey, value);
    }
}

void SettingsManager::removeServerInfo()
{
    if (!kvStore) {
        return;
    }
    // Neither removal is awaited: the function returns without telling the caller when, or
    // whether, the keys are gone.
    detach(kvStore->remove(serverNameKey));
    detach(kvStore->remove(oidcProviderKey));
}

// The fallback applies only while no record is loaded; otherwise the record's field decides.
// Fallbacks differ between settings: true here, false for the dataset description and the gallery
// image fit.
bool SettingsManager::getShowLivePlot()
{
    const UserPrefs* p = prefs();
    return p ? p->showLivePlot : true;
}

QCoro::Task<> SettingsManager::setShowLivePlot(bool value)
{
    // Not a coroutine itself: it hands on the task of setAndSave(), and the lambda carries its own
    // copy of the value.
    return setAndSave([value](UserPrefs& p) { p.showLivePlot = value; });
}

bool SettingsManager::getIsAttributesShownInDatasetTile()
{
    const UserPrefs* p = prefs();
    return p ? p->isAttributesShownInDatasetTile : true;
}

QCoro::Task<> SettingsManager::setIsAttributesShownInDatasetTile(bool value)
{
    return setAndSave([value](UserPrefs& p) { p.isAttributesShownInDatasetTile = value; });
}

bool SettingsManager::getIsDescriptionShownInDatasetTile()
{
    const UserPrefs* p = prefs();
    return p ? p->isDescriptionShownInDatasetTile : false;
}

QCoro::Task<> SettingsManager::setIsDescriptionShownInDatasetTile(bool value)
{
    return setAndSave([value](UserPrefs& p) { p.isDescriptionShownInDatasetTile = value; });
}

bool SettingsManager::getTrackLastFileViewed()
{
    const UserPrefs* p = prefs();
    return p ? p->trackLastFileViewed : true;
}

QCoro::Task<> SettingsManager::setTrackLastFileViewed(bool value)
{
    return setAndSave([value](UserPrefs& p) { p.trackLastFileViewed = value; });
}

bool SettingsManager::getGalleryImageFitContain()
{
    const UserPrefs* p = prefs();
    return p ? p->galleryImageFitContain : false;
}

QCoro::Task<> SettingsManager::setGalleryImageFitContain(bool value)
{
    return setAndSave([value](UserPrefs& p) { p.galleryImageFitContain = value; });
}

// Turns each element of the stored JSON array into text, whatever its type. An empty field, a text
// that does not parse and a JSON value other than an array all give an empty list.
QStringList SettingsManager::getPriorityAttributes()
{
    const UserPrefs* p = prefs();
    if (!p || p->priorityAttributesJson.isEmpty()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(p->priorityAttributesJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return {};
    }
    QStringList out;
    for (const QJsonValue& v : doc.array()) {
        if (v.isString()) {
            out << v.toString();
        } else if (v.isDouble()) {
            // JSON numbers are doubles; a whole one is shown without a fraction: 3.0 gives "3",
            // 2.5 gives "2.5".
            const double d = v.toDouble();
            const auto asInt = static_cast<qint64>(d);
            out << (static_cast<double>(asInt) == d ? QString::number(asInt)
                                                    : QString::number(d, 'g', QLocale::FloatingPointShortest));
        } else {
            // true, false, null, nested values: their JSON text.
            QJsonArray one{v};
            // A JSON document needs an array or object at its top, so the value is wrapped in an
            // array and the brackets are cut off again: true becomes [true], then "true".
            QByteArray text = QJsonDocument(one).toJson(QJsonDocument::Compact);
            out << QString::fromUtf8(text.mid(1, text.size() - 2));
        }
    }
    return out;
}

QCoro::Task<> SettingsManager::setPriorityAttributes(QStringList value)
{
    // An empty list is stored as "[]", which reads back as an empty list.
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact);
    return setAndSave([json](UserPrefs& p) { p.priorityAttributesJson = QString::fromUtf8(json); });
}

std::optional<QString> SettingsManager::getFirstFileGlobPattern()
{
    const UserPrefs* p = prefs();
    return p ? p->firstFileGlobPattern : std::nullopt;
}

QCoro::Task<> SettingsManager::setFirstFileGlobPattern(std::optional<QString> value)
{
    // nullopt is stored like any other value and so clears an earlier pattern.
    return setAndSave([value](UserPrefs& p) { p.firstFileGlobPattern = value; });
}

std::optional<qint64> SettingsManager::getMaxTabWidth()
{
    const UserPrefs* p = prefs();
    return p ? p->maxTabWidth : std::nullopt;
}

QCoro::Task<> SettingsManager::setMaxTabWidth(std::optional<qint64> value)
{
    return setAndSave([value](UserPrefs& p) { p.maxTabWidth = value; });
}

std::optional<double> SettingsManager::getDsListPanelWidth()
{
    const UserPrefs* p = prefs();
    return p ? p->dsListPanelWidth : std::nullopt;
}

QCoro::Task<> SettingsManager::setDsListPanelWidth(std::optional<double> value)
{
    // The getter returns the new width at once; only the save waits. Without a record no timer is
    // started.
    if (UserPrefs* p = prefs()) {
        p->dsListPanelWidth = value;
        scheduleWidthSave();
    }
    co_return;
}

std::optional<double> SettingsManager::getJsonPanelWidth()
{
    const UserPrefs* p = prefs();
    return p ? p->jsonPanelWidth : std::nullopt;
}

QCoro::Task<> SettingsManager::setJsonPanelWidth(std::optional<double> value)
{
    if (UserPrefs* p = prefs()) {
        p->jsonPanelWidth = value;
        scheduleWidthSave();
    }
    co_return;
}

// False again as soon as the timer has fired, because its handler gives up the pointer before it
// saves.
bool SettingsManager::isWidthSavePending()
{
    return widthSaveTimer && widthSaveTimer->isActive();
}

// Deleting the timer cancels a waiting width save without running it. The new width then remains
// only in the record held by StorageService.
void SettingsManager::resetForTests()
{
    kvStore.reset();
    {
        std::lock_guard lock(packageMutex);
        package.reset();
    }
    widthSaveTimer.reset();
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    home_bound::registerReset(home_bound::Rank::settings, &SettingsManager::resetForTests);
}  // namespace

}  // namespace sondrix::core
