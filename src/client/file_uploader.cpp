/*
 * Sends one local file with PUT and counts it as uploaded only when the digest checks pass.
 * uploadFileWithRetry checks that the file can be opened, fixes the time-out and runs attempt up
 * to kAttempts times, with growing pauses between. An attempt streams the file through a body that
 * digests it; verifyUploaded then reads the file again and compares the new digest with the
 * store's and with the one taken while sending. That earlier digest, `pre`, is shared by the
 * attempts of one upload, so the file must stay the same from the first whole body to the last
 * check.
 */
#include "client/file_uploader.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "client/log_redaction.h"
#include "client/signed_transfer.h"
#include "core/app_logger.h"
#include "core/stack_trace.h"

namespace sondrix::client {

using rest::http::HttpFailure;
using rest::http::HttpFailureKind;

namespace {

// The default text of UploadFailedException, which a failed upload reports, also says 3, so the
// two must change together.
constexpr int kAttempts = 3;

QString attemptText(int n)
{
    return QString::number(n) + QStringLiteral(" of ") + QString::number(kAttempts);
}

// One MD5 value in two spellings: Content-MD5 is Base64 (24 characters), an ETag that holds an MD5
// is hexadecimal (32 digits). For an empty file they are "1B2M2Y8AsgTpgAmY7PhCfg==" and
// "d41d8cd98f00b204e9800998ecf8427e".
struct Digest {
    QString base64;
    QString hex;
};

Digest digestFrom(const QByteArray& raw)
{
    return {QString::fromLatin1(raw.toBase64()), QString::fromLatin1(raw.toHex())};
}

// Whether the store's digest and the file's agree; logs what it compared.
bool storeAgrees(const SignedReply& reply, const QString& path, const Digest& post)
{
    auto& log = core::logger();
    // Content-MD5 decides alone when it is there: a mismatch is final, and the ETag is not
    // consulted. Letter case matters in Base64, so the comparison is exact.
    if (const auto md5 = digestHeader(reply.headers, "content-md5")) {
        const QString server = QString::fromLatin1(*md5);
        log.debug(QStringLiteral("Verifying against server Content-MD5 for ") + path + QStringLiteral(". Server: ") +
                  server + QStringLiteral(", Client recalculated: ") + post.base64);
        if (server == post.base64) {
            log.debug(QStringLiteral("Content-MD5 match for ") + path);
            return true;
        }
        log.warning(QStringLiteral("Content-MD5 mismatch for ") + path + QStringLiteral(". Server: ") + server +
                    QStringLiteral(", Client recalculated: ") + post.base64);
        return false;
    }
    if (const auto etagHeader = digestHeader(reply.headers, "etag")) {
        const QString etag = QString::fromLatin1(*etagHeader).remove(QLatin1Char('"'));
        log.debug(QStringLiteral("Verifying against server ETag for ") + path + QStringLiteral(". Server ETag: ") +
                  etag + QStringLiteral(", Client recalculated hex: ") + post.hex);
        if (etag.toLower() == post.hex.toLower()) {
            log.debug(QStringLiteral("ETag match for ") + path);
            return true;
        }
        log.warning(QStringLiteral("ETag mismatch for ") + path + QStringLiteral(". Server ETag: ") + etag +
                    QStringLiteral(", Client recalculated hex: ") + post.hex);
        return false;
    }
    // With neither header nothing contradicts the upload, and the comparison of the two local
    // digests in verifyUploaded decides alone.
    return true;
}

// The PUT of `body` to the signed link (moved to this machine where it names the development store).
SignedRequest putRequest(const QUrl& link, qint64 size, std::chrono::milliseconds timeout, DigestingFile& body)
{
    SignedRequest request;
    request.method = "PUT";
    bool rewritten = false;
    request.url = rewriteDevelopmentLink(link, uploadSettings().developmentStorage, &rewritten);
    if (!rewritten) {
        // Azure Blob Storage refuses a PUT that creates a blob without this header.
        request.headers.set("x-ms-blob-type", "BlockBlob");
        request.headers.set("Content-Type", "application/octet-stream");
        request.headers.set("Content-Length", QByteArray::number(size));
    }
    // Only the address is stored: attempt keeps the DigestingFile in its coroutine frame until the
    // send has ended, then reads the digest from it.
    request.body = &body;
    request.sendTimeout = timeout;
    request.receiveTimeout = timeout;
    // A 4xx is accepted as a reply, so attempt can log its status and body.
    request.accepts = [](int status) { return status < 500; };
    return request;
}

// After the store accepted the bytes: true when its digest and the file's agree and the file did not change
// while it was sent (`pre`, the digest of the body as sent, is absent when no body was read whole).
QCoro::Task<bool> verifyUploaded(const SignedReply& reply, const QString& path, const std::optional<Digest>& pre)
{
    auto& log = core::logger();
    log.info(QStringLiteral("Upload successful, starting checksum verification for: ") + path);
    // Read again on a thread of its own: seconds per gigabyte must not hold the window.
    const QString postHex = co_await md5OfFileOnWorker(path);
    const Digest post = digestFrom(QByteArray::fromHex(postHex.toLatin1()));
    // Both comparisons run before either result counts, so the log shows whether the store, the
    // local file or both disagreed.
    const bool store = storeAgrees(reply, path, post);
    // No body was read whole and in order (it grew while it was sent): nothing proves the file unchanged.
    const QString before = pre ? pre->base64 : QStringLiteral("(unknown)");
    log.debug(QStringLiteral("Comparing local checksums for ") + path + QStringLiteral(". Pre-upload: ") + before +
              QStringLiteral(", Post-upload: ") + post.base64);
    // A matching store digest cannot make up for a missing `pre`: this is then false and the
    // attempt fails.
    const bool unchanged = pre && pre->base64 == post.base64;
    if (unchanged) {
        log.debug(QStringLiteral("Local checksums match for ") + path +
                  QStringLiteral(" (file unchanged during upload)"));
    } else {
        log.warning(QStringLiteral("Local checksum mismatch for ") + path +
                    QStringLiteral(" (file changed during upload). Pre-upload: ") + before +
                    QStringLiteral(", Post-upload: ") + post.base64);
    }
    if (store && unchanged) {
        log.info(QStringLiteral("Checksum verification successful for ") + path);
        co_return true;
    }
    log.error(QStringLiteral("Checksum verification FAILED for ") + path);
    co_return false;
}

// One attempt; true once the store accepted the bytes and every digest agrees. The digest before the upload is
// taken from the bytes of the first body sent whole, as they were read: the file is not read once more for it.
QCoro::Task<bool> attempt(rest::http::HttpClient& client, const QString& path, const QUrl& link, qint64 size,
                          std::chrono::milliseconds timeout, std::optional<Digest>& pre)
{
    auto& log = core::logger();
    // A new object for each attempt, so that the body and its digest start at the first byte
    // again.
    DigestingFile body(path);
    if (!body.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            (QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + body.errorString()).toStdString());
    }
    SignedRequest request = putRequest(link, size, timeout, body);
    SignedReply reply;
    // The failure is held back because a body may have been sent whole before, say, the reply
    // timed out; its digest must reach `pre` before the exception leaves.
    std::exception_ptr failure;
    try {
        reply = co_await sendSigned(client, std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the first whole body sets `pre`. If attempt 1 times out after sending and the file is
    // edited before attempt 2, the new bytes are compared with the old digest and attempt 2 fails.
    if (const auto sent = body.digest(); sent && !pre) {
        pre = digestFrom(*sent);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (reply.statusCode != 200 && reply.statusCode != 201) {
        log.warning(QStringLiteral("Failed to upload file ") + path + QStringLiteral(". Status code: ") +
                    QString::number(reply.statusCode));
        if (!reply.body.isEmpty()) {
            log.warning(QStringLiteral("Response: ") + redactStorageText(QString::fromUtf8(reply.body)));
        }
        co_return false;
    }
    const bool verified = co_await verifyUploaded(reply, path, pre);
    co_return verified;
}

}  // namespace

// Created on the first call and kept until the process ends. A running upload sees later changes
// to the link rewrite and the pause, which are read for each attempt, but not to the time-out,
// which is read once.
UploadSettings& uploadSettings()
{
    static UploadSettings settings;
    return settings;
}

std::chrono::seconds uploadTimeoutFor(qint64 sizeBytes)
{
    // Whole seconds, rounded down: 50 MB gives 500 s, 900 kB gives 9 and is raised to 10, 1 GB
    // gives 10,000 and is cut to 1800.
    return std::chrono::seconds(std::clamp<qint64>(sizeBytes / 100'000, 10, 1800));
}

QUrl rewriteDevelopmentLink(const QUrl& link, const QString& developmentStorage, bool* rewritten)
{
    if (rewritten) {
        *rewritten = false;
    }
    const qsizetype colon = developmentStorage.lastIndexOf(QLatin1Char(':'));
    // A setting without a colon, or with nothing before it, names no host, so links stay as they
    // are.
    if (developmentStorage.isEmpty() || colon <= 0) {
        return link;
    }
    const QString host = developmentStorage.left(colon);
    const QString text = link.toString(QUrl::FullyEncoded);
    const bool ours =
        text.startsWith(QStringLiteral("http://") + host) || text.startsWith(QStringLiteral("https://") + host);
    if (!ours) {
        return link;
    }
    QString moved = text;
    moved.replace(developmentStorage, QStringLiteral("127.0.0.1") + developmentStorage.mid(colon));
    if (rewritten) {
        *rewritten = true;
    }
    return QUrl::fromEncoded(moved.toLatin1(), QUrl::StrictMode);
}

// The path and link are copies in the coroutine frame, which the references taken by attempt rely
// on; `client` is not copied and must outlive the task.
QCoro::Task<UploadResult> uploadFileWithRetry(rest::http::HttpClient& client, QString localPath, QUrl signedUrl)
{
    auto& log = core::logger();
    UploadResult result;
    const QFileInfo info(localPath);
    std::optional<Digest> pre;
    if (!info.isFile()) {
        result.status = UploadStatus::Unreadable;
        result.message = QStringLiteral("Cannot read ") + localPath + QStringLiteral(": no such file");
        co_return result;
    }
    const qint64 size = info.size();
    // Separates Unreadable from Failed: a file that cannot be opened now ends with 0 attempts,
    // while one that becomes unreadable later makes attempt throw and uses up a try.
    if (QFile probe(localPath); !probe.open(QIODevice::ReadOnly)) {
        result.status = UploadStatus::Unreadable;
        result.message = QStringLiteral("Cannot read ") + localPath + QStringLiteral(": ") + probe.errorString();
        co_return result;
    }
    const std::chrono::milliseconds timeout = uploadSettings().timeout.value_or(uploadTimeoutFor(size));
    for (int n = 1; n <= kAttempts; ++n) {
        result.attempts = n;
        log.info(QStringLiteral("Upload attempt ") + attemptText(n) + QStringLiteral(" for file: ") + localPath);
        // Stays false when attempt throws, so exceptions and refusals share the path to the pause.
        bool done = false;
        try {
            done = co_await attempt(client, localPath, signedUrl, size, timeout, pre);
        } catch (const HttpFailure& f) {
            if (f.kind() == HttpFailureKind::SendTimeout || f.kind() == HttpFailureKind::ReceiveTimeout) {
                log.warning(QStringLiteral("Timeout while uploading file ") + localPath +
                            QStringLiteral(". File size: ") + QString::number(size) +
                            QStringLiteral(" bytes, timeout: ") +
                            QString::number(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                            QStringLiteral(" seconds"));
            } else {
                log.warning(QStringLiteral("Error while uploading file ") + localPath + QStringLiteral(": ") +
                            redactStorageText(f.message()));
            }
        } catch (const std::exception& e) {
            log.warning(QStringLiteral("Unexpected error while uploading file ") + localPath + QStringLiteral(": ") +
                        QString::fromUtf8(e.what()) + QLatin1Char('\n') + core::StackTrace::capture(0).toString());
        }
        if (done) {
            result.status = UploadStatus::Uploaded;
            result.message.clear();
            co_return result;
        }
        // By default the waits are 2 s after the first attempt and 4 s after the second, with none
        // after the last. The timer is awaited, so the event loop keeps running.
        if (n < kAttempts) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(uploadSettings().retryPause * n);
            co_await pause;
        }
    }
    result.status = UploadStatus::Failed;
    result.message = UploadFailedException().message();
    co_return result;
}

QCoro::Task<bool> RetryingFileUploader::upload(rest::http::HttpClient& plain, QString localPath, QUrl signedUrl)
{
    const UploadResult result = co_await uploadFileWithRetry(plain, localPath, signedUrl);
    // Failed and Unreadable both become the exception, so a caller never receives false.
    if (!result.uploaded()) {
        throw UploadFailedException(result.message);
    }
    co_return true;
}

}  // namespace sondrix::client
