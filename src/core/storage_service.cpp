/*
 * Opens an object store in a subfolder and serves two boxes from it: user preferences and the last
 * file viewed per dataset. initialize() has to succeed first, because the box accessors go through
 * store(), which throws while no store is open. loadUserPrefs() then sets the user key and the
 * in-memory record that the save and reset calls write back; the last-viewed calls filter by the
 * same key. resetStore() closes the store, deletes its folder and opens it again in the same
 * place.
 */
#include "core/storage_service.h"

#include <filesystem>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>

#include "core/folders.h"
#include "core/home_bound.h"

namespace fs = std::filesystem;

namespace sondrix::core {

namespace {
std::unique_ptr<StorageService> instancePtr;
// Not owned: the service keeps a reference to this clock, so it must outlive the instance made
// with it.
const Clock* instanceClock = nullptr;

fs::path toPath(const QString& s)
{
    return fs::path(s.toStdString());
}

// Whether `path` names a folder strictly inside `root`, compared after resolving what exists of both.
bool isStrictlyBelow(const QString& path, const QString& root)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(toPath(QDir::cleanPath(QFileInfo(path).absoluteFilePath())), ec);
    if (ec) {
        return false;
    }
    const fs::path r = fs::weakly_canonical(toPath(QDir::cleanPath(QFileInfo(root).absoluteFilePath())), ec);
    if (ec) {
        return false;
    }
    // With root /a/nosql, the path /a/nosql/user_prefs gives "user_prefs" and passes, the root
    // itself gives "." and fails, and /a/other gives "../other", which fails on its first
    // component. Comparing components rather than text also keeps /a/nosql2 out.
    const auto rel = p.lexically_relative(r);
    if (rel.empty() || rel == fs::path(".")) {
        return false;
    }
    return *rel.begin() != fs::path("..");
}
}  // namespace

StorageInitException::StorageInitException(QString folder, QString error)
    : folder_(std::move(folder)), error_(std::move(error))
{
    // Built once here so that what() can return a pointer that stays valid as long as the
    // exception does.
    text_ = (QStringLiteral("StorageInitException: failed to open ") + storeKind() + QStringLiteral(" store at \"") +
             folder_ + QStringLiteral("\": ") + error_)
                .toStdString();
}

StorageService& StorageService::instance()
{
    if (!instancePtr) {
        instancePtr = std::make_unique<StorageService>(instanceClock ? *instanceClock : Clock::system());
    }
    return *instancePtr;
}

void StorageService::resetForTests(const Clock* clock)
{
    instancePtr.reset();
    instanceClock = clock;
}

namespace {
// Its state comes from HOME: forgotten with it.
[[maybe_unused]] const bool forgottenWithHome =
    home_bound::registerReset(home_bound::Rank::storage, [] { StorageService::resetForTests(); });
}  // namespace

StorageService::StorageService(const Clock& clock) : clock_(clock) {}

QCoro::Task<> StorageService::initialize(QString folder)
{
    if (initialized_) {
        co_return;
    }
    storeDirectory_ = QDir(folder).filePath(storeSubfolder());
    openStoreAndBoxes();
    initialized_ = true;
}

// Touches no member, and errors from ObjectStore::open pass through without being wrapped in
// StorageInitException.
QCoro::Task<std::unique_ptr<ObjectStore>> StorageService::openStore(QString folder)
{
    co_return ObjectStore::open(folder, getObjectStoreModel());
}

void StorageService::openStoreAndBoxes()
{
    // The boxes were made from the raw store pointer, so they go before the store does. If opening
    // fails below, all three stay empty and store() throws; in initialize() the flag then stays
    // false, so a later call tries again.
    lastViewedBox_.reset();
    userPrefsBox_.reset();
    store_.reset();
    try {
        if (!makePrivatePath(storeDirectory_)) {
            throw ObjectStoreError("could not create the folder " + storeDirectory_.toStdString());
        }
        store_ = ObjectStore::open(storeDirectory_, getObjectStoreModel());
    } catch (const std::exception& e) {
        throw StorageInitException(storeDirectory_, QString::fromStdString(e.what()));
    }
    lastViewedBox_.emplace(store_.get());
    userPrefsBox_.emplace(store_.get());
}

QCoro::Task<> StorageService::resetStore()
{
    // Checked before anything is closed, so a refusal leaves the open store usable. The folder is
    // deleted recursively, which makes this the guard against a wrong path wiping other data.
    if (storeDirectory_.isEmpty() || !isStrictlyBelow(storeDirectory_, getNoSqlDir())) {
        throw std::runtime_error("refusing to delete the preference store at \"" + storeDirectory_.toStdString() +
                                 "\": it does not lie below the nosql folder");
    }
    lastViewedBox_.reset();
    userPrefsBox_.reset();
    // The store is closed before its files are removed from under it.
    if (store_) {
        store_->close();
        store_.reset();
    }
    std::error_code ec;
    // remove_all removes a link itself, never what it points to.
    fs::remove_all(toPath(storeDirectory_), ec);
    if (ec) {
        throw std::runtime_error("could not delete the preference store at \"" + storeDirectory_.toStdString() +
                                 "\": " + ec.message());
    }
    openStoreAndBoxes();
    initialized_ = true;
    co_return;
}

ObjectStore& StorageService::store()
{
    if (!store_ || !store_->isOpen()) {
        throw std::logic_error("the preference store is not open");
    }
    return *store_;
}

Box<UserPrefs>& StorageService::userPrefsBox()
{
    // Called for its check alone: it throws before an empty optional could be dereferenced.
    store();
    return *userPrefsBox_;
}

Box<LastViewed>& StorageService::lastViewedBox()
{
    store();
    return *lastViewedBox_;
}

void StorageService::loadUserPrefs(const QString& userKey)
{
    currentUserKey_ = userKey;
    auto& box = userPrefsBox();
    // A user seen for the first time gets a record with default preferences, stored at once.
    if (auto found = box.findFirst({{QStringLiteral("userKey"), userKey}})) {
        currentPrefs_ = std::move(*found);
        return;
    }
    UserPrefs fresh;
    fresh.userKey = userKey;
    box.put(fresh);
    currentPrefs_ = std::move(fresh);
}

void StorageService::saveUserPrefs()
{
    if (currentPrefs_) {
        userPrefsBox().put(*currentPrefs_);
    }
}

void StorageService::resetUserPrefs()
{
    if (!currentPrefs_) {
        return;
    }
    UserPrefs fresh;
    // Id and user key are carried over, so the record keeps its identity while the other fields
    // return to their defaults. The assignment below reuses the optional's value, so pointers from
    // currentPrefs() stay valid; clearCurrentUserPrefs() ends them.
    fresh.id = currentPrefs_->id;
    fresh.userKey = currentPrefs_->userKey;
    userPrefsBox().put(fresh);
    currentPrefs_ = std::move(fresh);
}

void StorageService::clearCurrentUserPrefs()
{
    currentPrefs_.reset();
    currentUserKey_.reset();
}

std::optional<QString> StorageService::getLastViewed(const QString& datasetUuid)
{
    const auto found = lastViewedBox().findFirst(
        {{QStringLiteral("datasetUuid"), datasetUuid}, {QStringLiteral("userKey"), keyOrEmpty()}});
    if (!found) {
        return std::nullopt;
    }
    return found->fileUuid;
}

QCoro::Task<> StorageService::saveLastViewed(QString datasetUuid, QString fileUuid)
{
    const QString key = keyOrEmpty();
    auto& box = lastViewedBox();
    const QDateTime now = toLocalDateTime(clock_.now());
    auto found = box.findFirst({{QStringLiteral("datasetUuid"), datasetUuid}, {QStringLiteral("userKey"), key}});
    if (!found) {
        LastViewed record{0, datasetUuid, fileUuid, now, key};
        box.put(record);
        co_return;
    }
    // The record found for this dataset and user is written back with its id, key and dataset
    // unchanged; only the file and the time move on.
    found->fileUuid = fileUuid;
    found->timestamp = now;
    box.put(*found);
}

QCoro::Task<> StorageService::clearLastViewed()
{
    lastViewedBox().remove({{QStringLiteral("userKey"), keyOrEmpty()}});
    co_return;
}

}  // namespace sondrix::core
