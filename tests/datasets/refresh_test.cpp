/*
 * Drives DatasetRefresher and LiveCheck with substitute steps, to fix when they run, when they
 * skip and what they change. Gate holds a step in the middle of its work, so a test can tick again
 * or await another refresh while the first is still under way. FakeTimers replaces waiting by
 * explicit advances, and runTask or waitUntil lets the coroutines finish before their results are
 * read.
 */
#include <memory>
#include <vector>

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "datasets/dataset_refresher.h"
#include "datasets/live_check.h"
#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace ds = sondrix::datasets;
using sondrix::browser::DatasetDB;
using sondrix::browser::DatasetDBPtr;

namespace {

// Work that waits until the test releases it. Each wait is a future of its own: a Qt signal would do, but
// QObject's own signals are private ones, whose hidden argument the coroutine adaptor binds to null.
struct Gate {
    QCoro::Task<> wait()
    {
        ++entered;
        // The promise is shared between this coroutine and the pending list, so it stays alive
        // until it has been finished and the wait has gone on.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        pending.push_back(promise);
        const QFuture<void> released = promise->future();
        co_await released;
    }
    // Releases every wait under way; they go on from the event loop.
    void open()
    {
        ++opened;
        for (const auto& promise : pending) {
            promise->finish();
        }
        // Emptying the list makes the next open() release only waits that began after this one.
        pending.clear();
    }
    std::vector<std::shared_ptr<QPromise<void>>> pending;
    int entered = 0;
    int opened = 0;
};

// Gives the dataset a single local file, whose status alone tells whether the dataset is being
// written. The uuid serves as the name too.
DatasetDBPtr dataset(const QString& uuid, bool writing, qint64 modifiedSeconds = 0)
{
    auto d = std::make_shared<DatasetDB>();
    d->uuid = uuid;
    d->name = uuid;
    d->modified = sondrix::rest::UtcDateTime::fromSecondsSinceEpoch(modifiedSeconds);
    auto bundle = std::make_shared<sondrix::localdb::DatasetScopeFileAttr>();
    sondrix::localdb::File f;
    f.status = writing ? sondrix::localdb::FileStatus::writing : sondrix::localdb::FileStatus::complete;
    bundle->files.push_back(f);
    d->localDataset = bundle;
    return d;
}

// Steps that only count their runs.
ds::DatasetRefresher::Steps countingSteps(int& local, int& remote)
{
    ds::DatasetRefresher::Steps steps;
    // The counters are captured by reference and must outlive the steps. A caller may pass the
    // same int twice to count local and remote runs together.
    steps.local = [&local](DatasetDBPtr) -> QCoro::Task<> {
        ++local;
        co_return;
    };
    steps.remote = [&remote](DatasetDBPtr) -> QCoro::Task<> {
        ++remote;
        co_return;
    };
    return steps;
}

TEST(DatasetRefresherTest, ATickWhileTheSlowRefreshWaitsIsSkipped)
{
    Gate gate;
    int calls = 0;
    ds::DatasetRefresher::Steps steps;
    steps.local = [&](DatasetDBPtr d) -> QCoro::Task<> {
        // Copied into the coroutine before the wait, so the run keeps its own number even if calls
        // grows meanwhile.
        const int mine = ++calls;
        co_await gate.wait();
        d->modified = sondrix::rest::UtcDateTime::fromSecondsSinceEpoch(qint64(mine));
    };
    steps.remote = [](DatasetDBPtr) -> QCoro::Task<> { co_return; };
    ds::DatasetRefresher refresher(
        dataset(QStringLiteral("d"), false), [] { return true; }, steps);
    QSignalSpy changed(&refresher, &ds::DatasetRefresher::datasetChanged);

    EXPECT_TRUE(refresher.tickLocal());
    EXPECT_FALSE(refresher.tickLocal());  // the first still waits
    EXPECT_EQ(calls, 1);
    gate.open();
    // Opening the gate does not finish the run at once; the event loop has to turn before the
    // result can be checked.
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return !refresher.localFlight().isRunning(); }));
    EXPECT_EQ(changed.count(), 1);
    // The first run stored 1 second, which reads back as 1,000,000 microseconds.
    EXPECT_EQ(refresher.dataset()->modified.microsSinceEpoch(), 1'000'000);
    EXPECT_TRUE(refresher.tickLocal());  // the next tick runs again
    // The second run is brought to its end as well, so no coroutine still waits when the gate and
    // the refresher are destroyed.
    gate.open();
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return !refresher.localFlight().isRunning(); }));
}

TEST(DatasetRefresherTest, NothingRunsWhileNotViewedOrOffline)
{
    int calls = 0;
    bool may = false;
    ds::DatasetRefresher refresher(
        dataset(QStringLiteral("d"), false), [&] { return may; }, countingSteps(calls, calls));
    EXPECT_FALSE(refresher.tickLocal());
    EXPECT_FALSE(refresher.tickRemote());
    // The awaited form obeys the same condition as a tick: it ends without having run the step.
    sondrix::testing::runTask(refresher.refreshDatasetLocal());
    EXPECT_EQ(calls, 0);
    may = true;
    sondrix::testing::runTask(refresher.refreshDatasetRemote());
    EXPECT_EQ(calls, 1);
}

TEST(DatasetRefresherTest, TheTimersRefreshLocallyEverySecondAndFromTheServerEveryThreeUntilStopped)
{
    sondrix::testing::FakeTimers timers;
    int local = 0;
    int remote = 0;
    ds::DatasetRefresher refresher(
        dataset(QStringLiteral("d"), false), [] { return true; }, countingSteps(local, remote));
    timers.advance(std::chrono::seconds(5));
    EXPECT_EQ(local + remote, 0);  // nothing before the start

    refresher.start();
    // Times count from start(), and the loop advances by the difference, for example 1999 ms from
    // 1000 to 2999. By 2999 the local ticks at 1000 and 2000 have run; at 3000 the third local
    // tick and the first remote one fall together.
    const struct {
        int atMs;
        int local;
        int remote;
    } expected[] = {{999, 0, 0}, {1000, 1, 0}, {2999, 2, 0}, {3000, 3, 1}, {6000, 6, 2}};
    int now = 0;
    for (const auto& c : expected) {
        timers.advance(std::chrono::milliseconds(c.atMs - now));
        now = c.atMs;
        EXPECT_EQ(local, c.local) << c.atMs;
        EXPECT_EQ(remote, c.remote) << c.atMs;
    }
    refresher.stop();
    timers.advance(std::chrono::seconds(10));
    EXPECT_EQ(local, 6);
    EXPECT_EQ(remote, 2);
}

TEST(DatasetRefresherTest, TicksWhileNotViewedRunNothingAndTheTimersGoOn)
{
    sondrix::testing::FakeTimers timers;
    int calls = 0;
    bool may = false;
    ds::DatasetRefresher refresher(
        dataset(QStringLiteral("d"), false), [&] { return may; }, countingSteps(calls, calls));
    refresher.start();
    // Three local ticks and one remote tick fall due here, and the condition turns all of them
    // away.
    timers.advance(std::chrono::seconds(3));
    EXPECT_EQ(calls, 0);
    may = true;
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(calls, 1);  // the local tick at 4 s; the server's next is at 6 s
}

TEST(DatasetRefresherTest, AnAwaitedRefreshRunsAfterTheOneUnderWay)
{
    Gate gate;
    std::vector<int> order;
    int calls = 0;
    ds::DatasetRefresher::Steps steps;
    steps.local = [&](DatasetDBPtr) -> QCoro::Task<> {
        const int mine = ++calls;
        // Only the first run waits at the gate. A second run started too early would finish at
        // once and put 2 ahead of 1 in order.
        if (mine == 1) {
            co_await gate.wait();
        }
        order.push_back(mine);
    };
    steps.remote = steps.local;
    ds::DatasetRefresher refresher(
        dataset(QStringLiteral("d"), false), [] { return true; }, steps);
    ASSERT_TRUE(refresher.tickLocal());
    bool done = false;
    // The refresher and the flag are parameters, not captures: the temporary lambda is gone after
    // this statement, while its coroutine is still suspended and uses both.
    auto awaited = [](ds::DatasetRefresher& r, bool& flag) -> QCoro::Task<> {
        co_await r.refreshDatasetLocal();
        flag = true;
    }(refresher, done);
    sondrix::testing::processEventsFor(std::chrono::milliseconds(20));  // it may not end before the gate opens
    EXPECT_FALSE(done);
    gate.open();
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return done; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The callbacks read scope and newest at the moment of the check, so a test decides what the next
// check finds by assigning these members. They capture this, so the fixture must stay where it was
// built.
struct LiveFixture {
    LiveFixture()
        : opened([] { return true; }),
          check(
              opened, [this](DatasetDBPtr d) { listed.push_back(d->uuid); }, [this] { return scope; },
              [this](QString) -> QCoro::Task<DatasetDBPtr> { co_return newest; })
    {
    }
    ds::OpenedDatasetsNotifier opened;
    std::optional<QString> scope = QStringLiteral("scope");
    DatasetDBPtr newest;
    QStringList listed;
    // Declared after the members its callbacks use, so that it is destroyed before them.
    ds::LiveCheck check;
};

TEST(LiveCheckTest, TheNewestDatasetBecomesLiveOnlyWhileWritten)
{
    LiveFixture f;
    f.newest = dataset(QStringLiteral("a"), false);
    sondrix::testing::runTask(f.check.check());
    EXPECT_EQ(f.opened.liveDataset(), nullptr);

    f.newest = dataset(QStringLiteral("a"), true);
    sondrix::testing::runTask(f.check.check());
    ASSERT_NE(f.opened.liveDataset(), nullptr);
    EXPECT_TRUE(f.opened.liveDataset()->isWriting);
    EXPECT_TRUE(f.opened.isLiveTabSelected());
    const auto live = f.opened.liveDataset();

    // Writing ends: the same live tab loses its mark.
    f.newest = dataset(QStringLiteral("a"), false);
    sondrix::testing::runTask(f.check.check());
    // The comparison is by pointer: the live dataset object is kept and updated, not replaced.
    EXPECT_EQ(f.opened.liveDataset(), live);
    EXPECT_FALSE(live->isWriting);

    // A newer dataset not being written, then no scope: the live dataset stays.
    f.newest = dataset(QStringLiteral("b"), false);
    sondrix::testing::runTask(f.check.check());
    f.scope.reset();
    // This dataset is being written and would qualify as live, so only the missing scope can keep
    // it out.
    f.newest = dataset(QStringLiteral("c"), true);
    sondrix::testing::runTask(f.check.check());
    EXPECT_EQ(f.opened.liveDataset(), live);
    // The two entries come from the second and third check, when a was being written and when its
    // writing had ended. The first check, with a already complete, reported nothing, and neither
    // did those for b and c.
    EXPECT_EQ(f.listed, (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
}

TEST(LiveCheckTest, TheTimerChecksEverySecondAndSkipsWhileACheckWaits)
{
    sondrix::testing::FakeTimers timers;
    Gate gate;
    int checks = 0;
    ds::OpenedDatasetsNotifier opened([] { return true; });
    ds::LiveCheck check(
        opened, {}, [] { return std::optional<QString>(QStringLiteral("scope")); },
        [&](QString) -> QCoro::Task<DatasetDBPtr> {
            ++checks;
            co_await gate.wait();
            co_return dataset(QStringLiteral("a"), true);
        });
    check.start();
    timers.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(checks, 0);
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(checks, 1);
    // Three ticks fall due while the first check waits; they are dropped, not queued, as the count
    // of 2 further down shows.
    timers.advance(std::chrono::seconds(3));
    EXPECT_EQ(checks, 1);  // the first still waits for the database
    gate.open();
    // The first check has to be over before time moves on, or the next tick would be skipped too.
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return opened.liveDataset() != nullptr; }));
    timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(checks, 2);
    check.stop();
    // The second check was still waiting when the timer stopped. The gate releases it, and the
    // count stays at 2 because no further tick follows.
    gate.open();
    timers.advance(std::chrono::seconds(5));
    EXPECT_EQ(checks, 2);
}

}  // namespace
