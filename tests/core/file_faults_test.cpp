// Files and folders in the way or left by earlier runs: a file named "logs", a day's log written by a run
// that crashed, and the modes of what the program creates.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/app_logger.h"
#include "core/box_store.h"
#include "core/folders.h"
#include "core/settings_manager.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::core {
namespace {

using sondrix::testing::FakeClock;
using sondrix::testing::runTask;

class FileFaultsTest : public sondrix::testing::TempHomeTest {};

TEST_F(FileFaultsTest, LogsBeingAFileLeavesLoggingPrintedOnly)
{
    QDir().mkpath(home.basePath());
    QFile blocker(home.basePath() + QStringLiteral("/logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    QString problem;
    EXPECT_EQ(getLogDirOrPath(&problem), home.basePath() + QStringLiteral("/logs"));
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_NO_THROW(logger().warning(QStringLiteral("still starting")));
    EXPECT_TRUE(QFileInfo(home.basePath() + QStringLiteral("/logs")).isFile());
}

TEST_F(FileFaultsTest, DailyLogLimitCountsWhatEarlierRunsWroteToday)
{
    FakeClock clock{FakeClock::atLocal(2030, 5, 17, 12, 0, 0)};
    const QString folder = getLogDir();
    const auto version = [] { return QStringLiteral("v"); };
    {
        FileLogOutput first(folder, clock, version);
        for (int i = 0; i < 3; ++i) {
            first.output({QStringLiteral("event %1").arg(i)});
        }
    }
    FileLogOutput restarted(folder, clock, version);
    EXPECT_EQ(restarted.eventsToday(), 3);

    // A day that reached its limit stays silent after a restart.
    QFile f(restarted.logFilePath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Reached day log limit 10000. stopped logging.");
    f.close();
    const qint64 size = QFileInfo(restarted.logFilePath()).size();
    FileLogOutput again(folder, clock, version);
    again.output({QStringLiteral("after the limit")});
    EXPECT_EQ(QFileInfo(again.logFilePath()).size(), size);
}

TEST_F(FileFaultsTest, CreatedFilesAndFoldersArePrivateWhateverTheUmask)
{
    const mode_t previous = ::umask(0);
    logger().warning(QStringLiteral("x"));
    runTask(SettingsManager::init());
    runTask(SettingsManager::setServerName(QStringLiteral("Lab")));
    BoxStore store;
    store.init(getUserDataDir() + QStringLiteral("'hive_store/"));
    store.openBox(QStringLiteral("b")).put(QStringLiteral("k"), BoxValue(1));
    const QString sql = getSqlDir();
    ::umask(previous);

    const auto mode = [](const QString& path) { return QFileInfo(path).permissions(); };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto ownerDir = owner | QFileDevice::ExeOwner;
    const QString logFile = QDir(getLogDir()).entryInfoList(QDir::Files).value(0).absoluteFilePath();
    struct Case {
        QString path;
        QFileDevice::Permissions expected;
    } cases[] = {
        {getLogDir(), ownerDir},
        {logFile, owner},
        {home.basePath() + QStringLiteral("/settings.json"), owner},
        {getUserDataDir(), ownerDir},
        {store.folder(), ownerDir},
        {BoxStore::boxFilePath(store.folder(), QStringLiteral("b")), owner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(QFileInfo::exists(c.path));
        // Qt reports the user's rights twice (as owner and as user): compare the owner, group and other bits.
        EXPECT_EQ(mode(c.path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), c.expected);
    }
    // The folder shared with the sync agent keeps the mode the umask gives.
    EXPECT_TRUE(mode(sql) & QFileDevice::ReadOther);
}

}  // namespace
}  // namespace sondrix::core
