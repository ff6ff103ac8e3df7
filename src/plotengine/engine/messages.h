#pragma once
// The messages from the main thread to the plot engine's worker. Each is a plain record that changes hands
// whole: what it carries (a deep copy of a state, a reply channel or promise) belongs to the receiver once
// sent.
// THREADING: made on the main thread, consumed on the worker thread; never shared afterwards.
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include <QPromise>
#include <QString>

#include "core/record_log.h"
#include "plotengine/engine/metadata.h"
#include "plotengine/engine/plot_reply_channel.h"
#include "plotengine/plot_state.h"

namespace sondrix::plotengine {

using PlotItemList = std::shared_ptr<std::vector<PlotItem>>;

struct GraphInitRequest {
    std::int64_t plotId = 0;
    std::shared_ptr<PlotReplyChannel> replyChannel;
};

struct GraphContentRequest {
    QString path;
    std::shared_ptr<QPromise<PlotItemList>> reply;
};

struct GraphMetadataRequest {
    QString path;
    std::shared_ptr<QPromise<HDF5MetaData>> reply;
};

struct GraphUpdateStateRequest {
    std::int64_t plotId = 0;
    std::shared_ptr<PlotState> state;
};

struct GraphDisposeRequest {
    std::int64_t plotId = 0;
};

using EngineMessage = std::variant<core::IsolateLogsRequest, GraphInitRequest, GraphContentRequest,
                                   GraphMetadataRequest, GraphUpdateStateRequest, GraphDisposeRequest>;

}  // namespace sondrix::plotengine
