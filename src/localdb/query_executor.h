#pragma once
// The lazily opened database: a worker QObject on its own QThread owns the one SQLite connection and runs
// jobs one at a time, in the order they were submitted. The connection (and the opener: creation, upgrade,
// before-open steps) is made by the first job, so every job submitted meanwhile waits for it; a failed
// opening is remembered and fails every later job of the run, except a busy or locked file (another
// program holding it), which the next job tries to open again.
// THREADING: construct, submit and close from one thread (the main thread). Jobs run on the worker thread;
// results come back through QFuture (co_await it with QCoro). Nothing mutable is shared between the two.
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "localdb/errors.h"
#include "localdb/sql_connection.h"

namespace sondrix::localdb {

namespace detail {
// Lives on the SQL thread; owns the connection.
class SqlWorker : public QObject {
    Q_OBJECT
public:
    SqlWorker(QString path, int busyTimeoutMs, std::function<void(SqlConnection&)> opener);
    // Opens at the first call; rethrows a remembered opening failure (busy and locked are not remembered).
    SqlConnection& connection();
    void closeConnection() { conn_.reset(); }

private:
    QString path_;
    int busyTimeoutMs_;
    std::function<void(SqlConnection&)> opener_;
    std::unique_ptr<SqlConnection> conn_;
    std::exception_ptr failure_;
};
}  // namespace detail

class QueryExecutor {
public:
    // Touches no file and starts no thread.
    explicit QueryExecutor(QString path, int busyTimeoutMs = 10000);
    ~QueryExecutor();
    QueryExecutor(const QueryExecutor&) = delete;
    QueryExecutor& operator=(const QueryExecutor&) = delete;

    const QString& path() const { return path_; }
    // The steps that run once, on the worker, right after the connection is made (before any job).
    // Must be set before the first job.
    void setOpener(std::function<void(SqlConnection&)> opener) { opener_ = std::move(opener); }

    // Queues a job for the worker. After close() the future fails at once.
    template <typename T>
    QFuture<T> submit(std::function<T(SqlConnection&)> job);

    template <typename T>
    QCoro::Task<T> run(std::function<T(SqlConnection&)> job)
    {
        if constexpr (std::is_void_v<T>) {
            co_await submit<void>(std::move(job));
        } else {
            co_return co_await submit<T>(std::move(job));
        }
    }

    // Ends the connection and the worker; completes at once when nothing was ever opened.
    // A closed executor refuses every later job.
    QCoro::Task<void> close();
    bool isClosed() const { return closed_; }
    bool isStarted() const { return worker_ != nullptr; }

private:
    void ensureStarted();
    void post(std::function<void(detail::SqlWorker&)> fn);
    void stopThread();

    QString path_;
    int busyTimeoutMs_;
    std::function<void(SqlConnection&)> opener_;
    std::unique_ptr<QThread> thread_;
    detail::SqlWorker* worker_ = nullptr;
    bool closed_ = false;
};

template <typename T>
QFuture<T> QueryExecutor::submit(std::function<T(SqlConnection&)> job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    if (closed_) {
        promise->setException(std::make_exception_ptr(LocalDbError(QStringLiteral("The database is closed"))));
        promise->finish();
        return future;
    }
    ensureStarted();
    post([promise, job = std::move(job)](detail::SqlWorker& worker) {
        try {
            SqlConnection& conn = worker.connection();
            if constexpr (std::is_void_v<T>) {
                job(conn);
            } else {
                promise->addResult(job(conn));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace sondrix::localdb
