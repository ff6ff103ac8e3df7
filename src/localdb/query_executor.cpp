#include "localdb/query_executor.h"

#include <QCoreApplication>

#include <sqlite3.h>

namespace sondrix::localdb {

namespace detail {

SqlWorker::SqlWorker(QString path, int busyTimeoutMs, bool readOnly, std::function<void(SqlConnection&)> opener,
                     std::function<bool(SqlConnection&)> pendingStep, std::shared_ptr<std::atomic<bool>> opened)
    : path_(std::move(path)),
      busyTimeoutMs_(busyTimeoutMs),
      readOnly_(readOnly),
      opener_(std::move(opener)),
      pendingStep_(std::move(pendingStep)),
      opened_(std::move(opened))
{
}

SqlConnection& SqlWorker::connection()
{
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (!conn_) {
        try {
            auto conn = SqlConnection::open(path_, busyTimeoutMs_, readOnly_);
            if (opener_) {
                opener_(*conn);
            }
            conn_ = std::move(conn);
            opened_->store(true);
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
    if (pendingStep_ && pendingStep_(*conn_)) {
        pendingStep_ = nullptr;
    }
    return *conn_;
}

bool SqlWorker::event(QEvent* event)
{
    // Taken over before the first read of the event (its type); for Qt's own events it marks nothing.
    core::takeOver(event);
    if (event->type() != SqlJobEvent::eventType()) {
        return QObject::event(event);
    }
    static_cast<SqlJobEvent*>(event)->job(*this);
    return true;
}

SqlJobEvent::SqlJobEvent(std::function<void(SqlWorker&)> work) : QEvent(eventType()), job(std::move(work)) {}

QEvent::Type SqlJobEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace detail

QueryExecutor::QueryExecutor(QString path, int busyTimeoutMs, bool readOnly)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs), readOnly_(readOnly)
{
}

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
    worker_ = new detail::SqlWorker(path_, busyTimeoutMs_, readOnly_, opener_, pendingStep_, opened_);
    worker_->moveToThread(thread_.get());
    thread_->start();
}

void QueryExecutor::post(std::function<void(detail::SqlWorker&)> fn)
{
    // Posted events reach the worker in the order they were posted.
    auto* event = new detail::SqlJobEvent(std::move(fn));
    core::handOver(event);
    QCoreApplication::postEvent(worker_, event);
}

void QueryExecutor::stopThread()
{
    if (!worker_) {
        return;
    }
    // Queued last, so every job submitted before runs first; then the loop ends.
    post([](detail::SqlWorker& worker) {
        worker.closeConnection();
        core::handOver(&worker);
        QThread::currentThread()->quit();
    });
    thread_->wait();
    core::takeOver(worker_);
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
        core::handOver(&worker);
        promise->finish();
    });
    co_await done;
    core::takeOver(worker_);
    stopThread();
}

}  // namespace sondrix::localdb
