#pragma once
// Internal: the shared state behind a LogSendPort.
// THREADING: send() may run on any thread; close() on the owner's thread; one mutex guards the sink.
#include <functional>
#include <mutex>

#include "core/record_log.h"

namespace sondrix::core {

struct LogSendPort::State {
    std::mutex mutex;
    std::function<void(const LogRecord&)> sink;

    void close()
    {
        std::lock_guard lock(mutex);
        sink = nullptr;
    }
};

}  // namespace sondrix::core
