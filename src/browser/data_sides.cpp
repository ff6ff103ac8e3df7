// The default sides: thin adapters over the process-wide API client and local database.
#include "browser/data_sides.h"

#include "browser/local_db_manager.h"
#include "client/api_client.h"
#include "client/file_uploader.h"
#include "localdb/dataset_dao.h"
#include "localdb/small_daos.h"

namespace sondrix::browser {

namespace {

// Has no data members, so one shared object can serve every caller. The methods take their
// arguments by value because a coroutine keeps such copies in its own frame; a reference could
// dangle once the caller goes on while the task is suspended.
class ApiServerSide final : public ServerSide {
public:
    QCoro::Task<std::optional<rest::DatasetRead>> dataset(QString uuid) override
    {
        co_return co_await client::ApiClient::instance().getDataset(uuid);
    }
    QCoro::Task<std::optional<rest::FileRead>> fileVersion(QString fileUuid, qint64 versionId) override
    {
        co_return co_await client::ApiClient::instance().getFileWithVersion(fileUuid, versionId);
    }
    QCoro::Task<> fetchSignedLink(QUrl link, QString path, qint64 expectedSize, QString fileName,
                                  client::ReceiveProgress onProgress) override
    {
        // A failed download or check throws out of this co_await and reaches whoever awaits the
        // returned task.
        co_await client::downloadAndVerify(client::ApiClient::httpClient(), link, path, expectedSize, fileName,
                                           onProgress);
    }
    QCoro::Task<QString> upload(client::FileUploadDescription file, QString localPath) override
    {
        // The uploader is a local of the coroutine, so it lives in the frame until the awaited
        // upload has ended.
        client::RetryingFileUploader uploader;
        co_return co_await client::ApiClient::instance().uploadFileFromFileDB(file, localPath, uploader);
    }
    QCoro::Task<std::vector<rest::DatasetRead>> search(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                       std::optional<qint64> offset) override
    {
        co_return co_await client::ApiClient::instance().getMeasurementsList(from, limit, offset);
    }
    QCoro::Task<> setDatasetRanking(QString uuid, qint64 ranking) override
    {
        // The builder callback runs while the update is constructed, so capturing ranking by
        // reference is sound. Only the ranking is set in the update.
        const rest::DatasetUpdate update(
            [&](rest::DatasetUpdateBuilder& b) { b.set(&rest::DatasetUpdateFields::ranking, ranking); });
        co_await client::ApiClient::instance().updateDataset(uuid, update);
    }
    QCoro::Task<> setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking) override
    {
        const rest::FileUpdate update(
            [&](rest::FileUpdateBuilder& b) { b.set(&rest::FileUpdateFields::ranking, ranking); });
        // There is no wrapper call on the client here: the files API is used directly, and it
        // takes the update first and then the two parts that identify the version.
        co_await client::ApiClient::instance().getFilesApi().updateFileApiV2FilePatch(update, fileUuid, versionId);
    }
    QCoro::Task<std::optional<rest::ScopeReadV3>> scope(QString uuid) override
    {
        co_return co_await client::ApiClient::instance().getScopeReadV3FromUuid(uuid);
    }
    std::optional<QString> signedInSubject() const override
    {
        // The user is tested before it is dereferenced, since nobody may be signed in. The subject
        // is copied into the result, so the caller holds no reference into the client's state.
        const auto& user = client::ApiClient::instance().signedInUser();
        return user ? std::optional<QString>((*user)->sub) : std::nullopt;
    }
};

// Stateless like the server side. Whole-dataset reads and additions go to LocalDbManager itself,
// while new file rows and ranking changes go straight to its DAOs.
class LocalMirrorSide final : public MirrorSide {
public:
    QCoro::Task<std::optional<localdb::DatasetScopeFileAttr>> datasetBundle(QString uuid, qint64 minRanking) override
    {
        co_return co_await LocalDbManager::instance().getDatasetsLocalFromUuid(uuid, minRanking);
    }
    QCoro::Task<localdb::DatasetScopeFileAttr> addServerDataset(rest::DatasetRead record) override
    {
        // The record is this coroutine's own copy, so it can be moved on without touching the
        // caller's.
        co_return co_await LocalDbManager::instance().addRemoteDataset(std::move(record));
    }
    QCoro::Task<> insertFiles(std::vector<localdb::FilesCompanion> rows) override
    {
        co_await LocalDbManager::instance().fileDao().addFilesBatch(std::move(rows));
    }
    QCoro::Task<> insertFile(localdb::FilesCompanion row) override
    {
        co_await LocalDbManager::instance().fileDao().addFile(std::move(row));
    }
    QCoro::Task<std::optional<localdb::File>> fileRow(QString fileUuid, qint64 versionId) override
    {
        co_return co_await LocalDbManager::instance().fileDao().getFileFromUUIDandVersionId(fileUuid, versionId);
    }
    QCoro::Task<> markComplete(QString fileUuid, qint64 versionId) override
    {
        // Completion is recorded through the manager's updateFile, not through the DAO method of
        // the same name that setFileRanking uses with an explicit companion.
        co_await LocalDbManager::instance().updateFile(fileUuid, versionId);
    }
    QCoro::Task<std::vector<DatasetDBPtr>> page(std::optional<QDateTime> from, qint64 limit, qint64 offset) override
    {
        co_return co_await LocalDbManager::instance().getDatasetsLocal(from, limit, offset);
    }
    QCoro::Task<> setDatasetRanking(QString uuid, qint64 ranking) override
    {
        // The companion is the set of columns to write; ranking is the only one assigned here.
        localdb::DatasetsCompanion c;
        c.ranking = ranking;
        co_await LocalDbManager::instance().datasetDao().updateDataset(uuid, c);
    }
    QCoro::Task<> setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking) override
    {
        // As for datasets, only ranking is assigned. The row is identified by uuid and version
        // together, because one file uuid can have several versions.
        localdb::FilesCompanion c;
        c.ranking = ranking;
        co_await LocalDbManager::instance().fileDao().updateFile(c, fileUuid, versionId);
    }
};

}  // namespace

std::shared_ptr<ServerSide> defaultServerSide()
{
    // Built on the first call and shared from then on; the language makes the initialisation of a
    // local static happen once, even with concurrent first calls.
    static const auto side = std::make_shared<ApiServerSide>();
    return side;
}

std::shared_ptr<MirrorSide> defaultMirrorSide()
{
    // The static keeps its own reference, so the side outlives the callers that drop theirs.
    static const auto side = std::make_shared<LocalMirrorSide>();
    return side;
}

}  // namespace sondrix::browser
