#include "hdf5/read/direct_chunk_read.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <hdf5.h>
#include <zlib.h>

namespace sondrix::hdf5 {

namespace {

constexpr unsigned kMaxWorkers = 8;
// A worker is worth starting for about this many bytes of elements; below it the calling thread inflates.
constexpr std::size_t kBytesPerWorker = std::size_t(4) << 20;

// The chunk grid of a dataset: chunk extents, chunks per axis, bytes of one full chunk.
struct Grid {
    std::vector<hsize_t> dims;
    std::vector<hsize_t> chunk;
    std::vector<hsize_t> counts;
    std::size_t elementSize = 0;
    std::size_t chunkBytes = 0;
    std::size_t chunkCount = 1;

    std::vector<hsize_t> offsetOf(std::size_t n) const
    {
        std::vector<hsize_t> offset(dims.size());
        for (std::size_t a = dims.size(); a-- > 0;) {
            offset[a] = (n % counts[a]) * chunk[a];
            n /= counts[a];
        }
        return offset;
    }
};

struct RawChunk {
    std::size_t index = 0;
    std::uint32_t filters = 0;  // bit 0 set: the deflate filter was skipped for this chunk
    std::vector<unsigned char> bytes;
};

// Raw chunks handed from the reading thread to the inflating ones; holds at most `capacity` at a time.
class ChunkQueue {
public:
    explicit ChunkQueue(std::size_t capacity) : capacity_(capacity) {}

    void push(RawChunk chunk)
    {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return queue_.size() < capacity_; });
        queue_.push_back(std::move(chunk));
        items_.notify_one();
    }
    std::optional<RawChunk> pop()
    {
        std::unique_lock lock(mutex_);
        items_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) {
            return std::nullopt;
        }
        RawChunk chunk = std::move(queue_.front());
        queue_.pop_front();
        space_.notify_one();
        return chunk;
    }
    void close()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        items_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable items_;
    std::condition_variable space_;
    std::deque<RawChunk> queue_;
    std::size_t capacity_;
    bool closed_ = false;
};

// Whether the dataset is stored in chunks under deflate alone, of a fixed extent equal to grid.dims and of
// the memory type; fills in grid.chunk and grid.elementSize.
bool readDeflatedChunkLayout(hid datasetId, hid memoryType, const std::vector<std::int64_t>& extent, Grid& grid)
{
    bool ok = false;
    H5E_BEGIN_TRY
    {
        const hid_t plist = H5Dget_create_plist(datasetId);
        const hid_t space = H5Dget_space(datasetId);
        const hid_t fileType = H5Dget_type(datasetId);
        const int rank = static_cast<int>(extent.size());
        std::vector<hsize_t> current(extent.size());
        std::vector<hsize_t> maxDims(extent.size());
        grid.chunk.resize(extent.size());
        unsigned flags = 0;
        std::size_t cdNelmts = 0;
        ok = plist >= 0 && space >= 0 && fileType >= 0 && H5Pget_layout(plist) == H5D_CHUNKED &&
             H5Pget_chunk(plist, rank, grid.chunk.data()) == rank && H5Pget_nfilters(plist) == 1 &&
             H5Pget_filter2(plist, 0, &flags, &cdNelmts, nullptr, 0, nullptr, nullptr) == H5Z_FILTER_DEFLATE &&
             H5Sget_simple_extent_dims(space, current.data(), maxDims.data()) == rank && current == grid.dims &&
             maxDims == current && H5Tequal(fileType, memoryType) > 0;
        grid.elementSize = ok ? H5Tget_size(memoryType) : 0;
        if (fileType >= 0) {
            H5Tclose(fileType);
        }
        if (space >= 0) {
            H5Sclose(space);
        }
        if (plist >= 0) {
            H5Pclose(plist);
        }
    }
    H5E_END_TRY
    return ok && grid.elementSize != 0;
}

// The grid of a dataset the direct path can read exactly, or none.
std::optional<Grid> directGrid(hid datasetId, hid memoryType, const std::vector<std::int64_t>& extent)
{
    if (extent.empty()) {
        return std::nullopt;
    }
    Grid grid;
    grid.dims.assign(extent.begin(), extent.end());
    if (!readDeflatedChunkLayout(datasetId, memoryType, extent, grid)) {
        return std::nullopt;
    }
    grid.chunkBytes = grid.elementSize;
    for (std::size_t a = 0; a < grid.dims.size(); ++a) {
        if (grid.chunk[a] == 0 || grid.dims[a] == 0) {
            return std::nullopt;
        }
        grid.counts.push_back((grid.dims[a] + grid.chunk[a] - 1) / grid.chunk[a]);
        grid.chunkCount *= grid.counts.back();
        grid.chunkBytes *= grid.chunk[a];
    }
    return grid;
}

// Inflates one chunk into `scratch` (a full chunk) and copies its part inside the extent into `out`.
bool placeChunk(const Grid& grid, const RawChunk& raw, std::vector<unsigned char>& scratch, unsigned char* out)
{
    const unsigned char* source = raw.bytes.data();
    if ((raw.filters & 1U) == 0) {
        uLongf size = grid.chunkBytes;
        if (uncompress(scratch.data(), &size, raw.bytes.data(), raw.bytes.size()) != Z_OK || size != grid.chunkBytes) {
            return false;
        }
        source = scratch.data();
    } else if (raw.bytes.size() != grid.chunkBytes) {
        return false;
    }
    const std::size_t rank = grid.dims.size();
    const std::vector<hsize_t> offset = grid.offsetOf(raw.index);
    std::vector<hsize_t> valid(rank);
    for (std::size_t a = 0; a < rank; ++a) {
        valid[a] = std::min(grid.chunk[a], grid.dims[a] - offset[a]);
    }
    // Row by row along the last axis; an edge chunk keeps only its part inside the extent.
    const std::size_t rowBytes = valid[rank - 1] * grid.elementSize;
    std::vector<hsize_t> at(rank, 0);
    while (true) {
        std::size_t inChunk = 0;
        std::size_t inOut = 0;
        for (std::size_t a = 0; a < rank; ++a) {
            inChunk = inChunk * grid.chunk[a] + at[a];
            inOut = inOut * grid.dims[a] + offset[a] + at[a];
        }
        std::memcpy(out + inOut * grid.elementSize, source + inChunk * grid.elementSize, rowBytes);
        std::size_t a = rank - 1;
        while (a-- > 0) {
            if (++at[a] < valid[a]) {
                break;
            }
            at[a] = 0;
        }
        if (a == static_cast<std::size_t>(-1)) {
            return true;
        }
    }
}

bool readRaw(hid datasetId, const Grid& grid, std::size_t index, RawChunk& raw)
{
    const std::vector<hsize_t> offset = grid.offsetOf(index);
    hsize_t stored = 0;
    herr_t status = -1;
    H5E_BEGIN_TRY
    {
        status = H5Dget_chunk_storage_size(datasetId, offset.data(), &stored);
    }
    H5E_END_TRY
    // An unallocated chunk holds fill values, which the library's own read supplies.
    if (status < 0 || stored == 0) {
        return false;
    }
    raw.index = index;
    raw.bytes.resize(stored);
    H5E_BEGIN_TRY
    {
        status = H5Dread_chunk(datasetId, H5P_DEFAULT, offset.data(), &raw.filters, raw.bytes.data());
    }
    H5E_END_TRY
    return status >= 0;
}

bool readChunksInOrder(hid datasetId, const Grid& grid, unsigned char* out)
{
    std::vector<unsigned char> scratch(grid.chunkBytes);
    RawChunk raw;
    for (std::size_t i = 0; i < grid.chunkCount; ++i) {
        if (!readRaw(datasetId, grid, i, raw) || !placeChunk(grid, raw, scratch, out)) {
            return false;
        }
    }
    return true;
}

// This thread reads the raw chunks (the library reads on one thread at a time) and up to `wanted` workers
// inflate and place them; false when any chunk fails or no worker starts.
bool readChunksInParallel(hid datasetId, const Grid& grid, unsigned char* out, std::size_t wanted)
{
    ChunkQueue queue(2 * wanted);
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            std::vector<unsigned char> scratch(grid.chunkBytes);
            while (std::optional<RawChunk> raw = queue.pop()) {
                if (!failed.load(std::memory_order_relaxed) && !placeChunk(grid, *raw, scratch, out)) {
                    failed = true;
                }
            }
        } catch (...) {
            failed = true;
            while (queue.pop()) {
            }
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < wanted; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (workers.empty()) {
        return false;
    }
    try {
        for (std::size_t i = 0; i < grid.chunkCount && !failed; ++i) {
            RawChunk raw;
            if (!readRaw(datasetId, grid, i, raw)) {
                failed = true;
                break;
            }
            queue.push(std::move(raw));
        }
    } catch (...) {
        failed = true;
    }
    queue.close();
    for (std::thread& w : workers) {
        w.join();
    }
    return !failed;
}

}  // namespace

bool readWholeByDirectChunks(hid datasetId, hid memoryType, const std::vector<std::int64_t>& dims, void* buffer)
{
    const std::optional<Grid> found = directGrid(datasetId, memoryType, dims);
    if (!found) {
        return false;
    }
    const Grid& grid = *found;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t totalBytes = grid.elementSize;
    for (const hsize_t d : grid.dims) {
        totalBytes *= d;
    }
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t wanted =
        std::min<std::size_t>({kMaxWorkers, cores, grid.chunkCount, totalBytes / kBytesPerWorker});
    try {
        return wanted <= 1 ? readChunksInOrder(datasetId, grid, out)
                           : readChunksInParallel(datasetId, grid, out, wanted);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace sondrix::hdf5
