/*
 * Downloads a file through a signed link into a ".part" file next to its destination and moves it
 * into place only after it is verified. Chunks are hashed as they are written; the MD5 is then
 * compared with the one from the reply headers, or, if they give none, the byte count with the
 * expected size. Any failure on the way deletes the partial file and passes the same exception on.
 */
#include "client/file_download.h"

#include <QCryptographicHash>
#include <QFile>
#include <filesystem>
#include <memory>

#include "client/app_exception.h"
#include "client/signed_transfer.h"
#include "core/app_logger.h"

namespace sondrix::client {

namespace {

// Reads errorString() at once, so call it before another operation on the file can change the
// error.
std::runtime_error fileError(const QString& what, const QFile& file)
{
    return std::runtime_error(
        (what + QStringLiteral(" ") + file.fileName() + QStringLiteral(": ") + file.errorString()).toStdString());
}

void removePartial(const QString& partPath)
{
    QFile part(partPath);
    // A missing file is fine, as when opening it failed. A failed delete is only logged, because
    // the caller is already handling the exception that matters.
    if (part.exists() && !part.remove()) {
        core::logger().warning(QStringLiteral("Failed to delete temporary download file ") + partPath +
                               QStringLiteral(": ") + part.errorString());
    }
}

}  // namespace

// Returns lower-case hex, the form toHex() gives, so the caller can compare strings directly. A
// content-md5 header wins over the ETag; none means neither offers a usable digest.
std::optional<QString> extractMd5(const rest::http::Headers& headers)
{
    std::optional<QString> fromEtag;
    if (const auto etag = digestHeader(headers, "etag")) {
        const QString text = QString::fromLatin1(*etag).remove(QLatin1Char('"'));
        // A multi-part upload's ETag is a digest of digests, not the file's.
        if (!text.contains(QLatin1Char('-'))) {
            fromEtag = text.toLower();
        }
    }
    if (const auto md5 = digestHeader(headers, "content-md5")) {
        const auto decoded = QByteArray::fromBase64Encoding(md5->trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
            throw std::runtime_error("The reply's content-md5 is not valid Base64");
        }
        // The header holds the raw digest in Base64, so its 16 bytes become 32 hex digits here.
        return QString::fromLatin1(decoded.decoded.toHex());
    }
    return fromEtag;
}

// `client` is held by reference and must outlive the task; the other arguments are copied into the
// coroutine.
QCoro::Task<> downloadAndVerify(rest::http::HttpClient& client, QUrl link, QString finalPath, qint64 expectedSize,
                                QString fileName, ReceiveProgress onProgress)
{
    const QString partPath = finalPath + QStringLiteral(".part");
    try {
        // Shared with the sink below, which holds its own reference to the file and the hash.
        auto part = std::make_shared<QFile>(partPath);
        // Truncate drops whatever an earlier, interrupted download left behind.
        if (!part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw fileError(QStringLiteral("Cannot write"), *part);
        }
        part->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Md5);
        SignedRequest request;
        request.url = link;
        // A store may pause and go on: only the connect time-out applies.
        request.receiveTimeout = std::nullopt;
        request.sink = [part, hash, onProgress](const QByteArray& chunk, qint64 received, qint64 total) {
            hash->addData(chunk);
            // A short write, for example on a full disk, counts as a failure too.
            if (part->write(chunk) != chunk.size()) {
                throw fileError(QStringLiteral("Cannot write"), *part);
            }
            if (onProgress) {
                onProgress(received, total);
            }
        };
        const SignedReply reply = co_await sendSigned(client, std::move(request));
        // Only 200 is accepted; even 206, a partial body, is refused.
        if (reply.statusCode != 200) {
            throw S3DownloadException(fileName, reply.statusCode);
        }
        const std::optional<QString> expected = extractMd5(reply.headers);
        // Buffered data may fail to reach the disk only now, so flush() is checked. close()
        // returns nothing, which is why error() is read after it.
        if (!part->flush()) {
            throw fileError(QStringLiteral("Cannot write"), *part);
        }
        part->close();
        if (part->error() != QFileDevice::NoError) {
            throw fileError(QStringLiteral("Cannot write"), *part);
        }
        const QString actual = QString::fromLatin1(hash->result().toHex());
        // With a digest the size is not compared. Without one, 990 bytes received against 1000
        // expected is an error.
        if (expected) {
            if (actual != *expected) {
                throw ChecksumException(actual, *expected, fileName);
            }
            core::logger().info(QStringLiteral("MD5 checksum verified for downloaded file: ") + fileName +
                                QLatin1Char('.'));
        } else if (reply.received != expectedSize) {
            throw S3DownloadException(fileName, std::nullopt,
                                      QStringLiteral("Downloaded size (%1 bytes) does not match expected size (%2 "
                                                     "bytes) for file: %3")
                                          .arg(reply.received)
                                          .arg(expectedSize)
                                          .arg(fileName));
        }
        std::error_code error;
        // Replaces a file at the path in one step: a reader never sees a half-moved file.
        std::filesystem::rename(partPath.toStdString(), finalPath.toStdString(), error);
        // The error_code overload reports failure here instead of throwing, which lets the message
        // name both paths.
        if (error) {
            throw std::runtime_error("Cannot move " + partPath.toStdString() + " to " + finalPath.toStdString() + ": " +
                                     error.message());
        }
    } catch (...) {
        removePartial(partPath);
        // Rethrows the original object, so a caller can still tell a ChecksumException from an
        // S3DownloadException.
        throw;
    }
}

}  // namespace sondrix::client
