#pragma once
// A small key-value settings file: only the keys of its allow-list (and the platform's "migrationCompleted"
// mark) are read or written, every value is cached in memory at opening, and each change rewrites the whole
// file atomically.
// THREADING: main thread only.
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace sondrix::core {

class KeyValueStore {
public:
    // Loads the allowed keys of the file into the cache. A missing file is an empty store; a damaged one is
    // logged and read as empty (the next change replaces it).
    static std::unique_ptr<KeyValueStore> open(QString filePath, QStringList allowList);

    std::optional<bool> getBool(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    bool contains(const QString& key) const { return cache_.contains(key); }

    // Each throws std::invalid_argument for a key outside the allow-list and std::runtime_error when the
    // file cannot be written; the cache holds the new value either way.
    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> remove(QString key);

    QString filePath() const { return filePath_; }

    // The platform's own mark, kept in the file beside the allowed keys: once true, the legacy store has been
    // taken over and later starts skip it.
    static QString migrationCompletedKey() { return QStringLiteral("migrationCompleted"); }
    bool isMigrationCompleted() const { return migrationCompleted_; }
    // When the mark is not set: copies what the legacy store holds (there is none on this platform, so
    // nothing), then sets the mark. Returns whether it ran. Throws std::runtime_error when the file cannot be
    // written.
    QCoro::Task<bool> migrateLegacyStore();

private:
    KeyValueStore(QString filePath, QStringList allowList)
        : filePath_(std::move(filePath)), allowList_(std::move(allowList))
    {
    }
    void requireAllowed(const QString& key) const;
    void write() const;

    QString filePath_;
    QStringList allowList_;
    QJsonObject cache_;
    bool migrationCompleted_ = false;
};

}  // namespace sondrix::core
