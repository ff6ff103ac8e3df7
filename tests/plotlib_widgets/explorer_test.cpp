/*
 * Drives a DataExplorer from construction to disposal against a FakeEngine: the wait for the
 * folder's lock file, the query for plots, the making of sources and hosts, and the page shown at
 * the end. Tests that depend on delays create FakeTimers before the explorer and advance the time
 * themselves; the others pump with waitUntil until isLoading() turns false. The engine, folder and
 * log are declared before the explorer, because it and its sources reach them until they are
 * destroyed. The fake numbers its sources from 100, so the ids in the expectations also give the
 * order of creation.
 */
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/record_log.h"
#include "fakes.h"
#include "plotlib/data_explorer/data_explorer.h"
#include "plotlib/grid/flex_grid.h"
#include "plotlib/plot_environment/plot_environment.h"
#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using sondrix::testing::waitUntil;
using testing::FakeEngine;
using testing::FakeSource;

// Records of the explorer's logger, info included.
struct ExplorerLog {
    // The level is lowered to Info first, since tests count informational messages. The
    // subscription holds `this`, so the object has to stay at its address until the destructor
    // unsubscribes.
    ExplorerLog()
    {
        core::NamedLogger::get(u"data_explorer"_s).setLevel(core::LogLevel::Info);
        id = core::root_log::subscribe([this](const core::LogRecord& r) {
            if (r.loggerName == u"data_explorer"_s) {
                records.push_back(r);
            }
        });
    }
    ~ExplorerLog()
    {
        // The subscription goes first, so no record can arrive while `records` is being destroyed.
        // The logger is found by name and outlives this object, so the level set in the
        // constructor is withdrawn as well; otherwise later tests would inherit it.
        core::root_log::unsubscribe(id);
        core::NamedLogger::get(u"data_explorer"_s).setLevel(std::nullopt);
    }
    // Compares the whole text, so a message that carries a path has to be put together in full by
    // the caller.
    int count(const QString& message) const
    {
        int n = 0;
        for (const auto& r : records) {
            n += r.message == message ? 1 : 0;
        }
        return n;
    }
    std::vector<core::LogRecord> records;
    int id = 0;
};

// `dir` has to stay declared above `path`: members are initialised in that order and the path is
// taken from the directory. The tests never write scan.h5 itself; its name and folder are enough.
struct Folder {
    Folder() : path(dir.filePath(u"scan.h5"_s)) {}
    ExplorerFile file() const { return {u"ds-1"_s, u"f-1_1"_s, path, u"<b>Run</b>"_s}; }
    // The file is closed when `f` goes out of scope but stays on disk, so its mere presence is the
    // lock. A failed ASSERT_TRUE leaves this function, not the test that called it.
    void lock() const
    {
        QFile f(lockPathFor(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
    QString path;
};

TEST(DataExplorer, LockFileIsOnePerFolder)
{
    EXPECT_EQ(lockPathFor(u"/data/run/scan.h5"_s), u"/data/run/.lock"_s);
    EXPECT_EQ(noPlottableItemsText(u"/data/run/scan.h5"_s),
              u"The HDF5 file (scan.h5) does not contain items that can be plotted."_s);
}

TEST(DataExplorer, ThreePlotsThreeHostsInOrder)
{
    ExplorerLog log;
    Folder folder;
    FakeEngine engine;
    DataExplorer explorer(folder.file(), engine.factory());
    explorer.resize(1600, 900);  // three columns: one row in view
    explorer.show();
    ASSERT_TRUE(waitUntil([&] { return !explorer.isLoading(); }));
    // Both sizes are asserted rather than expected because the loop below indexes both vectors up
    // to 2.
    ASSERT_EQ(explorer.sources().size(), 3u);
    ASSERT_EQ(explorer.hosts().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(explorer.sources()[i]->plotId(), 100 + static_cast<std::int64_t>(i));
        EXPECT_EQ(&explorer.hosts()[i]->source(), explorer.sources()[i].get());
    }
    ASSERT_NE(explorer.grid(), nullptr);
    EXPECT_EQ(explorer.currentPage(), explorer.grid());
    EXPECT_EQ(explorer.grid()->tiles().size(), 3u);
    EXPECT_EQ(log.count(u"waiting for file lock to be released..."_s), 0);
    EXPECT_EQ(
        log.count(u"DataExplorer: started for dataset uuid ds-1 with filename "_s + folder.path + u" (uuid: f-1_1)"_s),
        1);
    EXPECT_EQ(log.count(u"Finished init of plotData for dataset with uuid ds-1 with filename "_s + folder.path +
                        u" (uuid: f-1_1)"_s),
              1);
}

TEST(DataExplorer, DisposingDisposesEveryPlotOnceInOrder)
{
    ExplorerLog log;
    Folder folder;
    FakeEngine engine;
    {
        // The inner scope destroys the explorer while the engine and the log still live; each
        // source writes its id to engine.disposed from its destructor.
        DataExplorer explorer(folder.file(), engine.factory());
        ASSERT_TRUE(waitUntil([&] { return !explorer.isLoading(); }));
    }
    // Comparing the whole vector catches a missing, a repeated and a misplaced disposal at once.
    EXPECT_EQ(engine.disposed, (std::vector<std::int64_t>{100, 101, 102}));
    EXPECT_EQ(log.count(u"disposing plot stream, with plotId 101"_s), 1);
}

TEST(DataExplorer, WaitsWhileTheLockFileExists)
{
    sondrix::testing::FakeTimers timers;
    ExplorerLog log;
    Folder folder;
    folder.lock();
    FakeEngine engine;
    DataExplorer explorer(folder.file(), engine.factory());
    timers.flush();
    timers.advance(std::chrono::milliseconds(3 * DataExplorer::kLockPollMs));
    EXPECT_EQ(log.count(u"waiting for file lock to be released..."_s), 3);
    EXPECT_EQ(engine.backendsMade, 0);
    QFile::remove(lockPathFor(folder.path));
    timers.advance(std::chrono::milliseconds(DataExplorer::kLockPollMs));
    ASSERT_TRUE(waitUntil([&] { return !explorer.isLoading(); }));
    // The lock is gone before the fourth interval ends, yet that interval still logs once. The
    // message goes with each interval waited, not with a check that found the file.
    EXPECT_EQ(log.count(u"waiting for file lock to be released..."_s), 4);
    EXPECT_EQ(engine.backendsMade, 1);
    EXPECT_EQ(explorer.currentPage(), explorer.grid());
}

TEST(DataExplorer, WaitingTextAfterHalfASecond)
{
    sondrix::testing::FakeTimers timers;
    Folder folder;
    folder.lock();
    FakeEngine engine;
    DataExplorer explorer(folder.file(), engine.factory());
    timers.flush();
    // One millisecond short of the delay, then exactly on it, so both sides of the boundary are
    // checked.
    timers.advance(std::chrono::milliseconds(DataExplorer::kWaitingTextDelayMs - 1));
    EXPECT_NE(explorer.currentPage(), explorer.waitingPage());
    timers.advance(1ms);
    EXPECT_EQ(explorer.currentPage(), explorer.waitingPage());
    timers.advance(200ms);
    EXPECT_EQ(explorer.currentPage(), explorer.waitingPage());
    EXPECT_TRUE(explorer.isLoading());
    EXPECT_EQ(engine.backendsMade, 0);
}

TEST(DataExplorer, DisposedWhileWaitingMakesNoPlots)
{
    sondrix::testing::FakeTimers timers;
    Folder folder;
    folder.lock();
    FakeEngine engine;
    auto explorer = std::make_unique<DataExplorer>(folder.file(), engine.factory());
    timers.flush();
    timers.advance(100ms);
    explorer.reset();
    // With the lock removed, a poll that outlived the explorer would find the way free, and two
    // more intervals give it time to make a back end.
    QFile::remove(lockPathFor(folder.path));
    timers.advance(std::chrono::milliseconds(2 * DataExplorer::kLockPollMs));
    EXPECT_EQ(engine.backendsMade, 0);
    EXPECT_EQ(engine.sourcesMade, 0);
}

TEST(DataExplorer, DisposedDuringTheQueryMakesNoPlots)
{
    sondrix::testing::FakeTimers timers;
    Folder folder;
    FakeEngine engine;
    // A delay above zero suspends the back end's query, which leaves a moment to destroy the
    // explorer in the middle of it.
    engine.delayMs = 100;
    auto explorer = std::make_unique<DataExplorer>(folder.file(), engine.factory());
    timers.flush();
    explorer.reset();
    timers.advance(100ms);  // the query answers after its owner went
    // A count of 1 proves the explorer had got past the lock before it was destroyed; without it,
    // finding no sources would prove nothing.
    EXPECT_EQ(engine.backendsMade, 1);
    EXPECT_EQ(engine.sourcesMade, 0);
}

TEST(DataExplorer, FailuresShowWhatWasMade)
{
    struct Case {
        bool failQuery;
        int failAt;
        std::size_t hosts;
    };
    // The cases are a failed query, the first source refused and the second refused. In the last
    // one plot 0 stays and the third plot is not added either, so a refusal ends the building but
    // keeps what was made. A failAt of -1 refuses none.
    for (const Case c : {Case{true, -1, 0}, Case{false, 0, 0}, Case{false, 1, 1}}) {
        ExplorerLog log;
        Folder folder;
        FakeEngine engine;
        engine.failQuery = c.failQuery;
        engine.failAt = c.failAt;
        DataExplorer explorer(folder.file(), engine.factory());
        ASSERT_TRUE(waitUntil([&] { return !explorer.isLoading(); }));
        EXPECT_EQ(explorer.plotCount(), c.hosts);
        if (c.hosts == 0) {
            EXPECT_EQ(explorer.currentPage(), explorer.emptyPage());
        } else {
            EXPECT_EQ(explorer.currentPage(), explorer.grid());
        }
        int severe = 0;
        for (const auto& r : log.records) {
            severe += r.level == core::LogLevel::Severe ? 1 : 0;
        }
        // One severe record is expected whichever step failed, so a failure is neither silent nor
        // reported twice.
        EXPECT_EQ(severe, 1);
    }
}

// Hundreds of recommended plots: only the rows in view have hosts, a row that leaves the view gives its hosts
// up, and a host made again for a row that comes back keeps what the user set (axis menu, zoom).
TEST(DataExplorer, HostsOnlyForTheRowsInView)
{
    Folder folder;
    FakeEngine engine;
    engine.count = 200;
    DataExplorer explorer(folder.file(), engine.factory(), placeholderViewFactory());
    explorer.resize(800, 900);
    explorer.show();
    ASSERT_TRUE(waitUntil([&] { return !explorer.isLoading(); }));
    ASSERT_EQ(explorer.plotCount(), 200u);
    // Gives the indexes of the plots that have a host; hosts() has a slot for each plot, null
    // where none is built. Deferred deletions are delivered by hand first, so hosts given up are
    // really gone.
    const auto built = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::size_t> indexes;
        const std::vector<PlotEnviroment*> hosts = explorer.hosts();
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (hosts[i]) {
                indexes.push_back(i);
            }
        }
        return indexes;
    };
    // Counts the widgets in the object tree rather than the slots of hosts(), which would reveal a
    // dropped host that was never deleted. Call it after built(), which runs the pending
    // deletions.
    const auto liveHosts = [&] { return explorer.findChildren<PlotEnviroment*>().size(); };
    FlexGrid* grid = explorer.grid();
    ASSERT_NE(grid, nullptr);
    // One column of 400-px rows; a 900-px view shows rows 0 to 2.
    ASSERT_EQ(grid->rows().front().items.size(), 1u);
    EXPECT_EQ(built(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(liveHosts(), 3u);
    EXPECT_EQ(grid->builtTiles(), 3u);

    explorer.hosts()[0]->toolButton(PlotEnviroment::Tool::plotSettings)->click();
    ASSERT_TRUE(explorer.hosts()[0]->axisMenuShown());
    // Row 100 starts at 100 * 400 = 40000 px, and a view of 900 px from there touches rows 100 to
    // 102.
    grid->verticalScrollBar()->setValue(100 * 400);
    EXPECT_EQ(built(), (std::vector<std::size_t>{100, 101, 102}));
    EXPECT_EQ(liveHosts(), 3u);
    grid->verticalScrollBar()->setValue(0);
    ASSERT_EQ(built(), (std::vector<std::size_t>{0, 1, 2}));
    // This host is a new object, so the open menu must have been remembered outside it. Host 1
    // shows that the memory is kept for each plot separately.
    EXPECT_TRUE(explorer.hosts()[0]->axisMenuShown());
    EXPECT_FALSE(explorer.hosts()[1]->axisMenuShown());
    // Scrolling makes hosts again but not sources: the count is still one for each plot.
    EXPECT_EQ(engine.sourcesMade, 200);
}

// The user's zoom lives in the view; a row that leaves the view and comes back shows the same window while
// the plot state is the same.
TEST(DataExplorer, AHostMadeAgainKeepsTheZoomOfTheSameState)
{
    Folder folder;
    FakeEngine engine;
    engine.count = 20;
    DataExplorer explorer(folder.file(), engine.factory());
    explorer.resize(800, 900);
    explorer.show();
    ASSERT_TRUE(waitUntil([&] { return !explorer.isLoading(); }));
    // The cast holds because the fake back end makes nothing but FakeSource. The reference stays
    // good while hosts come and go, since the source belongs to the explorer.
    auto& source = static_cast<FakeSource&>(*explorer.sources()[0]);
    source.deliver(testing::lineData(5));
    ASSERT_NE(explorer.hosts()[0], nullptr);
    ASSERT_NE(explorer.hosts()[0]->plotView(), nullptr);
    const PlotView::ZoomLimits zoomed{{2, 4}, {}};
    explorer.hosts()[0]->plotView()->restoreZoomLimits(zoomed);

    // Row 10 starts at 4000 px, far enough down for row 0 to lose its host.
    explorer.grid()->verticalScrollBar()->setValue(10 * 400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(explorer.hosts()[0], nullptr);
    explorer.grid()->verticalScrollBar()->setValue(0);
    PlotEnviroment* again = explorer.hosts()[0];
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->plotView(), nullptr);
    const auto limits = again->plotView()->zoomLimits();
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->x, zoomed.x);
    EXPECT_EQ(limits->y, zoomed.y);

    // New data of another state start afresh.
    explorer.grid()->verticalScrollBar()->setValue(10 * 400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // State code 6 arrives while plot 0 has no host, so the host made next has to notice from the
    // source's last data that the remembered zoom belongs to state 5.
    source.deliver(testing::lineData(6));
    explorer.grid()->verticalScrollBar()->setValue(0);
    ASSERT_NE(explorer.hosts()[0], nullptr);
    EXPECT_EQ(explorer.hosts()[0]->plotView()->zoomLimits()->x, plotmodel::LimitSelection{});
}

TEST(DataExplorer, NothingPlottable)
{
    Folder folder;
    FakeEngine engine;
    // An empty answer is no failure, but it ends on the same page as one, and no grid is created.
    engine.count = 0;
    DataExplorer explorer(folder.file(), engine.factory());
    ASSERT_TRUE(waitUntil([&] { return !explorer.isLoading(); }));
    EXPECT_EQ(explorer.currentPage(), explorer.emptyPage());
    EXPECT_EQ(explorer.grid(), nullptr);
}

}  // namespace
}  // namespace sondrix::plotlib
