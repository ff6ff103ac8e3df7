#pragma once
// The operations that reach both sides for one dataset or file version: ranking changes, the lookup of a
// dataset by uuid, and the server's dataset search in merged views.
// THREADING: main thread only; both sides' work runs concurrently where it can.
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include "browser/dataset_db.h"

namespace sondrix::browser {

// The ranking floor for re-reading a dataset after its ranking changed: a just-hidden dataset (-1) must
// still be found.
inline constexpr qint64 kRankingRereadFloor = -1;

struct DatasetUpdater {
    // Changes the ranking on every side the view exists on; waits for both and fails with the first
    // failure (the other side keeps its change). The view itself is not changed: re-read it.
    static QCoro::Task<> updateSingleDataset(DatasetDBPtr dataset, qint64 ranking);
    static QCoro::Task<> updateMultipleDatasets(std::vector<DatasetDBPtr> datasets, qint64 ranking);
};

struct FileUpdater {
    // Changes the version's ranking on the server and in its local row at once; a failure is logged
    // ("Error updating file: ") and raised.
    static QCoro::Task<> updateSingleFile(std::shared_ptr<FileDB> file, qint64 ranking);
};

// The dataset on both sides of `repository` (null: the process default), merged: the local failure reaches
// the caller, a server failure is logged and counts as no record; none when neither side has it.
QCoro::Task<DatasetDBPtr> getDatasetDBFromUuid(std::shared_ptr<DatasetRepository> repository, QString uuid);
// The same over the process default repository: for the composition root and callers that hold no other.
QCoro::Task<DatasetDBPtr> getDatasetDBFromUuid(QString uuid);

// The server's datasets for the current query selection, as merged views (see ApiClient).
QCoro::Task<std::vector<DatasetDBPtr>> getMeasurementsList(std::optional<QDateTime> fromDateOnwards = std::nullopt,
                                                           std::optional<qint64> limit = std::nullopt,
                                                           std::optional<qint64> offset = std::nullopt);

}  // namespace sondrix::browser
