#pragma once
// The two sides the browser layer reads and writes through: the server and the local mirror. The
// process-wide API client and local database are the default sides; tests put in-memory fakes in their place.
// Every call says what it needs in this layer's own types, so a side is small enough to fake.
// THREADING: main thread only; every call resumes on the main thread.
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include "browser/dataset_db.h"
#include "client/file_download.h"
#include "client/uploads.h"
#include "localdb/dataset_types.h"
#include "rest/model/all_models.h"

namespace sondrix::browser {

class ServerSide {
public:
    virtual ~ServerSide() = default;
    // The dataset record, or none when the server has none.
    virtual QCoro::Task<std::optional<rest::DatasetRead>> dataset(QString uuid) = 0;
    // The record of one file version (with a fresh signed link), or none.
    virtual QCoro::Task<std::optional<rest::FileRead>> fileVersion(QString fileUuid, qint64 versionId) = 0;
    // The bytes behind a version's signed link into `path`, checked for length and digest; a digest that does
    // not match fails with client::ChecksumException and leaves no file at `path`.
    virtual QCoro::Task<> fetchSignedLink(QUrl link, QString path, qint64 expectedSize, QString fileName,
                                          client::ReceiveProgress onProgress) = 0;
    // Registers, puts and validates one file version; the file uuid.
    virtual QCoro::Task<QString> upload(client::FileUploadDescription file, QString localPath) = 0;
    // The server's search of the current query selection, newest first.
    virtual QCoro::Task<std::vector<rest::DatasetRead>> search(std::optional<QDateTime> from,
                                                               std::optional<qint64> limit,
                                                               std::optional<qint64> offset) = 0;
    virtual QCoro::Task<> setDatasetRanking(QString uuid, qint64 ranking) = 0;
    virtual QCoro::Task<> setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking) = 0;
    virtual QCoro::Task<std::optional<rest::ScopeReadV3>> scope(QString uuid) = 0;
    // The subject of the signed-in user; none while signed out.
    virtual std::optional<QString> signedInSubject() const = 0;
};

class MirrorSide {
public:
    virtual ~MirrorSide() = default;
    // The bundle of one uuid whose ranking is at least `minRanking`, or none.
    virtual QCoro::Task<std::optional<localdb::DatasetScopeFileAttr>> datasetBundle(QString uuid,
                                                                                    qint64 minRanking) = 0;
    // Stores a server dataset unless its uuid is stored already; the stored bundle either way.
    virtual QCoro::Task<localdb::DatasetScopeFileAttr> addServerDataset(rest::DatasetRead record) = 0;
    // New file rows of stored datasets, in one batch or one by one.
    virtual QCoro::Task<> insertFiles(std::vector<localdb::FilesCompanion> rows) = 0;
    virtual QCoro::Task<> insertFile(localdb::FilesCompanion row) = 0;
    virtual QCoro::Task<std::optional<localdb::File>> fileRow(QString fileUuid, qint64 versionId) = 0;
    // Marks a downloaded version complete.
    virtual QCoro::Task<> markComplete(QString fileUuid, qint64 versionId) = 0;
    // Datasets of the current query selection collected after `from` (when given), newest first.
    virtual QCoro::Task<std::vector<DatasetDBPtr>> page(std::optional<QDateTime> from, qint64 limit, qint64 offset) = 0;
    virtual QCoro::Task<> setDatasetRanking(QString uuid, qint64 ranking) = 0;
    virtual QCoro::Task<> setFileRanking(QString fileUuid, qint64 versionId, qint64 ranking) = 0;
};

// The process-wide API client and local database, looked up on every call (so a test that resets either
// one is followed).
std::shared_ptr<ServerSide> defaultServerSide();
std::shared_ptr<MirrorSide> defaultMirrorSide();

}  // namespace sondrix::browser
