/*
 * Describes the object-storage requests as OperationCall values and passes them to typed, which
 * sends them and decodes the replies. Input travels either as a JSON body or in the query. No path
 * has a placeholder, so fillPath plays no part here.
 */
#include "rest/api/s3_management_api.h"

namespace sondrix::rest::api {

QCoro::Task<TypedResponse<List<S3ResourceRead>>> S3ManagementApi::readS3ResourcesApiV2S3ResourceReadGet() const
{
    return typed<List<S3ResourceRead>>({"GET", QStringLiteral("/api/v2/S3/resource/read/")});
}

QCoro::Task<TypedResponse<Json>> S3ManagementApi::createS3ResourceApiV2S3ResourceCreatePost(
    const S3ResourceCreate& s3ResourceCreate) const
{
    // The empty braces hold the query's place, so that the body builder lands in the fourth
    // parameter. It runs later, inside send, where an encoding failure becomes an HttpFailure.
    return typed<Json>({"POST",
                        QStringLiteral("/api/v2/S3/resource/create/"),
                        {},
                        json(s3ResourceCreate),
                        QByteArray("application/json")});
}

QCoro::Task<TypedResponse<List<S3BucketRead>>> S3ManagementApi::readS3BucketsApiV2S3BucketReadGet(
    std::optional<QString> resourceUuid) const
{
    http::QueryParameters query;
    // A present but empty resourceUuid is still sent; only nullopt leaves the pair out.
    if (resourceUuid) {
        query.emplace_back(QStringLiteral("resource_uuid"), *resourceUuid);
    }
    return typed<List<S3BucketRead>>({"GET", QStringLiteral("/api/v2/S3/bucket/read/"), std::move(query)});
}

QCoro::Task<TypedResponse<Json>> S3ManagementApi::createS3BucketApiV2S3BucketCreatePost(const QString& resourceUuid,
                                                                                        const QString& bucketName,
                                                                                        bool isPublic) const
{
    // Without a body builder, send skips the encoding step and passes on nullopt as the content
    // type.
    return typed<Json>({"POST",
                        QStringLiteral("/api/v2/S3/bucket/create/"),
                        {{QStringLiteral("resource_uuid"), resourceUuid},
                         {QStringLiteral("bucket_name"), bucketName},
                         {QStringLiteral("public"), isPublic}}});
}

}  // namespace sondrix::rest::api
