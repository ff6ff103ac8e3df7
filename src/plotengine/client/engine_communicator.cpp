/*
 * Runs the plot engine's worker on a thread of its own and passes it the main thread's requests.
 * Each request method logs, then moves its message into send, the one path to the worker's queue.
 * No call here waits for an answer: results come back through the reply objects or channels that
 * the messages carry.
 */
#include "plotengine/client/engine_communicator.h"

#include "core/record_log.h"
#include "core/sondrix_logger.h"
#include "core/thread_handover.h"
#include "plotengine/engine/worker.h"

namespace sondrix::plotengine {

namespace {

core::NamedLogger& log()
{
    return core::NamedLogger::get(QStringLiteral("netcdf4_agent"));
}

}  // namespace

NetCDF4EngineCommunicator& NetCDF4EngineCommunicator::instance()
{
    // Never destroyed: the worker runs until the process ends.
    static auto* communicator = new NetCDF4EngineCommunicator();
    return *communicator;
}

NetCDF4EngineCommunicator::NetCDF4EngineCommunicator()
{
    log().info(QStringLiteral("Plot engine communicator starting on the main thread"));
    thread_.setObjectName(QStringLiteral("plot engine"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    worker_ = new PlotEngineWorker();
    worker_->moveToThread(&thread_);
    // The new thread itself emits started, before its event loop runs, so the direct connection
    // runs start there ahead of the queued messages.
    QObject::connect(&thread_, &QThread::started, worker_, &PlotEngineWorker::start, Qt::DirectConnection);
    thread_.start();
    core::root_log::setLevel(core::LogLevel::Warning);
    if (auto logs = core::SondrixLogger::instance().addIsolateLogger()) {
        send(*logs);
    }
}

NetCDF4EngineCommunicator::~NetCDF4EngineCommunicator()
{
    worker_->end();
    worker_ = nullptr;
    // Blocks until the thread has finished, since Qt aborts the program when a QThread is
    // destroyed while still running.
    thread_.wait();
    core::takeOver(&thread_);
}

void NetCDF4EngineCommunicator::send(EngineMessage message)
{
    worker_->post(std::move(message));
}

void NetCDF4EngineCommunicator::requestContent(GraphContentRequest request)
{
    log().info(QStringLiteral("Requesting content for file ") + request.path);
    // The move comes after the log line, which still needs the request's path.
    send(std::move(request));
}

void NetCDF4EngineCommunicator::requestMetadata(GraphMetadataRequest request)
{
    log().info(QStringLiteral("Requesting metadata for file ") + request.path);
    send(std::move(request));
}

void NetCDF4EngineCommunicator::requestStream(GraphInitRequest request)
{
    log().info(QStringLiteral("Requesting stream for plot ") + QString::number(request.plotId));
    send(std::move(request));
}

void NetCDF4EngineCommunicator::requestCompute(GraphUpdateStateRequest request)
{
    log().info(QStringLiteral("Requesting compute for plot ") + QString::number(request.plotId));
    send(std::move(request));
}

void NetCDF4EngineCommunicator::disposeStream(std::int64_t plotId)
{
    log().info(QStringLiteral("Disposing plot ") + QString::number(plotId));
    send(GraphDisposeRequest{plotId});
}

}  // namespace sondrix::plotengine
