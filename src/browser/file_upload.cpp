#include "browser/file_upload.h"

#include <stdexcept>

#include "browser/dataset_db.h"
#include "browser/remote_local_mapping.h"
#include "client/api_client.h"
#include "client/file_uploader.h"

namespace sondrix::browser {

client::FileUploadDescription describeForUpload(const FileDB& file)
{
    const std::shared_ptr<DatasetDB> owner = file.dataset.lock();
    if (!owner) {
        throw std::invalid_argument("The dataset of the file to upload is gone");
    }
    client::FileUploadDescription d;
    d.name = file.name;
    d.fileName = file.filename;
    d.uuid = file.uuid;
    d.versionId = file.versionId;
    d.creator = file.creator;
    d.type = TypeDBConverter::parseFileDBType2Remote(file.type);
    d.collected = file.collected;
    d.size = file.size;
    d.datasetUuid = owner->uuid;
    return d;
}

QCoro::Task<QString> uploadFileFromFileDB(std::shared_ptr<FileDB> file, QString localPath)
{
    const client::FileUploadDescription description = describeForUpload(*file);
    client::RetryingFileUploader uploader;
    const QString uuid = co_await client::ApiClient::instance().uploadFileFromFileDB(description, localPath, uploader);
    co_return uuid;
}

}  // namespace sondrix::browser
