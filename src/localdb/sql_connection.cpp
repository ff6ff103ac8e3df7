/*
 * Runs SQL text against one SQLite handle and turns its rows into typed values. Queries go through
 * eachRow and other statements through execute; both call prepare, then bindAll, under a
 * StatementRun that tidies the statement even when an exception leaves. Prepared statements are
 * cached by their exact SQL text until the cache is flushed or the connection closes. Transaction
 * sends its own statements through execute and keeps its nesting depth in the connection, so
 * nested transactions must end in reverse order of creation.
 */
#include "localdb/sql_connection.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "localdb/errors.h"

namespace sondrix::localdb {

std::unique_ptr<SqlConnection> SqlConnection::open(const QString& path, int busyTimeoutMs, bool readOnly)
{
    const QFileInfo info(path);
    if (!readOnly && !QDir().mkpath(info.absolutePath())) {
        throw LocalDbError(QStringLiteral("Cannot create the folder of the database: ") + info.absolutePath());
    }
    sqlite3* db = nullptr;
    // NOMUTEX drops SQLite's own locking of the handle, so two threads must not use this
    // connection at the same time.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(info.absoluteFilePath().toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle; its message must be read before the close
        // below frees it.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw SqliteError(QStringLiteral("Cannot open the database ") + path + QStringLiteral(": ") + msg, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return std::unique_ptr<SqlConnection>(new SqlConnection(db, info.absoluteFilePath()));
}

SqlConnection::~SqlConnection()
{
    // Statements go first: sqlite3_close_v2 keeps a connection alive while it still has
    // unfinalized statements.
    for (sqlite3_stmt* stmt : std::as_const(cache_)) {
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db_);
}

void SqlConnection::fail(const QString& context, int code) const
{
    // The message is read before unwinding starts, since a ROLLBACK run by a Transaction would
    // replace it.
    throw SqliteError(QString::fromUtf8(sqlite3_errmsg(db_)) + QStringLiteral(" (code ") + QString::number(code) +
                          QStringLiteral(") while running: ") + context,
                      code);
}

// Returns a statement ready for binding. The caller must finalize it unless the cache holds it,
// which callers test with cache_.contains(sql). Only the first statement of the text is compiled,
// so pass one at a time.
sqlite3_stmt* SqlConnection::prepare(const QString& sql)
{
    if (sqlite3_stmt* cached = cache_.value(sql, nullptr)) {
        return cached;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc =
        sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail(sql, rc);
    }
    // Text holding only blanks or comments compiles without error but gives no statement.
    if (!stmt) {
        throw LocalDbError(QStringLiteral("Empty statement: ") + sql);
    }
    // Schema statements are not worth keeping; queries repeat and are.
    if (sqlite3_stmt_readonly(stmt) || sql.startsWith(QLatin1String("INSERT")) ||
        sql.startsWith(QLatin1String("UPDATE")) || sql.startsWith(QLatin1String("DELETE"))) {
        // With 201 entries the whole cache is dropped before the new one goes in. This finalizes
        // every cached statement, so none may be running when prepare is called; an onRow callback
        // must therefore not run SQL on this connection.
        if (cache_.size() > 200) {
            for (sqlite3_stmt* s : std::as_const(cache_)) {
                sqlite3_finalize(s);
            }
            cache_.clear();
        }
        cache_.insert(sql, stmt);
    }
    return stmt;
}

namespace {

// Ends one use of a statement. Resetting lets a cached one run again and ends its read; clearing
// the bindings frees the copied texts.
struct StatementRun {
    sqlite3_stmt* stmt;
    bool cached;
    ~StatementRun()
    {
        if (cached) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        } else {
            sqlite3_finalize(stmt);
        }
    }
};

void bindAll(sqlite3* db, sqlite3_stmt* stmt, const std::vector<SqlValue>& params, const QString& sql)
{
    // SQLite would silently treat a missing parameter as NULL, so the counts must match exactly.
    if (int(params.size()) != sqlite3_bind_parameter_count(stmt)) {
        throw LocalDbError(QStringLiteral("Expected %1 parameters, got %2: ")
                               .arg(sqlite3_bind_parameter_count(stmt))
                               .arg(params.size()) +
                           sql);
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int idx = int(i) + 1;
        int rc = SQLITE_OK;
        const SqlValue& v = params[i];
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, idx);
        } else if (const auto* n = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(stmt, idx, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, idx, *d);
        } else {
            const QByteArray utf8 = std::get<QString>(v).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone before the
            // statement is stepped.
            rc = sqlite3_bind_text(stmt, idx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            throw SqliteError(QString::fromUtf8(sqlite3_errmsg(db)), rc);
        }
    }
}

}  // namespace

template <typename OnRow>
void SqlConnection::eachRow(const QString& sql, const std::vector<SqlValue>& params, OnRow onRow)
{
    sqlite3_stmt* stmt = prepare(sql);
    StatementRun run{stmt, cache_.contains(sql)};
    bindAll(db_, stmt, params, sql);
    // Called before any step, so a query without rows still reports its column names.
    onRow(stmt, sqlite3_column_count(stmt), false);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail(sql, rc);
        }
        onRow(stmt, sqlite3_column_count(stmt), true);
    }
}

SqlResult SqlConnection::select(const QString& sql, const std::vector<SqlValue>& params)
{
    SqlResult result;
    eachRow(sql, params, [&result](sqlite3_stmt* stmt, int n, bool isRow) {
        if (!isRow) {
            QStringList names;
            for (int i = 0; i < n; ++i) {
                names << QString::fromUtf8(sqlite3_column_name(stmt, i));
            }
            result = SqlResult(names);
            return;
        }
        std::vector<SqlValue> row;
        row.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            // The type belongs to the value, not the column, so one column can give an integer in
            // one row and NULL in the next.
            switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_NULL:
                    row.emplace_back(std::monostate{});
                    break;
                case SQLITE_INTEGER:
                    row.emplace_back(qint64(sqlite3_column_int64(stmt, i)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(stmt, i));
                    break;
                default: {
                    // Blobs land here too and are read as UTF-8. The text call must precede
                    // sqlite3_column_bytes, so that the length is that of the UTF-8 form.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    row.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
                }
            }
        }
        result.addRow(std::move(row));
    });
    return result;
}

void SqlConnection::selectIntegers(const QString& sql, std::vector<qint64>& out)
{
    eachRow(sql, {}, [&out](sqlite3_stmt* stmt, int n, bool isRow) {
        for (int i = 0; isRow && i < n; ++i) {
            out.push_back(sqlite3_column_int64(stmt, i));
        }
    });
}

// Rows that the statement returns are discarded. The result counts only for INSERT, UPDATE and
// DELETE, with 0 for an ignored insert; other statements leave the previous count standing.
qint64 SqlConnection::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    sqlite3_stmt* stmt = prepare(sql);
    StatementRun run{stmt, cache_.contains(sql)};
    bindAll(db_, stmt, params, sql);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(sql, rc);
    }
    return sqlite3_changes64(db_);
}

// A rollback does not lower this counter, so retryWhileBusy won't rerun work whose changes were
// undone.
qint64 SqlConnection::totalChanges() const
{
    return sqlite3_total_changes64(db_);
}

qint64 SqlConnection::dataVersion()
{
    std::vector<qint64> version;
    selectIntegers(QStringLiteral("PRAGMA data_version"), version);
    return version.empty() ? 0 : version.front();
}

bool SqlConnection::isBusy(const SqliteError& error)
{
    // Extended codes keep the primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xFF is
    // 5, SQLITE_BUSY.
    const int primary = error.code() & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// An ignored insert leaves the rowid of an earlier one here, so check that execute returned more
// than 0 first.
qint64 SqlConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

// IMMEDIATE takes the write lock at once, so a lock conflict shows before anything has changed and
// can be retried. Three nested objects run BEGIN IMMEDIATE, SAVEPOINT sp_1 and SAVEPOINT sp_2. The
// depth rises only after success, since a throwing constructor gets no destructor call.
Transaction::Transaction(SqlConnection& conn) : conn_(conn)
{
    if (conn_.depth_ == 0) {
        conn_.execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        savepoint_ = QStringLiteral("sp_%1").arg(conn_.depth_);
        conn_.execute(QStringLiteral("SAVEPOINT ") + savepoint_);
    }
    ++conn_.depth_;
}

void Transaction::commit()
{
    if (done_) {
        return;
    }
    // If this throws, done_ stays false and the destructor rolls back.
    conn_.execute(savepoint_.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint_);
    done_ = true;
    --conn_.depth_;
}

Transaction::~Transaction()
{
    if (done_) {
        return;
    }
    --conn_.depth_;
    try {
        if (savepoint_.isEmpty()) {
            conn_.execute(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE removes it.
            conn_.execute(QStringLiteral("ROLLBACK TO ") + savepoint_);
            conn_.execute(QStringLiteral("RELEASE ") + savepoint_);
        }
    } catch (const std::exception&) {
        // SQLite may already have rolled back (e.g. after SQLITE_FULL); nothing more to undo.
    }
}

}  // namespace sondrix::localdb
