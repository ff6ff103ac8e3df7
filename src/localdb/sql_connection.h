#pragma once
// One SQLite connection with a statement cache, bound parameters only, and nested transactions
// (the outermost is BEGIN IMMEDIATE ... COMMIT, inner ones are savepoints).
// THREADING: owned and used by the SQL worker thread only (see QueryExecutor); never shared.
#include <memory>
#include <vector>

#include <QHash>
#include <QString>

#include "localdb/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sondrix::localdb {

class SqlConnection {
public:
    // Creates the file's folder when missing and opens (or creates) the file. The busy time-out is set
    // at once, so even the first statements wait for a lock that another program holds.
    static std::unique_ptr<SqlConnection> open(const QString& path, int busyTimeoutMs);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    SqlResult select(const QString& sql, const std::vector<SqlValue>& params = {});
    // Runs a statement to completion; returns the number of rows it changed.
    qint64 execute(const QString& sql, const std::vector<SqlValue>& params = {});
    qint64 lastInsertRowId() const;
    const QString& path() const { return path_; }

    int transactionDepth() const { return depth_; }

private:
    SqlConnection(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    sqlite3_stmt* prepare(const QString& sql);
    [[noreturn]] void fail(const QString& context, int code) const;

    friend class Transaction;
    sqlite3* db_;
    QString path_;
    QHash<QString, sqlite3_stmt*> cache_;
    int depth_ = 0;
};

// Scoped transaction: commits on commit(), rolls back when left without it (including by an exception).
class Transaction {
public:
    explicit Transaction(SqlConnection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    SqlConnection& conn_;
    QString savepoint_;
    bool done_ = false;
};

}  // namespace sondrix::localdb
