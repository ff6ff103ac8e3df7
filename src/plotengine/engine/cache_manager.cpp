/*
 * Serves slices of HDF5 datasets to plots from arrays kept in memory and reads a dataset only when
 * no stored array has the request's key. CacheManager::open() finds or opens the file and dataset
 * and records the plot as a user; CacheItem::getData() then reads, masks, averages, reshapes and
 * stores the array. getUpdatedDatasetPlotIds() polls the datasets in use, and an advance clears
 * the item's arrays, so plots must ask again. Returned references point into the item's map: a new
 * request of the same plot, an advance or removePlotId() can end them.
 */
#include "plotengine/engine/cache_manager.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "arrays/array_generators.h"
#include "arrays/expressions/reductions.h"
#include "core/record_log.h"
#include "plotmodel/converters/array_values.h"
#include "plotmodel/processing/nan_limits.h"

namespace sondrix::plotengine {

bool eq(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b)
{
    return a == b;
}

namespace {

std::optional<std::vector<std::int64_t>> asIntList(const hdf5::AttrValue& value)
{
    // Any integer width, signed or not (writers store extents as unsigned 64-bit values).
    return value.integers();
}

// NaN-ignoring limits over the runs of one read; (NaN, NaN) while no number was seen.
struct ReadLimits {
    // NaN makes the comparison in the sink false until a first run brings numbers, so that run's
    // limits are taken as they are.
    std::pair<double, double> limits{std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::quiet_NaN()};
    std::int64_t seen = 0;

    hdf5::ValuesSink sink()
    {
        return [this](std::span<const double> run) {
            seen += static_cast<std::int64_t>(run.size());
            const auto [lo, hi] = plotmodel::nanMinMax(run);
            // The test is also true for NaN limits, so such a run leaves the limits found so far
            // alone.
            if (!(lo <= hi)) {
                return;
            }
            limits = limits.first <= limits.second ? std::pair{std::min(limits.first, lo), std::max(limits.second, hi)}
                                                   : std::pair{lo, hi};
        };
    }
    // Whether the limits are those of every value of `a` (a float64 array as read).
    bool covers(const arrays::NdArray& a) const { return a.dtype() == arrays::DType::float64 && seen == a.size(); }
};

bool isTrueText(const hdf5::AttrValue& value)
{
    return value.is<QString>() && value.get<QString>() == QStringLiteral("TRUE");
}

}  // namespace

CacheItem::CacheItem(hdf5::H5File& file, const QString& datasetName) : dataset_(file.openDataset(datasetName))
{
    const auto& attr = dataset_->attr();
    try {
        fills_ = readFillValues(attr);
    } catch (const std::exception&) {
        // A fill attribute the decoder cannot read names no value; the data stay readable.
        fills_ = {};
    }
    // Without the attribute completed_ stays true, the dataset counts as finished and isUpdated()
    // never refreshes it.
    if (attr.contains(QStringLiteral("completed"))) {
        completed_ = readCompleted();
        if (!completed_) {
            dataset_->markBeingWritten();
        }
        if (attr.contains(QStringLiteral("__cursor"))) {
            cursor_ = intListAttr(QStringLiteral("__cursor"));
        }
        if (attr.contains(QStringLiteral("__shape"))) {
            shape_ = intListAttr(QStringLiteral("__shape"));
        }
    }
}

std::optional<std::vector<std::int64_t>> CacheItem::intListAttr(const QString& name) const
{
    return asIntList(dataset_->attr()[name]);
}

bool CacheItem::readCompleted()
{
    // HDF5 1.10 cannot read back a variable-length string that a writer rewrote under single-writer mode
    // ("address of object past end of allocation"): such a file counts as still being written.
    try {
        return isTrueText(dataset_->attr()[QStringLiteral("completed")]);
    } catch (const std::exception& e) {
        completionError_ = QString::fromUtf8(e.what());
        return false;
    }
}

std::vector<std::int64_t> CacheItem::readableExtent() const
{
    // An extent of 100 x 20 with a "__shape" of 80 x 25 gives 80 x 20. Axes beyond the length of
    // "__shape" keep their extent, and a negative entry counts as 0.
    std::vector<std::int64_t> extent = dataset_->shape();
    if (shape_) {
        for (std::size_t i = 0; i < extent.size() && i < shape_->size(); ++i) {
            extent[i] = std::max<std::int64_t>(0, std::min(extent[i], (*shape_)[i]));
        }
    }
    return extent;
}

std::uint64_t CacheItem::requestKey(const std::vector<arrays::Slice>& slices, const std::vector<std::int64_t>& averaged,
                                    DataType dType)
{
    // The slices are hashed in axis order, and the type is part of the key, so equal slices asked
    // for as two types are stored as two arrays.
    std::uint64_t sliceHash = 17;
    for (const auto& s : slices) {
        sliceHash = combineHash(sliceHash, s.hash());
    }
    std::uint64_t averagedHash = 19;
    for (const auto a : averaged) {
        averagedHash = combineHash(averagedHash, static_cast<std::uint64_t>(a));
    }
    std::uint64_t key = combineHash(0, sliceHash);
    key = combineHash(key, averagedHash);
    return combineHash(key, static_cast<std::uint64_t>(dType));
}

namespace {

// The axes a slice of one element drops from the result, as positions in the averaged result.
std::vector<std::int64_t> droppedAxes(const std::vector<arrays::Slice>& slices,
                                      const std::vector<std::int64_t>& averagedAxes)
{
    std::vector<std::int64_t> dropped;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const auto& s = slices[i];
        const auto axis = static_cast<std::int64_t>(i);
        if (s.stop() && *s.stop() - s.start() == 1 &&
            std::find(averagedAxes.begin(), averagedAxes.end(), axis) == averagedAxes.end()) {
            // Averaging has already removed its axes, so later positions move down: with axis 1
            // averaged and axis 2 cut to [5, 6), one averaged axis lies before it and position 1
            // is dropped.
            const auto before =
                std::count_if(averagedAxes.begin(), averagedAxes.end(), [&](auto a) { return a < axis; });
            dropped.push_back(axis - before);
        }
    }
    return dropped;
}

// Reads the slices, masks the fill values where values are read (before averaging) and averages over the
// axes. The limits of values kept as read are worked out run by run while each run is in the processor's
// cache; fill values masked after the read would still count there, so such a dataset works them out later.
arrays::NdArray readValues(hdf5::H5Dataset& dataset, const FillValues& fills, const std::vector<arrays::Slice>& slices,
                           const std::vector<std::int64_t>& averagedAxes, ReadLimits& limits)
{
    arrays::IndexList index(slices.begin(), slices.end());
    const bool limitsWhileReading = averagedAxes.empty() && fills.empty();
    arrays::NdArray read = limitsWhileReading ? dataset.getSlices(arrays::Index(index), limits.sink())
                                              : dataset.getSlices(arrays::Index(index));
    maskFillValues(read, fills);
    return averagedAxes.empty() ? arrays::asarray(std::move(read))
                                : arrays::asarray(arrays::nanmean(read, averagedAxes));
}

// Drops the given axes (highest first) from the shape, keeping at least one, and converts integers to reals:
// every use computes on reals, converted here once instead of on every render.
void finishShape(arrays::NdArray& result, std::vector<std::int64_t> dropped)
{
    std::vector<std::int64_t> shape = result.shape();
    // Erasing a low axis first would shift the others: for shape (4, 1, 1) and axes 1 and 2,
    // erasing 1 leaves (4, 1), where axis 2 no longer exists. From the highest down the result is
    // (4).
    std::sort(dropped.begin(), dropped.end(), std::greater<>());
    for (const auto axis : dropped) {
        if (axis >= 0 && axis < static_cast<std::int64_t>(shape.size())) {
            shape.erase(shape.begin() + axis);
        }
    }
    // A request for a single point drops every axis; its one value is kept as shape (1).
    if (shape.empty()) {
        shape.push_back(result.size());
    }
    if (shape != result.shape()) {
        result.reshape(shape);
    }
    if (arrays::isInteger(result.dtype())) {
        arrays::NdArray reals = makeArray(RealValues(result).span(), result.shape());
        result = std::move(reals);
    }
}

}  // namespace

void CacheItem::trackRequest(std::int64_t plotId, std::uint64_t key)
{
    const auto previous = requests_.find(plotId);
    if (previous == requests_.end() || previous->second == key) {
        requests_[plotId] = key;
        return;
    }
    // The plot's own entry is overwritten before the search, or it would still count as a holder.
    // If plots 1 and 2 share a key and plot 1 moves on, the array stays for plot 2; when plot 2
    // moves on as well, it is erased.
    const std::uint64_t oldKey = previous->second;
    previous->second = key;
    const bool stillHeld =
        std::any_of(requests_.begin(), requests_.end(), [&](const auto& r) { return r.second == oldKey; });
    if (!stillHeld) {
        arrays_.erase(oldKey);
    }
}

void CacheItem::boundSlices(std::vector<arrays::Slice>& slices, const std::vector<std::int64_t>& extent) const
{
    if (slices.empty()) {
        for (int i = 0; i < dataset_->ndim(); ++i) {
            slices.emplace_back(0, std::nullopt, 1);
        }
    }
    // The caller's extent takes precedence; a dataset without "__shape" and without a caller's
    // extent has no bound here, and its slices pass through as given.
    std::vector<std::int64_t> bound = extent;
    if (bound.empty() && shape_ && !shape_->empty()) {
        bound = readableExtent();
    }
    for (std::size_t i = 0; i < slices.size() && i < bound.size(); ++i) {
        const auto& s = slices[i];
        // With a caller's extent of 80, [70, 100) becomes [70, 80), while [90, 100) starts past
        // the end and is left alone. When the bound comes from "__shape", only open slices are
        // closed and explicit stops stay.
        if (!s.stop() || (!extent.empty() && *s.stop() > bound[i] && s.start() < bound[i])) {
            slices[i] = arrays::Slice(s.start(), bound[i], s.step());
        }
    }
}

const SharedArray& CacheItem::getData(std::int64_t plotId, std::vector<arrays::Slice> slices,
                                      const std::vector<std::int64_t>& averagedAxes, DataType dType,
                                      const std::vector<std::int64_t>& extent)
{
    // Taken from the slices as passed, before boundSlices() rewrites them. The extent goes into
    // the key because the same open slice read at 80 and at 100 gives different arrays.
    std::uint64_t key = requestKey(slices, averagedAxes, dType);
    for (const auto n : extent) {
        key = combineHash(key, static_cast<std::uint64_t>(n));
    }
    // Recorded before the lookup and the read. If the read throws, the key has no array, and the
    // next equal request reads again.
    trackRequest(plotId, key);
    if (const auto found = arrays_.find(key); found != arrays_.end()) {
        return found->second;
    }
    // Must precede boundSlices(): an open slice on an axis of length 1 would become [0, 1) there
    // and its axis would be dropped, although the caller asked for the whole axis.
    std::vector<std::int64_t> dropped = droppedAxes(slices, averagedAxes);
    boundSlices(slices, extent);
    // Counts the whole dataset rather than the slices: 8000 x 8000 elements are refused even for a
    // single row.
    std::int64_t total = 1;
    for (const auto n : dataset_->shape()) {
        total *= n;
    }
    if (total > kMaxDatasetElements) {
        throw std::length_error("The dataset exceeds the maximum size of 50 million elements");
    }
    ReadLimits limits;
    arrays::NdArray result = readValues(*dataset_, fills_, slices, averagedAxes, limits);
    finishShape(result, std::move(dropped));
    // After averaging or masking no run was counted, so a non-empty array is stored without ready
    // limits.
    if (limits.covers(result)) {
        return arrays_.insert_or_assign(key, SharedArray(std::move(result), limits.limits)).first->second;
    }
    return arrays_.insert_or_assign(key, SharedArray(std::move(result))).first->second;
}

bool CacheItem::isUpdated()
{
    if (completed_) {
        return false;
    }
    // The attributes below are read after the refresh, and "__shape" is renewed even when the
    // cursor stands still, as readableExtent() uses it.
    dataset_->refresh();
    if (shape_ && !shape_->empty()) {
        auto shape = intListAttr(QStringLiteral("__shape"));
        if (!shape) {
            throw std::runtime_error("\"__shape\" is no longer a list of integers");
        }
        shape_ = std::move(shape);
    }
    if (!cursor_ || cursor_->empty()) {
        return false;
    }
    auto cursor = intListAttr(QStringLiteral("__cursor"));
    if (!cursor) {
        throw std::runtime_error("\"__cursor\" is no longer a list of integers");
    }
    if (eq(*cursor, *cursor_)) {
        return false;
    }
    // Read again only after the cursor has moved. The call that finds the dataset completed still
    // returns true, so plots are told of the last advance, and later calls return at the top.
    completed_ = readCompleted();
    cursor_ = std::move(cursor);
    // Keys and arrays go together: a key left behind would name an array that no longer exists.
    requests_.clear();
    arrays_.clear();
    return true;
}

CacheManager::~CacheManager()
{
    // Each file has its own try block, so one failed close does not stop the others, and no
    // exception leaves the destructor.
    for (auto& [path, file] : files_) {
        try {
            file->close();
        } catch (...) {
            // the library is going away with the worker; nothing more can be done here
        }
    }
}

const SharedArray& CacheManager::getData(std::int64_t plotId, const QString& filePath, const QString& datasetName,
                                         std::vector<arrays::Slice> slices,
                                         const std::vector<std::int64_t>& averagedAxes, DataType dType,
                                         const std::vector<std::int64_t>& extent)
{
    return open(plotId, filePath, datasetName).getData(plotId, std::move(slices), averagedAxes, dType, extent);
}

void CacheManager::reportCompletionError(const QString& path, CacheItem& item)
{
    const std::optional<QString> error = item.takeCompletionError();
    if (!error || !completionReported_.insert(path).second) {
        return;
    }
    core::NamedLogger::get(QStringLiteral("netcdf4_agent"))
        .warning(QStringLiteral("The end of writing cannot be seen in %1: the attribute \"completed\" of %2 cannot be "
                                "read, so the file is followed as long as it is shown")
                     .arg(path, item.dataset().path()),
                 *error);
}

CacheItem& CacheManager::open(std::int64_t plotId, const QString& filePath, const QString& datasetName)
{
    auto* file = files_.find(filePath);
    if (!file) {
        // Opened before the map gets its entry: a throw here would otherwise leave a null file
        // that later calls find.
        auto opened = hdf5::H5File::open(filePath);
        file = &files_[filePath];
        *file = std::move(opened);
    }
    // A user is recorded only once its dataset has opened, so no user is left without a cache item.
    auto& items = items_[filePath];
    auto* entry = items.find(datasetName);
    if (!entry) {
        auto created = std::make_unique<CacheItem>(**file, datasetName);
        entry = &items[datasetName];
        *entry = std::move(created);
        reportCompletionError(filePath, **entry);
    }
    auto& plotIds = users_[filePath][datasetName];
    if (std::find(plotIds.begin(), plotIds.end(), plotId) == plotIds.end()) {
        plotIds.push_back(plotId);
    }
    return **entry;
}

std::vector<std::int64_t> CacheManager::getUpdatedDatasetPlotIds()
{
    std::vector<std::int64_t> result;
    for (auto& [path, datasets] : users_) {
        auto* items = items_.find(path);
        for (auto& [name, plotIds] : datasets) {
            auto* entry = items ? items->find(name) : nullptr;
            if (!entry) {
                continue;
            }
            const bool updated = (*entry)->isUpdated();
            reportCompletionError(path, **entry);
            if (!updated) {
                continue;
            }
            for (const auto id : plotIds) {
                if (std::find(result.begin(), result.end(), id) == result.end()) {
                    result.push_back(id);
                }
            }
        }
    }
    return result;
}

void CacheManager::removePlotId(std::int64_t plotId)
{
    std::vector<QString> closedFiles;
    for (auto& [path, file] : files_) {
        auto* datasets = users_.find(path);
        auto* items = items_.find(path);
        if (datasets) {
            // Names are collected first because erasing from the map's vector would invalidate the
            // running loop.
            std::vector<QString> unused;
            for (auto& [name, plotIds] : *datasets) {
                std::erase(plotIds, plotId);
                if (plotIds.empty()) {
                    unused.push_back(name);
                }
            }
            for (const auto& name : unused) {
                if (items) {
                    if (auto* entry = items->find(name)) {
                        (*entry)->dataset().close();
                    }
                    items->erase(name);
                }
                datasets->erase(name);
            }
        }
        // A file whose only dataset failed to open has no users either and is closed here,
        // whichever plot is removed.
        if (!datasets || datasets->empty()) {
            items_.erase(path);
            users_.erase(path);
            file->close();
            closedFiles.push_back(path);
        }
    }
    for (const auto& path : closedFiles) {
        files_.erase(path);
    }
}

bool CacheManager::isFileOpen(const QString& path) const
{
    // OrderedMap::find() is not const, so a const method has to search by hand.
    for (const auto& [p, f] : files_) {
        if (p == path) {
            return true;
        }
    }
    return false;
}

CacheItem* CacheManager::item(const QString& path, const QString& datasetName)
{
    // The cache owns the item; the pointer survives added datasets, as each item is on the heap,
    // but not the removal of its last plot.
    auto* items = items_.find(path);
    auto* entry = items ? items->find(datasetName) : nullptr;
    return entry ? entry->get() : nullptr;
}

}  // namespace sondrix::plotengine
