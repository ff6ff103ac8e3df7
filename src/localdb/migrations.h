#pragma once
// Schema versions of the shared file and the step-by-step upgrade to the current one.
// THREADING: SQL worker thread only; runs inside the opening sequence.
#include "localdb/sql_connection.h"

namespace sondrix::localdb {

// Climbs from `from` to `to` one version at a time, storing each version reached.
void upgradeSchema(SqlConnection& conn, int from, int to);
// "pragma user_version = N".
void storeVersion(SqlConnection& conn, int version);
// Fails with a clear error when a dataset table lacks a column this program reads.
void checkReadColumns(SqlConnection& conn);
// Creates the full-text index with its triggers when it is missing.
void createFtsTableIfNotExists(SqlConnection& conn);

}  // namespace sondrix::localdb
