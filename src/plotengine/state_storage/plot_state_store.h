#pragma once
// The plot-state store: the three boxes "NetCDF4PlotStatesData" (states by file, collection and plot id),
// "NetCDF4PlotStatesOverview" (which plots of a file were saved in this run) and "netCDF4Settings" (the
// next plot collection id), and the writer of states and overview.
// THREADING: main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include <QString>

#include "core/box_store.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

inline const QString kPlotStatesDataBox = QStringLiteral("NetCDF4PlotStatesData");
inline const QString kPlotStatesOverviewBox = QStringLiteral("NetCDF4PlotStatesOverview");
inline const QString kNetCDF4SettingsBox = QStringLiteral("netCDF4Settings");
inline const QString kPlotCollIdKey = QStringLiteral("PlotCollId");

class PlotStateStore {
public:
    // The store folder: beside "user_data", named "user_data'hive_store/".
    static QString defaultFolder();
    // Points the store at the folder, registers the record adapters (once per store) and opens the three
    // boxes in order. Throws (core::BoxFormatError and the like) when the folder or a box cannot be opened.
    // Afterwards "PlotCollId" lies above every collection id in the keys of the states box.
    static void open(const QString& folder, core::BoxStore& store = core::BoxStore::instance());

private:
    static void keepCollectionIdsUnique(core::BoxStore& store);
};

class PlotStateStorageManager {
public:
    explicit PlotStateStorageManager(core::BoxStore& store = core::BoxStore::instance()) : store_(store) {}

    // Stores the state under fileId-collectionId-plotId; the overview entry of the file is written when the
    // plot id is new to this run.
    void savePlotState(const QString& fileId, std::int64_t collectionId, std::int64_t plotId, const PlotState& state);
    static QString formatKey(const QString& fileId, std::int64_t collectionId, std::int64_t plotId);

    // file id -> collection id -> plot ids, in order of first save.
    const std::map<QString, std::map<std::int64_t, std::vector<std::int64_t>>>& overview() const { return overview_; }

private:
    core::Box& box(const QString& name) const;

    core::BoxStore& store_;
    std::map<QString, std::map<std::int64_t, std::vector<std::int64_t>>> overview_;
};

// The next plot collection id from "netCDF4Settings" (0 when none is stored); the one after it is stored.
std::int64_t plotCollIdGenerator(core::BoxStore& store = core::BoxStore::instance());

}  // namespace sondrix::plotengine
