/*
 * Checks that a reader can follow a dataset while a writer appends to it, first with the writer in
 * a thread and then in a separate process. In both cases the writer moves only when told to, so
 * the extent expected after each refresh is exact. The reader keeps its old view until refresh(),
 * after which shape and attributes must agree. The last test covers a writer that shuts readers
 * out, where opening the file must fail.
 */
#include <chrono>
#include <thread>

#include <sys/file.h>

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "h5writer/writer.h"
#include "hdf5/h5_file.h"
#include "hdf5_test_support.h"

namespace sondrix::hdf5 {

namespace {

// Polls the condition until it holds or a minute has passed. The condition is tested before the
// clock, so one that comes true during the last sleep still counts.
bool waitFor(const std::function<bool()>& done)
{
    // Generous: the writer thread may be slow on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SwmrTest : public testing::Hdf5Test {};

}  // namespace

TEST_F(SwmrTest, TheReaderFollowsAWriterThreadThatAppends)
{
    h5writer::SwmrWriter writer(path("live.h5"), 4);
    auto file = H5File::open(path("live.h5"));
    auto data = file->openDataset(QStringLiteral("/data"));
    EXPECT_EQ(data->shape(), (std::vector<std::int64_t>{0, 4}));
    EXPECT_EQ(data->attr()[QStringLiteral("completed")].get<std::int64_t>(), 0);

    constexpr int batches = 3;
    // Started only after the empty state, 0 rows and completed 0, has been checked; otherwise the
    // first batch could race with those checks.
    writer.startThread(batches, 10);
    for (int b = 0; b < batches; ++b) {
        writer.allowNextBatch();
        // The next batch is not allowed before this one has been checked, so the extent is exactly
        // 10, 20 and then 30 rows.
        ASSERT_TRUE(waitFor([&] { return writer.batchesWritten() > b; }));
        ASSERT_FALSE(writer.failed());
        // The extent stays as it was until the dataset is refreshed.
        const std::int64_t rows = 10 * (b + 1);
        data->refresh();
        EXPECT_EQ(data->shape(), (std::vector<std::int64_t>{rows, 4}));
        // The writer also records its progress in attributes, which must match the extent after
        // the same refresh.
        EXPECT_EQ(data->attr()[QStringLiteral("__cursor")].get<std::int64_t>(), rows);
        EXPECT_EQ(data->attr()[QStringLiteral("__shape")].get<std::vector<std::int64_t>>(),
                  (std::vector<std::int64_t>{rows, 4}));
    }
    writer.join();
    // The completed flag is expected once the thread has ended, and it takes one more refresh to
    // see it.
    data->refresh();
    EXPECT_EQ(data->attr()[QStringLiteral("completed")].get<std::int64_t>(), 1);
    file->close();
}

namespace {

// Drives the writer process: one command, one answer line.
class WriterProcess {
public:
    // The program path is a string macro set by the build. Starting does not wait for the process;
    // the first readLine() does.
    WriterProcess(const QString& file, const QString& mode)
    {
        process_.start(QStringLiteral(SONDRIX_HDF5_SWMR_WRITER), {file, mode});
    }
    ~WriterProcess()
    {
        // Asks the process to quit and closes its input, then kills it if it has not ended within
        // 30 seconds, so that no writer outlives the test.
        if (process_.state() != QProcess::NotRunning) {
            process_.write("quit\n");
            process_.closeWriteChannel();
            if (!process_.waitForFinished(30000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    QString readLine()
    {
        // Output may arrive in pieces, so the wait repeats until a full line is there.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(60000)) {
                // A silent or dead process yields a text that matches no expected answer, so the
                // comparison in the test fails and shows the process's error output.
                return QStringLiteral("<no answer: %1>").arg(QString::fromLocal8Bit(process_.readAllStandardError()));
            }
        }
        return QString::fromLatin1(process_.readLine()).trimmed();
    }
    QString command(const QByteArray& line)
    {
        // Returns only when the answer has come, so a test can rely on the command having been
        // carried out.
        process_.write(line + '\n');
        return readLine();
    }

private:
    QProcess process_;
};

}  // namespace

TEST_F(SwmrTest, TheReaderFollowsAnotherProcessThatAppends)
{
    WriterProcess writer(path("other.h5"), QStringLiteral("2"));
    ASSERT_EQ(writer.readLine(), QStringLiteral("ready"));
    auto file = H5File::open(path("other.h5"));
    auto data = file->openDataset(QStringLiteral("/data"));
    EXPECT_EQ(data->shape(), (std::vector<std::int64_t>{0, 2}));

    ASSERT_EQ(writer.command("append 7"), QStringLiteral("appended 7"));
    // Nothing changes for the reader until it refreshes.
    EXPECT_EQ(data->shape(), (std::vector<std::int64_t>{0, 2}));
    data->refresh();
    EXPECT_EQ(data->shape(), (std::vector<std::int64_t>{7, 2}));
    EXPECT_EQ(data->attr()[QStringLiteral("__cursor")].get<std::int64_t>(), 7);

    // The answer gives the running total: 7 + 5 = 12 rows.
    ASSERT_EQ(writer.command("append 5"), QStringLiteral("appended 12"));
    ASSERT_EQ(writer.command("complete"), QStringLiteral("completed"));
    // One refresh is enough to pick up both the second append and the completion.
    data->refresh();
    EXPECT_EQ(data->shape(), (std::vector<std::int64_t>{12, 2}));
    EXPECT_EQ(data->attr()[QStringLiteral("__shape")].get<std::vector<std::int64_t>>(),
              (std::vector<std::int64_t>{12, 2}));
    EXPECT_EQ(data->attr()[QStringLiteral("completed")].get<std::int64_t>(), 1);
    file->close();
}

TEST_F(SwmrTest, AFileHeldByAWriterThatAdmitsNoReadersFailsToOpen)
{
    WriterProcess writer(path("held.h5"), QStringLiteral("--plain"));
    ASSERT_EQ(writer.readLine(), QStringLiteral("ready"));
    {
        // The writer's hold is a file lock; where the file system keeps no locks there is nothing to test.
        QFile held(path("held.h5"));
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        // Asks for a shared lock without waiting. Success means nobody holds an exclusive lock, so
        // the open below would have no reason to fail. Leaving the scope closes this handle before
        // the real check.
        if (flock(held.handle(), LOCK_SH | LOCK_NB) == 0) {
            GTEST_SKIP() << "file locks are not kept on this file system";
        }
    }
    EXPECT_EQ(testing::errorText([&] { H5File::open(path("held.h5")); }),
              QStringLiteral("Exception: Failed to open file"));
}

}  // namespace sondrix::hdf5
