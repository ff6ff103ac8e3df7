// Downloads from the stand-in store with every fault a store shows: what is verified, what fails with which
// error, and that a failure never leaves a partial file or touches what was at the path.
#include <QCryptographicHash>
#include <QFile>

#include "client/app_exception.h"
#include "client/file_download.h"
#include "client_fixture.h"

namespace sondrix::client::testing {
namespace {

using devserver::HttpRequest;
using devserver::HttpResponse;
using rest::http::HttpFailure;

// A file that cannot be opened gives a marker instead of an empty array, so a missing file is not
// mistaken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Members are public because the fault table's functions reach the fixture through a DownloadTest
// reference, which protected access would not allow.
class DownloadTest : public ClientTest {
public:
    void SetUp() override
    {
        // Must come first, since it creates the server that is filled below.
        ClientTest::SetUp();
        target = QDir(QDir::tempPath()).filePath(QStringLiteral("run.h5"));
        QFile::remove(target);
        // The numbers 0 to 4999, each with a space, make 18890 digits and 5000 spaces: 23890
        // bytes, the size quoted in an error text further down.
        for (int i = 0; i < 5000; ++i) {
            content += QByteArray::number(i) + ' ';
        }
        server().state().objects.insert(kKey, content);
    }
    // A negative size means the size of content. Zero is passed on as a real size, which the
    // empty-file test relies on.
    void download(qint64 expectedSize = -1)
    {
        run(downloadAndVerify(ApiClient::httpClient(), QUrl(server_->signedLink("GET", kKey)), target,
                              expectedSize < 0 ? content.size() : expectedSize, QStringLiteral("run.h5"),
                              [this](qint64 received, qint64 total) { progress.emplace_back(received, total); }));
    }
    // Every GET of the case: Qt sends a request again on its own when the kept-alive connection it picked
    // turns out closed, and that second answer must carry the same fault.
    void rewrite(std::function<void(HttpResponse&)> edit)
    {
        server().faults().rewriteNext(
            "GET", QStringLiteral("/storage/*"), [edit](const HttpRequest&, HttpResponse& r) { edit(r); }, -1);
    }
    // Appends without looking for the name, so a header that is already there is sent twice; the
    // "ETag twice" case depends on this.
    static void add(HttpResponse& r, const QByteArray& name, const QByteArray& value)
    {
        r.headers.append(qMakePair(name, value));
    }
    // The 16 raw bytes; callers turn them into hex for an ETag and into Base64 for Content-MD5.
    QByteArray md5() const { return QCryptographicHash::hash(content, QCryptographicHash::Md5); }
    devserver::FaultKnobs& faults() { return server().faults(); }

    inline static const QString kKey = QStringLiteral("bucket/run.h5");
    QString target;
    QByteArray content;
    std::vector<std::pair<qint64, qint64>> progress;
};

TEST_F(DownloadTest, VerifiedDownloadReportsProgressAndLeavesOnlyTheFile)
{
    download();
    EXPECT_EQ(readAll(target), content);
    // The body is written to a ".part" file next to the target, and that file must be gone once
    // the download has succeeded.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(content.size()), qint64(content.size())));
    // The signed link carries its own permission, so the user's token must not be sent along to
    // the store.
    EXPECT_TRUE(requests("/storage/" + kKey.toUtf8(), "GET").value(0).header("Authorization").isEmpty());
}

// Tells apart who rejected the download: the digest check, the downloader's own status and size
// checks, the HTTP client, or something else.
enum class Outcome { Verified, Checksum, S3Download, HttpError, OtherError };

struct StoreFault {
    const char* name;
    std::function<void(DownloadTest&)> arrange;
    Outcome outcome;
    const char* message = "";  // a part of the error's message
};

TEST_F(DownloadTest, EachStoreFaultEndsAsItShould)
{
    const QByteArray good = md5();
    // A Content-MD5 header comes before the ETag, and the size decides when neither gives a
    // digest. The digest is checked before the size, so a truncated body that has a digest ends as
    // a checksum error. A 206 is a success in HTTP but may be just a part of the file, so the
    // downloader refuses it. The dropped connection is set up twice because Qt may resend the
    // request once by itself.
    const StoreFault cases[] = {
        {"Content-MD5 wins over a wrong ETag",
         [good](DownloadTest& t) {
             t.rewrite([good](HttpResponse& r) {
                 // Deliberately wrong, so the case passes only if the other header is the one
                 // used.
                 r.setHeader("ETag", "\"ffffffffffffffffffffffffffffffff\"");
                 add(r, "Content-MD5", good.toBase64());
             });
         },
         Outcome::Verified},
        {"upper-case ETag",
         [good](DownloadTest& t) {
             t.rewrite([good](HttpResponse& r) { r.setHeader("ETag", '"' + good.toHex().toUpper() + '"'); });
         },
         Outcome::Verified},
        {"multi-part ETag falls back to the size",
         [](DownloadTest& t) {
             // The "-2" suffix marks a multi-part upload, whose ETag is not the MD5 of the whole
             // body and must not be compared with it.
             t.rewrite([](HttpResponse& r) { r.setHeader("ETag", "\"3858f62230ac3c915f300c664312c11f-2\""); });
         },
         Outcome::Verified},
        {"no digest and no length: size counted",
         [](DownloadTest& t) {
             t.rewrite([](HttpResponse& r) {
                 r.headers.clear();
                 // With no length header the end of the body is marked by closing the connection,
                 // so the received bytes have to be counted.
                 r.closeDelimited = true;
             });
         },
         Outcome::Verified},
        {"wrong ETag",
         [](DownloadTest& t) {
             t.rewrite([](HttpResponse& r) { r.setHeader("ETag", "\"00000000000000000000000000000000\""); });
         },
         Outcome::Checksum,
         "MD5 checksum mismatch for downloaded file (run.h5): expected 00000000000000000000000000000000, got "},
        {"wrong Content-MD5",
         [](DownloadTest& t) { t.rewrite([](HttpResponse& r) { add(r, "Content-MD5", "AAAAAAAAAAAAAAAAAAAAAA=="); }); },
         Outcome::Checksum},
        {"truncated body with a wrong digest",
         [](DownloadTest& t) { t.rewrite([](HttpResponse& r) { r.body.chop(10); }); }, Outcome::Checksum},
        {"multi-part ETag and a short body",
         [](DownloadTest& t) {
             t.rewrite([](HttpResponse& r) {
                 // Leaves no usable digest, so only the size can reveal the missing byte: 23890 -
                 // 1 = 23889.
                 r.setHeader("ETag", "\"abc-3\"");
                 r.body.chop(1);
             });
         },
         Outcome::S3Download,
         "Downloaded size (23889 bytes) does not match expected size (23890 bytes) for file: run.h5"},
        {"206", [](DownloadTest& t) { t.rewrite([](HttpResponse& r) { r.status = 206; }); }, Outcome::S3Download,
         "S3 download failed with status code: 206 for file: run.h5"},
        {"ETag twice",
         [good](DownloadTest& t) { t.rewrite([good](HttpResponse& r) { add(r, "etag", good.toHex()); }); },
         Outcome::OtherError, "more than once"},
        {"Content-MD5 not Base64",
         [](DownloadTest& t) { t.rewrite([](HttpResponse& r) { add(r, "Content-MD5", "not*base64!"); }); },
         Outcome::OtherError, "Base64"},
        {"404",
         [](DownloadTest& t) {
             t.faults().failNext("GET", QStringLiteral("/storage/*"), 404, "<Error/>", 1, "application/xml");
         },
         Outcome::HttpError},
        {"connection cut mid-body",
         [](DownloadTest& t) { t.faults().truncateNext("GET", QStringLiteral("/storage/*")); }, Outcome::HttpError},
        {"connection dropped", [](DownloadTest& t) { t.faults().dropNext("GET", QStringLiteral("/storage/*"), 2); },
         Outcome::HttpError},
    };
    for (const StoreFault& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        {
            // An older file is put at the target for each case, to show that a failure leaves it
            // untouched and a success replaces it.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older version");
        }
        // A rewrite does not run out by itself, so without this the previous case's fault would
        // apply here too.
        server().faults().clear();
        c.arrange(*this);
        // Stays Verified unless one of the handlers below changes it.
        Outcome got = Outcome::Verified;
        QString message;
        try {
            // Handlers are tried from top to bottom, so the general std::exception one has to stay
            // last or it would take over the specific errors.
            download();
        } catch (const ChecksumException& e) {
            got = Outcome::Checksum;
            message = e.message();
        } catch (const S3DownloadException& e) {
            got = Outcome::S3Download;
            message = e.message();
        } catch (const HttpFailure& e) {
            got = Outcome::HttpError;
            message = e.message();
        } catch (const std::exception& e) {
            got = Outcome::OtherError;
            message = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(got, c.outcome) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        EXPECT_EQ(readAll(target), c.outcome == Outcome::Verified ? content : QByteArray("older version"));
    }
}

TEST_F(DownloadTest, ReplyWithoutLengthReportsProgressWithoutTotal)
{
    rewrite([](HttpResponse& r) { r.closeDelimited = true; });
    download();
    ASSERT_FALSE(progress.empty());
    // Without a length the total is reported as -1 in every step, while the received count still
    // climbs to the full size.
    for (const auto& [received, total] : progress) {
        EXPECT_EQ(total, -1);
    }
    EXPECT_EQ(progress.back().first, content.size());
}

TEST_F(DownloadTest, EmptyBodyWithoutDigestMakesAnEmptyFile)
{
    // Only the stored object becomes empty. The content member keeps its 23890 bytes, so the
    // expected size has to be given as 0 below.
    server().state().objects.insert(kKey, QByteArray());
    rewrite([](HttpResponse& r) { r.headers.clear(); });
    download(0);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

TEST_F(DownloadTest, UnwritableTargetFailsWithoutAnyRequest)
{
    // The folder does not exist, so no file can be opened there. That has to be found out before
    // the store is asked for anything.
    target = QDir(QDir::tempPath()).filePath(QStringLiteral("missing-folder/run.h5"));
    EXPECT_THROW(download(), std::runtime_error);
    EXPECT_TRUE(requests("/storage/" + kKey.toUtf8(), "GET").isEmpty());
}

TEST_F(DownloadTest, StoreThatPausesMidBodyIsWaitedFor)
{
    // A client whose requests would give up after 200 ms of silence: a download does not.
    rest::http::BaseOptions base;
    base.connectTimeout = std::chrono::seconds(15);
    base.receiveTimeout = std::chrono::milliseconds(200);
    rest::http::HttpClient client(base);
    faults().stallBodyNext("GET", QStringLiteral("/storage/*"));
    bool finished = false;
    std::exception_ptr failure;
    // Named: a coroutine's captures live in the closure, which must outlive it.
    auto body = [&]() -> QCoro::Task<> {
        // Both outcomes are recorded inside the coroutine, so the test can let events run and look
        // at the state in between.
        try {
            co_await downloadAndVerify(client, QUrl(server_->signedLink("GET", kKey)), target, content.size(),
                                       QStringLiteral("run.h5"), {});
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    // The task runs up to its first wait at once. It is kept in a variable because the transfer
    // goes on while the events below are processed.
    auto task = body();
    // 700 ms is more than three times the client's 200 ms limit, so a limit still in force would
    // have ended the download by now.
    processEventsFor(std::chrono::milliseconds(700));  // the stalled transfer may not end
    EXPECT_FALSE(finished) << "a pause ended the download";
    // Shows that the transfer had really begun and is paused, not that it never started.
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".part")));
    // The store goes away: the download fails and cleans up.
    server().close();
    // Dropping the open connections ends the stalled transfer from the store's side.
    for (auto* c : server().findChildren<devserver::HttpConnection*>()) {
        c->drop();
    }
    // The coroutine holds references to locals of this test, so it must be finished before they go
    // out of scope.
    ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(10)));
    EXPECT_TRUE(failure);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    // Nothing was at the path beforehand, so nothing may be there after the failure.
    EXPECT_FALSE(QFile::exists(target));
}

TEST(ExtractMd5, ReadsTheStoresDigest)
{
    struct Case {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        std::optional<QString> expected;
    };
    // The result is lower-case hex without quotes, header names match in any case, and an ETag
    // with a part count gives nothing. The "000f" row shows that leading zeros are kept and that a
    // digest shorter than 16 bytes is passed through as it is.
    const Case cases[] = {
        {{{"ETag", "\"D41D8CD98F00B204E9800998ECF8427E\""}}, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
        {{{"etag", "\"abc-12\""}}, std::nullopt},
        {{{"ETag", "\"abc-12\""}, {"Content-MD5", "1B2M2Y8AsgTpgAmY7PhCfg=="}},
         QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
        {{{"CONTENT-MD5", "AA8="}}, QStringLiteral("000f")},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Filled by appending in the listed order, so the row with both headers has the unusable
        // ETag ahead of the Content-MD5 that must win.
        rest::http::Headers h;
        for (const auto& [name, value] : c.headers) {
            h.append(name, value);
        }
        EXPECT_EQ(extractMd5(h), c.expected);
    }
}

}  // namespace
}  // namespace sondrix::client::testing
