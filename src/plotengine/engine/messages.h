#pragma once
// The messages from the main thread to the plot engine's worker. Each is a plain record that changes hands
// whole: states and item lists travel as shared_ptr<const T>, so neither side can change what the other
// reads; a reply channel or promise belongs to the receiver once sent.
// THREADING: made on the main thread, consumed on the worker thread.
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include <QFuture>
#include <QPromise>
#include <QString>

#include "core/record_log.h"
#include "plotengine/engine/metadata.h"
#include "plotengine/engine/plot_reply_channel.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

using PlotItemList = std::shared_ptr<const std::vector<PlotItem>>;

// A one-off reply. One that goes unanswered (the worker stopped first) answers the empty value, so the
// waiting side always gets a result.
template <typename T>
class Reply {
public:
    Reply() { promise_.start(); }
    ~Reply()
    {
        if (!answered_) {
            answer(T{});
        }
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    QFuture<T> future() { return promise_.future(); }
    void answer(T value)
    {
        answered_ = true;
        promise_.addResult(std::move(value));
        promise_.finish();
    }

private:
    QPromise<T> promise_;
    bool answered_ = false;
};

struct GraphInitRequest {
    std::int64_t plotId = 0;
    std::shared_ptr<PlotReplyChannel> replyChannel;
};

struct GraphContentRequest {
    QString path;
    std::shared_ptr<Reply<PlotItemList>> reply;
};

struct GraphMetadataRequest {
    QString path;
    std::shared_ptr<Reply<HDF5MetaData>> reply;
};

struct GraphUpdateStateRequest {
    std::int64_t plotId = 0;
    std::shared_ptr<const PlotState> state;
};

struct GraphDisposeRequest {
    std::int64_t plotId = 0;
};

using EngineMessage = std::variant<core::IsolateLogsRequest, GraphInitRequest, GraphContentRequest,
                                   GraphMetadataRequest, GraphUpdateStateRequest, GraphDisposeRequest>;

}  // namespace sondrix::plotengine
