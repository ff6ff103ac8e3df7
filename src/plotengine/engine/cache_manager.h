#pragma once
// The worker's cache of open data files, open datasets and the arrays read from them, keyed by file path
// and dataset path. It also follows live datasets (marked by a "completed" attribute that is not "TRUE")
// and tells which plots read a dataset that has advanced since.
// THREADING: plot engine worker thread only (it owns every HDF5 object it holds); no locks.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>

#include "arrays/base/ndarray.h"
#include "arrays/base/slice.h"
#include "hdf5/h5_file.h"
#include "plotengine/engine/fill_values.h"
#include "plotmodel/converters/raw_data.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

// The most elements a dataset may hold (its whole current extent) for any read through the cache.
inline constexpr std::int64_t kMaxDatasetElements = 50'000'000;

// Element-wise equality of two integer lists.
bool eq(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

// An insertion-ordered map of small size; the cache keeps the order of first use.
template <typename K, typename V>
class OrderedMap {
public:
    V* find(const K& key)
    {
        for (auto& [k, v] : entries_) {
            if (k == key) {
                return &v;
            }
        }
        return nullptr;
    }
    V& operator[](const K& key)
    {
        if (V* v = find(key)) {
            return *v;
        }
        entries_.emplace_back(key, V{});
        return entries_.back().second;
    }
    void erase(const K& key)
    {
        std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<std::pair<K, V>> entries_;
};

class CacheItem {
public:
    // Opens the dataset and reads its live attributes.
    CacheItem(hdf5::H5File& file, const QString& datasetName);

    // The array of this plot's request (new or shared with another plot's equal request), read only; an
    // integer dataset is kept as 64-bit reals, converted once when read. Elements equal to a fill value are
    // NaN (masked before averaging). `extent` (one entry per axis) is how far the caller reads: a slice
    // without a stop ends there and one reaching past it is cut there; without it, a live dataset's slices
    // end at its readable extent. Throws the size limit error, and the errors of reading.
    const SharedArray& getData(std::int64_t plotId, std::vector<arrays::Slice> slices,
                               const std::vector<std::int64_t>& averagedAxes, DataType dType,
                               const std::vector<std::int64_t>& extent = {});
    // Whether the live dataset has advanced (a new "__cursor"); forgets every array then.
    bool isUpdated();
    // How far each axis can be read now: the extent of the last refresh, cut at "__shape" where that is
    // known. A writer may rewrite "__shape" before it flushes the extent, so "__shape" alone can lie ahead.
    std::vector<std::int64_t> readableExtent() const;
    // Why "completed" could not be read, once: the dataset then counts as still being written.
    std::optional<QString> takeCompletionError() { return std::exchange(completionError_, std::nullopt); }

    hdf5::H5Dataset& dataset() { return *dataset_; }
    bool completed() const { return completed_; }
    const std::optional<std::vector<std::int64_t>>& cursor() const { return cursor_; }
    const std::optional<std::vector<std::int64_t>>& shape() const { return shape_; }
    std::size_t arrayCount() const { return arrays_.size(); }

    static std::uint64_t requestKey(const std::vector<arrays::Slice>& slices, const std::vector<std::int64_t>& averaged,
                                    DataType dType);

private:
    std::optional<std::vector<std::int64_t>> intListAttr(const QString& name) const;
    bool readCompleted();
    // Notes that `plotId` now reads `key`; an array no plot reads any more is dropped.
    void trackRequest(std::int64_t plotId, std::uint64_t key);
    // Whole slices for an empty list; each slice bounded by the extent the caller reads at, else a live
    // dataset's readable extent.
    void boundSlices(std::vector<arrays::Slice>& slices, const std::vector<std::int64_t>& extent) const;

    std::shared_ptr<hdf5::H5Dataset> dataset_;
    std::unordered_map<std::uint64_t, SharedArray> arrays_;
    std::map<std::int64_t, std::uint64_t> requests_;
    bool completed_ = true;
    std::optional<std::vector<std::int64_t>> cursor_;
    std::optional<std::vector<std::int64_t>> shape_;
    FillValues fills_;
    std::optional<QString> completionError_;
};

class CacheManager {
public:
    CacheManager() = default;
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;
    ~CacheManager();

    const SharedArray& getData(std::int64_t plotId, const QString& filePath, const QString& datasetName,
                               std::vector<arrays::Slice> slices = {},
                               const std::vector<std::int64_t>& averagedAxes = {}, DataType dType = DataType::double_,
                               const std::vector<std::int64_t>& extent = {});
    // The dataset's cache item, opened (with its file) on first use and recorded as read by the plot; nothing
    // is read from it.
    CacheItem& open(std::int64_t plotId, const QString& filePath, const QString& datasetName);
    // Plot ids of every dataset that has advanced, in the order their users were first recorded.
    std::vector<std::int64_t> getUpdatedDatasetPlotIds();
    // Forgets the plot; closes datasets no plot reads any more, then files without datasets.
    void removePlotId(std::int64_t plotId);

    bool isFileOpen(const QString& path) const;
    // Null when the dataset is not open.
    CacheItem* item(const QString& path, const QString& datasetName);
    std::size_t openFileCount() const { return files_.size(); }

private:
    // Records once per file why its completion cannot be seen.
    void reportCompletionError(const QString& path, CacheItem& item);

    OrderedMap<QString, std::shared_ptr<hdf5::H5File>> files_;
    OrderedMap<QString, OrderedMap<QString, std::unique_ptr<CacheItem>>> items_;
    OrderedMap<QString, OrderedMap<QString, std::vector<std::int64_t>>> users_;
    std::set<QString> completionReported_;
};

}  // namespace sondrix::plotengine
