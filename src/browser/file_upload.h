#pragma once
// The server client's upload of a file version view: the view described as the client layer takes it, and
// the upload through the retrying, verifying uploader.
// THREADING: main thread only.
#include <memory>

#include <QCoro/QCoroTask>
#include <QString>

#include "browser/file_db.h"
#include "client/uploads.h"

namespace sondrix::browser {

// Fails when the view's dataset is gone.
client::FileUploadDescription describeForUpload(const FileDB& file);

// Registers the version on the server, puts the file behind its signed link (three verified attempts) and has
// the server validate it; the file uuid. Fails with client::UploadFailedException ("Upload failed after
// retries") when the bytes did not arrive, and with the server's error otherwise.
QCoro::Task<QString> uploadFileFromFileDB(std::shared_ptr<FileDB> file, QString localPath);

}  // namespace sondrix::browser
