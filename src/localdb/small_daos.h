#pragma once
// Access objects over single tables: file versions, scopes and attribute pairs. Writes follow two patterns:
// insert-or-ignore (a skipped row is looked up by its key; the write fails when none holds it) and
// get-or-create (look up by the natural key, else insert-or-ignore).
// THREADING: main thread; each operation runs as one job on the SQL worker.
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "localdb/dataset_ops.h"

namespace sondrix::localdb {

class TamselDb;

class FileDao {
public:
    explicit FileDao(TamselDb& db) : db_(db) {}
    // Stored versions' ids first (list order), then the new ones'; new versions in one transaction.
    QCoro::Task<std::vector<qint64>> addFilesBatch(std::vector<FilesCompanion> files, bool updateSearchHelper = true);
    QCoro::Task<qint64> addFile(FilesCompanion file);
    QCoro::Task<qint64> getOrCreate(FilesCompanion file);
    QCoro::Task<qint64> insertFile(FilesCompanion file);
    QCoro::Task<void> updateFile(FilesCompanion file, QString uuid, qint64 versionId);
    QCoro::Task<std::optional<File>> getFileFromUUIDandVersionId(QString uuid, qint64 versionId);

private:
    TamselDb& db_;
};

class ScopeDao {
public:
    explicit ScopeDao(TamselDb& db) : db_(db) {}
    QCoro::Task<qint64> getOrCreate(ScopesCompanion scope);
    QCoro::Task<qint64> create(ScopesCompanion scope);

private:
    TamselDb& db_;
};

class DatasetDIDDao {
public:
    explicit DatasetDIDDao(TamselDb& db) : db_(db) {}
    QCoro::Task<qint64> getOrCreate(DatasetAttrsCompanion attribute);
    QCoro::Task<qint64> create(DatasetAttrsCompanion attribute);

private:
    TamselDb& db_;
};

}  // namespace sondrix::localdb
