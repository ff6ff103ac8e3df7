/*
 * Polls for a dataset that is being written and passes what it finds to the opened tabs and the
 * list callback. Each timer tick goes through the single-flight guard into check, which reads the
 * scope, waits for the newest dataset and compares it with the live tab.
 */
#include "datasets/live_check.h"

#include <iostream>

#include <QPointer>

#include "browser/local_db_manager.h"
#include "browser/query_selection.h"
#include "localdb/dataset_dao.h"

namespace sondrix::datasets {

namespace {

QCoro::Task<browser::DatasetDBPtr> newestLocalDataset(QString scopeUuid)
{
    localdb::DatasetQuery query;
    query.scopeUuids = QStringList{scopeUuid};
    query.limit = 1;
    query.offset = 0;
    // The query sets no order here, so the one row taken is the newest only as far as the DAO
    // sorts that way.
    auto rows = co_await browser::LocalDbManager::instance().datasetDao().getDatasetScopeFileAttrs(query);
    if (rows.empty()) {
        co_return browser::DatasetDBPtr();
    }
    co_return browser::DatasetDB::fromLocalDataset(std::move(rows.front()));
}

}  // namespace

LiveCheck::LiveCheck(OpenedDatasetsNotifier& opened, ListUpdate listUpdate, ScopeSource scope, NewestDataset newest,
                     QObject* parent)
    : QObject(parent),
      opened_(opened),
      listUpdate_(std::move(listUpdate)),
      scope_(std::move(scope)),
      newest_(std::move(newest))
{
    if (!scope_) {
        scope_ = [] { return browser::QuerySelectionNotifier::instance().selectedScopeUuid(); };
    }
    if (!newest_) {
        newest_ = newestLocalDataset;
    }
    timer_.setInterval(intervalMs);
    connect(&timer_, &core::DelayTimer::timeout, this, &LiveCheck::tick);
}

bool LiveCheck::tick()
{
    return flight_.tryRun([this] { return check(); });
}

QCoro::Task<> LiveCheck::check()
{
    const std::optional<QString> scope = scope_();
    if (!scope) {
        co_return;
    }
    // This object may be destroyed during the wait, so self is tested before any member is used
    // again.
    QPointer<LiveCheck> self(this);
    const QString scopeUuid = *scope;
    // The copy lives in the coroutine frame, so the callable and its captures outlast the wait
    // even if this object goes.
    const NewestDataset newest = newest_;
    const browser::DatasetDBPtr dataset = co_await newest(scopeUuid);
    if (!self || !dataset) {
        co_return;
    }
    const bool writing = dataset->isAnyFileWriting();
    // Read after the wait, because the live tab may have changed meanwhile.
    const auto live = opened_.liveDataset();
    if (writing && (!live || live->dataset()->uuid != dataset->uuid)) {
        std::cout << "updating live dataset" << std::endl;
        opened_.updateLiveDataset(dataset);
        if (listUpdate_) {
            listUpdate_(dataset);
        }
        // Nothing is left to do for the mark: the new live tab works out isWriting from the
        // dataset itself.
        co_return;
    }
    // The same dataset started or stopped being written. Its tab object is kept, with its panel
    // and focus scope, and only the mark changes.
    if (live && live->dataset()->uuid == dataset->uuid && live->isWriting != writing) {
        if (listUpdate_) {
            listUpdate_(dataset);
        }
        opened_.setLiveWriting(writing);
    }
}

}  // namespace sondrix::datasets
