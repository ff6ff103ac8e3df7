#pragma once
// Finds the dataset being recorded: every second, the newest dataset of the selected scope in the local
// database becomes the live dataset while one of its files is being written; the live tab's writing mark
// follows it. Single-flight: a tick is skipped while the previous check still waits for the database.
// THREADING: main thread only.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QObject>

#include "browser/dataset_db.h"
#include "core/delay_timer.h"
#include "datasets/opened_datasets_notifier.h"
#include "datasets/single_flight.h"

namespace sondrix::datasets {

class LiveCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 1000;

    // The newest dataset of the scope by collection time with a ranking of 0 or more; none when none.
    using NewestDataset = std::function<QCoro::Task<browser::DatasetDBPtr>(QString scopeUuid)>;
    using ScopeSource = std::function<std::optional<QString>()>;
    // Where a changed dataset goes besides the live tab (the dataset list).
    using ListUpdate = std::function<void(browser::DatasetDBPtr)>;

    // Empty sources: the query selection's scope and the local database.
    LiveCheck(OpenedDatasetsNotifier& opened, ListUpdate listUpdate, ScopeSource scope = {}, NewestDataset newest = {},
              QObject* parent = nullptr);

    void start() { timer_.start(); }
    void stop() { timer_.stop(); }
    // One timer tick; false when skipped because the previous check still runs.
    bool tick();
    QCoro::Task<> check();

private:
    OpenedDatasetsNotifier& opened_;
    ListUpdate listUpdate_;
    ScopeSource scope_;
    NewestDataset newest_;
    SingleFlight flight_;
    core::DelayTimer timer_;
};

}  // namespace sondrix::datasets
