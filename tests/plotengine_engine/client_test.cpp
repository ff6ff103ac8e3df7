/*
 * Drives plot managers, streams and models against a real engine whose worker answers from another
 * thread. Each test gets a temporary home with a freshly written netCDF file and a store folder.
 * One-off requests are awaited with runTask, while streams deliver their results through the Qt
 * event loop, so those tests poll with waitUntil until the state code they expect shows up. State
 * changes travel from model to stream to store, and the restart test opens the same store folder
 * again to see what was kept.
 */
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include "core/sondrix_logger.h"
#include "engine_fixtures.h"
#include "plotengine/client/plot_client.h"
#include "plotengine/client/plot_model.h"
#include "plotengine/state_storage/plot_state_adapters.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::plotengine {
namespace {

using sondrix::testing::processEventsFor;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

// One engine with its own store, as the application has one of each.
struct Engine {
    // The member order matters: the manager is built from the communicator and the store, so both
    // must be declared before it, and it is destroyed before them. The store is opened in the
    // body, which runs after the manager has been constructed on the still unopened store.
    explicit Engine(const QString& storeFolder) { PlotStateStore::open(storeFolder, store); }
    core::BoxStore store;
    NetCDF4EngineCommunicator communicator;
    NetCDF4PlotStateManager manager{communicator, store};
};

class ClientTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        dataFile = QDir(home.path()).filePath(QStringLiteral("nc.h5"));
        // The apostrophe is deliberate input: every store in these tests is opened under a path
        // that contains a quote character.
        storeFolder = QDir(home.path()).filePath(QStringLiteral("user_data'store"));
        testing::writeNetcdfFile(dataFile);
        engine = std::make_unique<Engine>(storeFolder);
    }
    // Streams and managers local to a test body are gone by now, so none outlives the engine it
    // was built on. The engine itself goes before the fixture's own members and the temporary
    // home.
    void TearDown() override { engine.reset(); }

    // Lists the fixture file and waits for the answer. Tests pick from the result by index: 0 is
    // "/sub/v", 1 is the one-axis line and 2 is the two-axis "/temp".
    std::vector<PlotState> recommended()
    {
        return runTask(engine->manager.getRecommendedPlotStates(QStringLiteral("f1"), dataFile));
    }

    QString dataFile;
    QString storeFolder;
    std::unique_ptr<Engine> engine;
};

TEST_F(ClientTest, RecommendedPlotsOfAFile)
{
    const auto states = recommended();
    ASSERT_EQ(states.size(), 3U);
    EXPECT_EQ(states[0].plotItems[0].datasetPath, QStringLiteral("/sub/v"));
    EXPECT_EQ(states[2].plotItems[0].datasetPath, QStringLiteral("/temp"));
}

TEST_F(ClientTest, AFileThatCannotBeListedHasNoItemsForTheRun)
{
    const QString missing = QDir(home.path()).filePath(QStringLiteral("missing.h5"));
    EXPECT_TRUE(runTask(engine->manager.getPlotItems(QStringLiteral("m"), missing)).empty());
    // Repaired later: the run keeps the empty answer.
    testing::writeNetcdfFile(missing);
    // Same id and same path as before, and the file now holds variables that a new listing would
    // report, so an empty result shows that the first answer was reused.
    EXPECT_TRUE(runTask(engine->manager.getPlotItems(QStringLiteral("m"), missing)).empty());
}

TEST_F(ClientTest, PlotStreamDeliversPlotDataAfterThePlaceholder)
{
    auto states = recommended();
    PlotStream stream(QStringLiteral("d1"), QStringLiteral("f1"), QStringLiteral("t"), 0, std::move(states[1]),
                      engine->manager);
    // The event loop has not been turned since the stream was built, so the placeholder must still
    // be there. For the same reason connecting below is early enough: the first entry in the
    // handler's list is the first rendered result, not the placeholder.
    EXPECT_EQ(stream.lastPlotData().plotType, PlotType::empty);
    EXPECT_EQ(stream.lastPlotData().payload<PlotError>()->message, QStringLiteral("Rendering data"));
    std::vector<PlotType> seen;
    QObject::connect(&stream, &PlotStream::stream, [&](const PlotData& d) { seen.push_back(d.plotType); });
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front(), PlotType::linePlot);
    EXPECT_EQ(stream.lastPlotData().plotType, PlotType::linePlot);
    // The state code ties a result to the state it was rendered from; equal codes mean the plot
    // shown is up to date.
    EXPECT_EQ(stream.lastPlotData().stateCode, stream.plotState().stateCode());
}

TEST_F(ClientTest, BurstOfStatesEndsWithTheNewest)
{
    auto states = recommended();
    PlotStream stream(QStringLiteral("d1"), QStringLiteral("f1"), QStringLiteral("t"), 0, std::move(states[2]),
                      engine->manager);
    PlotModel model(stream);
    // Slide through the rows of the two-axis variable, then settle on the heat map.
    for (int row = 0; row < 3; ++row) {
        // Each pass fixes the first axis at one row and leaves the second as x, which asks for a
        // line. There is no wait between the passes or before the heat map, so the requests pile
        // up behind the stream's first one.
        model.setAxisSelections(
            {AxisSelection(AxisSelectionType::slice, row), AxisSelection(AxisSelectionType::xAxis)});
    }
    model.setAxisSelections({AxisSelection(AxisSelectionType::yAxis), AxisSelection(AxisSelectionType::xAxis)});
    // Taken after the last change, so it identifies the heat map state. The check that follows
    // shows that the model passed the change on to the stream at once, before any result is back.
    const std::int64_t newest = model.state().stateCode();
    EXPECT_EQ(stream.plotState().stateCode(), newest);
    // Waits for this exact code instead of for any result, since a render of an earlier state may
    // or may not be delivered on the way.
    ASSERT_TRUE(waitUntil([&] { return stream.lastPlotData().stateCode == newest; }));
    EXPECT_EQ(stream.lastPlotData().plotType, PlotType::heatMap);
    // Nothing older arrives afterwards.
    processEventsFor(std::chrono::milliseconds(300));
    // A late slice result would have replaced the heat map during the pause and left a different
    // code here.
    EXPECT_EQ(stream.lastPlotData().stateCode, newest);
}

TEST_F(ClientTest, InvalidStateIsNeitherSentNorStored)
{
    auto states = recommended();
    PlotStream stream(QStringLiteral("d1"), QStringLiteral("f1"), QStringLiteral("t"), 4, std::move(states[2]),
                      engine->manager);
    // Counted after the stream was built, so a record stored for its first state is already
    // included and only the refused update could change the number.
    const auto stored = engine->store.box(kPlotStatesDataBox)->size();
    const QString before = stream.plotState().toString();
    // Two x axes break the rules of the axis selection.
    PlotState invalid = stream.plotState();
    // This works on a copy, so the stream's own state is untouched. Setting the bad selection does
    // not throw; the refusal comes when the state is handed to the stream.
    invalid.updateAxisSelection({AxisSelection(AxisSelectionType::xAxis), AxisSelection(AxisSelectionType::xAxis)});
    EXPECT_THROW(stream.plotUpdateRequest(invalid), std::invalid_argument);
    // An unchanged count rules out a new record; the text comparison after it rules out that the
    // stream took over the refused state.
    EXPECT_EQ(engine->store.box(kPlotStatesDataBox)->size(), stored);
    EXPECT_EQ(stream.plotState().toString(), before);
}

// The worker closes a file once the last plot reading it is disposed of; a plot is disposed of with its
// stream, also when the stream's first state was refused.
TEST_F(ClientTest, DestroyedStreamReleasesItsFile)
{
    // Counts this process's descriptors that point at the data file, which works because the
    // worker is a thread of the same process. It needs Linux's /proc. The links there name
    // resolved paths, so the canonical path is compared; with a symlink in the temporary
    // directory's path the plain one would never match.
    const auto openHandles = [this] {
        int n = 0;
        const QFileInfo data(dataFile);
        for (const auto& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
            n += fd.symLinkTarget() == data.canonicalFilePath() ? 1 : 0;
        }
        return n;
    };
    auto states = recommended();
    // Listing the file opens it too. Unless the count is back to zero first, an open handle seen
    // later would not prove that the plot holds it.
    ASSERT_TRUE(waitUntil([&] { return openHandles() == 0; }));
    {
        // The state is copied in, not moved, because the refused stream further down starts from
        // the same one.
        PlotStream stream(QStringLiteral("d1"), QStringLiteral("f1"), QStringLiteral("t"), 0, states[2],
                          engine->manager);
        // Once the codes match, the plot has been rendered and its data read, and the file is
        // expected to stay open for as long as the stream lives.
        ASSERT_TRUE(waitUntil([&] { return stream.lastPlotData().stateCode == stream.plotState().stateCode(); }));
        EXPECT_GT(openHandles(), 0);
    }
    // The stream ended with the block, but the worker closes the file in its own time, hence a
    // wait instead of a direct check.
    EXPECT_TRUE(waitUntil([&] { return openHandles() == 0; }));

    PlotState invalid = states[2];
    invalid.updateAxisSelection({AxisSelection(AxisSelectionType::xAxis), AxisSelection(AxisSelectionType::xAxis)});
    const auto stored = engine->store.box(kPlotStatesDataBox)->size();
    // Here the constructor itself refuses the state, so no stream exists afterwards, and the store
    // must not have gained a record for it.
    EXPECT_THROW(
        PlotStream(QStringLiteral("d1"), QStringLiteral("f1"), QStringLiteral("t"), 0, invalid, engine->manager),
        std::invalid_argument);
    EXPECT_EQ(engine->store.box(kPlotStatesDataBox)->size(), stored);
}

TEST_F(ClientTest, StatesAndCollectionIdsOutliveARestart)
{
    std::int64_t plotId = 0;
    QString savedText;
    {
        // On a fresh store the first manager for "f1" gets collection 0. The one made after the
        // restart gets 1, so its plots stay apart from the one stored here.
        NetCDF4PlotManager manager(QStringLiteral("d1"), QStringLiteral("f1"), dataFile, QStringLiteral("t"),
                                   engine->manager);
        EXPECT_EQ(manager.collectionId, 0);
        auto states = runTask(manager.getRecommendedPlotStates());
        PlotStream stream(manager.datasetId, manager.fileId, manager.title, manager.collectionId, std::move(states[2]),
                          engine->manager);
        // Kept outside the block because the storage key needs it after the stream is gone.
        plotId = stream.plotId();
        // The model is a temporary; the setting survives it because the change lands in the
        // stream's state, which is saved as text next.
        PlotModel(stream).setYLog(true);
        savedText = stream.plotState().toString();
        EXPECT_TRUE(stream.plotState().plotSettings.yLog);
        engine->communicator.disposeStream(plotId);
    }
    // The old engine must go first. Assigning the new one directly would construct it while the
    // old one still had the same store folder open.
    engine.reset();
    engine = std::make_unique<Engine>(storeFolder);
    const auto stored =
        engine->store.box(kPlotStatesDataBox)->get(PlotStateStorageManager::formatKey(QStringLiteral("f1"), 0, plotId));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->get<core::BoxRecord>().as<PlotState>().toString(), savedText);
    NetCDF4PlotManager next(QStringLiteral("d1"), QStringLiteral("f1"), dataFile, QStringLiteral("t"), engine->manager);
    EXPECT_EQ(next.collectionId, 1);
}

TEST_F(ClientTest, MetadataThroughTheWorker)
{
    const HDF5MetaData meta = runTask(loadHDF5MetaData(dataFile, engine->communicator));
    EXPECT_TRUE(meta.h5Info.contains("temp"));
    // A file that cannot be read gives metadata with all three parts empty instead of an error.
    const HDF5MetaData none =
        runTask(loadHDF5MetaData(QDir(home.path()).filePath(QStringLiteral("missing.h5")), engine->communicator));
    EXPECT_TRUE(none.snapshot.empty());
    EXPECT_TRUE(none.attributes.empty());
    EXPECT_TRUE(none.h5Info.empty());
}

TEST_F(ClientTest, WorkerRecordsReachTheRecordLogTagged)
{
    // The logger is a process-wide instance, so the engine is stopped while the log file is set up
    // and started again afterwards; its worker then runs with the file in place from the
    // beginning.
    engine.reset();
    const QDir logs(QDir(home.path()).filePath(QStringLiteral("logs")));
    QDir().mkpath(logs.path());
    core::SondrixLogger::instance().initLog2File(logs);
    engine = std::make_unique<Engine>(storeFolder);
    // A failed listing logs a severe record on the worker thread.
    runTask(engine->manager.getPlotItems(QStringLiteral("m"), QDir(home.path()).filePath(QStringLiteral("no.h5"))));
    auto* log2File = core::SondrixLogger::instance().log2File();
    // Flushes first so that buffered records are on disk, then reads the whole file again. A file
    // that cannot be opened reads as empty text, which the wait below takes as "not yet".
    const auto logged = [&] {
        log2File->flush();
        QFile f(log2File->currentFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return logged().contains(QStringLiteral("Error in processing content request")); }));
    const QString text = logged();
    // Finds the start of the record's line: the last newline before the message, plus one. If the
    // message is in the first line there is no such newline, and -1 + 1 gives 0, the start of the
    // text.
    const auto line =
        text.mid(text.lastIndexOf(QLatin1Char('\n'), text.indexOf(QStringLiteral("Error in processing"))) + 1);
    // Cut at the line's end, so a tag in a later record does not count.
    EXPECT_TRUE(line.section(QLatin1Char('\n'), 0, 0).contains(core::kWorkerLogTag)) << line.toStdString();
}

#ifdef SONDRIX_HDF5_SWMR_WRITER
TEST_F(ClientTest, LiveFileIsRenderedAgainAsItGrows)
{
    const QString live = QDir(home.path()).filePath(QStringLiteral("live.h5"));
    QProcess writer;
    // The second argument sets the number of columns, 3, on which the value counts below depend.
    writer.start(QStringLiteral(SONDRIX_HDF5_SWMR_WRITER), {live, QStringLiteral("3")});
    ASSERT_TRUE(writer.waitForStarted(30000));
    // Reads one full line of the writer's reply. Output may arrive in pieces, hence the loop; on a
    // timeout or an early exit it returns an empty array, which fails the startsWith checks
    // instead of hanging the test.
    const auto answer = [&] {
        while (!writer.canReadLine()) {
            if (!writer.waitForReadyRead(30000)) {
                return QByteArray();
            }
        }
        return writer.readLine();
    };
    ASSERT_TRUE(answer().startsWith("ready"));
    writer.write("append 4\n");
    ASSERT_TRUE(answer().startsWith("appended"));

    // The live file holds only "/data"; its plot takes it as its own axes, which is enough to see every
    // render carry the whole dataset as axis values.
    std::vector<DimInfo> dims{
        DimInfo(QStringLiteral("/data"), QStringLiteral("rows"), QString(), AxisSelection(AxisSelectionType::yAxis)),
        DimInfo(QStringLiteral("/data"), QStringLiteral("cols"), QString(), AxisSelection(AxisSelectionType::xAxis))};
    std::vector<PlotItem> items;
    items.emplace_back(live, QStringLiteral("/data"),
                       DimInfo(QStringLiteral("data"), QStringLiteral("data"), QString(),
                               AxisSelection(AxisSelectionType::notApplicable)),
                       std::move(dims));
    PlotStream stream(QStringLiteral("d"), QStringLiteral("live"), QStringLiteral("t"), 9,
                      PlotState(std::move(items), PlotSettings{}), engine->manager);
    // Gives 0 while the placeholder, which has no axis values, is still shown, so the waits simply
    // go on.
    const auto axisValueCount = [&] {
        const auto& v = stream.lastPlotData().axisValues;
        return v.empty() ? std::size_t{0} : v.front().values.size();
    };
    // 4 rows of 3 columns make 12 values.
    ASSERT_TRUE(waitUntil([&] { return axisValueCount() == 12; }));
    writer.write("append 6\n");
    ASSERT_TRUE(answer().startsWith("appended"));
    // 4 + 6 = 10 rows of 3 make 30 values. The test sends no new request in between, so this
    // render is caused by the growth of the file alone.
    EXPECT_TRUE(waitUntil([&] { return axisValueCount() == 30; }));

    // The plot is disposed of before the writer is told to quit, and the writer is waited for so
    // that its process object is not destroyed while it still runs.
    engine->communicator.disposeStream(stream.plotId());
    writer.write("quit\n");
    writer.closeWriteChannel();
    writer.waitForFinished(30000);
}
#endif

}  // namespace
}  // namespace sondrix::plotengine
