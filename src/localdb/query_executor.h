#pragma once
// The lazily opened database: a worker QObject on its own QThread owns one SQLite connection (read-write,
// or read-only for a reader beside the writer) and runs jobs one at a time, in the order they were
// submitted. A job that fails on a lock another program holds, having changed nothing, runs again after a
// short pause (SqlConnection::retryWhileBusy). The connection (and the opener: creation, upgrade,
// before-open steps) is made by the first job, so every job submitted meanwhile waits for it; a failed
// opening is remembered and fails every later job of the run, except a busy or locked file (another
// program holding it), which the next job tries to open again.
// THREADING: construct, submit and close from one thread (the main thread). Jobs run on the worker thread;
// results come back through QFuture (co_await it with QCoro). Nothing mutable is shared between the two. Each
// job and each result of run() is marked as handed over (core/thread_handover.h), so the thread sanitizer sees
// the order Qt's queue and futures give them.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QEvent>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "core/thread_handover.h"
#include "localdb/errors.h"
#include "localdb/sql_connection.h"

namespace sondrix::localdb {

namespace detail {
// Lives on the SQL thread; owns the connection.
class SqlWorker : public QObject {
    Q_OBJECT
public:
    SqlWorker(QString path, int busyTimeoutMs, bool readOnly, std::function<void(SqlConnection&)> opener,
              std::function<bool(SqlConnection&)> pendingStep, std::shared_ptr<std::atomic<bool>> opened);
    // Opens at the first call; rethrows a remembered opening failure (busy and locked are not remembered).
    // Runs the pending step until it reports done.
    SqlConnection& connection();
    void closeConnection() { conn_.reset(); }

protected:
    // Runs the jobs posted as SqlJobEvent.
    bool event(QEvent* event) override;

private:
    QString path_;
    int busyTimeoutMs_;
    bool readOnly_;
    std::function<void(SqlConnection&)> opener_;
    std::function<bool(SqlConnection&)> pendingStep_;
    std::shared_ptr<std::atomic<bool>> opened_;
    std::unique_ptr<SqlConnection> conn_;
    std::exception_ptr failure_;
};
// One job for the worker, posted as an event of its own so that its hand-over can be marked for the sanitizer.
class SqlJobEvent : public QEvent {
public:
    explicit SqlJobEvent(std::function<void(SqlWorker&)> work);
    static QEvent::Type eventType();
    std::function<void(SqlWorker&)> job;
};

// What a job of run() gives back: written on the worker, read on the caller's thread after the hand-over.
template <typename T>
struct JobResult {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};
}  // namespace detail

class QueryExecutor {
public:
    // Touches no file and starts no thread. A read-only executor opens an existing file for reading only.
    explicit QueryExecutor(QString path, int busyTimeoutMs = 10000, bool readOnly = false);
    ~QueryExecutor();
    QueryExecutor(const QueryExecutor&) = delete;
    QueryExecutor& operator=(const QueryExecutor&) = delete;

    const QString& path() const { return path_; }
    // The steps that run once, on the worker, right after the connection is made (before any job).
    // Must be set before the first job.
    void setOpener(std::function<void(SqlConnection&)> opener) { opener_ = std::move(opener); }
    // A step that runs on the worker before each job, from right after the opener on, until it returns
    // true (a step that finds the file busy tries again before the next job). Must be set before the first job.
    void setPendingStep(std::function<bool(SqlConnection&)> step) { pendingStep_ = std::move(step); }
    int busyTimeoutMs() const { return busyTimeoutMs_; }
    // Whether the connection has been opened (the opener ran through).
    bool isOpened() const { return opened_->load(); }

    // Queues a job for the worker. After close() the future fails at once.
    template <typename T>
    QFuture<T> submit(std::function<T(SqlConnection&)> job);

    // Runs the job on the worker and gives its value (or rethrows its exception). After close() it throws.
    template <typename T>
    QCoro::Task<T> run(std::function<T(SqlConnection&)> job);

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
    bool readOnly_;
    std::function<void(SqlConnection&)> opener_;
    std::function<bool(SqlConnection&)> pendingStep_;
    std::shared_ptr<std::atomic<bool>> opened_ = std::make_shared<std::atomic<bool>>(false);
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

template <typename T>
QCoro::Task<T> QueryExecutor::run(std::function<T(SqlConnection&)> job)
{
    // The value travels beside the future, not through it, so that its hand-over can be marked.
    auto result = std::make_shared<detail::JobResult<T>>();
    // A named job, not a temporary inside the co_await (GCC 12 destroys such temporaries twice).
    std::function<void(SqlConnection&)> work = [result, job = std::move(job)](SqlConnection& conn) mutable {
        // The worker lets go of the result before handing it over, so only the caller's reference is left.
        std::shared_ptr<detail::JobResult<T>> out = std::move(result);
        try {
            if constexpr (std::is_void_v<T>) {
                conn.retryWhileBusy([&] { job(conn); });
            } else {
                out->value.emplace(conn.retryWhileBusy([&] { return job(conn); }));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        const void* token = out.get();
        out.reset();
        core::handOver(token);
    };
    co_await submit<void>(std::move(work));
    core::takeOver(result.get());
    if (result->error) {
        std::rethrow_exception(result->error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*result->value);
    }
}

}  // namespace sondrix::localdb
