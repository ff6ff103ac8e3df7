/*
 * Checks the application log from the level filter and the text of an entry to the files on disk,
 * including the daily limit, the removal of old files and the stack frames printed with a message.
 * A fake clock set just before local midnight fixes file names and timestamps and lets a test step
 * into the next day. Some tests go through AppLogger, while the limit and cleanup tests drive
 * FileLogOutput directly and the frame test calls BlockPrinter without a file.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/app_logger.h"
#include "core/folders.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::FakeClock;
using sondrix::testing::TempHomeTest;

namespace {

// A file that cannot be opened reads as empty text. A check that something is absent therefore
// means little unless another check finds text in the same file.
QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

// Frames are numbered from 0, so frame_0() should appear behind the printer's own #0.
StackTrace framesNamed(int count)
{
    QStringList frames;
    for (int i = 0; i < count; ++i) {
        frames << QStringLiteral("frame_%1()").arg(i);
    }
    return StackTrace(frames);
}

class AppLoggerTest : public TempHomeTest {
protected:
    // One minute before midnight, so advancing by two minutes changes the date and with it the log
    // file.
    FakeClock clock{FakeClock::atLocal(2030, 5, 17, 23, 59, 0)};
    QString folder = getLogDir();
};

TEST_F(AppLoggerTest, FilterPassesWarningAndAboveOnly)
{
    AppLogger log(folder, clock);
    log.info(QStringLiteral("just info"));
    log.debug(QStringLiteral("just debug"));
    // The file appears with the first event that passes the filter; filtered events do not even
    // create an empty one.
    EXPECT_FALSE(QFile::exists(log.output().logFilePath()));
    log.warning(QStringLiteral("a warning"));
    log.error(QStringLiteral("an error"));
    const QString text = readAll(log.output().logFilePath());
    EXPECT_EQ(log.output().currentFileName(), QStringLiteral("2030-05-17_sondrix_APP.log"));
    EXPECT_FALSE(text.contains(QLatin1String("just info")));
    EXPECT_TRUE(text.contains(QStringLiteral("⚠️ a warning")));
    EXPECT_TRUE(text.contains(QStringLiteral("⛔ an error")));
}

TEST_F(AppLoggerTest, EventIsWrittenWithVersionAndTimes)
{
    AppLogger::setVersionTextProvider([] { return QStringLiteral("1.4.0-beta.2"); });
    AppLogger log(folder, clock);
    // The explicitly empty trace keeps call-site frames out of the entry. They would make the
    // exact comparison below depend on the build.
    log.warning(QStringLiteral("disk almost full"), std::nullopt, StackTrace());
    // The provider is static and would carry over into other tests, such as the one that expects
    // "unknown". It is cleared before the checks.
    AppLogger::setVersionTextProvider(nullptr);

    const QDateTime utc = toUtcDateTime(clock.now());
    const QDateTime local = toLocalDateTime(clock.now());
    // The file is compared as a whole, so the space after the version and the two empty lines that
    // close an entry are part of the format.
    const QString expected = QStringLiteral("⚠️ disk almost full\nsondrix version: 1.4.0-beta.2 \nUTC time: ") +
                             utc.toString(QStringLiteral("HH:mm:ss dd-MM-yyyy")) + QStringLiteral(" - local time: ") +
                             local.toString(QStringLiteral("HH:mm:ss dd-MM-yyyy")) + QStringLiteral(" - timestamp: ") +
                             QString::number(toEpochMicros(clock.now())) + QStringLiteral("\n\n\n");
    EXPECT_EQ(readAll(log.output().logFilePath()), expected);
}

TEST_F(AppLoggerTest, VersionReadsUnknownWithoutProvider)
{
    AppLogger log(folder, clock);
    log.warning(QStringLiteral("x"));
    EXPECT_TRUE(readAll(log.output().logFilePath()).contains(QLatin1String("sondrix version: unknown \n")));
}

TEST_F(AppLoggerTest, DailyLimitWritesOneNoticeThenNothingUntilNextDay)
{
    FileLogOutput out(folder, clock, [] { return QStringLiteral("v"); });
    // Leaves room for exactly one more event: the next one fills the limit and is still written in
    // full.
    for (int i = 0; i < FileLogOutput::eventsPerDay - 1; ++i) {
        out.output({QStringLiteral("e")});
    }
    out.output({QStringLiteral("the last one")});
    const QString path = out.logFilePath();
    EXPECT_TRUE(readAll(path).endsWith(QLatin1String("\n\n\n")));
    EXPECT_TRUE(readAll(path).contains(QLatin1String("the last one")));

    // The first event over the limit is replaced by the notice, and the second adds nothing, so
    // the file still ends with the notice.
    out.output({QStringLiteral("over the limit")});
    out.output({QStringLiteral("silent")});
    const QString text = readAll(path);
    EXPECT_TRUE(text.endsWith(QLatin1String("Reached day log limit 10000. stopped logging.")));
    EXPECT_FALSE(text.contains(QLatin1String("over the limit")));
    EXPECT_FALSE(text.contains(QLatin1String("silent")));

    clock.advance(std::chrono::minutes(2));  // past local midnight
    out.output({QStringLiteral("new day")});
    EXPECT_EQ(out.currentFileName(), QStringLiteral("2030-05-18_sondrix_APP.log"));
    // The count starts again with the new date: 23:59 plus two minutes is 00:01 on 18 May, and
    // this is the first event of that day.
    EXPECT_EQ(out.eventsToday(), 1);
    EXPECT_TRUE(readAll(out.logFilePath()).startsWith(QLatin1String("new day\n")));
}

TEST_F(AppLoggerTest, CleanupKeepsTheTwentyNewestAppLogs)
{
    const QDateTime base = QDateTime::currentDateTime().addDays(-100);
    // File i is named for day i + 1 and dated 25 - i hours after base. Day 01 is thus the newest
    // at +25 hours and day 25 the oldest at +1 hour, so keeping twenty files removes days 21 to
    // 25.
    for (int i = 0; i < 25; ++i) {
        QFile f(folder + QStringLiteral("/2030-01-%1_sondrix_APP.log").arg(i + 1, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // Buffered data has to reach the file before its time is set, because a later write on
        // closing would change the modification time again.
        f.flush();
        // Modification order runs opposite to the names, so sorting must use the times.
        f.setFileTime(base.addSecs(3600 * (25 - i)), QFileDevice::FileModificationTime);
    }
    // Older than all the app logs, but its name does not fit their pattern, so the cleanup must
    // leave it.
    QFile other(folder + QStringLiteral("/2030_01_01_00_00_00_sondrix.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.setFileTime(base.addDays(-10), QFileDevice::FileModificationTime);
    other.close();

    // Constructing the output is enough to run the cleanup; no event is logged here.
    FileLogOutput out(folder, clock, [] { return QString(); });
    const QStringList left = QDir(folder).entryList({QStringLiteral("*sondrix_APP.log")}, QDir::Files);
    EXPECT_EQ(left.size(), 20);
    for (int day = 21; day <= 25; ++day) {
        EXPECT_FALSE(left.contains(QStringLiteral("2030-01-%1_sondrix_APP.log").arg(day))) << day;
    }
    EXPECT_TRUE(QFile::exists(other.fileName()));
}

TEST(BlockPrinterTest, FramesAndMessageLines)
{
    const BlockPrinter printer;
    struct Case {
        const char* what;
        AppLogEvent event;
        QStringList expected;
    };
    // The expected order is error lines, then frames, then message lines. An event with an error
    // keeps up to 8 frames and one without keeps 2, so 12 frames become #0 to #7 and 5 become #0
    // and #1. The level's symbol is repeated on each message line but not on error lines.
    // Numbering follows the filtering: caller() is third in its trace, yet prints as #0 once the
    // logger frame and the blank one are dropped.
    const Case cases[] = {
        {"error with 12 frames keeps 8",
         AppLogEvent{AppLogLevel::Error, QStringLiteral("Failed to load"), QStringLiteral("boom\nsecond line"),
                     framesNamed(12)},
         {QStringLiteral("boom"), QStringLiteral("second line"), QStringLiteral("#0   frame_0()"),
          QStringLiteral("#1   frame_1()"), QStringLiteral("#2   frame_2()"), QStringLiteral("#3   frame_3()"),
          QStringLiteral("#4   frame_4()"), QStringLiteral("#5   frame_5()"), QStringLiteral("#6   frame_6()"),
          QStringLiteral("#7   frame_7()"), QStringLiteral("⛔ Failed to load")}},
        {"no error keeps 2 frames",
         AppLogEvent{AppLogLevel::Warning, QStringLiteral("a\nb\nc"), std::nullopt, framesNamed(5)},
         {QStringLiteral("#0   frame_0()"), QStringLiteral("#1   frame_1()"), QStringLiteral("⚠️ a"),
          QStringLiteral("⚠️ b"), QStringLiteral("⚠️ c")}},
        {"empty frames and logger frames are skipped",
         AppLogEvent{AppLogLevel::Fatal, QStringLiteral("m"), std::nullopt,
                     StackTrace({QStringLiteral("sondrix::core::AppLogger::warning()"), QStringLiteral("  "),
                                 QStringLiteral("caller()")})},
         {QStringLiteral("#0   caller()"), QStringLiteral("👾 m")}},
        {"no frames at all",
         AppLogEvent{AppLogLevel::Warning, QStringLiteral("m"), std::nullopt, StackTrace()},
         {QStringLiteral("⚠️ m")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second trace is empty in every case, so the printed frames can only come from the
        // event itself.
        EXPECT_EQ(printer.log(c.event, StackTrace()), c.expected);
    }
}

TEST_F(AppLoggerTest, CallSiteFramesAreUsedWhenNoTraceIsGiven)
{
    AppLogger log(folder, clock);
    log.warning(QStringLiteral("where am I"));
    const QString text = readAll(log.output().logFilePath());
    EXPECT_TRUE(text.contains(QLatin1String("#0   "))) << text.toStdString();
    // A warning without an error keeps two frames, #0 and #1, so a #2 would mean the limit was not
    // applied to call-site frames.
    EXPECT_FALSE(text.contains(QLatin1String("#2   ")));
    // The logger's own frames must be dropped before that limit counts, or they could take the
    // places of the caller's.
    EXPECT_FALSE(text.contains(QLatin1String("AppLogger::")));
}

}  // namespace
