/*
 * Uploads one file version: the free function finds the repository of the file and hands file and
 * path over, and the repository describes the file, sends it and returns the uuid the server side
 * gives.
 */
#include "browser/file_upload.h"

#include <stdexcept>

#include "browser/dataset_db.h"
#include "browser/dataset_repository.h"
#include "browser/remote_local_mapping.h"
#include "browser/view_fields.h"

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
    return DatasetRepository::of(*file)->upload(std::move(file), std::move(localPath));
}

QCoro::Task<QString> DatasetRepository::upload(std::shared_ptr<FileDB> file, QString localPath)
{
    // The caller holds the repository only in a temporary, so this reference keeps server_ alive
    // across the await.
    const auto keep = shared_from_this();
    const client::FileUploadDescription description = describeForUpload(*file);
    const QString uuid = co_await server_->upload(description, localPath);
    co_return uuid;
}

}  // namespace sondrix::browser
