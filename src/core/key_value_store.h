#pragma once
// A small key-value settings file: only the keys of its allow-list are read or written, every value is
// cached in memory at opening, and each change rewrites the whole file atomically.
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
};

}  // namespace sondrix::core
