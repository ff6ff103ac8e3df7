#include "plotengine/storage/init_storage.h"

#include "core/box_store.h"
#include "plotengine/state_storage/plot_state_store.h"

namespace sondrix::plotengine {

QCoro::Task<> initStorage(QString folder)
{
    return initStorage(std::move(folder), core::BoxStore::instance());
}

QCoro::Task<> initStorage(QString folder, core::BoxStore& store)
{
    // Box files are read whole when opened; they are small, so this runs on the calling thread.
    PlotStateStore::open(folder, store);
    co_return;
}

}  // namespace sondrix::plotengine
