#pragma once
// The full-text index over datasets.search_helper: the cleaned search text of a dataset, the FTS5 query
// text built from what a user types, and creating, dropping and refilling the index.
// THREADING: the text functions are pure; the functions taking a SqlConnection run on the SQL worker.
#include <optional>
#include <vector>

#include <QString>

#include "localdb/ordered_map.h"
#include "localdb/rows.h"
#include "localdb/sql_connection.h"

namespace sondrix::localdb {

// Keeps letters and the digits 0-9 (single UTF-16 units), turns every other character into a space,
// collapses runs of spaces and trims.
QString formatStringFts(const QString& text);

// The FTS5 query text for a typed search, or nullopt when nothing searchable remains. The result holds only
// letters, digits, spaces, double quotes and stars, so no typed text can make the MATCH fail.
std::optional<QString> formatSearchQueryForSqlite(const QString& text);

// The cleaned search text of a dataset: name, description, keywords, attribute keys and values, file names.
// Throws LocalDbError when the dataset lacks `name` or a file lacks `name` or `filename`.
QString generateSearchHelper(const AttributeMap& attributes, const DatasetsCompanion& dataset,
                             const std::vector<FilesCompanion>& files);

// Worker side.
void createFtsTableIfNotExists(SqlConnection& conn);
void updateCurrentSearchHelper(SqlConnection& conn);
void migrateToFst2(SqlConnection& conn);

}  // namespace sondrix::localdb
