/*
 * Keeps log bytes in a ring addressed by two positions that only count upwards; a position modulo
 * the capacity gives the place in the array, and end minus begin the bytes pending. append() moves
 * the end, while consumeTo() and writePending() move the begin once the bytes are written
 * elsewhere.
 */
#include "core/pending_record_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace sondrix::core {

namespace {

// write() may take only part of the bytes, so the loop goes on behind them. An interrupted call is
// repeated; any other failure gives up, as a dying process has nobody to report to.
void writeAll(int fd, const char* bytes, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// "<count>" in decimal, without the library (snprintf is not async-signal-safe).
std::size_t decimal(std::uint64_t value, char* out) noexcept
{
    // The largest 64-bit value has 20 digits. They come out last first, so 105 is collected as
    // "501" and then reversed; the do loop gives 0 its one digit.
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    return n;
}

}  // namespace

void PendingRecordBytes::append(const QByteArray& bytes)
{
    const auto size = static_cast<std::uint64_t>(bytes.size());
    const std::uint64_t begin = begin_.load(std::memory_order_acquire);
    const std::uint64_t end = end_.load(std::memory_order_relaxed);
    if (size > capacity - (end - begin)) {
        missed_.fetch_add(1);
        return;
    }
    // A record may wrap: with end at 262140 and 10 bytes to add, 4 go to the tail of the array and
    // 6 to its front.
    const std::size_t at = static_cast<std::size_t>(end % capacity);
    const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(size), capacity - at);
    std::memcpy(data_ + at, bytes.constData(), first);
    std::memcpy(data_, bytes.constData() + first, static_cast<std::size_t>(size) - first);
    // Published only once the bytes are in place: a crash in between writes the earlier records only.
    end_.store(end + size, std::memory_order_release);
}

void PendingRecordBytes::consumeTo(std::uint64_t position)
{
    // An older position is ignored, since writePending() may have moved the begin past it already.
    if (position > begin_.load(std::memory_order_relaxed)) {
        begin_.store(position, std::memory_order_release);
    }
}

std::size_t PendingRecordBytes::pendingSize() const
{
    return static_cast<std::size_t>(end_.load(std::memory_order_acquire) - begin_.load(std::memory_order_acquire));
}

void PendingRecordBytes::writePending(int fd) noexcept
{
    // Waiting here could hang for good, because a signal handler may have interrupted the very
    // call that holds the flag.
    if (fd < 0 || writing_.exchange(true)) {
        return;
    }
    const std::uint64_t begin = begin_.load(std::memory_order_acquire);
    const std::uint64_t end = end_.load(std::memory_order_acquire);
    if (end > begin) {
        const std::size_t at = static_cast<std::size_t>(begin % capacity);
        const std::size_t size = static_cast<std::size_t>(end - begin);
        const std::size_t first = std::min(size, capacity - at);
        writeAll(fd, data_ + at, first);
        writeAll(fd, data_, size - first);
        begin_.store(end, std::memory_order_release);
    }
    if (const std::uint64_t missed = missed_.exchange(0); missed > 0) {
        static constexpr char before[] = "(";
        static constexpr char after[] = " more records were lost at exit)\n";
        char count[24];
        writeAll(fd, before, sizeof before - 1);
        writeAll(fd, count, decimal(missed, count));
        writeAll(fd, after, sizeof after - 1);
    }
    writing_.store(false);
}

}  // namespace sondrix::core
