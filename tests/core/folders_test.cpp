/*
 * Checks how the folder getters place, create and re-create the program's folders, on a real file
 * system below the test home that TempHomeTest gives. A test prepares the disk, calls a getter and
 * then looks at what is really there. The getters create what is missing as a side effect, so the
 * symlink tests have to set the base folder up before they call one.
 */
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace sondrix::core;
using sondrix::testing::TempHomeTest;

namespace {

struct FolderCase {
    const char* name;
    QString (*fn)();
};

class FoldersTest : public TempHomeTest {};

TEST_F(FoldersTest, EachSubfolderIsCreatedBelowTheBaseFolder)
{
    const FolderCase cases[] = {
        {"sql", &getSqlDir},     {"logs", &getLogDir},           {"data", &getDataDir},
        {"nosql", &getNoSqlDir}, {"data_temp", &getDataTempDir}, {"user_data", &getUserDataDir},
    };
    const QString base = QFileInfo(home.basePath()).canonicalFilePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.fn();
        // The getters return resolved paths, so the expected one starts from the canonical home; a
        // temporary folder that is itself reached through a link would compare unequal otherwise.
        EXPECT_EQ(path, QFileInfo(home.path()).canonicalFilePath() +
                            QStringLiteral("/Library/Containers/com.tamsel.sondrix/Data/tamsel/") +
                            QString::fromLatin1(c.name));
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_FALSE(path.endsWith(QLatin1Char('/')));
        EXPECT_TRUE(path.startsWith(base));
    }
    EXPECT_EQ(getLogDirAsDir().path(), getLogDir());
}

TEST_F(FoldersTest, DeletedSubfolderComesBackAtTheNextRequest)
{
    const QString logs = getLogDir();
    ASSERT_TRUE(QDir(logs).removeRecursively());
    EXPECT_EQ(getLogDir(), logs);
    EXPECT_TRUE(QFileInfo(logs).isDir());
}

TEST_F(FoldersTest, BaseFolderIsCachedForTheRun)
{
    const QString first = folders_detail::returnBasePath().path();
    // A later change of HOME does not move the base folder within a run.
    qputenv("HOME", "/nonexistent-home-for-test");
    EXPECT_EQ(folders_detail::returnBasePath().path(), first);
}

TEST_F(FoldersTest, SymlinkedBaseFolderResolvesToItsTarget)
{
    const QString target = home.path() + QStringLiteral("/real_base");
    ASSERT_TRUE(QDir().mkpath(target));
    const QString parent = QFileInfo(home.basePath()).path();
    // Only the parent is made: create_directory_symlink throws if the base name is already taken.
    ASSERT_TRUE(QDir().mkpath(parent));
    fs::create_directory_symlink(target.toStdString(), home.basePath().toStdString());

    const QString sql = getSqlDir();
    EXPECT_EQ(sql, QFileInfo(target).canonicalFilePath() + QStringLiteral("/sql"));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/sql")).isDir());
}

TEST_F(FoldersTest, DanglingSymlinkAtTheBaseIsReplacedByAFolder)
{
    const QString parent = QFileInfo(home.basePath()).path();
    ASSERT_TRUE(QDir().mkpath(parent));
    // The target is never created, so the link points at nothing.
    fs::create_directory_symlink((home.path() + QStringLiteral("/missing")).toStdString(),
                                 home.basePath().toStdString());

    getDataDir();
    // symlink_status looks at the link itself, where status would follow it.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(home.basePath().toStdString())));
    EXPECT_TRUE(QFileInfo(home.basePath()).isDir());
    EXPECT_TRUE(QFileInfo(home.basePath() + QStringLiteral("/data")).isDir());
}

TEST_F(FoldersTest, FileInTheWayOfASubfolderThrowsEveryTime)
{
    const QString base = folders_detail::returnBasePath().path();
    QFile blocker(base + QStringLiteral("/nosql"));
    // Opening for writing creates an empty file under the name the folder needs.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(getNoSqlDir(), fs::filesystem_error);
    // The second call shows that a failed attempt is not remembered as done; once the file is
    // gone, the same getter succeeds.
    EXPECT_THROW(getNoSqlDir(), fs::filesystem_error);
    ASSERT_TRUE(blocker.remove());
    EXPECT_TRUE(QFileInfo(getNoSqlDir()).isDir());
}

}  // namespace
