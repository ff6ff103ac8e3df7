#pragma once
// The record log's lines that are not in its file yet, kept as bytes in a fixed ring so that a dying
// process (a fatal signal, std::terminate) can still write them with plain write(2) calls: no lock, no
// allocation, nothing that is unsafe in a signal handler.
// THREADING: append(), consumeTo() and takeMissed() run under the record log's buffer mutex (one writer at a
// time); writePending() may run on any thread and inside a signal handler.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <QByteArray>

namespace sondrix::core {

class PendingRecordBytes {
public:
    static constexpr std::size_t capacity = 256 * 1024;

    // Adds one record's text; a record that does not fit whole is only counted as missed.
    void append(const QByteArray& bytes);
    // The position after the last byte added.
    std::uint64_t end() const { return end_.load(std::memory_order_acquire); }
    // The file now holds everything before `position`.
    void consumeTo(std::uint64_t position);
    // The records missed since the last call.
    std::uint64_t takeMissed() { return missed_.exchange(0); }
    std::size_t pendingSize() const;

    // Writes what is pending to `fd` (followed by a note when records did not fit), then counts it as written,
    // so a second call writes only what came since. Async-signal-safe; a call that finds another one
    // running returns at once.
    void writePending(int fd) noexcept;

private:
    char data_[capacity];
    std::atomic<std::uint64_t> begin_{0};
    std::atomic<std::uint64_t> end_{0};
    std::atomic<std::uint64_t> missed_{0};
    std::atomic<bool> writing_{false};
};

}  // namespace sondrix::core
