#include "browser/preference_store.h"

#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"

namespace sondrix::browser {

namespace {
void refreshDisplayHolders()
{
    core::maxTabWidthNotifier().setValue(core::SettingsManager::getMaxTabWidth());
    core::galleryImageFitContainNotifier().setValue(core::SettingsManager::getGalleryImageFitContain());
}
}  // namespace

std::optional<QString> PreferencesStore::userKey() const
{
    const std::optional<QString> subject = subjectSource_ ? subjectSource_() : std::nullopt;
    if (!subject) {
        return std::nullopt;
    }
    return core::SettingsManager::getServerName().value_or(QString()) + QStringLiteral("::") + *subject;
}

QCoro::Task<> PreferencesStore::loadPreferences()
{
    const auto key = userKey();
    if (!key) {
        co_return;
    }
    core::StorageService::instance().loadUserPrefs(*key);
    refreshDisplayHolders();
}

QCoro::Task<> PreferencesStore::reset()
{
    core::StorageService::instance().resetUserPrefs();
    refreshDisplayHolders();
    co_return;
}

PreferencesStore& preferenceStore()
{
    static PreferencesStore store;
    return store;
}

}  // namespace sondrix::browser
