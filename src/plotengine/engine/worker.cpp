#include "plotengine/engine/worker.h"

#include <iostream>
#include <variant>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "core/stack_trace.h"
#include "core/thread_handover.h"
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

QEvent::Type registeredType()
{
    return static_cast<QEvent::Type>(QEvent::registerEventType());
}

// One message on its way to the worker. An event of its own rather than a queued call, so that the sender
// can mark the hand-over after the event (and the message in it) is complete.
class MessageEvent : public QEvent {
public:
    explicit MessageEvent(EngineMessage m) : QEvent(eventType()), message(std::move(m)) {}
    static QEvent::Type eventType()
    {
        static const QEvent::Type type = registeredType();
        return type;
    }
    EngineMessage message;
};

// The worker's end, queued behind every message.
class EndEvent : public QEvent {
public:
    EndEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType()
    {
        static const QEvent::Type type = registeredType();
        return type;
    }
};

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
    // Posted events reach the worker in the order they were posted.
    auto* event = new MessageEvent(std::move(message));
    core::handOver(event);
    QCoreApplication::postEvent(this, event);
}

void PlotEngineWorker::end()
{
    auto* event = new EndEvent();
    core::handOver(event);
    QCoreApplication::postEvent(this, event);
}

bool PlotEngineWorker::event(QEvent* event)
{
    // Taken over before the first read of the event (its type); for Qt's own events it marks nothing.
    core::takeOver(event);
    if (event->type() == MessageEvent::eventType()) {
        handle(static_cast<MessageEvent*>(event)->message);
        return true;
    }
    if (event->type() == EndEvent::eventType()) {
        QThread* thread = QThread::currentThread();
        // Nothing of the worker is touched after this; Qt deletes the event without reading the receiver.
        delete this;
        core::handOver(thread);
        thread->quit();
        return true;
    }
    return QObject::event(event);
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
        std::visit([this](auto& request) { on(request); }, message);
    } catch (const std::exception& e) {
        log().severe(QStringLiteral("An error occurred in the plot engine while listening to messages"),
                     QString::fromUtf8(e.what()), core::StackTrace::capture());
    } catch (...) {
        log().severe(QStringLiteral("An error occurred in the plot engine while listening to messages"),
                     QStringLiteral("unknown error"), core::StackTrace::capture());
    }
}

void PlotEngineWorker::on(core::IsolateLogsRequest& request)
{
    core::installThreadLogForwarding(request);
    forwarding_ = true;
}

void PlotEngineWorker::on(GraphInitRequest& request)
{
    log().info(QStringLiteral("received plot init request for plot ") + id(request.plotId));
    registry_.addPlotId(request.plotId, std::move(request.replyChannel));
}

void PlotEngineWorker::on(GraphContentRequest& request)
{
    log().info(QStringLiteral("received plot content request for file ") + request.path);
    std::vector<PlotItem> items;
    try {
        auto file = hdf5::H5File::open(request.path);
        try {
            items = getPlotItemsFromH5(*file);
        } catch (...) {
            file->close();
            throw;
        }
        file->close();
    } catch (const std::exception& e) {
        log().severe(QStringLiteral("Error in processing content request"), QString::fromUtf8(e.what()),
                     core::StackTrace::capture());
        items.clear();
    }
    request.reply->answer(std::make_shared<const std::vector<PlotItem>>(std::move(items)));
}

void PlotEngineWorker::on(GraphMetadataRequest& request)
{
    log().info(QStringLiteral("received plot metadata request for file ") + request.path);
    HDF5MetaData result;
    try {
        result = getHDF5MetaData(request.path);
    } catch (const std::exception& e) {
        log().severe(QStringLiteral("Error in processing metadata request"), QString::fromUtf8(e.what()),
                     core::StackTrace::capture());
        result = HDF5MetaData{};
    }
    request.reply->answer(std::move(result));
}

void PlotEngineWorker::on(GraphUpdateStateRequest& request)
{
    log().info(QStringLiteral("received plot update request for plot ") + id(request.plotId));
    // A state for a plot that was disposed (or never registered) is dropped: rendering it would open its file
    // again with no plot left to release it.
    if (!registry_.hasReplyChannel(request.plotId)) {
        log().warning(QStringLiteral("Dropping the state of unknown plot ") + id(request.plotId));
        return;
    }
    registry_.updatePlotId(request.plotId, std::move(request.state));
}

void PlotEngineWorker::on(GraphDisposeRequest& request)
{
    log().info(QStringLiteral("received plot dispose request for plot ") + id(request.plotId));
    registry_.removePlotId(request.plotId);
    if (cache_) {
        cache_->removePlotId(request.plotId);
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
