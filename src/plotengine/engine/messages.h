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

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "core/record_log.h"
#include "core/thread_handover.h"
#include "plotengine/engine/metadata.h"
#include "plotengine/engine/plot_reply_channel.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

using PlotItemList = std::shared_ptr<const std::vector<PlotItem>>;

// A one-off reply. One that goes unanswered (the worker stopped first) answers the empty value, so the
// waiting side always gets a result. The value travels beside the future, not through it, so that its
// hand-over can be marked (core/thread_handover.h).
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

    // Asking side, before the request is sent: the answer, once given.
    QCoro::Task<T> received()
    {
        std::shared_ptr<Slot> slot = slot_;
        QFuture<void> answered = promise_.future();
        return take(std::move(slot), std::move(answered));
    }
    // Answering side, once.
    void answer(T value)
    {
        answered_ = true;
        slot_->value = std::move(value);
        core::handOver(slot_.get());
        promise_.finish();
    }

private:
    struct Slot {
        T value{};
    };

    static QCoro::Task<T> take(std::shared_ptr<Slot> slot, QFuture<void> answered)
    {
        co_await answered;
        core::takeOver(slot.get());
        T value = std::move(slot->value);
        co_return value;
    }

    QPromise<void> promise_;
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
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
