// The repository's re-reads of a merged dataset view from either side and the copying of server data into the
// mirror, and the view's steps that delegate to them. A view may be shared by the list and a tab: it is held
// alive across every await.
#include <QHash>

#include "browser/dataset_db.h"
#include "browser/dataset_repository.h"
#include "browser/error_text.h"
#include "browser/remote_local_mapping.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "localdb/console.h"

namespace sondrix::browser {

namespace {

// The last failure logged per dataset and operation: a failure that repeats unchanged (a server that stays
// away, a refresh every few seconds) is logged once; a success or another failure lets the next one through.
QHash<QString, QString>& lastFailures()
{
    static QHash<QString, QString> failures;
    return failures;
}

// Call it from a catch block, as the text describes the failure being handled. For one key, the
// failures A, A, B, A give three log entries: the second A equals the stored text and is skipped,
// B replaces it, and the last A differs again.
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

// Each operation calls this on success with the same constant it logs with; another constant would
// leave the old text stored and silence the next identical failure.
void clearFailure(const QString& uuid, const QString& message)
{
    lastFailures().remove(uuid + QLatin1Char('\n') + message);
}

// These texts are both the logged message and half of the key in lastFailures, so they must differ
// per operation.
const QString kLocalFailure = QStringLiteral("error when updateLocalDs: ");
const QString kRemoteFailure = QStringLiteral("error when updateRemoteDs: ");
const QString kRemoteSyncFailure = QStringLiteral("error when updateRemoteDsAndSyncToLocalDb: ");

// Needs a local bundle, so requireLocal goes first. The two row ids come from the mirror's own
// scope and dataset rows, which tie the new file row to them; the server record supplies the rest
// through the mapping.
localdb::FilesCompanion companionForRemoteFile(const DatasetDB& view, const rest::FileRead& record)
{
    localdb::FilesCompanion c = DatasetUtils::remote2LocalFile(record, view.scopeUuid, view.uuid);
    c.scopeId = view.localDataset->scope.id;
    c.datasetId = view.localDataset->dataset.id;
    return c;
}

void requireLocal(const DatasetDB& view)
{
    if (!view.localDataset) {
        throw std::runtime_error("Local dataset is null, cannot insert files");
    }
}

}  // namespace

bool DatasetDB::hasServerCopy() const
{
    return remoteDataset.has_value() || (localDataset && localDataset->dataset.synchronized);
}

// This and the five forwarding methods below are plain functions, not coroutines. The repository
// pointer from of() is a temporary, but the called step runs at once up to its first suspension
// and by then holds its own reference. The view must already be owned by a shared pointer, or
// shared_from_this throws.
QCoro::Task<> DatasetDB::updateLocalDs(qint64 minRanking)
{
    return DatasetRepository::of(*this)->refreshLocal(shared_from_this(), minRanking);
}

QCoro::Task<> DatasetDB::updateRemoteDs()
{
    return DatasetRepository::of(*this)->refreshRemote(shared_from_this());
}

QCoro::Task<> DatasetDB::updateRemoteDsAndSyncToLocalDb()
{
    return DatasetRepository::of(*this)->refreshRemoteAndCopy(shared_from_this());
}

QCoro::Task<> DatasetDB::syncRemoteToLocalIfMissing()
{
    return DatasetRepository::of(*this)->copyMissing(shared_from_this());
}

QCoro::Task<> DatasetDB::insertLocalFilesInLocalDbFromRemoteFilesBatch(std::vector<rest::FileRead> records)
{
    return DatasetRepository::of(*this)->insertServerFiles(shared_from_this(), std::move(records));
}

QCoro::Task<> DatasetDB::insertLocalFileInLocalDbFromRemoteFile(rest::FileRead record)
{
    return DatasetRepository::of(*this)->insertServerFile(shared_from_this(), std::move(record));
}

// When no bundle is found the view keeps its old one, and the call still counts as a success that
// clears the stored failure. The merge runs inside the try block, so its errors are logged as
// well.
QCoro::Task<> DatasetRepository::refreshLocal(DatasetDBPtr view, qint64 minRanking)
{
    const auto keep = shared_from_this();
    const QString uuid = view->uuid;
    try {
        auto bundle = co_await mirror_->datasetBundle(uuid, minRanking);
        if (bundle) {
            view->localDataset = std::make_shared<const localdb::DatasetScopeFileAttr>(std::move(*bundle));
            view->reMerge();
        }
        clearFailure(uuid, kLocalFailure);
    } catch (...) {
        logFailure(uuid, kLocalFailure);
    }
}

QCoro::Task<> DatasetRepository::refreshRemote(DatasetDBPtr view)
{
    const auto keep = shared_from_this();
    if (!view->hasServerCopy()) {
        co_return;  // recorded here and not uploaded yet: the server would only answer "not found"
    }
    const QString uuid = view->uuid;
    try {
        auto record = co_await server_->dataset(uuid);
        // An answer without a record leaves the earlier one in place, so a dataset once seen on
        // the server does not lose its server side here.
        if (record) {
            view->remoteDataset = std::move(record);
            view->reMerge();
        }
        clearFailure(uuid, kRemoteFailure);
    } catch (...) {
        logFailure(uuid, kRemoteFailure);
    }
}

// Without a server copy it still runs copyMissing, which then mostly amounts to a local re-read.
QCoro::Task<> DatasetRepository::refreshRemoteAndCopy(DatasetDBPtr view)
{
    const auto keep = shared_from_this();
    const QString uuid = view->uuid;
    try {
        // Recorded here and not uploaded yet: the server would only answer "not found".
        if (view->hasServerCopy()) {
            auto record = co_await server_->dataset(uuid);
            if (record) {
                view->remoteDataset = std::move(record);
            }
        }
        co_await copyMissing(view);
        // copyMissing re-merges only if its re-read finds a bundle; this call brings the new
        // server record into the view in the other case too.
        view->reMerge();
        clearFailure(uuid, kRemoteSyncFailure);
    } catch (...) {
        logFailure(uuid, kRemoteSyncFailure);
    }
}

// There are two cases: a view with no local bundle gets the whole dataset stored, while one with
// both sides gets only the absent file versions. With versions 1 to 3 on the server and 1 and 2 in
// the mirror, one row is inserted. A view without a server record goes straight to the re-read.
QCoro::Task<> DatasetRepository::copyMissing(DatasetDBPtr view)
{
    const auto keep = shared_from_this();
    if (view->remoteDataset && !view->localDataset) {
        // Copied because the view is shared: another step may replace remoteDataset while this one
        // is suspended.
        const rest::DatasetRead record = *view->remoteDataset;
        auto stored = co_await mirror_->addServerDataset(record);
        view->localDataset = std::make_shared<const localdb::DatasetScopeFileAttr>(std::move(stored));
    } else if (view->remoteDataset && view->localDataset) {
        auto missing = DatasetDB::getMissingRemoteFiles((*view->remoteDataset)->files, view->localDataset->files);
        if (!missing.empty()) {
            localdb::printLine(QStringLiteral("adding %1 remote files to local DB in batch").arg(missing.size()));
            co_await insertServerFiles(view, std::move(missing));
        }
    }
    // insertServerFiles writes rows but leaves the view's bundle as it was, so this re-read is
    // what makes the new versions appear. It logs its own failures, so only store failures leave
    // this method.
    co_await refreshLocal(view);
}

// Does nothing when a bundle exists or there is no server record; in the latter case the
// requireLocal that follows in both callers raises the error.
QCoro::Task<> DatasetRepository::storeRemoteIfNoLocal(DatasetDBPtr view)
{
    const auto keep = shared_from_this();
    if (!view->localDataset && view->remoteDataset) {
        const rest::DatasetRead record = *view->remoteDataset;
        auto stored = co_await mirror_->addServerDataset(record);
        view->localDataset = std::make_shared<const localdb::DatasetScopeFileAttr>(std::move(stored));
    }
}

QCoro::Task<> DatasetRepository::insertServerFiles(DatasetDBPtr view, std::vector<rest::FileRead> records)
{
    const auto keep = shared_from_this();
    localdb::printLine(QStringLiteral("inserting %1 remote files to local DB in batch").arg(records.size()));
    if (records.empty()) {
        co_return;
    }
    // The order matters: the file rows need the ids of the stored dataset, which exist only after
    // this step.
    co_await storeRemoteIfNoLocal(view);
    requireLocal(*view);
    // All rows are built before the next suspension, so they carry the ids of one and the same
    // bundle.
    std::vector<localdb::FilesCompanion> rows;
    rows.reserve(records.size());
    for (const rest::FileRead& r : records) {
        rows.push_back(companionForRemoteFile(*view, r));
    }
    co_await mirror_->insertFiles(std::move(rows));
}

// The single-row form of insertServerFiles; here too the caller must re-read the view to see the
// new row.
QCoro::Task<> DatasetRepository::insertServerFile(DatasetDBPtr view, rest::FileRead record)
{
    const auto keep = shared_from_this();
    co_await storeRemoteIfNoLocal(view);
    requireLocal(*view);
    localdb::FilesCompanion row = companionForRemoteFile(*view, record);
    co_await mirror_->insertFile(std::move(row));
}

}  // namespace sondrix::browser
