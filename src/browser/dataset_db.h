#pragma once
// The merged view of one dataset: its local row bundle and its server record (either may be missing), the
// descriptive fields of the side modified later, one file view per file version and one attribute map.
// The list, its tiles and the tabs share one view by shared pointer: a merge updates a view in place and
// all holders see it. Also the re-reads from either side and the copying of server data into the local
// database.
// THREADING: main thread only; the re-reads resume on the main thread.
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "browser/file_db.h"
#include "localdb/dataset_types.h"
#include "rest/model/all_models.h"

namespace sondrix::browser {

enum class SyncStatus { synchronized, remote, uploadPending };

// "SyncStatus.remote"
QString printEnum(SyncStatus status);

class DatasetDB;
class DatasetRepository;
using DatasetDBPtr = std::shared_ptr<DatasetDB>;
using LocalBundle = std::shared_ptr<const localdb::DatasetScopeFileAttr>;
using FileList = std::vector<std::shared_ptr<FileDB>>;

class DatasetDB : public std::enable_shared_from_this<DatasetDB> {
public:
    QString uuid;
    QString scopeUuid;
    std::optional<QString> altUid;
    rest::UtcDateTime collected;
    rest::UtcDateTime created;
    rest::UtcDateTime modified;
    QString name;
    QString creator;
    std::optional<QString> description;
    QStringList keywords;
    qint64 ranking = 0;
    std::optional<bool> synchronized;
    std::optional<QString> scopeName;
    bool isRemote = false;
    bool isLocal = false;
    std::optional<rest::DatasetRead> remoteDataset;
    LocalBundle localDataset;
    FileList files;
    localdb::AttributeMap attributes;
    // Where the re-reads, copies and downloads of this view go; none: the process default.
    std::shared_ptr<DatasetRepository> repository;

    static DatasetDBPtr fromLocalDataset(LocalBundle bundle);
    static DatasetDBPtr fromLocalDataset(localdb::DatasetScopeFileAttr bundle);
    static DatasetDBPtr fromRemoteDataset(const rest::DatasetRead& record);
    // One view from several views of one uuid: the newest local and the newest server view are joined into
    // the local one (else the server one), which is updated in place and returned. Fails on an empty list
    // or on two or more views of which none has a side.
    static DatasetDBPtr mergeDatasets(const std::vector<DatasetDBPtr>& views);

    void updateInfoFromLocalRemote();
    void updateDsInfoFromLocal();
    void updateDsInforFromRemote();
    void mergeLocalRemoteFileList();
    void mergeAttrsMap();
    // The three steps above, in order.
    void reMerge();

    SyncStatus getFilesSyncStatus() const;
    bool isAnyFileWriting() const;
    // The server holds this dataset: it came with a server record, or its local row is marked as synchronised
    // (uploaded by the sync agent, or created on both sides). A dataset recorded here and not uploaded yet has
    // none, so the re-reads from the server skip it.
    bool hasServerCopy() const;
    // The data files (NetCDF and cache files), smallest version first.
    FileList getNetcdfFiles() const;
    // A new view sharing this one's lists, maps and sources.
    DatasetDBPtr copyWith() const;

    static bool areDatasetsEquivalent(const DatasetDB& a, const DatasetDB& b);
    static localdb::OrderedMap<FileList> groupFilesByUuid(const FileList& files);
    static std::vector<rest::FileRead> getMissingRemoteFiles(const rest::List<rest::FileRead>& remoteFiles,
                                                             const std::vector<localdb::File>& localFiles);

    // --- re-reads and copies into the local database, through the view's repository ---
    // Takes the local bundle again; none found changes nothing. The ranking floor is 0, except after a
    // ranking change, where -1 lets a just-hidden dataset be found. Failures are logged, never raised.
    QCoro::Task<> updateLocalDs(qint64 minRanking = 0);
    // Takes the server record again; failures are logged, never raised.
    QCoro::Task<> updateRemoteDs();
    // The server record, then what is missing locally, then a re-merge; failures are logged.
    QCoro::Task<> updateRemoteDsAndSyncToLocalDb();
    // Stores a server-only dataset, or the server's file versions missing locally; store failures reach the
    // caller.
    QCoro::Task<> syncRemoteToLocalIfMissing();
    QCoro::Task<> insertLocalFilesInLocalDbFromRemoteFilesBatch(std::vector<rest::FileRead> records);
    QCoro::Task<> insertLocalFileInLocalDbFromRemoteFile(rest::FileRead record);
};

}  // namespace sondrix::browser
