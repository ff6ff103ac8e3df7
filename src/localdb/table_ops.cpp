/*
 * Builds one parameterised INSERT or UPDATE from a table description and a set of column values,
 * and runs it on the given connection. Both functions check the values first, then fill the column
 * text and the parameter list in the same loop, so the n-th question mark binds the n-th value.
 */
#include "localdb/table_ops.h"

namespace sondrix::localdb {

InsertResult insertColumns(SqlConnection& conn, const TableInfo& table, const SqlColumns& values,
                           const QString& printed, InsertMode mode)
{
    checkIntegrity(table, values, printed, true);
    QString sql =
        (mode == InsertMode::OrIgnore ? QStringLiteral("INSERT OR IGNORE INTO ") : QStringLiteral("INSERT INTO ")) +
        quoteIdentifier(table.name);
    std::vector<SqlValue> params;
    if (values.empty()) {
        // SQLite does not accept an empty column list, so a row with no given values needs this
        // form.
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (const auto& [name, value] : values) {
            names << quoteIdentifier(name);
            marks << QStringLiteral("?");
            params.push_back(value);
        }
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    const qint64 changes = conn.execute(sql, params);
    // After a skipped OR IGNORE insert SQLite still reports the row id of an earlier insert, so
    // rowId counts only when changes is not 0.
    return {conn.lastInsertRowId(), changes};
}

qint64 updateColumns(SqlConnection& conn, const TableInfo& table, const SqlColumns& values, const QString& printed,
                     const QString& where, const std::vector<SqlValue>& whereParams)
{
    checkIntegrity(table, values, printed, false);
    if (values.empty()) {
        return 0;
    }
    QStringList sets;
    std::vector<SqlValue> params;
    for (const auto& [name, value] : values) {
        sets << quoteIdentifier(name) + QStringLiteral(" = ?");
        params.push_back(value);
    }
    // The WHERE marks follow the SET marks in the text, so their values go last: with two set
    // columns, the first where value is parameter 3.
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    return conn.execute(QStringLiteral("UPDATE ") + quoteIdentifier(table.name) + QStringLiteral(" SET ") +
                            sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where,
                        params);
}

}  // namespace sondrix::localdb
