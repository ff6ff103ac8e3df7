#pragma once
// What the main thread sees of the plot engine: the state manager (items of a file, recommended states,
// stored states), the plot manager of one shown file, and the plot stream of one plot, which registers the
// plot with the worker, sends every new state and delivers the plot data that comes back. A plot's state is
// changed through its PlotModel (plot_model.h), which hands each new state to the stream.
// THREADING: main thread only. Replies from the worker arrive as the plot's reply channel's signal and as
// replies the worker answers, both queued to this thread; nothing else crosses threads.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "plotengine/client/engine_communicator.h"
#include "plotengine/engine/metadata.h"
#include "plotengine/engine/plot_reply_channel.h"
#include "plotengine/state_storage/plot_state_store.h"
#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

class NetCDF4PlotStateManager {
public:
    // The process-wide manager over the process-wide engine and box store.
    static NetCDF4PlotStateManager& instance();

    NetCDF4PlotStateManager(NetCDF4EngineCommunicator& communicator, core::BoxStore& store);

    // Throws the recommendation's std::invalid_argument.
    QCoro::Task<std::vector<PlotState>> getRecommendedPlotStates(QString fileId, QString localPath);
    // The worker lists a file once per file id and run; an empty list (any failure) is kept too.
    QCoro::Task<std::vector<PlotItem>> getPlotItems(QString fileId, QString localPath);
    void saveState(const QString& fileId, std::int64_t collectionId, std::int64_t plotId, const PlotState& state);

    NetCDF4EngineCommunicator& communicator() { return communicator_; }
    core::BoxStore& store() { return store_; }
    const PlotStateStorageManager& storage() const { return storage_; }

private:
    NetCDF4EngineCommunicator& communicator_;
    core::BoxStore& store_;
    std::map<QString, PlotItemList> itemsByFile_;
    PlotStateStorageManager storage_;
};

class PlotStream;

class NetCDF4PlotManager {
public:
    NetCDF4PlotManager(QString datasetId, QString fileId, QString localPath, QString title,
                       NetCDF4PlotStateManager& stateManager = NetCDF4PlotStateManager::instance());

    QCoro::Task<std::vector<PlotState>> getRecommendedPlotStates();

    const std::int64_t collectionId;
    const QString datasetId;
    const QString fileId;
    const QString localPath;
    const QString title;
    std::map<std::int64_t, QPointer<PlotStream>> streams;

private:
    NetCDF4PlotStateManager& stateManager_;
};

// One shown plot's connection to the worker. It must not outlive its state manager.
class PlotStream : public QObject {
    Q_OBJECT
public:
    // Registers the plot with the worker and sends (and stores) its first state. Throws the validation error
    // of an invalid first state; the registration is disposed of again then.
    PlotStream(QString datasetId, QString fileId, QString title, std::int64_t collectionId, PlotState state,
               NetCDF4PlotStateManager& stateManager = NetCDF4PlotStateManager::instance(), QObject* parent = nullptr);
    // Disposes of the plot's registration on the worker, which closes what only this plot held open.
    ~PlotStream() override;

    // Validates, stores and sends the state, which becomes the plot's current one; std::invalid_argument for
    // an invalid state (nothing is sent or stored then, and the current state stays).
    void plotUpdateRequest(const PlotState& state);

    std::int64_t plotId() const { return plotId_; }
    std::int64_t collectionId() const { return collectionId_; }
    const QString& datasetId() const { return datasetId_; }
    const QString& fileId() const { return fileId_; }
    const QString& title() const { return title_; }
    // The state last sent.
    const PlotState& plotState() const { return *plotState_; }
    const PlotData& lastPlotData() const { return lastPlotData_; }
    QString toString() const;

signals:
    // The plot data of this plot, in the order the worker sent it, after mapping.
    void stream(const sondrix::plotmodel::PlotData& data);

private:
    // The plot's registration on the worker, from the init request to the dispose request; a member, so that
    // it is disposed of also when the stream's construction fails after it.
    class WorkerRegistration {
    public:
        WorkerRegistration(NetCDF4EngineCommunicator& communicator, std::int64_t plotId,
                           std::shared_ptr<PlotReplyChannel> channel);
        ~WorkerRegistration();
        WorkerRegistration(const WorkerRegistration&) = delete;
        WorkerRegistration& operator=(const WorkerRegistration&) = delete;

    private:
        NetCDF4EngineCommunicator& communicator_;
        std::int64_t plotId_;
    };

    void receive(const PlotData& data);

    QString datasetId_;
    QString fileId_;
    QString title_;
    std::int64_t collectionId_;
    std::int64_t plotId_;
    std::shared_ptr<const PlotState> plotState_;
    PlotData lastPlotData_;
    NetCDF4PlotStateManager& stateManager_;
    std::shared_ptr<PlotReplyChannel> channel_;
    WorkerRegistration registration_;
};

// The plot data as the views take it. A heat map already travels as the image the views draw (one ARGB
// pixel a cell), so every kind passes unchanged.
PlotData plotDataMapper(PlotData data);

// Asks the worker for the metadata tree of a file; three empty maps when the walk failed.
QCoro::Task<HDF5MetaData> loadHDF5MetaData(
    QString localPath, NetCDF4EngineCommunicator& communicator = NetCDF4EngineCommunicator::instance());

}  // namespace sondrix::plotengine
