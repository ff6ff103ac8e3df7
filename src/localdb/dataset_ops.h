/*
 * Declares the database operations that the access objects post to the worker, together with the
 * SQL fragments they are built from. Each operation takes the connection first, so operations can
 * call one another within one job. Those that need the current time receive it as an argument
 * instead of reading a clock. The reads come together in getDatasetScopeFileAttrsOptimized, which
 * the list and the single lookup both use.
 */
#pragma once
// The statements of the access objects, as functions on the worker's connection. The access objects
// (dataset_dao.h, small_daos.h) run each operation as one job on the SQL worker through these.
// THREADING: SQL worker thread only.
#include <optional>
#include <vector>

#include <QDateTime>
#include <QList>

#include "localdb/dataset_types.h"
#include "localdb/sql_connection.h"

namespace sondrix::localdb::ops {

// A sub-select with its bound parameters.
struct SqlFragment {
    QString sql;
    // One value per "?" in sql, in the order of the marks. Code that embeds the fragment must
    // append these at the matching place in its own list, or later values bind to the wrong marks.
    std::vector<SqlValue> params;
};

SqlFragment getScopeIdsQuery(const std::optional<QStringList>& scopeUuids);
SqlFragment getQueryDatasetIdsMatchingAttributes(const AttributeFilter& attributes,
                                                 const std::optional<QStringList>& scopeUuids);

std::vector<DatasetScopeFileAttr> getDatasetScopeFileAttrs(SqlConnection& conn, const DatasetQuery& q);
// Runs exactly one page query with the filters as given; getDatasetScopeFileAttrs above decides
// which filters to try and in what order.
std::vector<DatasetScopeFileAttr> getDatasetScopeFileAttrsOptimized(SqlConnection& conn, const PageQuery& q);
// Throws LocalDbError when no dataset has the id.
DatasetScopeFileAttr getDatasetById(SqlConnection& conn, qint64 id);
// Each day as 00:00 local time, in day order.
QList<QDateTime> getDistinctDates(SqlConnection& conn, const AttributeFilter& attributes, std::optional<qint64> ranking,
                                  const QStringList& scopeUuids, const std::optional<QString>& searchText);

qint64 addDatasetScopeFilesDIDs(SqlConnection& conn, const DatasetScopeFileAttrCompanion& bundle, DateTime now);
qint64 getOrCreateDataset(SqlConnection& conn, const DatasetsCompanion& dataset);
qint64 createDataset(SqlConnection& conn, const DatasetsCompanion& dataset);
qint64 updateDataset(SqlConnection& conn, const QString& uuid, const DatasetsCompanion& dataset, DateTime now);
void updateDatasetAndAttributes(SqlConnection& conn, const AttributeMap& attributes, const DatasetsCompanion& dataset,
                                const QString& uuid, DateTime now);
void updateSearchHelper(SqlConnection& conn, qint64 datasetId, DateTime now);

std::vector<qint64> addFilesBatch(SqlConnection& conn, const std::vector<FilesCompanion>& files,
                                  bool updateSearchHelper, DateTime now);
qint64 addFile(SqlConnection& conn, FilesCompanion file, DateTime now);
qint64 getOrCreateFile(SqlConnection& conn, const FilesCompanion& file);
qint64 insertFile(SqlConnection& conn, const FilesCompanion& file);
void updateFile(SqlConnection& conn, const FilesCompanion& file, const QString& uuid, qint64 versionId, DateTime now);
// The optional result lets a caller tell a missing file from a found one without catching an
// exception.
std::optional<File> getFileFromUUIDandVersionId(SqlConnection& conn, const QString& uuid, qint64 versionId);

qint64 getOrCreateScope(SqlConnection& conn, const ScopesCompanion& scope);
qint64 createScope(SqlConnection& conn, const ScopesCompanion& scope);

qint64 getOrCreateAttr(SqlConnection& conn, const DatasetAttrsCompanion& attribute);
qint64 createAttr(SqlConnection& conn, const DatasetAttrsCompanion& attribute);

}  // namespace sondrix::localdb::ops
