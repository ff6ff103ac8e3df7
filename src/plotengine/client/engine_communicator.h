#pragma once
// The main thread's side of the plot engine: starts the worker thread and sends it every request, in call
// order, through the worker's event queue.
// THREADING: created and called on the main thread; owns the worker's QThread. Messages are queued calls
// on the worker; nothing else is shared.
#include <cstdint>

#include <QThread>

#include "plotengine/engine/messages.h"

namespace sondrix::plotengine {

class PlotEngineWorker;

class NetCDF4EngineCommunicator {
public:
    // The process-wide engine, started on first use and kept until the process ends.
    static NetCDF4EngineCommunicator& instance();

    // Starts a worker thread. The first message it gets is the log forwarding request, when the record log
    // is set up.
    NetCDF4EngineCommunicator();
    // Stops the worker: its files are closed on its own thread, then the thread ends.
    ~NetCDF4EngineCommunicator();
    NetCDF4EngineCommunicator(const NetCDF4EngineCommunicator&) = delete;
    NetCDF4EngineCommunicator& operator=(const NetCDF4EngineCommunicator&) = delete;

    void requestContent(GraphContentRequest request);
    void requestMetadata(GraphMetadataRequest request);
    void requestStream(GraphInitRequest request);
    void requestCompute(GraphUpdateStateRequest request);
    void disposeStream(std::int64_t plotId);

private:
    void send(EngineMessage message);

    QThread thread_;
    PlotEngineWorker* worker_ = nullptr;
};

}  // namespace sondrix::plotengine
