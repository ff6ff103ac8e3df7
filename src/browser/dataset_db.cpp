// The merged dataset view without I/O: construction from either side, the merge of several views of one
// dataset, the sync status and the small queries over the file list.
#include "browser/dataset_db.h"

#include <algorithm>
#include <stdexcept>

#include <QHash>
#include <QSet>

#include "browser/view_fields.h"

namespace sondrix::browser {

QString printEnum(SyncStatus status)
{
    // Indexed by the integer value of the status, so the names must stay in the order of the
    // enumerators, and a new enumerator needs an entry here.
    static const char* const names[] = {"synchronized", "remote", "uploadPending"};
    return QStringLiteral("SyncStatus.") + QString::fromLatin1(names[int(status)]);
}

DatasetDBPtr DatasetDB::fromLocalDataset(localdb::DatasetScopeFileAttr bundle)
{
    // Moves the bundle into shared, read-only storage and leaves the work to the overload below,
    // so the view can keep its source without copying it.
    return fromLocalDataset(std::make_shared<const localdb::DatasetScopeFileAttr>(std::move(bundle)));
}

DatasetDBPtr DatasetDB::fromLocalDataset(LocalBundle bundle)
{
    if (!bundle) {
        throw std::invalid_argument("fromLocalDataset needs a local bundle");
    }
    // The view must be owned by a shared_ptr before the files are made, because each file is given
    // a link back to it.
    auto ds = std::make_shared<DatasetDB>();
    const localdb::Dataset& d = bundle->dataset;
    copyDatasetFields(*ds, d);
    ds->scopeUuid = bundle->scope.uuid;
    ds->attributes = bundle->datasetAttrs;
    ds->synchronized = d.synchronized;
    ds->scopeName = bundle->scope.name;
    ds->isRemote = false;
    ds->isLocal = true;
    for (const localdb::File& row : bundle->files) {
        ds->files.push_back(FileDB::fromLocalFile(row, ds));
    }
    // Moved last: the loop above still reads through bundle, which is null after the move.
    ds->localDataset = std::move(bundle);
    return ds;
}

DatasetDBPtr DatasetDB::fromRemoteDataset(const rest::DatasetRead& record)
{
    auto ds = std::make_shared<DatasetDB>();
    copyDatasetFields(*ds, *record);
    ds->scopeUuid = record->scope->uuid;
    if (record->attributes) {
        for (const auto& [key, value] : *record->attributes) {
            ds->attributes.set(key, value);
        }
    }
    // A view built from a server record counts as synchronized by definition; a local view takes
    // the flag stored in its row.
    ds->synchronized = true;
    ds->scopeName = record->scope->name;
    ds->isRemote = true;
    ds->isLocal = false;
    ds->remoteDataset = record;
    for (const rest::FileRead& f : record->files) {
        ds->files.push_back(FileDB::fromRemoteFile(f, ds));
    }
    return ds;
}

// Picks the latest local and the latest remote view, attaches both sources to one of them and
// rebuilds that one. The result is not a new object: the chosen view is changed in place, so
// everyone holding it sees the merge. A single view is returned as it is, without a rebuild.
DatasetDBPtr DatasetDB::mergeDatasets(const std::vector<DatasetDBPtr>& views)
{
    if (views.empty()) {
        throw std::invalid_argument("mergeDatasets needs at least one dataset");
    }
    if (views.size() == 1) {
        return views.front();
    }
    DatasetDBPtr local, remote;
    for (const DatasetDBPtr& v : views) {
        // On equal times the later view wins.
        if (v->isLocal && !(local && local->modified > v->modified)) {
            // A view that is both local and remote can fill both roles. With modification times
            // 10, 12 and 12, the third view is chosen.
            local = v;
        }
        if (v->isRemote && !(remote && remote->modified > v->modified)) {
            remote = v;
        }
    }
    // The local view is preferred as the base even when the remote one is newer; reMerge then
    // decides by time whose info fields apply.
    DatasetDBPtr base = local ? local : remote;
    if (!base) {
        throw std::invalid_argument("mergeDatasets: none of the datasets is local or remote");
    }
    // A repository already set on the base is kept; otherwise the first view that has one supplies
    // it.
    for (const DatasetDBPtr& v : views) {
        if (base->repository) {
            break;
        }
        base->repository = v->repository;
    }
    // Read both sources before writing: the base may be one of them.
    LocalBundle bundle = local ? local->localDataset : nullptr;
    // When the remote view is itself the base, its record is already in place. Without any remote
    // view, a record left on the base is dropped, so that it cannot take part in the rebuild.
    if (remote) {
        if (remote != base) {
            base->remoteDataset = remote->remoteDataset;
        }
    } else {
        base->remoteDataset.reset();
    }
    // Null when no view was local, which clears the local source of a remote base.
    base->localDataset = std::move(bundle);
    base->isLocal = local != nullptr;
    base->isRemote = remote != nullptr;
    base->reMerge();
    return base;
}

// The side modified later supplies the info fields, and a lone side supplies them unconditionally.
// With equal times neither branch runs and the fields stay as they are.
void DatasetDB::updateInfoFromLocalRemote()
{
    if (localDataset && remoteDataset) {
        // The local row's time is converted first, so that both sides are compared as the same
        // type.
        const rest::UtcDateTime localModified = fromLocalTime(localDataset->dataset.modified);
        const rest::UtcDateTime& remoteModified = (*remoteDataset)->modified;
        if (localModified > remoteModified) {
            updateDsInfoFromLocal();
        } else if (remoteModified > localModified) {
            updateDsInforFromRemote();
        }
    } else if (localDataset) {
        updateDsInfoFromLocal();
    } else if (remoteDataset) {
        updateDsInforFromRemote();
    }
}

void DatasetDB::updateDsInfoFromLocal()
{
    if (!localDataset) {
        throw std::logic_error("updateDsInfoFromLocal without a local dataset");
    }
    const localdb::Dataset& d = localDataset->dataset;
    copyDatasetInfoFields(*this, d);
    // The flag comes from the local row, so a newer local edit can show the dataset as not
    // synchronized even though a server record is attached.
    synchronized = d.synchronized;
    isLocal = true;
    isRemote = remoteDataset.has_value();
}

void DatasetDB::updateDsInforFromRemote()
{
    if (!remoteDataset) {
        throw std::logic_error("updateDsInforFromRemote without a remote dataset");
    }
    copyDatasetInfoFields(*this, **remoteDataset);
    synchronized = true;
    isRemote = true;
    isLocal = localDataset != nullptr;
}

// Rebuilds the file list as the union of both sources. With versions 1 and 2 of file A stored
// locally, and A2, A3 and B1 on the server, the result is A1, A2, A3, B1, where A2 is merged from
// both sides.
void DatasetDB::mergeLocalRemoteFileList()
{
    // uuid -> versions, both in order of first sight, local rows first.
    QHash<QString, qsizetype> order;
    std::vector<std::pair<QString, QList<qint64>>> groups;
    // Records a version under its file uuid once. The hash stores an index into groups rather than
    // a pointer, because growing the vector may move its elements.
    const auto see = [&](const QString& fileUuid, qint64 version) {
        auto it = order.constFind(fileUuid);
        if (it == order.cend()) {
            // The index is taken before the group is appended, so it is the position the new group
            // is about to get.
            it = order.insert(fileUuid, qsizetype(groups.size()));
            groups.emplace_back(fileUuid, QList<qint64>());
        }
        QList<qint64>& list = groups[std::size_t(*it)].second;
        if (!list.contains(version)) {
            list.push_back(version);
        }
    };
    // Both hashes point into the attached sources instead of copying rows; this holds because
    // neither source is changed or replaced during the method.
    QHash<QString, const localdb::File*> localByKey;
    QHash<QString, const rest::FileRead*> remoteByKey;
    // The first row or record of a version is the one taken.
    if (localDataset) {
        for (const localdb::File& row : localDataset->files) {
            see(row.uuid, row.versionId);
            const QString key = FileDB::versionKeyOf(row.uuid, row.versionId);
            if (!localByKey.contains(key)) {
                localByKey.insert(key, &row);
            }
        }
    }
    if (remoteDataset) {
        for (const rest::FileRead& record : (*remoteDataset)->files) {
            see(record->uuid, record->versionId);
            const QString key = FileDB::versionKeyOf(record->uuid, record->versionId);
            if (!remoteByKey.contains(key)) {
                remoteByKey.insert(key, &record);
            }
        }
    }
    // Files get a weak link to the view. A strong one would form a cycle, since the view owns its
    // files, and neither would be freed.
    const std::weak_ptr<DatasetDB> self = weak_from_this();
    FileList merged;
    for (const auto& [fileUuid, list] : groups) {
        for (qint64 version : list) {
            const QString key = FileDB::versionKeyOf(fileUuid, version);
            const localdb::File* row = localByKey.value(key, nullptr);
            const rest::FileRead* record = remoteByKey.value(key, nullptr);
            // One of the two arguments may be null but not both, because a version gets into
            // groups only through a row or a record.
            merged.push_back(FileDB::mergeLocalRemoteFile(row ? FileDB::fromLocalFile(*row, self) : nullptr,
                                                          record ? FileDB::fromRemoteFile(*record, self) : nullptr));
        }
    }
    // Swapped in only when complete, so an exception while merging a file leaves the old list in
    // place.
    files = std::move(merged);
}

// Remote attributes are set after the local ones, so for a key on both sides the remote value is
// the last one written, whichever side was modified later. Keys found on one side only are kept.
void DatasetDB::mergeAttrsMap()
{
    localdb::AttributeMap merged;
    if (localDataset) {
        for (const auto& [key, value] : localDataset->datasetAttrs) {
            merged.set(key, value);
        }
    }
    if (remoteDataset && (*remoteDataset)->attributes) {
        for (const auto& [key, value] : *(*remoteDataset)->attributes) {
            merged.set(key, value);
        }
    }
    attributes = std::move(merged);
}

// Brings the whole view in line with its two attached sources; to be called after either of them
// has been replaced. File list and attributes are built anew, so entries that no longer occur in a
// source disappear.
void DatasetDB::reMerge()
{
    // The sides follow the attached sources also when both are modified at the same instant (as right after
    // a server dataset was stored locally), where the field copy below leaves the flags alone.
    isLocal = localDataset != nullptr;
    isRemote = remoteDataset.has_value();
    updateInfoFromLocalRemote();
    mergeLocalRemoteFileList();
    mergeAttrsMap();
}

// Compares file versions by key and checks the flags of the local rows. The order of the tests
// matters: an incomplete local copy is reported as remote before pending uploads are considered,
// unless a file is still being written.
SyncStatus DatasetDB::getFilesSyncStatus() const
{
    if (!localDataset) {
        return SyncStatus::remote;
    }
    QSet<QString> localKeys, remoteKeys;
    bool writing = false;
    bool unsyncedFile = false;
    for (const localdb::File& row : localDataset->files) {
        localKeys.insert(FileDB::versionKeyOf(row.uuid, row.versionId));
        writing = writing || row.status == localdb::FileStatus::writing;
        // Cache files are left out, so an unsynchronized cache alone does not make an upload
        // pending.
        unsyncedFile = unsyncedFile || (row.type != localdb::FileType::HDF5_CACHE && !row.synchronized);
    }
    if (remoteDataset) {
        for (const rest::FileRead& record : (*remoteDataset)->files) {
            remoteKeys.insert(FileDB::versionKeyOf(record->uuid, record->versionId));
        }
    }
    // subtract changes the set it is called on, so each difference starts from a copy.
    const bool remoteHasMore = !QSet<QString>(remoteKeys).subtract(localKeys).isEmpty();
    const bool localHasMore = !QSet<QString>(localKeys).subtract(remoteKeys).isEmpty();
    // Local {A1} against remote {A1, A2} ends here as remote. If A1 is still being written, the
    // next test reports uploadPending instead.
    if (!writing && remoteHasMore && !localHasMore) {
        return SyncStatus::remote;
    }
    // A dataset with no server record also lands here, whatever its own flags say.
    if (writing || unsyncedFile || !localDataset->dataset.synchronized || !remoteDataset) {
        return SyncStatus::uploadPending;
    }
    return SyncStatus::synchronized;
}

bool DatasetDB::isAnyFileWriting() const
{
    if (!localDataset) {
        return false;
    }
    return std::any_of(localDataset->files.begin(), localDataset->files.end(),
                       [](const localdb::File& f) { return f.status == localdb::FileStatus::writing; });
}

// Selects the netCDF and cache files in ascending version order. The sort is stable, so files with
// equal version numbers keep their order from the list; datasetPythonSnippet numbers its variables
// by the resulting order.
FileList DatasetDB::getNetcdfFiles() const
{
    FileList out;
    std::copy_if(files.begin(), files.end(), std::back_inserter(out), [](const std::shared_ptr<FileDB>& f) {
        return f->type == FileDBType::HDF5_NETCDF || f->type == FileDBType::HDF5_CACHE;
    });
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->versionId < b->versionId; });
    return out;
}

// The copy is shallow: it has its own list, but the list points to the same FileDB objects, so a
// change to a file shows in both views.
DatasetDBPtr DatasetDB::copyWith() const
{
    return std::make_shared<DatasetDB>(*this);
}

namespace {
// Same instant and same kind of time (UTC or local).
bool sameTime(const rest::UtcDateTime& a, const rest::UtcDateTime& b)
{
    return a == b;
}

// Counts how often each key occurs. Comparing two such tables ignores list order but respects
// repeats: {x, x, y} equals {x, y, x} but not {x, y}.
template <typename Key>
QHash<Key, int> counted(const FileList& files, Key (*key)(const FileDB&))
{
    QHash<Key, int> out;
    for (const auto& f : files) {
        ++out[key(*f)];
    }
    return out;
}

QString keyOf(const FileDB& f)
{
    return f.versionKey();
}
QString modifiedOf(const FileDB& f)
{
    // The suffix keeps a UTC time and a local time with the same microsecond count from being
    // taken as equal.
    return QString::number(f.modified.microsSinceEpoch()) + (f.modified.isUtc() ? QLatin1Char('Z') : QLatin1Char('L'));
}
}  // namespace

// A cheap test of whether two views differ in time or files: names, attributes and rankings are
// not compared, so a change to those shows only if the modification time changes with it.
bool DatasetDB::areDatasetsEquivalent(const DatasetDB& a, const DatasetDB& b)
{
    return sameTime(a.modified, b.modified) && counted(a.files, &keyOf) == counted(b.files, &keyOf) &&
           counted(a.files, &modifiedOf) == counted(b.files, &modifiedOf);
}

// QHash has no defined order, so the uuids are noted separately as they first appear and the
// result is filled in that order. Files within a group keep their order from the input.
localdb::OrderedMap<FileList> DatasetDB::groupFilesByUuid(const FileList& files)
{
    QHash<QString, FileList> groups;
    QStringList order;
    for (const auto& f : files) {
        auto it = groups.find(f->uuid);
        if (it == groups.end()) {
            order << f->uuid;
            it = groups.insert(f->uuid, {});
        }
        it->push_back(f);
    }
    localdb::OrderedMap<FileList> out;
    for (const QString& uuid : order) {
        out.set(uuid, groups.value(uuid));
    }
    return out;
}

// The server records with no local row of the same uuid and version, in the server's order. A
// newer version of a file already stored counts as missing, and with no local rows every record is
// returned.
std::vector<rest::FileRead> DatasetDB::getMissingRemoteFiles(const rest::List<rest::FileRead>& remoteFiles,
                                                             const std::vector<localdb::File>& localFiles)
{
    QSet<QString> localKeys;
    for (const localdb::File& row : localFiles) {
        localKeys.insert(FileDB::versionKeyOf(row.uuid, row.versionId));
    }
    std::vector<rest::FileRead> out;
    for (const rest::FileRead& record : remoteFiles) {
        if (!localKeys.contains(FileDB::versionKeyOf(record->uuid, record->versionId))) {
            out.push_back(record);
        }
    }
    return out;
}

}  // namespace sondrix::browser
