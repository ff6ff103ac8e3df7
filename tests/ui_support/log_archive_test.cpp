#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/run_task.h"
#include "ui/support/log_archive.h"
#include "zip_reader.h"

namespace sondrix::ui {
namespace {

void writeFile(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.flush();  // a later flush would set the time again
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST(LogZipName, DateAndASafeUserComponent)
{
    const QDate day(2025, 3, 7);
    struct Case {
        std::optional<QString> user;
        const char* name;
    };
    const Case cases[] = {
        {QStringLiteral("u123"), "2025_03_07_u123_logs.zip"},
        {std::nullopt, "2025_03_07_null_logs.zip"},
        {QStringLiteral("../../etc/x"), "2025_03_07_.._.._etc_x_logs.zip"},
        {QStringLiteral(".."), "2025_03_07___logs.zip"},
        {QStringLiteral(""), "2025_03_07___logs.zip"},
        {QStringLiteral("a b\\c:d\u00e9"), "2025_03_07_a_b_c_d__logs.zip"},
        {QStringLiteral("f3a9-11_x.y"), "2025_03_07_f3a9-11_x.y_logs.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logZipName(day, c.user), QString::fromUtf8(c.name));
    }
}

TEST(LogArchive, OnlyRecentPlainFilesOfTheFolderItselfAreListed)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const QString d = dir.path();
    writeFile(d + QStringLiteral("/today.log"), "a", now.addSecs(-60));
    writeFile(d + QStringLiteral("/nine_days.log"), "b", now.addSecs(-9 * 86400));
    writeFile(d + QStringLiteral("/too_old.log"), "c", now.addSecs(-kRecentLogSeconds - 1));
    writeFile(d + QStringLiteral("/earlier_logs.zip"), "d", now);
    writeFile(d + QStringLiteral("/zip.log"), "e", now);  // ".zip" only counts at the end
    ASSERT_TRUE(QDir(d).mkdir(QStringLiteral("sub")));
    writeFile(d + QStringLiteral("/sub/inner.log"), "f", now);

    const auto files = listRecentFiles(d, now);
    ASSERT_TRUE(files.has_value());
    QStringList names;
    for (const QString& f : *files) {
        names << QFileInfo(f).fileName();
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("nine_days.log"), QStringLiteral("today.log"), QStringLiteral("zip.log")}));

    EXPECT_FALSE(listRecentFiles(d + QStringLiteral("/missing"), now).has_value());
}

TEST(LogArchive, TheZipKeepsNamesContentsTimesAndPermissions)
{
    QTemporaryDir dir;
    const QDateTime modified = QDateTime::currentDateTime().addSecs(-3600);
    const QString a = dir.path() + QStringLiteral("/a.log");
    const QString b = dir.path() + QStringLiteral("/b.txt");
    writeFile(a, "first log\n", modified);
    writeFile(b, QByteArray(100000, 'x'), modified);
    QFile::setPermissions(a, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    const QString zip = dir.path() + QStringLiteral("/out.zip");
    ASSERT_TRUE(createZipFile({a, b}, zip));
    const auto entries = readZip(zip);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, QStringLiteral("a.log"));
    EXPECT_EQ(entries[0].content, QByteArray("first log\n"));
    EXPECT_EQ(entries[0].mode, 0640u);
    EXPECT_EQ(entries[1].content, QByteArray(100000, 'x'));
    // Zip times have two-second steps.
    EXPECT_LE(std::abs(static_cast<qint64>(entries[0].mtime) - modified.toSecsSinceEpoch()), 2);
}

TEST(LogArchive, AnEmptyListGivesAnEmptyArchiveAndAnUnwritableOneGivesNone)
{
    QTemporaryDir dir;
    const QString empty = dir.path() + QStringLiteral("/empty.zip");
    ASSERT_TRUE(createZipFile({}, empty));
    EXPECT_TRUE(readZip(empty).empty());

    const QString nowhere = dir.path() + QStringLiteral("/missing/out.zip");
    EXPECT_FALSE(createZipFile({}, nowhere));
    EXPECT_FALSE(QFile::exists(nowhere));

    // A file that vanished before the archive is closed: no half archive stays behind.
    const QString gone = dir.path() + QStringLiteral("/gone.log");
    const QString broken = dir.path() + QStringLiteral("/broken.zip");
    EXPECT_FALSE(createZipFile({gone}, broken));
    EXPECT_FALSE(QFile::exists(broken));
}

TEST(LogArchive, PreparingZipsTheFolderOnAWorkerAndNamesThePath)
{
    QTemporaryDir dir;
    writeFile(dir.path() + QStringLiteral("/app.log"), "log", QDateTime::currentDateTime());
    const auto zip = testing::runTask(zipLogsInBackground(dir.path(), QStringLiteral("x_logs.zip")));
    ASSERT_TRUE(zip.has_value());
    EXPECT_EQ(*zip, dir.path() + QStringLiteral("/x_logs.zip"));
    const auto entries = readZip(*zip);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("app.log"));

    EXPECT_FALSE(testing::runTask(zipLogsInBackground(dir.path() + QStringLiteral("/none"), QStringLiteral("y.zip")))
                     .has_value());
}

}  // namespace
}  // namespace sondrix::ui
