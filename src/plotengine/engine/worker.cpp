#include "plotengine/engine/worker.h"

#include <iostream>

#include "core/stack_trace.h"
#include "plotengine/engine/plot_content_fetcher.h"
#include "plotengine/engine/plot_data_generation.h"

namespace sondrix::plotengine {

namespace {

core::NamedLogger& log()
{
    return core::NamedLogger::get(QStringLiteral("netcdf4_agent"));
}

QString id(std::int64_t plotId)
{
    return QString::number(plotId);
}

}  // namespace

PlotEngineWorker::PlotEngineWorker() = default;

PlotEngineWorker::~PlotEngineWorker()
{
    cache_.reset();
    if (forwarding_) {
        core::removeThreadLogForwarding();
    }
}

void PlotEngineWorker::post(EngineMessage message)
{
    QMetaObject::invokeMethod(
        this, [this, m = std::move(message)]() mutable { handle(m); }, Qt::QueuedConnection);
}

void PlotEngineWorker::start()
{
    log().info(QStringLiteral("Plot engine starting on the worker thread"));
    cache_ = std::make_unique<CacheManager>();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &PlotEngineWorker::runPass);
    timer_->start(0);
}

void PlotEngineWorker::handle(EngineMessage& message)
{
    try {
        if (auto* logs = std::get_if<core::IsolateLogsRequest>(&message)) {
            core::installThreadLogForwarding(*logs);
            forwarding_ = true;
        } else if (auto* init = std::get_if<GraphInitRequest>(&message)) {
            log().info(QStringLiteral("received plot init request for plot ") + id(init->plotId));
            registry_.addPlotId(init->plotId, std::move(init->replyChannel));
        } else if (auto* content = std::get_if<GraphContentRequest>(&message)) {
            log().info(QStringLiteral("received plot content request for file ") + content->path);
            PlotItemList items = std::make_shared<std::vector<PlotItem>>();
            try {
                auto file = hdf5::H5File::open(content->path);
                try {
                    *items = getPlotItemsFromH5(*file);
                } catch (...) {
                    file->close();
                    throw;
                }
                file->close();
            } catch (const std::exception& e) {
                log().severe(QStringLiteral("Error in processing content request"), QString::fromUtf8(e.what()),
                             core::StackTrace::capture());
                items = std::make_shared<std::vector<PlotItem>>();
            }
            content->reply->answer(std::move(items));
        } else if (auto* meta = std::get_if<GraphMetadataRequest>(&message)) {
            log().info(QStringLiteral("received plot metadata request for file ") + meta->path);
            HDF5MetaData result;
            try {
                result = getHDF5MetaData(meta->path);
            } catch (const std::exception& e) {
                log().severe(QStringLiteral("Error in processing metadata request"), QString::fromUtf8(e.what()),
                             core::StackTrace::capture());
                result = HDF5MetaData{};
            }
            meta->reply->answer(std::move(result));
        } else if (auto* update = std::get_if<GraphUpdateStateRequest>(&message)) {
            log().info(QStringLiteral("received plot update request for plot ") + id(update->plotId));
            // A state for a plot that was disposed (or never registered) is dropped: rendering it would open
            // its file again with no plot left to release it.
            if (!registry_.hasReplyChannel(update->plotId)) {
                log().warning(QStringLiteral("Dropping the state of unknown plot ") + id(update->plotId));
                return;
            }
            registry_.updatePlotId(update->plotId, std::move(update->state));
        } else if (auto* dispose = std::get_if<GraphDisposeRequest>(&message)) {
            log().info(QStringLiteral("received plot dispose request for plot ") + id(dispose->plotId));
            registry_.removePlotId(dispose->plotId);
            if (cache_) {
                cache_->removePlotId(dispose->plotId);
            }
        }
    } catch (const std::exception& e) {
        log().severe(QStringLiteral("An error occurred in the plot engine while listening to messages"),
                     QString::fromUtf8(e.what()), core::StackTrace::capture());
    } catch (...) {
        log().severe(QStringLiteral("An error occurred in the plot engine while listening to messages"),
                     QStringLiteral("unknown error"), core::StackTrace::capture());
    }
}

void PlotEngineWorker::runPass()
{
    int pause = kIdlePauseMs;
    try {
        if (registry_.isEmpty()) {
            registry_.rerenderPlotIds(cache_->getUpdatedDatasetPlotIds());
        }
        if (registry_.isNotEmpty()) {
            auto job = registry_.requestJob();
            log().info(QStringLiteral("Processing plot ") + id(job.first) + QStringLiteral(" with state ") +
                       QString::number(job.second->stateCode()));
            const PlotData data = generatePlotData(job.first, *job.second, *cache_);
            log().info(QStringLiteral("Plot ") + id(job.first) + QStringLiteral(" processed"));
            registry_.completeJob(job, data);
            pause = kJobPauseMs;
        }
    } catch (const std::exception& e) {
        // A failed pass waits like an idle one, so failures never starve the message queue.
        log().severe(QStringLiteral("An error occurred in the plot engine while processing a plot"),
                     QString::fromUtf8(e.what()), core::StackTrace::capture());
    } catch (...) {
        log().severe(QStringLiteral("An error occurred in the plot engine while processing a plot"),
                     QStringLiteral("unknown error"), core::StackTrace::capture());
    }
    timer_->start(pause);
}

}  // namespace sondrix::plotengine
