#pragma once
// One SQLite connection with a statement cache, bound parameters only, and nested transactions
// (the outermost is BEGIN IMMEDIATE ... COMMIT, inner ones are savepoints).
// THREADING: owned and used by the SQL worker thread only (see QueryExecutor); never shared.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

#include <QThread>

#include <QHash>
#include <QString>

#include "localdb/errors.h"
#include "localdb/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sondrix::localdb {

class SqlConnection {
public:
    // Creates the file's folder when missing and opens (or creates) the file; read-only, opens an existing
    // file only, for reading. The busy time-out is set at once, so even the first statements wait for a
    // lock that another program holds.
    static std::unique_ptr<SqlConnection> open(const QString& path, int busyTimeoutMs, bool readOnly = false);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    SqlResult select(const QString& sql, const std::vector<SqlValue>& params = {});
    // A query of integer columns: appends every value of every row to `out` (NULL as 0), with no conversion
    // per value, for passes over whole tables.
    void selectIntegers(const QString& sql, std::vector<qint64>& out);
    // Runs a statement to completion; returns the number of rows it changed.
    qint64 execute(const QString& sql, const std::vector<SqlValue>& params = {});
    qint64 lastInsertRowId() const;
    const QString& path() const { return path_; }

    int transactionDepth() const { return depth_; }
    // Rows changed by every statement since the connection opened.
    qint64 totalChanges() const;
    // Changes whenever another connection (another program's too) committed to the file since the last call.
    qint64 dataVersion();

    // State derived from the file's data and kept with this connection (a cache), one of each type.
    template <typename T>
    T& attachment()
    {
        std::shared_ptr<void>& slot = attachments_[std::type_index(typeid(T))];
        if (!slot) {
            slot = std::make_shared<T>();
        }
        return *static_cast<T*>(slot.get());
    }

    // Whether the error is a lock that another connection holds.
    static bool isBusy(const SqliteError& error);
    static constexpr int busyRetries = 8;
    // Runs `work`; when it fails on a lock that another program (the sync agent) holds, having changed
    // nothing and outside a transaction, runs it again after a short pause (50 ms, doubling up to 1 s), at
    // most busyRetries times: an agent that keeps winning the lock must not make the user's write fail.
    template <typename F>
    auto retryWhileBusy(F&& work) -> decltype(work())
    {
        for (int attempt = 0;; ++attempt) {
            const qint64 before = totalChanges();
            try {
                return work();
            } catch (const SqliteError& e) {
                if (!isBusy(e) || attempt >= busyRetries || depth_ > 0 || totalChanges() != before) {
                    throw;
                }
            }
            QThread::msleep(std::min(1000UL, 50UL << attempt));
        }
    }

private:
    SqlConnection(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    sqlite3_stmt* prepare(const QString& sql);
    // Runs a query: `onRow(statement, columns, false)` once before the first step, then with true per row.
    template <typename OnRow>
    void eachRow(const QString& sql, const std::vector<SqlValue>& params, OnRow onRow);
    [[noreturn]] void fail(const QString& context, int code) const;

    friend class Transaction;
    sqlite3* db_;
    QString path_;
    QHash<QString, sqlite3_stmt*> cache_;
    std::map<std::type_index, std::shared_ptr<void>> attachments_;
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
