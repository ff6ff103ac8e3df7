#pragma once
// What an upload of a local file version needs: the description of the version and the uploader that puts the
// bytes behind a signed storage link.
// THREADING: main thread only; md5OfFileOnWorker reads and digests on a short-lived thread of its own and hands
// the digest back through a future.
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include "rest/http/http_client.h"
#include "rest/model/all_models.h"
#include "rest/utc_date_time.h"

namespace sondrix::client {

struct FileUploadDescription {
    QString name;
    QString fileName;
    QString uuid;
    qint64 versionId = 0;
    QString creator;
    rest::FileType type{};
    rest::UtcDateTime collected;
    qint64 size = 0;
    QString datasetUuid;
};

class FileUploader {
public:
    virtual ~FileUploader() = default;
    // Uploads the file with PUT through the plain client; true once an upload is verified, otherwise fails.
    virtual QCoro::Task<bool> upload(rest::http::HttpClient& plain, QString localPath, QUrl signedUrl) = 0;
};

// The MD5 digest of a file as lower-case hexadecimal text, read in chunks.
QString md5OfFile(const QString& path);
// The same, read and digested on a thread of its own; fails as md5OfFile does.
QCoro::Task<QString> md5OfFileOnWorker(QString path);

}  // namespace sondrix::client
