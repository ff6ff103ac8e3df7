// A version's contents onto the disk against the stand-in server and its store: when the local copy is
// trusted, when it is fetched again, the retries on a digest mismatch, one download per version, and paths
// that never leave the data folder.
#include <QCryptographicHash>
#include <QDirIterator>

#include "browser/browser_fixtures.h"
#include "browser/local_remote_queries.h"
#include "browser/remote_local_mapping.h"
#include "client/app_exception.h"
#include "localdb/small_daos.h"

namespace sondrix::browser::testing {
namespace {

using devserver::HttpRequest;
using devserver::HttpResponse;

// The marker keeps a file that cannot be opened distinct from an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates missing parent folders and overwrites old contents. A failed open is recorded as a
// failure but returns only from this helper, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Starts the server for each test and gives access to the three places a version can be compared
// in: the server's stored object, the database row and the file on disk.
class FileDownloadTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        withServer();
    }
    // Loads the dataset anew on each call, so asking twice for one version gives two separate
    // objects. The loaded datasets are kept in datasets_ until the test ends. If the version is
    // not found, the test is marked failed and null is returned.
    std::shared_ptr<FileDB> version(const QString& fileUuid, qint64 versionId,
                                    const QString& dataset = seed::kCooldown1)
    {
        datasets_.push_back(run(getDatasetDBFromUuid(dataset)));
        for (const auto& f : datasets_.back()->files) {
            if (f->uuid == fileUuid && f->versionId == versionId) {
                return f;
            }
        }
        ADD_FAILURE() << "no such version";
        return nullptr;
    }
    std::shared_ptr<FileDB> notes() { return version(seed::kNotesFile, 2); }
    // The bytes the server holds for this version, found through its object key. An unknown
    // version gives an empty array, which cannot equal the marker readAll returns for a missing
    // file.
    QByteArray stored(const std::shared_ptr<FileDB>& f)
    {
        for (const auto& v : server().state().files) {
            if (v.uuid == f->uuid && v.versionId == f->versionId) {
                return server().state().objects.value(v.objectKey);
            }
        }
        return {};
    }
    // Shows whether a copy was fetched or reused. Failed and repeated attempts count as well, and
    // the number grows through the whole test unless the request log is cleared.
    int storageGets() const
    {
        int n = 0;
        for (const auto& r : server_->requestLog().entries()) {
            n += r.method == "GET" && r.rawPath.startsWith("/storage/") ? 1 : 0;
        }
        return n;
    }
    // Read from the database on each call, so it shows what was saved and not what the view holds
    // in memory.
    std::optional<localdb::File> row(const std::shared_ptr<FileDB>& f)
    {
        return run(db().fileDao().getFileFromUUIDandVersionId(f->uuid, f->versionId));
    }
    // Changes only the ETag header of the next `count` storage replies. The body arrives whole, so
    // the digest comparison is the one thing that fails, and the reply after those carries the
    // true ETag again.
    void wrongEtagNext(int count)
    {
        server().faults().rewriteNext(
            "GET", QStringLiteral("/storage/*"),
            [](const HttpRequest&, HttpResponse& r) { r.setHeader("ETag", "\"00000000000000000000000000000000\""); },
            count);
    }
    // Every file below the folder, relative to it.
    static QStringList filesUnder(const QString& folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            out << QDir(folder).relativeFilePath(it.next());
        }
        return out;
    }

    std::vector<DatasetDBPtr> datasets_;
};

TEST_F(FileDownloadTest, FirstUseDownloadsVerifiesAndRecordsTheVersion)
{
    const auto f = notes();
    ASSERT_FALSE(f->localFile);
    std::vector<std::pair<qint64, qint64>> progress;
    const auto path =
        run(f->getFileFromDisk([&](qint64 received, qint64 total) { progress.emplace_back(received, total); }));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(core::getDataDir() + QLatin1Char('/')));
    // The version number is a folder of the path, so two versions of one file name do not
    // overwrite each other.
    EXPECT_TRUE(path->endsWith(QStringLiteral("/2/notes.txt")));
    EXPECT_EQ(readAll(*path), stored(f));
    EXPECT_FALSE(QFile::exists(*path + QStringLiteral(".part")));
    ASSERT_TRUE(row(f));
    EXPECT_EQ(row(f)->status, localdb::FileStatus::complete);
    EXPECT_EQ(f->localFile->status, localdb::FileStatus::complete);
    ASSERT_FALSE(progress.empty());
    // The last report must have received equal to total, both being the size of the version.
    EXPECT_EQ(progress.back(), std::make_pair(f->size, f->size));
    EXPECT_FALSE(f->pendingDownload);

    // The verified copy is trusted from now on.
    EXPECT_EQ(run(f->getFileFromDisk()), path);
    // Still one request after two calls: the second was answered from the disk.
    EXPECT_EQ(storageGets(), 1);
}

TEST_F(FileDownloadTest, OneDownloadPerVersionWhoeverAsks)
{
    const auto first = notes();
    const auto sameObject = first;
    const auto otherView = notes();  // the same version after a refresh: another object
    ASSERT_NE(first.get(), otherView.get());
    // Holding the reply back for 200 ms lets the three calls below overlap. All three are made
    // before the first is awaited; run one after another, the later ones would just find the
    // finished copy.
    server().faults().delayNext("GET", QStringLiteral("/storage/*"), std::chrono::milliseconds(200));
    std::vector<std::optional<QString>> paths(3);
    auto a = first->getFileFromDisk();
    auto b = sameObject->getFileFromDisk();
    auto c = otherView->getFileFromDisk();
    paths[0] = run(std::move(a));
    paths[1] = run(std::move(b));
    paths[2] = run(std::move(c));
    EXPECT_EQ(storageGets(), 1);
    for (const auto& p : paths) {
        ASSERT_TRUE(p);
        EXPECT_EQ(*p, *paths[0]);
    }
    // The second view object must learn of the result too, although only one request was made for
    // all three calls.
    EXPECT_EQ(otherView->localFile->status, localdb::FileStatus::complete);
    EXPECT_EQ(downloadsInFlight(), 0);
}

TEST_F(FileDownloadTest, DigestMismatchIsRetriedTwice)
{
    {
        SCOPED_TRACE("two mismatches, then a good copy");
        const auto f = notes();
        // Two bad replies and one good one make three requests, with a retry logged after each bad
        // one.
        wrongEtagNext(2);
        const auto path = run(f->getFileFromDisk());
        ASSERT_TRUE(path);
        EXPECT_EQ(readAll(*path), stored(f));
        EXPECT_EQ(storageGets(), 3);
        EXPECT_EQ(appLog().count(QStringLiteral("retrying download.")), 2);
    }
    {
        SCOPED_TRACE("three mismatches");
        // Sets storageGets() back to zero for this block. Version 1 is used because version 2
        // already has a complete copy from the block above and would not be requested.
        server().requestLog().clear();
        const auto f = version(seed::kNotesFile, 1);
        wrongEtagNext(3);
        EXPECT_THROW(run(f->getFileFromDisk()), client::ChecksumException);
        EXPECT_EQ(storageGets(), 3);
        ASSERT_TRUE(row(f));
        // The row survives the failure and still names a path, but its status is unavailable and
        // neither the file nor its .part remains there.
        EXPECT_EQ(row(f)->status, localdb::FileStatus::unavailable);
        EXPECT_FALSE(QFile::exists(*row(f)->localPath));
        EXPECT_FALSE(QFile::exists(*row(f)->localPath + QStringLiteral(".part")));
        EXPECT_TRUE(appLog().contains(QLatin1String("Checksum verification failed after 3 attempts, giving up.")));
        EXPECT_FALSE(f->pendingDownload);
        // The next request starts afresh.
        EXPECT_TRUE(run(f->getFileFromDisk()));
    }
}

TEST_F(FileDownloadTest, OtherFailuresAreNotRetried)
{
    const auto f = notes();
    // Only the status is changed, so a 206 is refused even though the body is whole. The cut-off
    // body further down surfaces as an HttpFailure instead. One request for each makes two in all,
    // which shows that neither was repeated.
    server().faults().rewriteNext("GET", QStringLiteral("/storage/*"),
                                  [](const HttpRequest&, HttpResponse& r) { r.status = 206; });
    EXPECT_THROW(run(f->getFileFromDisk()), client::S3DownloadException);
    server().faults().truncateNext("GET", QStringLiteral("/storage/*"));
    EXPECT_THROW(run(f->getFileFromDisk()), rest::http::HttpFailure);
    EXPECT_EQ(storageGets(), 2);
    EXPECT_FALSE(QFile::exists(*row(f)->localPath));
}

TEST_F(FileDownloadTest, LocalCopyIsTrustedOnlyWhenItShouldBe)
{
    // The blocks below share this file, its path and the running request count, so their order
    // matters.
    const auto f = notes();
    const QString path = *run(f->getFileFromDisk());
    ASSERT_EQ(storageGets(), 1);
    {
        SCOPED_TRACE("complete copy of the wrong length: removed and fetched again");
        writeFile(path, "changed behind our back");
        EXPECT_EQ(run(f->getFileFromDisk()), path);
        EXPECT_EQ(readAll(path), stored(f));
        EXPECT_EQ(storageGets(), 2);
        EXPECT_TRUE(
            appLog().contains(QLatin1String(" already present on disk, but with wrong length -- removing file.")));
    }
    {
        SCOPED_TRACE("a file being written is used as it is");
        writeFile(path, "still growing");
        // The contents have the wrong length here as well, but the writing status exempts them
        // from the check that removed the file above.
        f->localFile->status = localdb::FileStatus::writing;
        EXPECT_EQ(run(f->getFileFromDisk()), path);
        EXPECT_EQ(readAll(path), QByteArray("still growing"));
        EXPECT_EQ(storageGets(), 2);
    }
    {
        SCOPED_TRACE("a local-only version is never compared by size");
        // The status goes back to complete so that the writing exemption cannot explain the
        // result. The file still has the wrong length, yet without a remoteFile it is returned
        // unchanged.
        f->localFile->status = localdb::FileStatus::complete;
        f->remoteFile.reset();
        EXPECT_EQ(run(f->getFileFromDisk()), path);
        EXPECT_EQ(storageGets(), 2);
    }
    {
        SCOPED_TRACE("a local-only version that is not on disk");
        // With no file on disk and no remoteFile to fetch it from, the call can only throw. The
        // logged line tells which part was missing.
        QFile::remove(path);
        EXPECT_THROW(run(f->getFileFromDisk()), std::runtime_error);
        EXPECT_TRUE(appLog().contains(
            QLatin1String("Missing required data: remoteFile: false, localFile: true, localPath: true")));
    }
}

TEST_F(FileDownloadTest, ExpiredLinkThatCannotBeRenewedGivesNoFileAndNoError)
{
    const auto f = notes();
    rest::FileRead expired = rest::FileRead::fromJson([&] {
        rest::Json j = f->remoteFile->toJson();
        // The validity is in seconds since the epoch, so 1000.5 lies far in the past and the link
        // has to be renewed before use.
        j["S3_validity"] = 1000.5;
        return j;
    }());
    f->remoteFile = expired;
    // The renewal request succeeds with an empty list, so it yields no new link. The caller gets
    // no path instead of an exception, and the storage is never asked.
    server().faults().failNext("GET", QStringLiteral("/api/v2/file/read/"), 200, "[]");
    EXPECT_EQ(run(f->getFileFromDisk()), std::nullopt);
    EXPECT_EQ(storageGets(), 0);
    EXPECT_TRUE(appLog().contains(QLatin1String("Could not refresh S3 link")));

    // Renewed: the fresh link is used.
    f->remoteFile = expired;
    // The fault above applied to one request only, so this renewal gets a real answer.
    EXPECT_TRUE(run(f->getFileFromDisk()));
    EXPECT_EQ(storageGets(), 1);
}

TEST_F(FileDownloadTest, VersionStillPendingOnTheServerIsNotDownloaded)
{
    const auto f = version(seed::kAnnouncedFile, 1, seed::kCooldown2);
    ASSERT_TRUE(f);
    try {
        run(f->getFileFromDisk());
        ADD_FAILURE() << "a pending version was downloaded";
    } catch (const client::RemoteFileStatusException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Remote file status is not secured. Try again download later"));
    }
    // The status is checked before the storage is contacted. A row with a local path exists all
    // the same, but no file lies there.
    EXPECT_EQ(storageGets(), 0);
    EXPECT_FALSE(QFile::exists(*row(f)->localPath));
}

TEST_F(FileDownloadTest, HostileFileNamesFromTheServerStayInsideTheDataFolder)
{
    const QString outside = QDir(core::getDataDir()).absoluteFilePath(QStringLiteral("../outside"));
    // Covers climbing out with "..", an absolute path, a bare "..", backslashes as separators and
    // a control character.
    const char* const names[] = {"../../../../outside/escape.txt", "/tmp/absolute.txt", "..", "a\\..\\..\\b.txt",
                                 "con\nsole.txt"};
    int n = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Copies a seeded version so that the fields not set below keep usable values.
        devserver::FileVersion v = server().state().files.front();
        // A uuid of its own for each name keeps the five downloads from sharing a row or a
        // finished copy.
        v.uuid = uid(++n, 9);
        v.versionId = 1;
        v.filename = QString::fromUtf8(name);
        v.objectKey = v.uuid + QStringLiteral("/1/x");
        v.datasetUuid = seed::kCooldown1;
        server().state().objects.insert(v.objectKey, "hostile");
        // Size and digest have to match the seven stored bytes, or the download would fail before
        // the path could be checked.
        v.size = 7;
        v.md5 = QString::fromLatin1(QCryptographicHash::hash("hostile", QCryptographicHash::Md5).toHex());
        server().state().files.append(v);
        const auto f = version(v.uuid, 1);
        ASSERT_TRUE(f);
        // Such a name does not block the download: the contents must arrive, only under a path
        // inside the data folder.
        const auto path = run(f->getFileFromDisk());
        ASSERT_TRUE(path);
        EXPECT_TRUE(DatasetUtils::isUnderDataDir(*path)) << path->toStdString();
        EXPECT_EQ(readAll(*path), QByteArray("hostile"));
    }
    EXPECT_FALSE(QFileInfo::exists(outside));
    // The machine may already have a file of that name, so only one with this test's contents
    // counts as a failure.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/absolute.txt")) &&
                 readAll(QStringLiteral("/tmp/absolute.txt")) == "hostile");
}

TEST_F(FileDownloadTest, RowPointingOutsideTheDataFolderIsNeverWrittenOrDeleted)
{
    const auto f = notes();
    // Run once first so that localFile exists and its path can be redirected below.
    run(f->getFileFromDisk());
    const QString outside = QDir(QDir::tempPath()).filePath(QStringLiteral("precious.txt"));
    writeFile(outside, "do not touch");
    // Changes the view in memory only. The path has to be refused before the length check, since
    // that check deletes a complete copy whose size is wrong.
    f->localFile->localPath = outside;
    EXPECT_THROW(run(f->getFileFromDisk()), UnsafeLocalPath);
    EXPECT_EQ(readAll(outside), QByteArray("do not touch"));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral(".part")));
}

}  // namespace
}  // namespace sondrix::browser::testing
