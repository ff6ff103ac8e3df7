#pragma once
// The application's only local database: the file "corvane_db.sql" in the "sql" folder, with the few
// operations the browser needs in its own types. Making it opens nothing; the database opens at the first
// statement run through it or one of its access objects. Nothing is cached: every call asks the store.
// THREADING: main thread only (statements run on the SQL worker, see localdb::QueryExecutor).
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QFileInfo>

#include "browser/dataset_db.h"
#include "localdb/tamsel_db.h"

namespace sondrix::browser {

class LocalDbManager : public localdb::TamselDb {
public:
    // Made on first use (creating the "sql" folder when missing) and kept until the process ends.
    static LocalDbManager& instance();
    static bool hasInstance();
    // For tests: forgets the instance (ending its connection), so the next instance() follows HOME again.
    static void resetForTests();

    // The selection's query for one page: the selected scope (which must be set), from `fromDateOnwards` or
    // the selected day (exclusive) to the next local midnight after that day (exclusive), the text, the
    // attributes (keys with empty lists dropped) and the ranking filter as the floor.
    QCoro::Task<std::vector<DatasetDBPtr>> getDatasetsLocal(std::optional<QDateTime> fromDateOnwards = std::nullopt,
                                                            qint64 limit = 1000, qint64 offset = 0);
    // The query behind getDatasetsLocal; throws when no scope is selected.
    static localdb::DatasetQuery currentPageQuery(const std::optional<QDateTime>& fromDateOnwards, qint64 limit,
                                                  qint64 offset);
    // The bundle of one uuid whose ranking is at least `minRanking`, or none.
    QCoro::Task<std::optional<localdb::DatasetScopeFileAttr>> getDatasetsLocalFromUuid(QString uuid,
                                                                                       qint64 minRanking = 0);
    // The local days on which the selection's datasets were collected.
    QCoro::Task<QList<QDateTime>> getDistinctDates();
    // Stores a server dataset unless its uuid is stored already; returns the stored bundle either way.
    QCoro::Task<localdb::DatasetScopeFileAttr> addRemoteDataset(rest::DatasetRead record);
    // A dataset named "New Dataset" in the selected scope record (which must be set).
    QCoro::Task<> createEmptyDataset(localdb::DateTime collected, QString creator, qint64 ranking, QString scopeUuid,
                                     bool synchronized, QString datasetUuid);
    QCoro::Task<> addFile(localdb::FilesCompanion file);
    // Copies the file to the version's path under the data folder (making the folders) and adds its row as
    // complete and not synchronised; returns the file uuid. No row is added when the copy fails.
    QCoro::Task<QString> addFileFromFileDB(std::shared_ptr<FileDB> file, QFileInfo source);
    // Marks a downloaded version complete.
    QCoro::Task<> updateFile(QString fileUuid, qint64 versionId);

private:
    explicit LocalDbManager(std::shared_ptr<localdb::QueryExecutor> executor);
};

}  // namespace sondrix::browser
