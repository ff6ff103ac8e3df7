#pragma once
// The dataset browser's preference layer: keeps the selected scope and the attribute filters of the query
// selection in the signed-in user's UserPrefs record (user key: the chosen server name, "::", the user's
// subject), puts them back after sign-in, resets them on request, and refreshes the two display holders
// that live in the same record. The day, the search text and the ranking filter are not kept.
// THREADING: main thread only.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace sondrix::browser {

class PreferencesStore {
public:
    // The signed-in user's subject identifier; none while nobody is signed in.
    using SubjectSource = std::function<std::optional<QString>()>;

    PreferencesStore();
    ~PreferencesStore();

    // Set by the sign-in layer; until then nobody counts as signed in.
    void setSubjectSource(SubjectSource source) { subjectSource_ = std::move(source); }

    // "<server name>::<subject>", the server name empty when none is chosen; none without a signed-in user.
    std::optional<QString> userKey() const;

    // Loads (or creates) the user's record and puts its attribute filters and scope into the query
    // selection without saving them back; a stored value that cannot be applied is logged and left out.
    // Then the tab-width and gallery-fit holders follow the record. A failing object store reaches the caller.
    QCoro::Task<> loadPreferences();
    // From now on every change of the query selection as a whole saves the preferences; once per store.
    void attachAutoSave();
    bool isAutoSaveAttached() const { return autoSave_ != nullptr; }
    // Writes the current scope and attribute filters into the current record; nothing while loading or
    // without a current record.
    QCoro::Task<> updatePreferences();
    // Puts the user's record back to its defaults (same id and key) and empties the query selection.
    QCoro::Task<> reset();

    bool isLoadingPreferences() const { return loading_; }

private:
    SubjectSource subjectSource_;
    bool loading_ = false;
    // The auto-save connection lives as long as this object.
    std::unique_ptr<QObject> autoSave_;
};

// The process-wide preference layer, created on first use.
PreferencesStore& preferenceStore();

}  // namespace sondrix::browser
