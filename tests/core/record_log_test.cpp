/*
 * Exercises the log from a record's entry to the text on disk. Records enter through NamedLogger,
 * wait in a Log2File buffer and reach the file on flush(), by the log's timer, when the log is
 * destroyed, or through writePendingAfterCrash(); the tests then read them back with fileLines().
 * The logger levels and the log's clock are process-wide state, so the fixture sets them up before
 * a test and puts them back afterwards. Worker records take a further step: they are handed to the
 * main thread's log and carry a tag in their line.
 */
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/sondrix_logger.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::FakeClock;
using sondrix::testing::TempHomeTest;

namespace {

// Text ending in a newline splits into one empty piece too many: "a\n" gives "a" and "", and the
// second is dropped. An empty file therefore yields no lines, and so does a file that cannot be
// opened, which means an empty result alone does not prove that the file exists.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

class RecordLogTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Called for its effect on the root logger; the returned reference is not needed here.
        SondrixLogger::instance();  // root level WARNING
        root_log::setClockForTests(&clock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture and was handed over by pointer, so the pointer must
        // be withdrawn before the fixture is destroyed.
        root_log::setClockForTests(nullptr);
        // Loggers fetched by name keep their level from one get() to the next, so the level one
        // test sets to Off would otherwise silence this logger in later tests of the same process.
        // An empty level removes the logger's own setting.
        NamedLogger::get(QStringLiteral("openid_client")).setLevel(std::nullopt);
    }

    // The microseconds are not a whole number of milliseconds, so the time texts in the log lines
    // show all six digits.
    FakeClock clock{FakeClock::atLocal(2030, 5, 17, 9, 41, 7, 123456)};
};

TEST_F(RecordLogTest, FileIsNamedAfterItsOpeningTime)
{
    Log2File log(getLogDirAsDir(), clock);
    // The name uses local time, pads each part to two digits (May becomes 05) and leaves out the
    // microseconds.
    EXPECT_EQ(QFileInfo(log.currentFilePath()).fileName(), QStringLiteral("2030_05_17_09_41_07_sondrix.txt"));
    EXPECT_EQ(QFileInfo(log.currentFilePath()).absolutePath(), QFileInfo(getLogDir()).absoluteFilePath());
}

TEST_F(RecordLogTest, WarningIsWrittenAsOneLine)
{
    Log2File log(getLogDirAsDir(), clock);
    NamedLogger::get(QStringLiteral("hdf5")).warning(QStringLiteral("Failed to open file"));
    log.flush();
    const QStringList lines = fileLines(log.currentFilePath());
    ASSERT_EQ(lines.size(), 1);
    // A line holds the same instant twice, first in UTC and then in local time, followed by logger
    // name, level and message.
    const QString expected = defaultDateTimeText(clock.now(), true) + QStringLiteral(" || ") +
                             defaultDateTimeText(clock.now(), false) +
                             QStringLiteral(" - hdf5 - WARNING - Failed to open file");
    EXPECT_EQ(lines[0], expected);
    // Holds in whatever time zone the test runs, because a zone offset in whole minutes leaves the
    // seconds unchanged.
    EXPECT_TRUE(lines[0].contains(QLatin1String("07.123456Z || ")));
}

TEST_F(RecordLogTest, TimerFlushesWithinAFewHundredMilliseconds)
{
    Log2File log(getLogDirAsDir(), clock);
    NamedLogger::get(QStringLiteral("hdf5")).severe(QStringLiteral("timer"));
    // There is no flush() call in this test, so the line can only come from the log's own timer.
    EXPECT_TRUE(sondrix::testing::waitUntil([&] { return fileLines(log.currentFilePath()).size() == 1; }));
}

TEST_F(RecordLogTest, ErrorAndStackTraceFollowTheRecordLine)
{
    Log2File log(getLogDirAsDir(), clock);
    NamedLogger::get(QStringLiteral("data_explorer"))
        .severe(QStringLiteral("boom"), QStringLiteral("the error"),
                StackTrace({QStringLiteral("f()"), QStringLiteral("g()")}));
    log.flush();
    const QStringList lines = fileLines(log.currentFilePath());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QLatin1String(" - data_explorer - SEVERE - boom")));
    EXPECT_EQ(lines[1], QStringLiteral("the error"));
    // Stack frames are numbered from zero in the order they were given, one line for each.
    EXPECT_EQ(lines[2], QStringLiteral("#0   f()"));
    EXPECT_EQ(lines[3], QStringLiteral("#1   g()"));
}

TEST_F(RecordLogTest, LevelsBelowTheRootAndSilencedLoggersAreNotWritten)
{
    Log2File log(getLogDirAsDir(), clock);
    NamedLogger::get(QStringLiteral("hdf5")).info(QStringLiteral("info is below the root level"));
    NamedLogger::get(QStringLiteral("hdf5")).fine(QStringLiteral("fine too"));
    // Off stops even a severe record, which the root level of WARNING would let through.
    NamedLogger::get(QStringLiteral("openid_client")).setLevel(LogLevel::Off);
    NamedLogger::get(QStringLiteral("openid_client")).severe(QStringLiteral("silenced"));
    log.flush();
    EXPECT_TRUE(fileLines(log.currentFilePath()).isEmpty());
}

TEST_F(RecordLogTest, LimitIsCheckedOncePerFlush)
{
    Log2File log(getLogDirAsDir(), clock);
    auto& hdf5 = NamedLogger::get(QStringLiteral("hdf5"));
    // Stops one record short of the limit, so the next flush still starts with room in the file.
    for (int i = 0; i < Log2File::recordsPerFile - 1; ++i) {
        hdf5.warning(QStringLiteral("r"));
    }
    log.flush();
    for (int i = 0; i < 50; ++i) {
        hdf5.warning(QStringLiteral("batch"));
    }
    log.flush();
    // The batch of 50 goes out whole although its first record already reaches the limit: the
    // count is compared before a flush writes, not record by record. The file ends 49 records over
    // recordsPerFile.
    EXPECT_EQ(log.written(), Log2File::recordsPerFile - 1 + 50);
    hdf5.warning(QStringLiteral("dropped"));
    log.flush();
    // Records refused because of the limit are discarded and do not stay in the buffer for a later
    // flush.
    EXPECT_EQ(log.buffered(), 0);
    const QStringList lines = fileLines(log.currentFilePath());
    EXPECT_EQ(lines.size(), Log2File::recordsPerFile - 1 + 50);
    EXPECT_FALSE(lines.last().endsWith(QLatin1String("dropped")));
}

TEST_F(RecordLogTest, NewDayOfTheMonthOpensANewFile)
{
    clock.set(FakeClock::atLocal(2030, 5, 17, 23, 59, 59));
    Log2File log(getLogDirAsDir(), clock);
    const QString first = log.currentFilePath();
    NamedLogger::get(QStringLiteral("hdf5")).warning(QStringLiteral("before midnight"));
    clock.set(FakeClock::atLocal(2030, 5, 18, 0, 0, 1));
    // This flush does two things in order: it writes the waiting record to the file of the 17th,
    // then opens a file for the 18th. That is why written() is 0 below while the first file has
    // one line.
    log.flush();
    EXPECT_EQ(QFileInfo(log.currentFilePath()).fileName(), QStringLiteral("2030_05_18_00_00_01_sondrix.txt"));
    EXPECT_EQ(log.written(), 0);
    NamedLogger::get(QStringLiteral("hdf5")).warning(QStringLiteral("after midnight"));
    log.flush();
    EXPECT_EQ(fileLines(first).size(), 1);
    ASSERT_EQ(fileLines(log.currentFilePath()).size(), 1);
    EXPECT_TRUE(fileLines(log.currentFilePath())[0].endsWith(QLatin1String("after midnight")));
}

TEST_F(RecordLogTest, NoForwardingBeforeTheFileIsSetUp)
{
    EXPECT_FALSE(SondrixLogger::instance().addIsolateLogger().has_value());
}

// A real worker thread: its records reach the main thread's file with the worker tag.
TEST_F(RecordLogTest, WorkerRecordsAreForwardedWithTheTag)
{
    SondrixLogger::instance().initLog2File(getLogDirAsDir(), clock);
    auto request = SondrixLogger::instance().addIsolateLogger();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->level, LogLevel::Warning);

    // The request is copied into the lambda, so the worker does not depend on a local of the test.
    // Forwarding is installed and removed inside the worker because it applies to the thread that
    // calls it.
    QThread* worker = QThread::create([req = *request] {
        installThreadLogForwarding(req);
        NamedLogger::get(QStringLiteral("netcdf4_engine")).info(QStringLiteral("not forwarded: below level"));
        NamedLogger::get(QStringLiteral("netcdf4_engine")).warning(QStringLiteral("from the worker"));
        removeThreadLogForwarding();
    });
    worker->start();
    // Waiting here puts the worker's record ahead of the one from main, which the line numbers
    // below rely on. A timeout leaves the test before the delete, as destroying a QThread that
    // still runs is a fatal error in Qt.
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    NamedLogger::get(QStringLiteral("hdf5")).warning(QStringLiteral("from main"));

    Log2File* log = SondrixLogger::instance().log2File();
    log->flush();
    const QStringList lines = fileLines(log->currentFilePath());
    ASSERT_EQ(lines.size(), 2);
    const QString local = defaultDateTimeText(clock.now(), false);
    // The tag between double asterisks takes the place of the " - " that follows the local time in
    // a record from the main thread.
    EXPECT_TRUE(
        lines[0].contains(local + QStringLiteral(" ** netcdf4_worker ** netcdf4_engine - WARNING - from the worker")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(" - hdf5 - WARNING - from main")));
}

TEST(DateTimeTextTest, DefaultFormsOfAnInstant)
{
    struct Case {
        qint64 micros;
        const char* utc;
    };
    // The microseconds left over after whole milliseconds choose the form: 123456 leaves 456 and
    // prints six digits, 123000 leaves none and prints three. Three zeros are still printed for a
    // whole second.
    const Case cases[] = {
        {1'905'000'000'123'456, "2030-05-14 14:40:00.123456Z"},
        {1'905'000'000'123'000, "2030-05-14 14:40:00.123Z"},
        {1'905'000'000'000'000, "2030-05-14 14:40:00.000Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultDateTimeText(fromEpochMicros(c.micros), true), QString::fromLatin1(c.utc));
    }
}

}  // namespace

namespace {

TEST_F(RecordLogTest, ADyingProcessWritesTheRecordsNotYetFlushedOnce)
{
    Log2File log(getLogDirAsDir(), clock);
    auto& hdf5 = NamedLogger::get(QStringLiteral("hdf5"));
    hdf5.warning(QStringLiteral("flushed"));
    log.flush();
    hdf5.severe(QStringLiteral("last words"), QStringLiteral("the error"));
    LogSendPort port = log.addIsolateLogger();
    // Sent through the port and not flushed, so this record is still on its way when the crash
    // writer runs.
    port.send(LogRecord{QStringLiteral("worker"), LogLevel::Warning, QStringLiteral("from the worker"), clock.now(),
                        std::nullopt, std::nullopt});
    // A static call without a log argument: the crash writer has to find the live log by itself.
    Log2File::writePendingAfterCrash();
    Log2File::writePendingAfterCrash();  // the fatal-signal handler after the terminate handler
    const QStringList lines = fileLines(log.currentFilePath());
    // One flushed line, then two for the severe record with its error and one from the worker. Had
    // the second call repeated the pending records, there would be seven.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QLatin1String(" - hdf5 - WARNING - flushed")));
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(" - hdf5 - SEVERE - last words")));
    EXPECT_EQ(lines[2], QStringLiteral("the error"));
    EXPECT_TRUE(lines[3].contains(QLatin1String(" ** netcdf4_worker ** worker - WARNING - from the worker")));
}

TEST_F(RecordLogTest, RecordsLoggedAfterTheLastFlushAreWrittenWhenTheLogGoes)
{
    QString path;
    {
        Log2File log(getLogDirAsDir(), clock);
        // The path is copied out because the log is gone by the time the file is read.
        path = log.currentFilePath();
        NamedLogger::get(QStringLiteral("hdf5")).warning(QStringLiteral("written at the end"));
    }
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QLatin1String("written at the end")));
}

TEST_F(RecordLogTest, RecordsPastTheLimitAreNotWrittenAtExitEither)
{
    Log2File log(getLogDirAsDir(), clock);
    auto& hdf5 = NamedLogger::get(QStringLiteral("hdf5"));
    for (int i = 0; i < Log2File::recordsPerFile; ++i) {
        hdf5.warning(QStringLiteral("r"));
    }
    log.flush();
    hdf5.warning(QStringLiteral("dropped"));
    // The crash writer keeps to the same limit as flush(): the file is already full, so the
    // pending record is left out.
    Log2File::writePendingAfterCrash();
    const QStringList lines = fileLines(log.currentFilePath());
    EXPECT_EQ(lines.size(), Log2File::recordsPerFile);
    EXPECT_FALSE(lines.last().endsWith(QLatin1String("dropped")));
}

}  // namespace
