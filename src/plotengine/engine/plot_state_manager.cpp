/*
 * Keeps the render queue in step with the states behind it. An update or a rerender first puts a
 * state into pending_ and then queues the plot, so every id in queue_ has an entry in pending_.
 * requestJob() takes both out together, and completeJob() files the state under rendered_, where
 * rerenderPlotIds() finds it again. removePlotId() clears the plot from all four containers.
 */
#include "plotengine/engine/plot_state_manager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sondrix::plotengine {

void PlotStateManager::addPlotId(std::int64_t plotId, std::shared_ptr<PlotReplyChannel> replyChannel)
{
    channels_[plotId] = std::move(replyChannel);
}

void PlotStateManager::enqueue(std::int64_t plotId)
{
    // Each id is queued at most once, because a single requestJob() uses up the plot's one pending
    // state.
    if (std::find(queue_.begin(), queue_.end(), plotId) == queue_.end()) {
        queue_.push_back(plotId);
    }
}

void PlotStateManager::updatePlotId(std::int64_t plotId, std::shared_ptr<const PlotState> state)
{
    pending_[plotId] = std::move(state);
    enqueue(plotId);
}

void PlotStateManager::removePlotId(std::int64_t plotId)
{
    channels_.erase(plotId);
    rendered_.erase(plotId);
    pending_.erase(plotId);
    std::erase(queue_, plotId);
}

PlotJob PlotStateManager::requestJob()
{
    if (queue_.empty()) {
        throw std::logic_error("No plot is queued");
    }
    const std::int64_t plotId = queue_.front();
    queue_.erase(queue_.begin());
    auto state = std::move(pending_[plotId]);
    pending_.erase(plotId);
    return {plotId, std::move(state)};
}

void PlotStateManager::completeJob(const PlotJob& job, const PlotData& data)
{
    rendered_[job.first] = job.second;
    const auto channel = channels_.find(job.first);
    if (channel == channels_.end() || !channel->second) {
        throw std::runtime_error("No reply channel for plot " + std::to_string(job.first));
    }
    channel->second->send(data);
}

void PlotStateManager::rerenderPlotIds(const std::vector<std::int64_t>& plotIds)
{
    // -1 means none is missing. The last unknown id is the one reported: for {3, 7, 9} with 7 and
    // 9 unknown, 3 is queued and the error names 9.
    std::int64_t missing = -1;
    for (const auto plotId : plotIds) {
        // A pending state is at least as new as the rendered one, so it is never overwritten here.
        if (!pending_.count(plotId)) {
            const auto rendered = rendered_.find(plotId);
            if (rendered == rendered_.end()) {
                missing = plotId;
                continue;
            }
            pending_[plotId] = rendered->second;
        }
        enqueue(plotId);
    }
    if (missing >= 0) {
        throw std::runtime_error("No state to render again for plot " + std::to_string(missing));
    }
}

std::shared_ptr<const PlotState> PlotStateManager::renderedState(std::int64_t plotId) const
{
    const auto it = rendered_.find(plotId);
    return it == rendered_.end() ? nullptr : it->second;
}

}  // namespace sondrix::plotengine
