#pragma once
// Schema versions of the shared file and the step-by-step upgrade to the current one.
// THREADING: SQL worker thread only; runs inside the opening sequence.
#include <vector>

#include <QString>
#include <QStringList>

#include "localdb/schema.h"
#include "localdb/sql_connection.h"

namespace sondrix::localdb {

// One table of a versioned schema snapshot: its columns and its table constraints as SQL text.
struct TableShape {
    QString name;
    std::vector<ColumnInfo> columns;
    QStringList constraints;
    // Throws LocalDbError when the shape has no such column.
    const ColumnInfo& column(const QString& columnName) const;
};

// The tables as a given schema version declares them; versions 2, 3 and 4 hold the same 13 shapes.
struct SchemaSnapshot {
    int version = 0;
    std::vector<TableShape> entities;
    const TableShape& table(const QString& name) const;
};
SchemaSnapshot schemaSnapshot(int version);

// Climbs from `from` to `to` one version at a time, storing each version reached.
void upgradeSchema(SqlConnection& conn, int from, int to);
// One step: runs the upgrade from `current` and returns the version reached.
int migrationStep(SqlConnection& conn, int current);
// "pragma user_version = N".
void storeVersion(SqlConnection& conn, int version);
// Fails with a clear error when a table lacks a column this program reads.
void checkReadColumns(SqlConnection& conn);

}  // namespace sondrix::localdb
