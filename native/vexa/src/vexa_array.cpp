/*
 * Supplies the memory behind large array buffers, the per-thread error text, and the checks that
 * turn raw C arguments into shapes and selections. Big buffers come from a small process-wide
 * cache guarded by a mutex, or from a fresh mapping when no kept block fits, and go back to that
 * cache on release. Allocation and release both derive the block's capacity from the requested
 * byte count, so the two calls must be given the same count. Checks report problems by throwing
 * Failure, which the guarded wrappers turn into a status or a null handle plus the error text.
 */
#include "vexa_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vexa {

namespace {
// One text per thread, so a failure on one thread does not overwrite the message another is about
// to read.
thread_local std::string lastError;
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kKeptBlocks = 4;
// Upper limit on the total capacity of idle blocks, 512 MiB, applied alongside the limit on their
// number.
constexpr std::size_t kKeptBytes = std::size_t{512} << 20;

// Rounds up to whole 2 MiB units: 5 MiB becomes 6 MiB, and 6 MiB stays as it is.
std::size_t roundedSize(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

struct KeptBlock {
    void* p;
    // The rounded size, which is the full length of the mapping and thus what munmap needs.
    std::size_t capacity;
};

struct BlockCache {
    std::mutex mutex;
    std::vector<KeptBlock> blocks;
    // Sum of the capacities in blocks; both change together under the mutex.
    std::size_t bytes = 0;
};

// Never destroyed: arrays released during static destruction still find it; the process's end
// returns the kept blocks.
BlockCache& cache()
{
    static BlockCache* c = new BlockCache;
    return *c;
}

}  // namespace

void* allocateLarge(std::size_t bytes, bool zeroed)
{
    const std::size_t capacity = roundedSize(bytes);
    void* kept = nullptr;
    {
        BlockCache& c = cache();
        std::lock_guard lock(c.mutex);
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            // Only an exact match is reused. freeLarge recomputes the capacity from the byte
            // count, so a larger block handed out here would later be recorded and unmapped at the
            // wrong length.
            if (c.blocks[i].capacity == capacity) {
                kept = c.blocks[i].p;
                c.bytes -= capacity;
                c.blocks.erase(c.blocks.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    if (kept != nullptr) {
        if (zeroed) {
            // Done after the lock is released, so clearing a large block does not hold up other
            // threads. Bytes past the request, up to the capacity, keep their old content.
            std::memset(kept, 0, bytes);
        }
        return kept;
    }
    // Mapped directly so that a fresh buffer is known to read as zero; the alignment comes from trimming an
    // over-sized mapping.
    const std::size_t mapped = capacity + kHugePage;
    // One extra huge page guarantees an aligned start inside the mapping. For 6 MiB, 8 MiB is
    // mapped; if the base lies 0.5 MiB past a boundary, 1.5 MiB is cut in front and 0.5 MiB
    // behind.
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > base) {
        munmap(raw, aligned - base);
    }
    const std::uintptr_t end = aligned + capacity;
    // What remains is exactly capacity bytes, so freeLarge can later unmap the block with that
    // length alone.
    if (base + mapped > end) {
        munmap(reinterpret_cast<void*>(end), base + mapped - end);
    }
    void* p = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the buffer works the same.
    (void)madvise(p, capacity, MADV_HUGEPAGE);
    return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr) {
        return;
    }
    const std::size_t capacity = roundedSize(bytes);
    BlockCache& c = cache();
    std::lock_guard lock(c.mutex);
    // A block that would push the total over the limit is unmapped itself; older kept blocks are
    // not evicted for it.
    if (c.bytes + capacity > kKeptBytes) {
        munmap(p, capacity);
        return;
    }
    // The list is in order of release, so the front is the oldest, and dropping one entry is
    // enough to make room.
    if (c.blocks.size() == kKeptBlocks) {
        // The oldest kept block makes room.
        c.bytes -= c.blocks.front().capacity;
        munmap(c.blocks.front().p, c.blocks.front().capacity);
        c.blocks.erase(c.blocks.begin());
    }
    c.blocks.push_back({p, capacity});
    c.bytes += capacity;
}

void setLastError(const std::string& text)
{
    lastError = text;
}

}  // namespace vexa

// The pointer refers to this thread's text and holds until the next failure on the thread replaces
// it. Successful calls do not clear the text, so it means something only after a failed one.
extern "C" VEXA_API const char* get_last_error_message(void)
{
    return vexa::lastError.c_str();
}

namespace vexa {

// Only null is detected; any other pointer must be a live handle made by newHandle.
Array& arrayOf(void* handle)
{
    if (handle == nullptr) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null array handle");
    }
    return *static_cast<Array*>(handle);
}

// Returns a copy, so the result stays usable after the array itself changes or is gone.
Shape shapeOf(const Array& a)
{
    return std::visit([](const auto& x) { return Shape(x.shape().begin(), x.shape().end()); }, a.data);
}

std::size_t sizeOf(const Array& a)
{
    return std::visit([](const auto& x) { return static_cast<std::size_t>(x.size()); }, a.data);
}

Shape shapeFromC(int ndim, const int64_t* shape)
{
    if (ndim < 1) {
        throw Failure(VEXA_ERR_INVALID_ARG, "an array needs at least one axis, got " + std::to_string(ndim));
    }
    if (shape == nullptr) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null shape");
    }
    Shape out;
    std::size_t total = 1;
    for (int i = 0; i < ndim; ++i) {
        if (shape[i] < 0) {
            throw Failure(VEXA_ERR_INVALID_ARG,
                          "negative extent " + std::to_string(shape[i]) + " at axis " + std::to_string(i));
        }
        const auto extent = static_cast<std::size_t>(shape[i]);
        // Dividing instead of multiplying keeps the test free of overflow. The limit counts
        // elements, not bytes: for 50000 by 50000 the quotient is 42949, so the shape is refused.
        // A zero extent skips the division.
        if (extent != 0 && total > std::numeric_limits<int32_t>::max() / extent) {
            throw Failure(VEXA_ERR_MEMORY_ALLOCATION, "array too large");
        }
        total *= extent;
        out.push_back(extent);
    }
    return out;
}

std::vector<AxisSelection> selectionOf(const Shape& shape, const int64_t* starts, const int64_t* stops,
                                       const int64_t* steps, int n)
{
    if (n != static_cast<int>(shape.size())) {
        throw Failure(VEXA_ERR_DIMENSION_MISMATCH, "selection of " + std::to_string(n) + " axes on an array of " +
                                                       std::to_string(shape.size()) + " axes");
    }
    if (n > 0 && (starts == nullptr || stops == nullptr || steps == nullptr)) {
        throw Failure(VEXA_ERR_NULL_POINTER, "null selection list");
    }
    std::vector<AxisSelection> out;
    for (int i = 0; i < n; ++i) {
        const auto extent = static_cast<int64_t>(shape[i]);
        const int64_t start = starts[i], stop = stops[i], step = steps[i];
        const std::string axis = " on axis " + std::to_string(i);
        if (step <= 0) {
            throw Failure(VEXA_ERR_INVALID_ARG, "step must be positive, got " + std::to_string(step) + axis);
        }
        // Equal bounds pick a single element rather than an empty range, so the index must lie
        // inside the axis, and the step is stored as 1.
        if (start == stop) {
            if (start < 0 || start >= extent) {
                throw Failure(VEXA_ERR_OUT_OF_BOUNDS, "index " + std::to_string(start) + " out of bounds for extent " +
                                                          std::to_string(extent) + axis);
            }
            out.push_back({static_cast<std::size_t>(start), 1, 1});
            continue;
        }
        if (start < 0 || start >= extent || stop < 0 || stop > extent) {
            // A reversed range within the axis is allowed and selects nothing: 5:2 on extent 5
            // passes here and gets count 0.
            if (!(start > stop && stop >= 0 && start <= extent)) {
                throw Failure(VEXA_ERR_OUT_OF_BOUNDS, "range " + std::to_string(start) + ":" + std::to_string(stop) +
                                                          " out of bounds for extent " + std::to_string(extent) + axis);
            }
        }
        // Rounds up so that a partial last step still counts: 1:8 with step 3 gives (7 + 2) / 3 =
        // 3, the positions 1, 4 and 7.
        const std::size_t count = start < stop ? static_cast<std::size_t>((stop - start + step - 1) / step) : 0;
        out.push_back({static_cast<std::size_t>(std::max<int64_t>(start, 0)), static_cast<std::size_t>(step), count});
    }
    return out;
}

}  // namespace vexa
