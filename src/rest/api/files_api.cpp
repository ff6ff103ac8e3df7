/*
 * Turns each file operation into a request for typed, which decodes the reply into the model
 * named. Reads and the update address one file version through the query, by uuid and version
 * number together; creation and upload validation put their whole input into a JSON body.
 */
#include "rest/api/files_api.h"

namespace sondrix::rest::api {

namespace {
// Passed along with each body; the two GETs send none.
const QByteArray kJson = "application/json";
}

QCoro::Task<TypedResponse<List<FileRead>>> FilesApi::readFile2ApiV2FileReadGet(const QString& uuid,
                                                                               qint64 versionId) const
{
    // The reply is decoded as a list, even though one uuid and one version are asked for.
    return typed<List<FileRead>>({"GET",
                                  QStringLiteral("/api/v2/file/read/"),
                                  {{QStringLiteral("uuid"), uuid}, {QStringLiteral("version_id"), versionId}}});
}

QCoro::Task<TypedResponse<Json>> FilesApi::updateFileApiV2FilePatch(const FileUpdate& fileUpdate, const QString& uuid,
                                                                    qint64 versionId) const
{
    // The version to change is named in the query, apart from the new values in the body.
    return typed<Json>({"PATCH",
                        QStringLiteral("/api/v2/file/"),
                        {{QStringLiteral("uuid"), uuid}, {QStringLiteral("version_id"), versionId}},
                        json(fileUpdate),
                        kJson});
}

QCoro::Task<TypedResponse<Json>> FilesApi::addFileApiV2FilePost(const FileCreate& fileCreate) const
{
    return typed<Json>({"POST", QStringLiteral("/api/v2/file/"), {}, json(fileCreate), kJson});
}

QCoro::Task<TypedResponse<FileSignedUploadLink>> FilesApi::getPresignedLinkSingleApiV2FilePresignedLinkSinglePartGet(
    const QString& fileUuid, qint64 versionId) const
{
    // Here the uuid parameter is called "file_uuid", unlike the "uuid" of the read and update
    // calls.
    return typed<FileSignedUploadLink>(
        {"GET",
         QStringLiteral("/api/v2/file/presigned_link/single_part/"),
         {{QStringLiteral("file_uuid"), fileUuid}, {QStringLiteral("version_id"), versionId}}});
}

QCoro::Task<TypedResponse<Json>> FilesApi::validateUploadSingleApiV2FileValidateUploadSinglePartPost(
    const FileValidate& fileValidate) const
{
    return typed<Json>(
        {"POST", QStringLiteral("/api/v2/file/validate_upload/single_part/"), {}, json(fileValidate), kJson});
}

}  // namespace sondrix::rest::api
