#include "localdb/query_executor.h"

#include <QMetaObject>

#include <sqlite3.h>

namespace sondrix::localdb {

namespace detail {

SqlWorker::SqlWorker(QString path, int busyTimeoutMs, std::function<void(SqlConnection&)> opener)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs), opener_(std::move(opener))
{
}

SqlConnection& SqlWorker::connection()
{
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (!conn_) {
        try {
            auto conn = SqlConnection::open(path_, busyTimeoutMs_);
            if (opener_) {
                opener_(*conn);
            }
            conn_ = std::move(conn);
        } catch (const SqliteError& e) {
            // Another program holding the file for a moment is no reason to give up for the whole run; a
            // damaged or newer file is.
            const int primary = e.code() & 0xFF;
            if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
                failure_ = std::current_exception();
            }
            throw;
        } catch (...) {
            failure_ = std::current_exception();
            throw;
        }
    }
    return *conn_;
}

}  // namespace detail

QueryExecutor::QueryExecutor(QString path, int busyTimeoutMs) : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs) {}

QueryExecutor::~QueryExecutor()
{
    stopThread();
}

void QueryExecutor::ensureStarted()
{
    if (worker_) {
        return;
    }
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("sondrix-sql"));
    worker_ = new detail::SqlWorker(path_, busyTimeoutMs_, opener_);
    worker_->moveToThread(thread_.get());
    thread_->start();
}

void QueryExecutor::post(std::function<void(detail::SqlWorker&)> fn)
{
    detail::SqlWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, fn = std::move(fn)]() { fn(*worker); }, Qt::QueuedConnection);
}

void QueryExecutor::stopThread()
{
    if (!worker_) {
        return;
    }
    // Queued last, so every job submitted before runs first; then the loop ends.
    post([](detail::SqlWorker& worker) {
        worker.closeConnection();
        QThread::currentThread()->quit();
    });
    thread_->wait();
    delete worker_;
    worker_ = nullptr;
    thread_.reset();
}

QCoro::Task<void> QueryExecutor::close()
{
    if (closed_) {
        co_return;
    }
    closed_ = true;
    if (!worker_) {
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    post([promise](detail::SqlWorker& worker) {
        worker.closeConnection();
        promise->finish();
    });
    co_await done;
    stopThread();
}

}  // namespace sondrix::localdb
