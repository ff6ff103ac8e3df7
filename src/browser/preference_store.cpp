/*
 * Restores a user's scope and attribute filters from the stored preferences into the shared
 * selection, and writes them back when the selection changes. The preferences are found by a key
 * made of server name and user. Loading and saving share the loading_ flag: while a load replays
 * stored values into the selection, the change signals this causes must not write a half-restored
 * state back. After a load or reset the display settings are also pushed to their notifiers.
 */
#include "browser/preference_store.h"

#include <stdexcept>

#include "browser/data_sides.h"
#include "browser/error_text.h"
#include "browser/query_selection.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/stack_trace.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"
#include "rest/json.h"

namespace sondrix::browser {

namespace {

void refreshDisplayHolders()
{
    core::maxTabWidthNotifier().setValue(core::SettingsManager::getMaxTabWidth());
    core::galleryImageFitContainNotifier().setValue(core::SettingsManager::getGalleryImageFitContain());
}

// A JSON object from key to a list of texts; throws for anything else.
AttributeSelection decodeAttributes(const QString& text)
{
    // Malformed text makes the parser throw, so bad syntax and a wrong shape reach the caller the
    // same way, as an exception before any selection is changed.
    const rest::Json json = rest::Json::parse(text.toStdString());
    if (!json.is_object()) {
        throw std::invalid_argument("the stored attributes are not a JSON object");
    }
    AttributeSelection out;
    for (const auto& [key, values] : json.items()) {
        if (!values.is_array()) {
            throw std::invalid_argument("the stored values of " + key + " are not a list");
        }
        QStringList list;
        for (const auto& v : values) {
            if (!v.is_string()) {
                throw std::invalid_argument("a stored value of " + key + " is not a text");
            }
            list << QString::fromStdString(v.get<std::string>());
        }
        out.set(QString::fromStdString(key), std::move(list));
    }
    return out;
}

// The inverse of decodeAttributes: key "a" with the values x and y becomes {"a":["x","y"]}. A key
// without values is written as an empty array, which decodeAttributes accepts.
QString encodeAttributes(const AttributeSelection& attributes)
{
    rest::Json json = rest::Json::object();
    for (const auto& [key, values] : attributes) {
        rest::Json list = rest::Json::array();
        for (const QString& v : values) {
            list.push_back(v.toStdString());
        }
        json[key.toStdString()] = std::move(list);
    }
    return QString::fromStdString(json.dump());
}

}  // namespace

PreferencesStore::PreferencesStore() = default;
PreferencesStore::~PreferencesStore() = default;

// Server "lab" and subject "42" give "lab::42", so the same subject on two differently named
// servers has separate preferences. Without a subject source or a subject there is no key, and
// loading does nothing.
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
    auto& storage = core::StorageService::instance();
    storage.loadUserPrefs(*key);
    const core::UserPrefs* prefs = storage.currentPrefs();
    if (!prefs) {
        co_return;
    }
    // Copied out because prefs points into the storage service, whose preferences can change while
    // the scope request is pending.
    const QString attributesJson = prefs->attributesJson;
    const std::optional<QString> scopeUuid = prefs->scopeUuid;
    auto& selection = QuerySelectionNotifier::instance();
    // Obtained before loading_ is set, so a throw here cannot leave saving switched off.
    const std::shared_ptr<ServerSide> server = defaultServerSide();
    loading_ = true;
    try {
        // Decoding finishes before the selection is replaced. If it throws, the old attributes
        // stay and the stored scope is not restored either.
        selection.replaceAttributeSelection(decodeAttributes(attributesJson));
        if (scopeUuid) {
            selection.updateScope(*scopeUuid);
            std::optional<rest::ScopeReadV3> scope;
            // Records that the request returned, whatever scope then holds; only a thrown failure
            // resets the selected uuid.
            bool fetched = false;
            QString failure;
            try {
                scope = co_await server->scope(*scopeUuid);
                fetched = true;
            } catch (...) {
                failure = currentErrorText();
            }
            if (fetched) {
                selectedScope() = std::move(scope);
            } else {
                core::logger().error(QStringLiteral("Error initializing scope, resetting selected scope to null: "),
                                     failure, core::StackTrace::capture());
                // As loading_ is still set, this reset is not saved at once: the stored scope uuid
                // remains until a later selection change is saved.
                selection.updateScope(std::nullopt);
            }
        }
    } catch (...) {
        core::logger().error(QStringLiteral("Error loading preferences: "), currentErrorText(),
                             core::StackTrace::capture());
    }
    // Reached after a failure too, since the handler above swallows it; otherwise
    // updatePreferences would stay blocked.
    loading_ = false;
    refreshDisplayHolders();
}

void PreferencesStore::attachAutoSave()
{
    if (autoSave_) {
        return;
    }
    // The object serves as the connection's context: destroying it with the store disconnects the
    // lambda, which holds a plain this. Its presence also makes a second attach do nothing.
    autoSave_ = std::make_unique<QObject>();
    QObject::connect(&QuerySelectionNotifier::instance(), &QuerySelectionNotifier::changed, autoSave_.get(),
                     [this] { core::detach(updatePreferences()); });
}

QCoro::Task<> PreferencesStore::updatePreferences()
{
    auto& storage = core::StorageService::instance();
    core::UserPrefs* prefs = storage.currentPrefs();
    // Without loaded preferences, as before a user is known, there is nothing to write into.
    if (loading_ || !prefs) {
        co_return;
    }
    const auto& selection = QuerySelectionNotifier::instance();
    prefs->scopeUuid = selection.selectedScopeUuid();
    prefs->attributesJson = encodeAttributes(selection.attributeSelection());
    storage.saveUserPrefs();
}

QCoro::Task<> PreferencesStore::reset()
{
    core::StorageService::instance().resetUserPrefs();
    QuerySelectionNotifier::instance().resetAll();
    // The scope record is held apart from the notifier, so resetAll is followed by clearing it
    // here.
    selectedScope().reset();
    refreshDisplayHolders();
    co_return;
}

PreferencesStore& preferenceStore()
{
    static PreferencesStore store;
    return store;
}

}  // namespace sondrix::browser
