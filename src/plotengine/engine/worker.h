#pragma once
// The plot engine's worker: owns every open data file (through its dataset cache), handles the messages of
// the main thread in order, and renders queued plot states one per pass, the newest state of a plot
// winning. When nothing is queued, a pass polls the live datasets and queues their plots again.
// THREADING: lives on its own QThread; every member runs on that thread. The main thread reaches it only
// through post() and end(), which queue an event of their own on the worker's event loop, each marked as
// handed over for the thread sanitizer (core/thread_handover.h).
#include <cstdint>
#include <memory>

#include <QObject>
#include <QTimer>

#include "plotengine/engine/cache_manager.h"
#include "plotengine/engine/messages.h"
#include "plotengine/engine/plot_state_manager.h"

namespace sondrix::plotengine {

class PlotEngineWorker : public QObject {
    Q_OBJECT
public:
    // Pause after a rendered job, and after an idle or failed pass (also the live-file polling period).
    static constexpr int kJobPauseMs = 10;
    static constexpr int kIdlePauseMs = 60;

    PlotEngineWorker();
    ~PlotEngineWorker() override;

    // Any thread: queues the message for the worker thread.
    void post(EngineMessage message);
    // Any thread, once: after every message queued before, the worker deletes itself on its own thread
    // (closing its files), hands what it did over to the thread object and quits the thread's loop. Whoever
    // waits for the thread takes over from that object (core::takeOver(thread)) before touching anything
    // the worker shared.
    void end();
    // Worker thread: starts the render loop.
    void start();

protected:
    bool event(QEvent* event) override;

private:
    void handle(EngineMessage& message);
    void on(core::IsolateLogsRequest& request);
    void on(GraphInitRequest& request);
    void on(GraphContentRequest& request);
    void on(GraphMetadataRequest& request);
    void on(GraphUpdateStateRequest& request);
    void on(GraphDisposeRequest& request);
    void runPass();

    PlotStateManager registry_;
    std::unique_ptr<CacheManager> cache_;
    QTimer* timer_ = nullptr;
    bool forwarding_ = false;
};

}  // namespace sondrix::plotengine
