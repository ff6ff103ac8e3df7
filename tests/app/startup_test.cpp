/*
 * Checks how the start deals with the store for plot states: where its folder lies, that a good
 * store lets the start go on, and that an unusable one is logged and ends it after a wait. The
 * opening is first tested in this process, with fake timers for the failure, and then the real
 * program is run against a private home to see the same from outside. The boxes live in a
 * process-wide object, so it is reset after each test.
 */
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/app_logger.h"
#include "core/box_store.h"
#include "core/folders.h"
#include "plotengine/state_storage/plot_state_store.h"
#include "support/app_log.h"
#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix;
using sondrix::testing::runTask;

namespace {

const QStringList kBoxes = {plotengine::kPlotStatesDataBox, plotengine::kPlotStatesOverviewBox,
                            plotengine::kNetCDF4SettingsBox};

// Makes the plot-state store folder a plain file, so it cannot be opened.
void spoilStoreFolder(const QString& basePath)
{
    ASSERT_TRUE(QDir().mkpath(basePath));
    // The apostrophe is part of the folder's name. An empty file of that name takes its place.
    QFile f(basePath + QStringLiteral("/user_data'hive_store"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class StartupTest : public sondrix::testing::TempHomeTest {
protected:
    void TearDown() override { core::BoxStore::instance().reset(); }
};

TEST_F(StartupTest, TheStoreFolderIsTheSiblingOfUserData)
{
    EXPECT_EQ(app::plotStateStoreFolder(), home.basePath() + QStringLiteral("/user_data'hive_store/"));
    EXPECT_TRUE(QDir(home.basePath() + QStringLiteral("/user_data")).exists());
}

TEST_F(StartupTest, AnOpenedStoreLetsTheStartGoOn)
{
    // The wait applies to a start that fails; one millisecond keeps the test short if opening goes
    // wrong.
    EXPECT_TRUE(runTask(app::openPlotStateStore(std::chrono::milliseconds(1))));
    for (const QString& name : kBoxes) {
        EXPECT_TRUE(core::BoxStore::instance().isBoxOpen(name)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(core::BoxStore::boxFilePath(app::plotStateStoreFolder(), name)));
    }
}

TEST_F(StartupTest, AStoreThatCannotBeOpenedIsLoggedAndEndsTheStart)
{
    spoilStoreFolder(home.basePath());
    sondrix::testing::FakeTimers timers;
    std::optional<bool> result;
    // The lambda is a temporary that is gone after this statement while the coroutine is still
    // suspended. It therefore captures nothing and takes the task and the result as parameters,
    // which live on in the coroutine frame.
    auto driver = [](QCoro::Task<bool> task, std::optional<bool>& out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(app::openPlotStateStore(), result);
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return timers.pending() == 1; }));  // the wait has begun
    // Stops one millisecond short of the wait, then adds the last one: with 5 s that is 4999 ms
    // without a result and 5000 ms with one.
    timers.advance(app::failedStartWait - std::chrono::milliseconds(1));
    EXPECT_FALSE(result.has_value());
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(sondrix::testing::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    const QString log = sondrix::testing::appLogText(core::getLogDir());
    const qsizetype error = log.indexOf(QLatin1String("user_data'hive_store"));
    EXPECT_GE(error, 0) << log.toStdString();
    // indexOf gives -1 for a missing text, so this also fails if the exit line was never logged,
    // besides checking that the error comes before it.
    EXPECT_LT(error, log.indexOf(QLatin1String("exiting the app.")));
}

TEST_F(StartupTest, TheProgramWithAnUnopenableStoreEndsWithAFailureAfterItsWait)
{
    spoilStoreFolder(home.basePath());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(SONDRIX_BINARY), {});
    ASSERT_TRUE(process.waitForStarted(30000));
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_GE(clock.elapsed(), 4900);  // the wait itself is 5 s
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), app::failedStartExitCode);
    const QString log = sondrix::testing::appLogText(home.basePath() + QStringLiteral("/logs"));
    EXPECT_TRUE(log.contains(QLatin1String("exiting the app."))) << log.toStdString();
}

TEST_F(StartupTest, TheProgramStartsAndKeepsRunning)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SONDRIX_BINARY), {});
    ASSERT_TRUE(process.waitForStarted(30000));
    // False means the time ran out with the program still alive, which is what is wanted; the two
    // seconds also give it time to create the box files.
    EXPECT_FALSE(process.waitForFinished(2000)) << process.readAllStandardOutput().toStdString();
    for (const QString& name : kBoxes) {
        EXPECT_TRUE(QFile::exists(
            core::BoxStore::boxFilePath(home.basePath() + QStringLiteral("/user_data'hive_store/"), name)));
    }
    process.kill();
    process.waitForFinished(10000);
}

}  // namespace
