// The recorder program as the application meets it: its dataset appears in the local database with a file
// being written, the file grows under a reader that keeps it open, and the recording ends complete.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "browser/dataset_db.h"
#include "browser/file_db.h"
#include "browser/local_db_manager.h"
#include "live_file_reader.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

namespace {

// Runs the recorder as a child process on the test's own home folder and gathers what it prints.
// Tests learn the dataset and file from that output, then compare the database and the file with
// it.
class RecorderTest : public sondrix::testing::TempHomeTest {
protected:
    // A failed assertion leaves a test while the recorder may still be running; it is killed and
    // waited for so that it does not write on after the test.
    void TearDown() override
    {
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished();
        }
    }

    void start(const QStringList& arguments)
    {
        // Error text stays out of the output that printed() searches and can be shown by itself
        // when a check fails.
        recorder.setProcessChannelMode(QProcess::SeparateChannels);
        recorder.start(QStringLiteral(RECORDER_BINARY), arguments);
        ASSERT_TRUE(recorder.waitForStarted(30000));
    }

    // The value of the first "<key> <value>" line the recorder printed; empty until it came.
    QString printed(const QString& key)
    {
        // Reading empties the process's buffer, so each piece is added to output and the whole
        // text is searched again. With "dataset A" and "file B" received, the key "file" gives B,
        // and "dataset" still gives A on a later call.
        output += QString::fromUtf8(recorder.readAllStandardOutput());
        const QRegularExpression line(QStringLiteral("^%1 (.+)$").arg(key), QRegularExpression::MultilineOption);
        const auto match = line.match(output);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // The recorder writes from another process, so two calls during a recording can give different
    // states.
    std::optional<localdb::DatasetScopeFileAttr> stored(const QString& uuid)
    {
        return runTask(browser::LocalDbManager::instance().getDatasetsLocalFromUuid(uuid));
    }

    QProcess recorder;
    QString output;
};

TEST_F(RecorderTest, RecordsADatasetWhoseFileGrowsUntilItIsComplete)
{
    // 40 steps of 5 rows: long enough to be seen growing, short enough for the suite.
    start({QStringLiteral("--home"), home.path(), QStringLiteral("--name"), QStringLiteral("Cooldown live"),
           QStringLiteral("--interval"), QStringLiteral("50"), QStringLiteral("--rows-per-step"), QStringLiteral("5"),
           QStringLiteral("--rows"), QStringLiteral("200")});
    ASSERT_TRUE(waitUntil([&] { return !printed(QStringLiteral("file")).isEmpty(); }, std::chrono::seconds(30)))
        << recorder.readAllStandardError().toStdString();
    // Read without a wait of its own: the dataset line has to be printed no later than the file
    // line awaited above.
    const QString uuid = printed(QStringLiteral("dataset"));
    const QString path = printed(QStringLiteral("file"));
    // Below the sandbox's own container.
    EXPECT_TRUE(path.startsWith(home.basePath() + QStringLiteral("/data/"))) << path.toStdString();

    // Nothing waits here either, so the recorder must have stored the dataset and its file before
    // it names the file.
    const auto bundle = stored(uuid);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->dataset.name, QStringLiteral("Cooldown live"));
    // An assertion that ends the test, because front() on an empty list is undefined.
    ASSERT_EQ(bundle->files.size(), 1u);
    const localdb::File row = bundle->files.front();
    EXPECT_EQ(row.localPath.value_or(QString()), path);
    EXPECT_EQ(row.type, localdb::FileType::HDF5);

    // The merged view hands out the file being written as it is, with no download.
    const browser::DatasetDBPtr view = browser::DatasetDB::fromLocalDataset(*bundle);
    ASSERT_EQ(view->files.size(), 1u);
    const std::optional<QString> local = runTask(view->files.front()->getFileFromDisk());
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, path);

    // One reader follows the file while it is written.
    sondrix::testing::LiveFileReader signal(path, QStringLiteral("/signal"));
    // Growth is measured from this first read, whatever the recorder has written by then.
    const sondrix::testing::LiveMarks first = signal.read();
    EXPECT_EQ(first.completed, QStringLiteral("FALSE"));
    EXPECT_TRUE(waitUntil(
        [&] {
            // One read has to show all of it: a cursor past the first one, an extent that covers
            // it, and a recorder still at work. From a first cursor of 5, a read of cursor 15 with
            // 15 rows passes; 15 with 10 rows does not.
            const sondrix::testing::LiveMarks now = signal.read();
            return now.cursor > first.cursor && now.rows >= now.cursor && recorder.state() == QProcess::Running;
        },
        std::chrono::seconds(30)));
    // The recording may have ended in the meantime, and then the stored status may already be
    // complete.
    if (recorder.state() == QProcess::Running) {
        EXPECT_EQ(stored(uuid)->files.front().status, localdb::FileStatus::writing);
    }

    ASSERT_TRUE(waitUntil([&] { return recorder.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    EXPECT_EQ(recorder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
    printed(QStringLiteral("rows"));  // takes in the rest of the output
    // The newline in front makes "completed" a line of its own, and nothing may follow it.
    EXPECT_TRUE(output.endsWith(QStringLiteral("\ncompleted\n"))) << output.toStdString();

    // The same reader as before, so the final marks must reach a handle opened while the file was
    // still growing.
    const sondrix::testing::LiveMarks last = signal.read();
    EXPECT_EQ(last.completed, QStringLiteral("TRUE"));
    EXPECT_EQ(last.cursor, 200);
    EXPECT_EQ(last.rows, 200);

    const auto done = stored(uuid);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->files.front().status, localdb::FileStatus::complete);
    // A size stored before the last write to the file would differ from the one on disk.
    EXPECT_EQ(done->files.front().size, QFileInfo(path).size());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).dir().filePath(QStringLiteral(".lock"))));
}

TEST_F(RecorderTest, StopsCompleteWhenAskedToEnd)
{
    // The large row count serves to keep the recorder busy until it is told to stop.
    start({QStringLiteral("--home"), home.path(), QStringLiteral("--interval"), QStringLiteral("50"),
           QStringLiteral("--rows"), QStringLiteral("100000")});
    // A printed rows line is the sign that data has been written, which the check for a cursor
    // above zero relies on.
    ASSERT_TRUE(waitUntil([&] { return !printed(QStringLiteral("rows")).isEmpty(); }, std::chrono::seconds(30)));
    const QString uuid = printed(QStringLiteral("dataset"));
    const QString path = printed(QStringLiteral("file"));
    // On Unix this sends SIGTERM, which a program can catch, unlike the kill() in TearDown(). The
    // recorder has to catch it to finish its file and still exit with 0.
    recorder.terminate();
    ASSERT_TRUE(waitUntil([&] { return recorder.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();

    // The temporary reader closes the file at the end of this statement; the marks are plain
    // values and stay valid.
    const sondrix::testing::LiveMarks marks =
        sondrix::testing::LiveFileReader(path, QStringLiteral("/spectrum")).read();
    EXPECT_EQ(marks.completed, QStringLiteral("TRUE"));
    EXPECT_GT(marks.cursor, 0);
    // After an early stop the extent must not reach beyond the rows that were written.
    EXPECT_EQ(marks.cursor, marks.rows);
    EXPECT_EQ(stored(uuid)->files.front().status, localdb::FileStatus::complete);
}

TEST_F(RecorderTest, RefusesOptionsItCannotFollowBeforeTouchingAnything)
{
    const struct {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {"no sandbox", {}},
        {"a count of zero", {QStringLiteral("--rows"), QStringLiteral("0")}},
        {"a negative interval", {QStringLiteral("--interval"), QStringLiteral("-5")}},
        {"rows that are no number", {QStringLiteral("--rows-per-step"), QStringLiteral("ten")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments = c.arguments;
        // Every case but the first gets a valid home, so its own option is the one reason to
        // refuse. The name is a char pointer; string_view compares its text, not its address.
        if (std::string_view(c.name) != "no sandbox") {
            arguments << QStringLiteral("--home") << home.path();
        }
        QProcess run;
        run.start(QStringLiteral(RECORDER_BINARY), arguments);
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 2) << run.readAllStandardError().toStdString();
        // The sandbox folder must not even exist, so options are checked before it is created. A
        // folder left by one case would also fail the cases after it.
        EXPECT_FALSE(QFileInfo::exists(home.basePath()));
    }
}

}  // namespace
