#pragma once
// The merged view of one file version: what the local row and the server record say about it, with the
// descriptive fields taken from one side. Each view points back to the dataset view that built it. It is
// also the one way to get a version's contents onto the disk: a trusted local copy, or a verified download
// through the version's signed link into the data folder.
// THREADING: main thread only (plain data shared by the list, its tiles and tabs).
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "localdb/rows.h"
#include "rest/model/all_models.h"

namespace sondrix::browser {

enum class FileDBType { HDF5, HDF5_NETCDF, HDF5_CACHE, NDARRAY, JSON, TEXT, UNKNOWN };

// "FileDBType.HDF5"
QString printEnum(FileDBType type);

class DatasetDB;

// A download under way; waiters join it through `finished`.
class DownloadFlight : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr failure;
signals:
    void finished();
};

// Bytes received so far and the total, while a download runs.
using ReceiveProgressCallback = std::function<void(qint64 received, qint64 total)>;

class FileDB : public std::enable_shared_from_this<FileDB> {
public:
    QString name;
    QString filename;
    std::optional<QString> fileGenerator;
    QString uuid;
    qint64 versionId = 0;
    QString creator;
    FileDBType type = FileDBType::UNKNOWN;
    rest::UtcDateTime collected;
    rest::UtcDateTime created;
    rest::UtcDateTime modified;
    qint64 size = 0;
    qint64 ranking = 0;
    std::optional<localdb::File> localFile;
    std::optional<rest::FileRead> remoteFile;
    // The dataset view that holds this file view; it may be gone when a copy outlived it.
    std::weak_ptr<DatasetDB> dataset;
    // The download now running for this view, if any.
    std::shared_ptr<DownloadFlight> pendingDownload;

    static std::shared_ptr<FileDB> fromLocalFile(const localdb::File& row, std::weak_ptr<DatasetDB> owner);
    static std::shared_ptr<FileDB> fromRemoteFile(const rest::FileRead& record, std::weak_ptr<DatasetDB> owner);
    // The side modified later wins (the server only when strictly later) and carries the other side's
    // source. Fails when both are missing.
    static std::shared_ptr<FileDB> mergeLocalRemoteFile(std::shared_ptr<FileDB> local, std::shared_ptr<FileDB> remote);

    // "<file uuid>_<version id>": the identity of a version on both sides.
    QString versionKey() const { return versionKeyOf(uuid, versionId); }
    static QString versionKeyOf(const QString& uuid, qint64 versionId)
    {
        return uuid + QLatin1Char('_') + QString::number(versionId);
    }

    QString uuidAndVersionId() const { return versionKey(); }

    QString toString() const;

    // The local file of the version, or none when none could be had (a link that expired and could not be
    // renewed). A complete local copy of the right length (any length for a local-only version, or one being
    // written) is used as it is; otherwise the version is downloaded, verified and marked complete. One
    // download per version runs at a time in the whole process: a second request waits for it.
    // Runs through the repository of the version's dataset view.
    QCoro::Task<std::optional<QString>> getFileFromDisk(ReceiveProgressCallback onReceiveProgress = {});
};

// Downloads under way in the process.
int downloadsInFlight();

// A local row's time as this system's time value; local rows are kept in local time, like the sync agent.
rest::UtcDateTime fromLocalTime(localdb::DateTime t);
localdb::DateTime toLocalDbTime(const rest::UtcDateTime& t);

}  // namespace sondrix::browser
