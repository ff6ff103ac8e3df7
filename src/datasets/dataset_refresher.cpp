/*
 * Refreshes one dataset on two timers, one for local and one for remote data, and on request. Both
 * paths ask mayRun_ first, then go through the SingleFlight of their kind to refreshWith(), which
 * runs the step and emits datasetChanged() only if the dataset differs afterwards. The timers run
 * only between start() and stop().
 */
#include "datasets/dataset_refresher.h"

#include <QPointer>

namespace sondrix::datasets {

DatasetRefresher::Steps DatasetRefresher::defaultSteps()
{
    Steps s;
    s.local = [](browser::DatasetDBPtr dataset) -> QCoro::Task<> {
        co_await dataset->updateLocalDs();
        co_await dataset->syncRemoteToLocalIfMissing();
    };
    s.remote = [](browser::DatasetDBPtr dataset) -> QCoro::Task<> {
        co_await dataset->updateRemoteDsAndSyncToLocalDb();
    };
    return s;
}

DatasetRefresher::DatasetRefresher(browser::DatasetDBPtr dataset, std::function<bool()> mayRun, Steps steps,
                                   QObject* parent)
    : QObject(parent), dataset_(std::move(dataset)), mayRun_(std::move(mayRun)), steps_(std::move(steps))
{
    localTimer_.setInterval(localIntervalMs);
    remoteTimer_.setInterval(remoteIntervalMs);
    connect(&localTimer_, &core::DelayTimer::timeout, this, &DatasetRefresher::tickLocal);
    connect(&remoteTimer_, &core::DelayTimer::timeout, this, &DatasetRefresher::tickRemote);
}

void DatasetRefresher::start()
{
    localTimer_.start();
    remoteTimer_.start();
}

void DatasetRefresher::stop()
{
    localTimer_.stop();
    remoteTimer_.stop();
}

QCoro::Task<> DatasetRefresher::refreshWith(Step step)
{
    // This object may be destroyed while the step is suspended: the step works on a shared pointer
    // held by the coroutine, and self is checked before emitting.
    QPointer<DatasetRefresher> self(this);
    const browser::DatasetDBPtr dataset = dataset_;
    // The step changes the dataset in place, so the comparison needs a copy taken beforehand. If
    // the step throws, no signal is sent.
    const browser::DatasetDBPtr old = dataset->copyWith();
    co_await step(dataset);
    if (self && !browser::DatasetDB::areDatasetsEquivalent(*old, *dataset)) {
        emit self->datasetChanged();
    }
}

bool DatasetRefresher::tickLocal()
{
    // A missing predicate counts as a refusal, so an empty mayRun_ disables refreshing.
    if (!mayRun_ || !mayRun_()) {
        return false;
    }
    return local_.tryRun([this] { return refreshWith(steps_.local); });
}

bool DatasetRefresher::tickRemote()
{
    if (!mayRun_ || !mayRun_()) {
        return false;
    }
    return remote_.tryRun([this] { return refreshWith(steps_.remote); });
}

QCoro::Task<> DatasetRefresher::refreshDatasetLocal()
{
    if (!mayRun_ || !mayRun_()) {
        co_return;
    }
    QPointer<DatasetRefresher> self(this);
    // The work holds a QPointer instead of this, so if it starts after the refresher is gone it
    // does nothing.
    SingleFlight::Work work = [self]() -> QCoro::Task<> {
        if (self) {
            Step step = self->steps_.local;
            co_await self->refreshWith(std::move(step));
        }
    };
    co_await local_.run(std::move(work));
}

QCoro::Task<> DatasetRefresher::refreshDatasetRemote()
{
    if (!mayRun_ || !mayRun_()) {
        co_return;
    }
    QPointer<DatasetRefresher> self(this);
    SingleFlight::Work work = [self]() -> QCoro::Task<> {
        if (self) {
            Step step = self->steps_.remote;
            co_await self->refreshWith(std::move(step));
        }
    };
    co_await remote_.run(std::move(work));
}

}  // namespace sondrix::datasets
