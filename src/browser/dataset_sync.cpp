// The re-reads of a merged dataset view from either side and the copying of server data into the local
// database. A view may be shared by the list and a tab: it is held alive across every await.
#include <QHash>

#include "browser/dataset_db.h"
#include "browser/error_text.h"
#include "browser/local_db_manager.h"
#include "browser/remote_local_mapping.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "localdb/console.h"
#include "localdb/small_daos.h"

namespace sondrix::browser {

namespace {

// The last failure logged per dataset and operation: a failure that repeats unchanged (a server that stays
// away, a refresh every few seconds) is logged once; a success or another failure lets the next one through.
QHash<QString, QString>& lastFailures()
{
    static QHash<QString, QString> failures;
    return failures;
}

void logFailure(const QString& uuid, const QString& message)
{
    const QString text = currentErrorText();
    const QString key = uuid + QLatin1Char('\n') + message;
    auto& last = lastFailures();
    if (const auto it = last.constFind(key); it != last.cend() && *it == text) {
        return;
    }
    last.insert(key, text);
    core::logger().error(message, text, core::StackTrace::capture());
}

void clearFailure(const QString& uuid, const QString& message)
{
    lastFailures().remove(uuid + QLatin1Char('\n') + message);
}

const QString kLocalFailure = QStringLiteral("error when updateLocalDs: ");
const QString kRemoteFailure = QStringLiteral("error when updateRemoteDs: ");
const QString kRemoteSyncFailure = QStringLiteral("error when updateRemoteDsAndSyncToLocalDb: ");

}  // namespace

bool DatasetDB::hasServerCopy() const
{
    return remoteDataset.has_value() || (localDataset && localDataset->dataset.synchronized);
}

QCoro::Task<> DatasetDB::updateLocalDs(qint64 minRanking)
{
    const DatasetDBPtr self = shared_from_this();
    try {
        auto bundle = co_await LocalDbManager::instance().getDatasetsLocalFromUuid(uuid, minRanking);
        if (bundle) {
            self->localDataset = std::make_shared<const localdb::DatasetScopeFileAttr>(std::move(*bundle));
            self->reMerge();
        }
        clearFailure(self->uuid, kLocalFailure);
    } catch (...) {
        logFailure(self->uuid, kLocalFailure);
    }
}

QCoro::Task<> DatasetDB::updateRemoteDs()
{
    const DatasetDBPtr self = shared_from_this();
    if (!hasServerCopy()) {
        co_return;  // recorded here and not uploaded yet: the server would only answer "not found"
    }
    try {
        auto record = co_await client::ApiClient::instance().getDataset(uuid);
        if (record) {
            self->remoteDataset = std::move(record);
            self->reMerge();
        }
        clearFailure(self->uuid, kRemoteFailure);
    } catch (...) {
        logFailure(self->uuid, kRemoteFailure);
    }
}

QCoro::Task<> DatasetDB::updateRemoteDsAndSyncToLocalDb()
{
    const DatasetDBPtr self = shared_from_this();
    try {
        // Recorded here and not uploaded yet: the server would only answer "not found".
        if (hasServerCopy()) {
            auto record = co_await client::ApiClient::instance().getDataset(uuid);
            if (record) {
                self->remoteDataset = std::move(record);
            }
        }
        co_await self->syncRemoteToLocalIfMissing();
        self->reMerge();
        clearFailure(self->uuid, kRemoteSyncFailure);
    } catch (...) {
        logFailure(self->uuid, kRemoteSyncFailure);
    }
}

QCoro::Task<> DatasetDB::syncRemoteToLocalIfMissing()
{
    const DatasetDBPtr self = shared_from_this();
    if (remoteDataset && !localDataset) {
        auto stored = co_await LocalDbManager::instance().addRemoteDataset(*remoteDataset);
        self->localDataset = std::make_shared<const localdb::DatasetScopeFileAttr>(std::move(stored));
    } else if (remoteDataset && localDataset) {
        auto missing = getMissingRemoteFiles((*remoteDataset)->files, localDataset->files);
        if (!missing.empty()) {
            localdb::printLine(QStringLiteral("adding %1 remote files to local DB in batch").arg(missing.size()));
            co_await self->insertLocalFilesInLocalDbFromRemoteFilesBatch(std::move(missing));
        }
    }
    co_await self->updateLocalDs();
}

QCoro::Task<> DatasetDB::storeRemoteIfNoLocal()
{
    const DatasetDBPtr self = shared_from_this();
    if (!localDataset && remoteDataset) {
        auto stored = co_await LocalDbManager::instance().addRemoteDataset(*remoteDataset);
        self->localDataset = std::make_shared<const localdb::DatasetScopeFileAttr>(std::move(stored));
    }
}

localdb::FilesCompanion DatasetDB::companionForRemoteFile(const rest::FileRead& record) const
{
    localdb::FilesCompanion c = DatasetUtils::remote2LocalFile(record, scopeUuid, uuid);
    c.scopeId = localDataset->scope.id;
    c.datasetId = localDataset->dataset.id;
    return c;
}

QCoro::Task<> DatasetDB::insertLocalFilesInLocalDbFromRemoteFilesBatch(std::vector<rest::FileRead> records)
{
    const DatasetDBPtr self = shared_from_this();
    localdb::printLine(QStringLiteral("inserting %1 remote files to local DB in batch").arg(records.size()));
    if (records.empty()) {
        co_return;
    }
    co_await self->storeRemoteIfNoLocal();
    if (!self->localDataset) {
        throw std::runtime_error("Local dataset is null, cannot insert files");
    }
    std::vector<localdb::FilesCompanion> companions;
    companions.reserve(records.size());
    for (const rest::FileRead& r : records) {
        companions.push_back(self->companionForRemoteFile(r));
    }
    co_await LocalDbManager::instance().fileDao().addFilesBatch(std::move(companions));
}

QCoro::Task<> DatasetDB::insertLocalFileInLocalDbFromRemoteFile(rest::FileRead record)
{
    const DatasetDBPtr self = shared_from_this();
    co_await self->storeRemoteIfNoLocal();
    if (!self->localDataset) {
        throw std::runtime_error("Local dataset is null, cannot insert files");
    }
    co_await LocalDbManager::instance().fileDao().addFile(self->companionForRemoteFile(record));
}

}  // namespace sondrix::browser
