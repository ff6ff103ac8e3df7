#pragma once
// The dataset browser's preference layer: loads the signed-in user's UserPrefs record (user key: the chosen
// server name, "::", the user's subject) and refreshes the two display holders that live in that record.
// The query selection it will also restore and save is not part of this layer yet.
// THREADING: main thread only.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

namespace sondrix::browser {

class PreferencesStore {
public:
    // The signed-in user's subject identifier; none while nobody is signed in.
    using SubjectSource = std::function<std::optional<QString>()>;

    // Set by the sign-in layer; until then nobody counts as signed in.
    void setSubjectSource(SubjectSource source) { subjectSource_ = std::move(source); }

    // "<server name>::<subject>", the server name empty when none is chosen; none without a signed-in user.
    std::optional<QString> userKey() const;

    // Loads (or creates) the user's record; then the tab-width and gallery-fit holders follow it.
    QCoro::Task<> loadPreferences();
    // Puts the user's record back to its defaults (same id and key); the holders follow.
    QCoro::Task<> reset();

private:
    SubjectSource subjectSource_;
};

// The process-wide preference layer, created on first use.
PreferencesStore& preferenceStore();

}  // namespace sondrix::browser
