/*
 * Declares the calls for file versions, including those around a single-part upload: one gets a
 * signed link, another asks the server to validate the upload. The upload itself is not among
 * these calls.
 */
#pragma once
// The older file-version operations under "/api/v2/file/" (every path ends in "/").
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

// Constructed like ApiBase and adds no state of its own.
class FilesApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    QCoro::Task<TypedResponse<List<FileRead>>> readFile2ApiV2FileReadGet(const QString& uuid, qint64 versionId) const;
    // The body comes first in the parameter list, before the uuid and version that select the
    // file.
    QCoro::Task<TypedResponse<Json>> updateFileApiV2FilePatch(const FileUpdate& fileUpdate, const QString& uuid,
                                                              qint64 versionId) const;
    QCoro::Task<TypedResponse<Json>> addFileApiV2FilePost(const FileCreate& fileCreate) const;
    QCoro::Task<TypedResponse<FileSignedUploadLink>> getPresignedLinkSingleApiV2FilePresignedLinkSinglePartGet(
        const QString& fileUuid, qint64 versionId) const;
    QCoro::Task<TypedResponse<Json>> validateUploadSingleApiV2FileValidateUploadSinglePartPost(
        const FileValidate& fileValidate) const;
};

}  // namespace sondrix::rest::api
