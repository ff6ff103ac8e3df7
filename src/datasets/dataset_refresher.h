#pragma once
// The periodic refreshes of a shown dataset: from the local database every second and from the server
// every three seconds, each only while `mayRun` says so (the panel is viewed and the machine is online),
// each single-flight. A refresh that changed the dataset reports it through `datasetChanged`.
// THREADING: main thread only.
#include <functional>

#include <QCoro/QCoroTask>
#include <QObject>

#include "browser/dataset_db.h"
#include "core/delay_timer.h"
#include "datasets/single_flight.h"

namespace sondrix::datasets {

class DatasetRefresher : public QObject {
    Q_OBJECT
public:
    static constexpr int localIntervalMs = 1000;
    static constexpr int remoteIntervalMs = 3000;

    using Step = std::function<QCoro::Task<>(browser::DatasetDBPtr dataset)>;
    struct Steps {
        // updateLocalDs, then syncRemoteToLocalIfMissing.
        Step local;
        // updateRemoteDsAndSyncToLocalDb.
        Step remote;
    };
    static Steps defaultSteps();

    DatasetRefresher(browser::DatasetDBPtr dataset, std::function<bool()> mayRun, Steps steps = defaultSteps(),
                     QObject* parent = nullptr);

    const browser::DatasetDBPtr& dataset() const { return dataset_; }
    void start();
    void stop();
    // One timer tick: starts a refresh unless one of its kind still runs or `mayRun` says no.
    bool tickLocal();
    bool tickRemote();
    // Awaitable refreshes (after the one under way, if any); nothing while `mayRun` says no.
    QCoro::Task<> refreshDatasetLocal();
    QCoro::Task<> refreshDatasetRemote();
    const SingleFlight& localFlight() const { return local_; }
    const SingleFlight& remoteFlight() const { return remote_; }

signals:
    void datasetChanged();

private:
    QCoro::Task<> refreshWith(Step step);

    browser::DatasetDBPtr dataset_;
    std::function<bool()> mayRun_;
    Steps steps_;
    SingleFlight local_;
    SingleFlight remote_;
    core::DelayTimer localTimer_;
    core::DelayTimer remoteTimer_;
};

}  // namespace sondrix::datasets
