#pragma once
// Puts one local file to a signed upload link and proves that the store got what was sent: up to three
// attempts, time-outs that grow with the file size, and MD5 digests of the file before (taken from the bytes
// of the first body sent whole, as they are read) and after each attempt, compared with each other and with
// the digest the store reports. Asking for the link and confirming the upload are the callers'.
// THREADING: main thread only.
#include <chrono>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include "client/uploads.h"
#include "rest/http/http_client.h"

namespace sondrix::client {

enum class UploadStatus {
    // Sent, accepted and verified.
    Uploaded,
    // Three attempts failed.
    Failed,
    // The file could not be read before the first attempt; nothing was sent.
    Unreadable,
};

struct UploadResult {
    UploadStatus status = UploadStatus::Failed;
    // Attempts made.
    int attempts = 0;
    // Why it did not upload; empty after an upload.
    QString message;

    bool uploaded() const { return status == UploadStatus::Uploaded; }
};

// What a failed upload raises where a caller must fail.
class UploadFailedException : public std::runtime_error {
public:
    explicit UploadFailedException(const QString& message = QStringLiteral("Failed to upload file after 3 attempts"))
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    QString message() const { return message_; }
    QString toString() const { return message_; }

private:
    QString message_;
};

struct UploadSettings {
    // "host:port" of the development object store: its links are sent to the loopback host, with no headers.
    // Empty: no link is rewritten.
    QString developmentStorage;
    // The pause after failed attempt n is n times this.
    std::chrono::milliseconds retryPause{2000};
    // Replaces the time-out derived from the size (tests).
    std::optional<std::chrono::milliseconds> timeout;
};

// Process-wide; tests change it and put it back.
UploadSettings& uploadSettings();

// One second per 100 kB, at least 10 s, at most 30 min.
std::chrono::seconds uploadTimeoutFor(qint64 sizeBytes);

// The development-store rewrite of a link; the link unchanged when it is not one of that store's.
QUrl rewriteDevelopmentLink(const QUrl& link, const QString& developmentStorage, bool* rewritten = nullptr);

// PUT of the file to the link on `client` (the plain client). Never throws: the result says what happened.
// The message of a failed upload is "Failed to upload file after 3 attempts".
QCoro::Task<UploadResult> uploadFileWithRetry(rest::http::HttpClient& client, QString localPath, QUrl signedUrl);

// The FileUploader of the server client's upload, over uploadFileWithRetry; fails with UploadFailedException.
class RetryingFileUploader : public FileUploader {
public:
    QCoro::Task<bool> upload(rest::http::HttpClient& plain, QString localPath, QUrl signedUrl) override;
};

}  // namespace sondrix::client
