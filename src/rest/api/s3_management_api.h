#pragma once
// Object-storage resources and buckets under the older "/api/v2/S3/" (every path ends in "/").
// THREADING: as ApiBase.
#include "rest/api/operation.h"
#include "rest/model/all_models.h"

namespace sondrix::rest::api {

class S3ManagementApi : public ApiBase {
public:
    using ApiBase::ApiBase;

    QCoro::Task<TypedResponse<List<S3ResourceRead>>> readS3ResourcesApiV2S3ResourceReadGet() const;
    QCoro::Task<TypedResponse<Json>> createS3ResourceApiV2S3ResourceCreatePost(
        const S3ResourceCreate& s3ResourceCreate) const;
    // Sends "resource_uuid" only when given.
    QCoro::Task<TypedResponse<List<S3BucketRead>>> readS3BucketsApiV2S3BucketReadGet(
        std::optional<QString> resourceUuid = std::nullopt) const;
    // All input in the query; no body.
    QCoro::Task<TypedResponse<Json>> createS3BucketApiV2S3BucketCreatePost(const QString& resourceUuid,
                                                                           const QString& bucketName,
                                                                           bool isPublic) const;
};

}  // namespace sondrix::rest::api
