#pragma once
// Worker-side building blocks for writes: checked inserts and updates of companions.
// THREADING: SQL worker thread only (they take the worker's SqlConnection).
#include <QString>

#include "localdb/schema.h"
#include "localdb/sql_connection.h"

namespace sondrix::localdb {

struct InsertResult {
    qint64 rowId = 0;    // sqlite3_last_insert_rowid after the statement
    qint64 changes = 0;  // 0 when an OR IGNORE insert skipped the row
};

enum class InsertMode { Plain, OrIgnore };

// Runs the integrity check (insert flag set), then INSERT [OR IGNORE] with the present columns.
InsertResult insertColumns(SqlConnection& conn, const TableInfo& table, const SqlColumns& values,
                           const QString& printed, InsertMode mode);

template <typename C>
InsertResult insertCompanion(SqlConnection& conn, const TableInfo& table, const C& companion, InsertMode mode)
{
    return insertColumns(conn, table, companion.toColumns(), companion.toString(), mode);
}

// Runs the integrity check (insert flag clear), then UPDATE ... SET <present columns> WHERE <where>.
// Returns the number of rows changed; an empty column set changes nothing and returns 0.
qint64 updateColumns(SqlConnection& conn, const TableInfo& table, const SqlColumns& values, const QString& printed,
                     const QString& where, const std::vector<SqlValue>& whereParams);

}  // namespace sondrix::localdb
