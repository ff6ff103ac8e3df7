#include "browser/file_upload.h"

#include <stdexcept>

#include "browser/dataset_db.h"
#include "browser/remote_local_mapping.h"
#include "browser/view_fields.h"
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
    copyFileUploadFields(d, file);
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
