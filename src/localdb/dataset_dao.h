#pragma once
// Access object over datasets, their attribute pairs and links: the filtered, paged list, single datasets,
// collection days, and the writes (store a whole dataset, change columns, replace attributes).
// THREADING: main thread; each operation runs as one job on the SQL worker and resumes with its result.
#include <optional>
#include <vector>

#include <QDateTime>
#include <QList>

#include <QCoro/QCoroTask>

#include "localdb/dataset_ops.h"

namespace sondrix::localdb {

class TamselDb;

class DatasetDao {
public:
    explicit DatasetDao(TamselDb& db) : db_(db) {}

    // Up to three tries: the text as a uuid, then as alt_uid, then as a full-text query (with the
    // caller's uuid), all with the other filters; minRanking defaults to 0.
    QCoro::Task<std::vector<DatasetScopeFileAttr>> getDatasetScopeFileAttrs(DatasetQuery query = {});
    // Fails with "Dataset with id <id> not found".
    QCoro::Task<DatasetScopeFileAttr> getDatasetById(qint64 id);
    // The days (00:00 local time) on which the selected datasets were collected; ranking matches exactly.
    QCoro::Task<QList<QDateTime>> getDistinctDates(AttributeFilter attributes, std::optional<qint64> ranking,
                                                   QStringList scopeUuids, std::optional<QString> searchText);

    // Stores the dataset with its scope, attributes and files in one transaction; returns the dataset's row id.
    // A dataset whose uuid is stored already is left as it is (its id is returned).
    QCoro::Task<qint64> addDatasetScopeFilesDIDs(DatasetScopeFileAttrCompanion bundle);
    QCoro::Task<qint64> getOrCreate(DatasetsCompanion dataset);
    QCoro::Task<qint64> createDataset(DatasetsCompanion dataset);
    // Sets the present columns (and modified = now); returns the number of rows changed.
    QCoro::Task<qint64> updateDataset(QString uuid, DatasetsCompanion dataset);
    // In one transaction: the columns, then exactly the given attribute pairs, then the search text.
    QCoro::Task<void> updateDatasetAndAttributes(AttributeMap attributes, DatasetsCompanion dataset, QString uuid);
    QCoro::Task<void> updateSearchHelper(qint64 datasetId);

    static QString generateSearchHelper(const AttributeMap& attributes, const DatasetsCompanion& dataset,
                                        const std::vector<FilesCompanion>& files);
    static ops::SqlFragment getQueryDatasetIdsMatchingAttributes(const AttributeFilter& attributes,
                                                                 const std::optional<QStringList>& scopeUuids)
    {
        return ops::getQueryDatasetIdsMatchingAttributes(attributes, scopeUuids);
    }
    static ops::SqlFragment getScopeIdsQuery(const std::optional<QStringList>& scopeUuids)
    {
        return ops::getScopeIdsQuery(scopeUuids);
    }

private:
    TamselDb& db_;
};

}  // namespace sondrix::localdb
