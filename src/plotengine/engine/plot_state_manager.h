#pragma once
// The worker's job registry: reply channels, the last rendered and the newest pending state of every plot,
// and the queue of plots waiting for a render (a plot keeps its place while newer states arrive).
// THREADING: plot engine worker thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "plotengine/engine/plot_reply_channel.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

using PlotJob = std::pair<std::int64_t, std::shared_ptr<const PlotState>>;

class PlotStateManager {
public:
    void addPlotId(std::int64_t plotId, std::shared_ptr<PlotReplyChannel> replyChannel);
    void updatePlotId(std::int64_t plotId, std::shared_ptr<const PlotState> state);
    void removePlotId(std::int64_t plotId);
    // Only when the queue is not empty (std::logic_error otherwise).
    PlotJob requestJob();
    // Stores the rendered state, then sends; std::runtime_error when the plot has no reply channel.
    void completeJob(const PlotJob& job, const PlotData& data);
    // std::runtime_error for an id with neither a pending nor a rendered state (after queueing the others).
    void rerenderPlotIds(const std::vector<std::int64_t>& plotIds);

    bool isEmpty() const { return queue_.empty(); }
    bool isNotEmpty() const { return !queue_.empty(); }
    const std::vector<std::int64_t>& queue() const { return queue_; }
    bool hasReplyChannel(std::int64_t plotId) const { return channels_.count(plotId) > 0; }
    std::shared_ptr<const PlotState> renderedState(std::int64_t plotId) const;

private:
    void enqueue(std::int64_t plotId);

    std::map<std::int64_t, std::shared_ptr<PlotReplyChannel>> channels_;
    std::map<std::int64_t, std::shared_ptr<const PlotState>> rendered_;
    std::map<std::int64_t, std::shared_ptr<const PlotState>> pending_;
    std::vector<std::int64_t> queue_;
};

}  // namespace sondrix::plotengine
