#pragma once
// The per-user preference and last-viewed store: opens the object store below the "nosql" folder, knows the
// current user key and that user's UserPrefs record, which SettingsManager and the browser's preference
// layer change in place and write back with saveUserPrefs().
// THREADING: main thread only; store calls are synchronous and short.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QString>

#include "core/clock.h"
#include "core/object_store.h"

namespace sondrix::core {

// The store could not be opened (damaged, written by a newer version, not writable).
class StorageInitException : public std::exception {
public:
    StorageInitException(QString folder, QString error);
    const char* what() const noexcept override { return text_.c_str(); }

    QString folder() const { return folder_; }
    QString error() const { return error_; }
    QString toString() const { return QString::fromStdString(text_); }

    static QString storeKind() { return QStringLiteral("SQLite"); }

private:
    QString folder_;
    QString error_;
    std::string text_;
};

class StorageService {
public:
    // The store's folder inside the "nosql" folder.
    static QString storeSubfolder() { return QStringLiteral("user_prefs"); }

    static StorageService& instance();
    // For tests: the next instance() starts unopened (with this clock for "now", when given).
    static void resetForTests(const Clock* clock = nullptr);

    explicit StorageService(const Clock& clock = Clock::system());

    // Opens the store in <folder>/<storeSubfolder()>; does nothing when already initialised.
    // Throws StorageInitException.
    QCoro::Task<> initialize(QString folder);
    // Deletes the whole store (every user's preferences and history) and opens an empty one.
    // Refuses a store folder that is unset or not strictly below the "nosql" folder.
    QCoro::Task<> resetStore();
    static QCoro::Task<std::unique_ptr<ObjectStore>> openStore(QString folder);

    void loadUserPrefs(const QString& userKey);
    void saveUserPrefs();
    void resetUserPrefs();
    void clearCurrentUserPrefs();

    std::optional<QString> getLastViewed(const QString& datasetUuid);
    QCoro::Task<> saveLastViewed(QString datasetUuid, QString fileUuid);
    QCoro::Task<> clearLastViewed();

    bool isInitialized() const { return initialized_; }
    QString storeDirectory() const { return storeDirectory_; }
    std::optional<QString> currentUserKey() const { return currentUserKey_; }
    // The current user's record, changed in place by its readers; null when none is loaded.
    UserPrefs* currentPrefs() { return currentPrefs_ ? &*currentPrefs_ : nullptr; }
    const UserPrefs* currentPrefs() const { return currentPrefs_ ? &*currentPrefs_ : nullptr; }

    Box<UserPrefs>& userPrefsBox();
    Box<LastViewed>& lastViewedBox();

private:
    void openStoreAndBoxes();
    ObjectStore& store();
    QString keyOrEmpty() const { return currentUserKey_.value_or(QString()); }

    const Clock& clock_;
    QString storeDirectory_;
    std::unique_ptr<ObjectStore> store_;
    std::optional<Box<LastViewed>> lastViewedBox_;
    std::optional<Box<UserPrefs>> userPrefsBox_;
    bool initialized_ = false;
    std::optional<QString> currentUserKey_;
    std::optional<UserPrefs> currentPrefs_;
};

}  // namespace sondrix::core
