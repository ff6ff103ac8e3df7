/*
 * Connects the main thread's plots to the engine worker. One-off questions, a file's plot items or
 * its metadata, send a shared Reply with the request and suspend the coroutine until the worker
 * answers. A shown plot uses a PlotStream instead: it registers a channel under a new plot id,
 * sends each state and emits the data that comes back. Plot items are cached by file id in the
 * state manager, which also stores the states sent.
 */
#include "plotengine/client/plot_client.h"

#include <atomic>

#include <QCoroFuture>
#include <QPromise>

#include "core/record_log.h"
#include "plotengine/client/recommendation.h"

namespace sondrix::plotengine {

namespace {

core::NamedLogger& log()
{
    return core::NamedLogger::get(QStringLiteral("netcdf4_agent"));
}

// Ids count 1, 2, 3 from the start of each run. The counter has no lock, so plots must be created
// on one thread.
std::int64_t nextPlotId()
{
    static std::int64_t counter = 1;
    return counter++;
}

}  // namespace

NetCDF4PlotStateManager& NetCDF4PlotStateManager::instance()
{
    static NetCDF4PlotStateManager manager(NetCDF4EngineCommunicator::instance(), core::BoxStore::instance());
    return manager;
}

NetCDF4PlotStateManager::NetCDF4PlotStateManager(NetCDF4EngineCommunicator& communicator, core::BoxStore& store)
    : communicator_(communicator), store_(store), storage_(store)
{
}

QCoro::Task<std::vector<PlotState>> NetCDF4PlotStateManager::getRecommendedPlotStates(QString fileId, QString localPath)
{
    log().info(QStringLiteral("Getting recommended plot states for ") + fileId + QStringLiteral(" from ") + localPath);
    const std::vector<PlotItem> items = co_await getPlotItems(fileId, localPath);
    co_return loadRecommendedPlotStates(items);
}

QCoro::Task<std::vector<PlotItem>> NetCDF4PlotStateManager::getPlotItems(QString fileId, QString localPath)
{
    log().info(QStringLiteral("Getting plot items for ") + fileId + QStringLiteral(" from ") + localPath);
    // The file id alone is the key: a later call with the same id but another path gets the list
    // already kept.
    if (itemsByFile_.find(fileId) == itemsByFile_.end()) {
        auto reply = std::make_shared<Reply<PlotItemList>>();
        // The waiting task is taken first, because the next line moves reply into the request and
        // leaves it null here.
        QCoro::Task<PlotItemList> answer = reply->received();
        communicator_.requestContent(GraphContentRequest{localPath, std::move(reply)});
        PlotItemList received = co_await std::move(answer);
        // A second request that raced this one keeps the list that arrived first.
        if (itemsByFile_.find(fileId) == itemsByFile_.end()) {
            // A null answer is stored as an empty list, so the dereference below is valid and
            // later calls find an entry.
            itemsByFile_[fileId] = received ? received : std::make_shared<const std::vector<PlotItem>>();
        }
    }
    co_return *itemsByFile_[fileId];
}

void NetCDF4PlotStateManager::saveState(const QString& fileId, std::int64_t collectionId, std::int64_t plotId,
                                        const PlotState& state)
{
    storage_.savePlotState(fileId, collectionId, plotId, state);
}

// collectionId is initialised from the parameter, not from stateManager_, because that member is
// declared last and is not yet set at that point.
NetCDF4PlotManager::NetCDF4PlotManager(QString dataset, QString file, QString path, QString plotTitle,
                                       NetCDF4PlotStateManager& stateManager)
    : collectionId(plotCollIdGenerator(stateManager.store())),
      datasetId(std::move(dataset)),
      fileId(std::move(file)),
      localPath(std::move(path)),
      title(std::move(plotTitle)),
      stateManager_(stateManager)
{
}

QCoro::Task<std::vector<PlotState>> NetCDF4PlotManager::getRecommendedPlotStates()
{
    return stateManager_.getRecommendedPlotStates(fileId, localPath);
}

// Members are built in the order of their declaration, so plotId_ and channel_ exist before
// registration_ sends them to the worker. Being declared last, registration_ is also destroyed
// first. plotState_ stays null until the first plotUpdateRequest below succeeds.
PlotStream::PlotStream(QString datasetId, QString fileId, QString title, std::int64_t collectionId, PlotState state,
                       NetCDF4PlotStateManager& stateManager, QObject* parent)
    : QObject(parent),
      datasetId_(std::move(datasetId)),
      fileId_(std::move(fileId)),
      title_(std::move(title)),
      collectionId_(collectionId),
      plotId_(nextPlotId()),
      lastPlotData_(PlotData::placeholder()),
      stateManager_(stateManager),
      channel_(PlotReplyChannel::create()),
      registration_(stateManager.communicator(), plotId_, channel_)
{
    log().info(QStringLiteral("Creating PlotStreamer for plotId ") + QString::number(plotId_) +
               QStringLiteral(" (file uuid: ") + fileId_ + QStringLiteral(")"));
    // Connected before the first state is sent, so that no data computed for it is emitted without
    // a receiver.
    connect(channel_.get(), &PlotReplyChannel::received, this, &PlotStream::receive);
    plotUpdateRequest(state);
}

PlotStream::~PlotStream() = default;

PlotStream::WorkerRegistration::WorkerRegistration(NetCDF4EngineCommunicator& communicator, std::int64_t plotId,
                                                   std::shared_ptr<PlotReplyChannel> channel)
    : communicator_(communicator), plotId_(plotId)
{
    communicator_.requestStream(GraphInitRequest{plotId_, std::move(channel)});
}

PlotStream::WorkerRegistration::~WorkerRegistration()
{
    // The dispose request takes the same queue as the plot's earlier requests, so the worker gets
    // it after them.
    communicator_.disposeStream(plotId_);
}

void PlotStream::receive(const PlotData& data)
{
    // Stored before the signal goes out, so a slot that calls lastPlotData() sees the new data.
    lastPlotData_ = plotDataMapper(data);
    emit stream(lastPlotData_);
}

void PlotStream::plotUpdateRequest(const PlotState& state)
{
    // Validation must stay first, as it throws before anything has changed.
    state.validateState();
    stateManager_.saveState(fileId_, collectionId_, plotId_, state);
    // Each update makes a new const copy and shares it with the worker. The state sent before is
    // not modified, so the worker can go on reading it while this thread moves to the next.
    plotState_ = std::make_shared<const PlotState>(state);
    stateManager_.communicator().requestCompute(GraphUpdateStateRequest{plotId_, plotState_});
}

QString PlotStream::toString() const
{
    return QStringLiteral("PlotStreamer: PlotId :: ") + QString::number(plotId_) + QStringLiteral(", \nPlotState :: ") +
           plotState_->toString();
}

PlotData plotDataMapper(PlotData data)
{
    return data;
}

// Nothing is cached here, unlike in getPlotItems: each call sends the worker a new request.
QCoro::Task<HDF5MetaData> loadHDF5MetaData(QString localPath, NetCDF4EngineCommunicator& communicator)
{
    auto reply = std::make_shared<Reply<HDF5MetaData>>();
    QCoro::Task<HDF5MetaData> answer = reply->received();
    communicator.requestMetadata(GraphMetadataRequest{localPath, std::move(reply)});
    HDF5MetaData metaData = co_await std::move(answer);
    co_return metaData;
}

}  // namespace sondrix::plotengine
