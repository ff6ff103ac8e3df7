#pragma once
// The conversions between server records, the insert bundles of the local database and the file views,
// the local path of a file version and the guard that keeps every local write under the data folder.
// THREADING: pure functions (the path functions read the folder settings).
#include <memory>

#include <QFileInfo>
#include <QString>

#include "browser/file_db.h"
#include "localdb/dataset_types.h"
#include "rest/model/all_models.h"

namespace sondrix::browser {

class DatasetDB;

// A local path that would leave the data folder, or an identifier that is not what it claims to be.
class UnsafeLocalPath : public std::runtime_error {
public:
    explicit UnsafeLocalPath(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct DatasetUtils {
    static localdb::DatasetScopeFileAttrCompanion remote2LocalDataset(const rest::DatasetRead& record);
    static localdb::FilesCompanion remote2LocalFile(const rest::FileRead& record, const QString& scopeUuid,
                                                    const QString& datasetUuid);
    // <data folder>/<scope>/<dataset>/<file>/<version>/<name>. The uuids must be uuids (written in canonical
    // form) and the file name is reduced to one safe path component; throws UnsafeLocalPath otherwise.
    static QString makeFilePath(const QString& scopeUuid, const QString& datasetUuid, const QString& fileUuid,
                                qint64 versionId, const QString& fileName);
    // The view's owning dataset must have a local bundle.
    static localdb::FilesCompanion fileDB2fileCompanion(const FileDB& file);
    static std::shared_ptr<FileDB> ioFile2FileDB(const QFileInfo& file, const std::shared_ptr<DatasetDB>& owner);

    // One path component from a name the server or a user gave: the last component, with separators,
    // control characters and the names "." and ".." replaced; never empty.
    static QString safeFileName(const QString& name);
    // Whether the path lies inside the data folder (after resolving "." and ".." and symbolic links of the
    // existing part). Only such paths are ever written or deleted; others are read-only.
    static bool isUnderDataDir(const QString& path);
    // The same test for any folder: the path lies strictly inside it.
    static bool isUnderFolder(const QString& path, const QString& folder);
    // Throws UnsafeLocalPath unless isUnderDataDir(path).
    static void requireUnderDataDir(const QString& path);
};

struct TypeRemoteLocal {
    static localdb::FileType remote2LocalFileType(rest::FileType type);
};

struct TypeDBConverter {
    static FileDBType parseFileTypeRemote(rest::FileType type);
    static FileDBType parseFileTypeLocal(localdb::FileType type);
    static localdb::FileType parseFileDBType2Local(FileDBType type);
    // Fails with "Unknown file type: FileDBType.HDF5_CACHE": the server has no cache files.
    static rest::FileType parseFileDBType2Remote(FileDBType type);
};

// The server file type recorded for a file taken from disk, by its extension.
rest::FileType infearTypeFromExtension(const QString& path);

}  // namespace sondrix::browser
