// The real program ended by SIGTERM (as a session logout does) closes the database as a normal quit does,
// also when its log folder cannot be made.
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace {

using sondrix::testing::waitUntil;

class TerminationTest : public sondrix::testing::TempHomeTest {};

TEST_F(TerminationTest, SigtermClosesTheDatabaseLikeAQuit)
{
    const struct {
        const char* name;
        bool logsIsAFile;
    } cases[] = {{"plain start", false}, {"a file named logs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.basePath()).removeRecursively();
        if (c.logsIsAFile) {
            ASSERT_TRUE(QDir().mkpath(home.basePath()));
            QFile blocker(home.basePath() + QStringLiteral("/logs"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(SONDRIX_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(30000));
        QByteArray out;
        // The launch runs inside the event loop: once it has logged, the program is past its start.
        const bool running = waitUntil(
            [&] {
                process.waitForReadyRead(50);
                out += process.readAll();
                return out.contains("No server provider selected") || process.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(running && process.state() == QProcess::Running) << out.toStdString();
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(30000));
        out += process.readAll();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_TRUE(out.contains("database disconnected")) << out.toStdString();
        if (c.logsIsAFile) {
            EXPECT_TRUE(out.contains("The log folder cannot be used")) << out.toStdString();
        }
    }
}

}  // namespace
