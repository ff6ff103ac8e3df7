/*
 * Checks the queue that turns plot updates into render jobs, without rendering anything. Updates
 * go in as states tagged by histBins and come out through drain as pairs of plot id and tag, so a
 * wrong order or a stale state shows up as plain numbers. The later tests also follow a job to its
 * completion, which needs a reply channel registered for the plot beforehand.
 */
#include <gtest/gtest.h>

#include "plotengine/engine/plot_state_manager.h"

namespace sondrix::plotengine {
namespace {

std::shared_ptr<PlotState> state(std::int64_t histBins)
{
    auto s = std::make_shared<PlotState>(std::vector<PlotItem>{}, PlotSettings{});
    s->plotSettings.histBins = histBins;  // tells the states apart
    return s;
}

// The order of jobs and the state each one renders, for updates given as (plot id, tag).
std::vector<std::pair<std::int64_t, std::int64_t>> drain(PlotStateManager& registry)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> jobs;
    // Ends only because requestJob takes the plot out of the queue, so the registry has nothing
    // pending afterwards.
    while (registry.isNotEmpty()) {
        const auto job = registry.requestJob();
        jobs.emplace_back(job.first, job.second->plotSettings.histBins);
    }
    return jobs;
}

TEST(PlotStateManagerTest, NewestStateWinsAtThePlaceOfTheFirstUpdate)
{
    using Updates = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const struct {
        const char* name;
        Updates updates;
        Updates jobs;
    } cases[] = {
        {"A, A, B", {{1, 10}, {1, 11}, {2, 20}}, {{1, 11}, {2, 20}}},
        {"A, B, A", {{1, 10}, {2, 20}, {1, 12}}, {{1, 12}, {2, 20}}},
        {"burst of one plot", {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}, {{1, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlotStateManager registry;
        for (const auto& [id, tag] : c.updates) {
            registry.updatePlotId(id, state(tag));
        }
        // In "A, B, A", tag 12 replaces 10 while plot 1 keeps its place ahead of plot 2, which
        // gives (1, 12), (2, 20).
        EXPECT_EQ(drain(registry), c.jobs);
    }
}

TEST(PlotStateManagerTest, DisposeTakesAQueuedPlotOut)
{
    PlotStateManager registry;
    registry.addPlotId(1, PlotReplyChannel::create());
    registry.updatePlotId(1, state(1));
    registry.updatePlotId(2, state(2));
    registry.removePlotId(1);
    EXPECT_EQ(drain(registry), (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2}}));
    EXPECT_FALSE(registry.hasReplyChannel(1));
}

TEST(PlotStateManagerTest, RerenderUsesThePendingStateBeforeTheRenderedOne)
{
    PlotStateManager registry;
    registry.addPlotId(1, PlotReplyChannel::create());
    registry.addPlotId(2, PlotReplyChannel::create());
    registry.updatePlotId(1, state(1));
    registry.updatePlotId(2, state(2));
    // Completes both plots, so each has a rendered state and nothing is pending.
    for (int i = 0; i < 2; ++i) {
        registry.completeJob(registry.requestJob(), PlotData::placeholder());
    }
    // Plot 2 now has pending state 3 besides its rendered state 2, while plot 1 has only its
    // rendered state 1.
    registry.updatePlotId(2, state(3));
    registry.rerenderPlotIds({2, 1});
    EXPECT_EQ(drain(registry), (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 3}, {1, 1}}));
    EXPECT_THROW(registry.rerenderPlotIds({9}), std::runtime_error);
}

TEST(PlotStateManagerTest, CompletingAPlotWithoutChannelStoresThenFails)
{
    PlotStateManager registry;
    registry.updatePlotId(4, state(4));
    const auto job = registry.requestJob();
    EXPECT_THROW(registry.completeJob(job, PlotData::placeholder()), std::runtime_error);
    // The state is kept although completeJob threw, so storing has to come before the channel is
    // looked up.
    EXPECT_EQ(registry.renderedState(4), job.second);
}

}  // namespace
}  // namespace sondrix::plotengine
