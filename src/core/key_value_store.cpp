/*
 * Loads a JSON object into a cache limited to the allow-list, answers reads from that cache and
 * writes the whole cache back on each change. The setters and remove() share one order: check the
 * key, change the cache, call write(). The migration mark has its own field outside the cache, and
 * write() adds it to the JSON again.
 */
#include "core/key_value_store.h"

#include <stdexcept>

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include "core/app_logger.h"

namespace sondrix::core {

std::unique_ptr<KeyValueStore> KeyValueStore::open(QString filePath, QStringList allowList)
{
    std::unique_ptr<KeyValueStore> store(new KeyValueStore(std::move(filePath), std::move(allowList)));
    QFile file(store->filePath_);
    if (!file.exists()) {
        return store;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        logger().warning(QStringLiteral("Could not read the settings file ") + store->filePath_ + QStringLiteral(": ") +
                         file.errorString());
        return store;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        logger().warning(QStringLiteral("The settings file ") + store->filePath_ +
                         QStringLiteral(" is damaged and was read as empty: ") + parseError.errorString());
        return store;
    }
    const QJsonObject all = doc.object();
    store->migrationCompleted_ = all.value(migrationCompletedKey()).toBool(false);
    // Keys outside the allow-list are not taken into the cache, so the next write() drops them
    // from the file.
    for (const QString& key : store->allowList_) {
        if (all.contains(key)) {
            store->cache_.insert(key, all.value(key));
        }
    }
    return store;
}

void KeyValueStore::requireAllowed(const QString& key) const
{
    if (!allowList_.contains(key)) {
        throw std::invalid_argument("the settings key \"" + key.toStdString() + "\" is not allowed");
    }
}

std::optional<bool> KeyValueStore::getBool(const QString& key) const
{
    // An absent key yields an undefined value, so it gives the same empty result as a value of
    // another type.
    const QJsonValue v = cache_.value(key);
    if (!v.isBool()) {
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QString> KeyValueStore::getString(const QString& key) const
{
    const QJsonValue v = cache_.value(key);
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString();
}

QCoro::Task<> KeyValueStore::setBool(QString key, bool value)
{
    // Nothing here suspends, so the file is written before the task is returned; an exception is
    // kept in the task and comes out when it is awaited.
    requireAllowed(key);
    cache_.insert(key, value);
    write();
    co_return;
}

QCoro::Task<> KeyValueStore::setString(QString key, QString value)
{
    requireAllowed(key);
    cache_.insert(key, value);
    write();
    co_return;
}

QCoro::Task<> KeyValueStore::remove(QString key)
{
    requireAllowed(key);
    cache_.remove(key);
    write();
    co_return;
}

QCoro::Task<bool> KeyValueStore::migrateLegacyStore()
{
    if (migrationCompleted_) {
        co_return false;
    }
    migrationCompleted_ = true;
    write();
    co_return true;
}

void KeyValueStore::write() const
{
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("could not write the settings file " + filePath_.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    // Set before any content goes in, so the file that replaces the old one is open to its owner
    // only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QJsonObject all = cache_;
    if (migrationCompleted_) {
        all.insert(migrationCompletedKey(), true);
    }
    file.write(QJsonDocument(all).toJson(QJsonDocument::Indented));
    // QSaveFile remembers a failed write and then refuses to commit, so this check covers the
    // write above too; the old file stays in place.
    if (!file.commit()) {
        throw std::runtime_error("could not write the settings file " + filePath_.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

}  // namespace sondrix::core
