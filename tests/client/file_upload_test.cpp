// Uploads to the stand-in store's signed links: what counts as a verified upload, what is retried, what is
// never sent, and what of a store's answer reaches the log.
#include <functional>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "client/file_uploader.h"
#include "client/signed_transfer.h"
#include "client_fixture.h"

namespace sondrix::client::testing {
namespace {

using devserver::HttpRequest;
using devserver::HttpResponse;

class UploadTest : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        saved_ = uploadSettings();
        uploadSettings().retryPause = std::chrono::milliseconds(10);
        path = QDir(QDir::tempPath()).filePath(QStringLiteral("upload.bin"));
        writeFile(QByteArray(300 * 1024, 'u') + "end");
    }
    void TearDown() override
    {
        uploadSettings() = saved_;
        ClientTest::TearDown();
    }

    void writeFile(const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        content = bytes;
    }
    QUrl link() const { return QUrl(server_->signedLink("PUT", kKey)); }
    UploadResult upload() { return run(uploadFileWithRetry(ApiClient::httpClient(), path, link())); }
    int puts() const { return requests("/storage/" + kKey.toUtf8(), "PUT").size(); }
    QByteArray md5() const { return QCryptographicHash::hash(content, QCryptographicHash::Md5); }

    inline static const QString kKey = QStringLiteral("bucket/upload.bin");
    QString path;
    QByteArray content;

private:
    UploadSettings saved_;
};

TEST_F(UploadTest, VerifiedUploadStoresTheBytesOnce)
{
    // The digest before the upload is taken from the body as it is sent: were it not the file's, the attempt
    // would count as a file changed during its upload.
    const UploadResult result = upload();
    EXPECT_TRUE(result.uploaded()) << result.message.toStdString();
    EXPECT_EQ(result.attempts, 1);
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(server().state().objects.value(kKey), content);
    const auto sent = requests("/storage/" + kKey.toUtf8(), "PUT").value(0);
    EXPECT_EQ(sent.header("x-ms-blob-type"), "BlockBlob");
    EXPECT_EQ(sent.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(sent.header("Content-Length"), QByteArray::number(content.size()));
    EXPECT_TRUE(sent.header("Authorization").isEmpty());
}

// How the store's answer decides one attempt; the other attempts are answered normally (ETag of the body).
struct StoreAnswer {
    const char* name;
    std::function<void(HttpResponse&, const QByteArray& md5)> rewrite;
    int expectedAttempts;
};

TEST_F(UploadTest, StoreAnswersDecideEachAttempt)
{
    const StoreAnswer cases[] = {
        {"201 without any digest", [](HttpResponse& r, const QByteArray&) { r = HttpResponse::empty(201); }, 1},
        {"quoted upper-case ETag",
         [](HttpResponse& r, const QByteArray& md5) {
             r = HttpResponse::empty(200);
             r.setHeader("ETag", '"' + md5.toHex().toUpper() + '"');
         },
         1},
        {"matching Content-MD5 beats a wrong ETag",
         [](HttpResponse& r, const QByteArray& md5) {
             r = HttpResponse::empty(200);
             r.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"00000000000000000000000000000000\"")));
             r.headers.append(qMakePair(QByteArray("Content-MD5"), md5.toBase64()));
         },
         1},
        {"wrong ETag", [](HttpResponse& r, const QByteArray&) { r.setHeader("ETag", "\"0123abcd\""); }, 2},
        {"wrong Content-MD5",
         [](HttpResponse& r, const QByteArray&) {
             r.headers.append(qMakePair(QByteArray("Content-MD5"), QByteArray("AAAAAAAAAAAAAAAAAAAAAA==")));
         },
         2},
        {"ETag sent twice",
         [](HttpResponse& r, const QByteArray& md5) { r.headers.append(qMakePair(QByteArray("ETag"), md5.toHex())); },
         2},
        {"403 is retried like any failure", [](HttpResponse& r, const QByteArray&) { r = HttpResponse::empty(403); },
         2},
        {"500", [](HttpResponse& r, const QByteArray&) { r = HttpResponse::empty(500); }, 2},
        {"202 is not an upload", [](HttpResponse& r, const QByteArray&) { r = HttpResponse::empty(202); }, 2},
    };
    for (const StoreAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        server().requestLog().clear();
        const QByteArray digest = md5();
        server().faults().rewriteNext("PUT", QStringLiteral("/storage/*"),
                                      [&c, digest](const HttpRequest&, HttpResponse& r) { c.rewrite(r, digest); });
        const UploadResult result = upload();
        EXPECT_TRUE(result.uploaded()) << result.message.toStdString();
        EXPECT_EQ(result.attempts, c.expectedAttempts);
        EXPECT_EQ(puts(), c.expectedAttempts);
    }
}

TEST_F(UploadTest, ThreeFailuresEndTheUploadAndSayWhy)
{
    server().faults().failNext("PUT", QStringLiteral("/storage/*"), 503, {}, 3);
    const UploadResult result = upload();
    EXPECT_EQ(result.status, UploadStatus::Failed);
    EXPECT_EQ(result.attempts, 3);
    EXPECT_EQ(result.message, QStringLiteral("Failed to upload file after 3 attempts"));
    EXPECT_EQ(puts(), 3);
}

TEST_F(UploadTest, FileChangedDuringTheUploadNeverCountsAsUploaded)
{
    // The file grows while every request is on its way: the bytes the store got are not the file's.
    server().faults().rewriteNext(
        "PUT", QStringLiteral("/storage/*"),
        [this](const HttpRequest&, HttpResponse&) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("more");
        },
        3);
    const UploadResult result = upload();
    EXPECT_EQ(result.status, UploadStatus::Failed);
    EXPECT_EQ(puts(), 3);
    EXPECT_TRUE(appLog().contains(QLatin1String("(file changed during upload)")));
}

TEST_F(UploadTest, StalledAttemptTimesOutAndIsRetried)
{
    uploadSettings().timeout = std::chrono::milliseconds(400);
    server().faults().stallNext("PUT", QStringLiteral("/storage/*"));
    const UploadResult result = upload();
    EXPECT_TRUE(result.uploaded()) << result.message.toStdString();
    EXPECT_EQ(result.attempts, 2);
    EXPECT_TRUE(appLog().contains(QLatin1String("Timeout while uploading file ") + path));
}

TEST_F(UploadTest, UnreadableFileSendsNothing)
{
    QFile::remove(path);
    const UploadResult result = upload();
    EXPECT_EQ(result.status, UploadStatus::Unreadable);
    EXPECT_EQ(result.attempts, 0);
    EXPECT_EQ(puts(), 0);
}

TEST_F(UploadTest, RefusedLinksAreNeverOpened)
{
    for (const char* link : {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,abc"}) {
        SCOPED_TRACE(link);
        const UploadResult result =
            run(uploadFileWithRetry(ApiClient::httpClient(), path, QUrl(QString::fromLatin1(link))));
        EXPECT_EQ(result.status, UploadStatus::Failed);
    }
}

TEST_F(UploadTest, StoreErrorBodyReachesTheLogWithoutCredentials)
{
    const QByteArray body =
        "<?xml version=\"1.0\"?><Error><Code>SignatureDoesNotMatch</Code><AWSAccessKeyId>AKIAKEYID1234</AWSAccessKeyId>"
        "<StringToSign>PUT\n\n1700000000\n/bucket/x</StringToSign><SignatureProvided>c2lnbmF0dXJl</SignatureProvided>"
        "<Message>see "
        "https://store/bucket/x?X-Amz-Credential=AKIAKEYID1234%2F2024&amp;X-Amz-Signature=deadbeef</Message>"
        "</Error>";
    server().faults().failNext("PUT", QStringLiteral("/storage/*"), 403, body, 3, "application/xml");
    EXPECT_FALSE(upload().uploaded());
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QLatin1String("SignatureDoesNotMatch"))) << log.toStdString();
    for (const char* secret : {"AKIAKEYID1234", "c2lnbmF0dXJl", "deadbeef", "1700000000"}) {
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
    }
    EXPECT_FALSE(log.contains(QUrl(link()).query())) << "the link's signature";
}

// The digest of what a body sent: the file's once every byte was read in order from the start, else none.
TEST(DigestingFile, DigestIsTheFilesOnlyAfterOneWholePassInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("body.bin"));
    QByteArray bytes(200'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 7 + i / 251);
    }
    struct Case {
        const char* name;
        QByteArray content;
        std::function<void(DigestingFile&)> reads;
        bool whole;
    };
    const auto readAll = [](DigestingFile& f) {
        char chunk[4096];
        while (f.read(chunk, sizeof chunk) > 0) {
        }
    };
    const Case cases[] = {
        {"read to the end in chunks", bytes, readAll, true},
        {"an empty file", QByteArray(), readAll, true},
        {"read halfway", bytes, [](DigestingFile& f) { f.read(100'000); }, false},
        {"rewound halfway, then read whole", bytes,
         [&](DigestingFile& f) {
             f.read(123'456);
             f.reset();
             readAll(f);
         },
         true},
        {"a jump over bytes", bytes,
         [&](DigestingFile& f) {
             f.read(1000);
             f.seek(2000);
             readAll(f);
         },
         false},
        {"a jump back into read bytes", bytes,
         [&](DigestingFile& f) {
             f.read(5000);
             f.seek(1000);
             readAll(f);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        DigestingFile body(path);
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        EXPECT_EQ(body.size(), c.content.size());
        c.reads(body);
        const auto digest = body.digest();
        if (c.whole) {
            ASSERT_TRUE(digest);
            EXPECT_EQ(*digest, QCryptographicHash::hash(c.content, QCryptographicHash::Md5));
        } else {
            EXPECT_FALSE(digest);
        }
    }
    DigestingFile missing(dir.filePath(QStringLiteral("none.bin")));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_FALSE(missing.errorString().isEmpty());
}

TEST(UploadTimeout, GrowsWithTheSizeWithinItsBounds)
{
    const std::pair<qint64, qint64> cases[] = {
        {0, 10}, {500'000, 10}, {1'099'999, 10}, {5'000'000, 50}, {1'000'000'000, 1800}, {qint64(1) << 40, 1800},
    };
    for (const auto& [size, seconds] : cases) {
        EXPECT_EQ(uploadTimeoutFor(size).count(), seconds) << size;
    }
}

TEST(DevelopmentStorage, OnlyItsOwnLinksMoveToLoopback)
{
    struct Case {
        const char* link;
        const char* setting;
        const char* expected;
        bool rewritten;
    };
    const Case cases[] = {
        {"http://minio:9000/b/k?sig=1", "minio:9000", "http://127.0.0.1:9000/b/k?sig=1", true},
        {"https://minio:9000/b/k", "minio:9000", "https://127.0.0.1:9000/b/k", true},
        {"https://store.example/b/k", "minio:9000", "https://store.example/b/k", false},
        {"http://minio:9000/b/k", "", "http://minio:9000/b/k", false},
        {"https://evil.example/minio:9000", "minio:9000", "https://evil.example/minio:9000", false},
    };
    for (const Case& c : cases) {
        bool rewritten = false;
        const QUrl out =
            rewriteDevelopmentLink(QUrl(QString::fromLatin1(c.link)), QString::fromLatin1(c.setting), &rewritten);
        EXPECT_EQ(out.toString().toStdString(), c.expected) << c.link;
        EXPECT_EQ(rewritten, c.rewritten) << c.link;
    }
}

}  // namespace
}  // namespace sondrix::client::testing
