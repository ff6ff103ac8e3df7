// The last record of the record log reaches its file however the process ends: a normal quit, a fatal
// signal, an uncaught exception. Each case runs a real process that ends before any timed flush.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

TEST(RecordLogExitTest, TheLastRecordIsWrittenOnceHoweverTheProcessEnds)
{
    const struct {
        const char* mode;
        bool crashes;
    } cases[] = {
        {"quit", false}, {"segv", true}, {"abort", true}, {"sigterm", true}, {"terminate", true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString logs = dir.filePath(QStringLiteral("logs"));
        QProcess process;
        process.start(QStringLiteral(SONDRIX_EXIT_PROCESS), {QString::fromLatin1(c.mode), logs});
        ASSERT_TRUE(process.waitForFinished(60000)) << c.mode;
        // A sanitizer's own handler, which the signal reaches after ours, ends the process with an exit code.
        const bool failed = process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0;
        EXPECT_EQ(failed, c.crashes) << c.mode;
        const QStringList files = QDir(logs).entryList({QStringLiteral("*_sondrix.txt")}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << c.mode;
        QFile file(QDir(logs).filePath(files.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.mode;
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_EQ(text.count(QStringLiteral(" - exit_test - SEVERE - last words\n")), 1)
            << c.mode << ": " << text.toStdString();
    }
}

}  // namespace
