/*
 * Prepares the boxes for plot states, saves states into them and hands out collection ids. open()
 * must run first, since saving and id generation throw when their box is not open. A saved state
 * goes to the data box under a key made of file, collection and plot id, while the overview box
 * lists the plots of each file by collection. The collection ids inside those keys also serve to
 * restore the id counter on opening.
 */
#include "plotengine/state_storage/plot_state_store.h"

#include <algorithm>
#include <stdexcept>

#include "core/folders.h"
#include "plotengine/state_storage/plot_state_adapters.h"

namespace sondrix::plotengine {

QString PlotStateStore::defaultFolder()
{
    // "user_data" and the suffix with no separator: the sibling folder that earlier runs wrote.
    return core::getUserDataDir() + QStringLiteral("'hive_store/");
}

void PlotStateStore::open(const QString& folder, core::BoxStore& store)
{
    store.init(folder);
    // Registration throws on a repeat, so this check lets the same store be opened again.
    if (!store.isAdapterRegistered(record_type::plotState)) {
        registerPlotStateAdapters(store);
    }
    for (const auto& name : {kPlotStatesDataBox, kPlotStatesOverviewBox, kNetCDF4SettingsBox}) {
        store.openBox(name);
    }
    keepCollectionIdsUnique(store);
}

void PlotStateStore::keepCollectionIdsUnique(core::BoxStore& store)
{
    // A settings box that was set aside or lost its last frame must not hand out ids that stored states
    // already carry: the counter resumes above the largest collection id in the state keys.
    std::int64_t largest = -1;
    for (const QString& key : store.openBox(kPlotStatesDataBox).keys()) {
        // fileId-collectionId-plotId; the file id may itself hold "-".
        const QStringList parts = key.split(QLatin1Char('-'));
        // Counting from the end copes with dashes in the file id: "run-7-3-12" splits into four
        // parts, and the last but one gives collection 3. Keys with fewer parts or a non-numeric
        // id leave ok false and are skipped.
        bool ok = false;
        const std::int64_t id = parts.size() >= 3 ? parts[parts.size() - 2].toLongLong(&ok) : 0;
        if (ok) {
            largest = std::max(largest, id);
        }
    }
    core::Box& settings = store.openBox(kNetCDF4SettingsBox);
    std::int64_t next = 0;
    try {
        next = settings.get(kPlotCollIdKey, core::BoxValue(std::int64_t{0})).toInt();
    } catch (const core::BoxFormatError&) {
        // An unreadable counter becomes -1, which is never above largest, so it is always
        // rewritten, as 0 when no state is stored.
        next = -1;
    }
    // The counter holds the next id to hand out. With 4 as the largest stored id, a counter of 2
    // becomes 5, while 9 stays.
    if (next <= largest) {
        settings.put(kPlotCollIdKey, core::BoxValue(largest + 1));
    }
}

core::Box& PlotStateStorageManager::box(const QString& name) const
{
    core::Box* b = store_.box(name);
    if (!b) {
        throw std::runtime_error("The plot-state store is not open: " + name.toStdString());
    }
    return *b;
}

QString PlotStateStorageManager::formatKey(const QString& fileId, std::int64_t collectionId, std::int64_t plotId)
{
    return fileId + QLatin1Char('-') + QString::number(collectionId) + QLatin1Char('-') + QString::number(plotId);
}

void PlotStateStorageManager::savePlotState(const QString& fileId, std::int64_t collectionId, std::int64_t plotId,
                                            const PlotState& state)
{
    auto& collections = overview_[fileId];
    auto& plotIds = collections[collectionId];
    // The overview is rewritten only when the plot is new to its collection; saving a known plot
    // again touches just the data box.
    if (std::find(plotIds.begin(), plotIds.end(), plotId) == plotIds.end()) {
        plotIds.push_back(plotId);
        core::BoxMap map;
        for (const auto& [coll, ids] : collections) {
            map.emplace_back(
                core::BoxValue(coll),
                core::BoxRecord::own(record_type::setInt, std::make_shared<const std::vector<std::int64_t>>(ids)));
        }
        box(kPlotStatesOverviewBox).put(fileId, std::move(map));
    }
    box(kPlotStatesDataBox)
        .put(formatKey(fileId, collectionId, plotId), core::BoxRecord::borrow(record_type::plotState, state));
}

std::int64_t plotCollIdGenerator(core::BoxStore& store)
{
    core::Box* settings = store.box(kNetCDF4SettingsBox);
    if (!settings) {
        throw std::runtime_error("The plot-state store is not open: " + kNetCDF4SettingsBox.toStdString());
    }
    // Returns the stored value and advances it: a counter of 5 gives 5 and leaves 6. The first id
    // is 0.
    const std::int64_t id = settings->get(kPlotCollIdKey, core::BoxValue(std::int64_t{0})).toInt();
    settings->put(kPlotCollIdKey, core::BoxValue(id + 1));
    return id;
}

}  // namespace sondrix::plotengine
