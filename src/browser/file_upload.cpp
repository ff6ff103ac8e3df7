#include "browser/file_upload.h"

#include <stdexcept>

#include "browser/dataset_db.h"
#include "browser/dataset_repository.h"
#include "browser/remote_local_mapping.h"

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
    return DatasetRepository::of(*file)->upload(std::move(file), std::move(localPath));
}

QCoro::Task<QString> DatasetRepository::upload(std::shared_ptr<FileDB> file, QString localPath)
{
    const auto keep = shared_from_this();
    const client::FileUploadDescription description = describeForUpload(*file);
    const QString uuid = co_await server_->upload(description, localPath);
    co_return uuid;
}

}  // namespace sondrix::browser
