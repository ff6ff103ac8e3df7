// After a run under the common umask 022, everything the program made in its container is the user's alone:
// folders 0700 and files 0600, except "sql" and the database in it, which the sync agent shares.
#include <sys/stat.h>

#include <QDirIterator>

#include "browser/browser_fixtures.h"
#include "browser/local_remote_queries.h"
#include "browser/remote_local_mapping.h"
#include "core/storage_service.h"

namespace sondrix::browser::testing {
namespace {

class PrivateModesTest : public BrowserTest {
protected:
    void SetUp() override
    {
        saved_ = ::umask(022);
        BrowserTest::SetUp();
        withServer();
    }
    void TearDown() override
    {
        BrowserTest::TearDown();
        ::umask(saved_);
    }
    static int modeOf(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

private:
    mode_t saved_ = 022;
};

TEST_F(PrivateModesTest, EverythingMadeInTheContainerIsPrivate)
{
    // The folders, the preference store, a log line, a downloaded version and a
    // dropped file kept locally.
    for (const auto& folder : {core::getSqlDir(), core::getLogDir(), core::getDataDir(), core::getNoSqlDir(),
                               core::getDataTempDir(), core::getUserDataDir()}) {
        ASSERT_FALSE(folder.isEmpty());
    }
    run(core::StorageService::instance().initialize(core::getNoSqlDir()));
    core::logger().error(QStringLiteral("a line for the log"));
    ASSERT_TRUE(appLog().contains(QStringLiteral("a line for the log")));

    const DatasetDBPtr dataset = run(getDatasetDBFromUuid(seed::kCooldown1));
    std::shared_ptr<FileDB> notes;
    for (const auto& f : dataset->files) {
        if (f->uuid == seed::kNotesFile && f->versionId == 2) {
            notes = f;
        }
    }
    ASSERT_TRUE(notes);
    ASSERT_TRUE(run(notes->getFileFromDisk()));

    const QString dropped = home.path() + QStringLiteral("/dropped.txt");
    {
        QFile f(dropped);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("dropped\n");
    }
    ::chmod(QFile::encodeName(dropped).constData(), 0644);
    run(db().addFileFromFileDB(DatasetUtils::ioFile2FileDB(QFileInfo(dropped), dataset), QFileInfo(dropped)));

    const QString base = core::folders_detail::returnBasePath().path();
    const QString sql = core::getSqlDir();
    int seen = 0;
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == sql || path.startsWith(sql + QLatin1Char('/'))) {
            continue;
        }
        ++seen;
        const QFileInfo info(path);
        EXPECT_EQ(modeOf(path), info.isDir() ? 0700 : 0600) << QDir(base).relativeFilePath(path).toStdString();
    }
    // The data folder holds the dataset's folders and both files; the store and the log are there.
    EXPECT_GE(seen, 12);
}

}  // namespace
}  // namespace sondrix::browser::testing
