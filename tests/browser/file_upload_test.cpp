// A file dropped onto a dataset goes to the server and comes back through its own download.
#include <QTemporaryDir>

#include "browser/browser_fixtures.h"
#include "browser/file_upload.h"
#include "browser/local_remote_queries.h"
#include "browser/remote_local_mapping.h"
#include "client/file_uploader.h"

namespace sondrix::browser::testing {
namespace {

// Both tests start from a small text file on disk and the running test server, and differ in what
// the storage does with the bytes.
class FileUploadTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        withServer();
        // uploadSettings() hands out shared state by reference, so a copy is kept and TearDown
        // puts it back; otherwise the short pause would leak into later tests. The copy is taken
        // before the assertion below, which can end SetUp early.
        saved_ = client::uploadSettings();
        client::uploadSettings().retryPause = std::chrono::milliseconds(10);
        path = dir.filePath(QStringLiteral("dropped.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes reach the disk at the latest when f is destroyed at the end of SetUp, before a
        // test reads the path.
        f.write("a dropped file\n");
    }
    void TearDown() override
    {
        client::uploadSettings() = saved_;
        BrowserTest::TearDown();
    }

    QTemporaryDir dir;
    QString path;

private:
    client::UploadSettings saved_;
};

TEST_F(FileUploadTest, UploadedVersionComesBackVerified)
{
    const auto dataset = run(getDatasetDBFromUuid(seed::kCooldown1));
    const auto file = DatasetUtils::ioFile2FileDB(QFileInfo(path), dataset);
    EXPECT_EQ(run(uploadFileFromFileDB(file, path)), file->uuid);

    // The dataset is fetched again because the first object was read before the upload.
    const auto again = run(getDatasetDBFromUuid(seed::kCooldown1));
    std::shared_ptr<FileDB> remote;
    for (const auto& f : again->files) {
        if (f->uuid == file->uuid) {
            remote = f;
        }
    }
    ASSERT_TRUE(remote);
    const auto local = run(remote->getFileFromDisk());
    ASSERT_TRUE(local);
    QFile back(*local);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("a dropped file\n"));
}

TEST_F(FileUploadTest, StoreThatNeverTakesTheBytesFailsTheUpload)
{
    const auto dataset = run(getDatasetDBFromUuid(seed::kCooldown1));
    const auto file = DatasetUtils::ioFile2FileDB(QFileInfo(path), dataset);
    server().faults().failNext("PUT", QStringLiteral("/storage/*"), 500, {}, 3);
    EXPECT_THROW(run(uploadFileFromFileDB(file, path)), client::UploadFailedException);
    // A failed PUT must end the upload before the server is asked to validate it.
    EXPECT_EQ(requests("/api/v2/file/validate_upload/single_part/", "POST"), 0);
}

}  // namespace
}  // namespace sondrix::browser::testing
