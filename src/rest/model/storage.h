#pragma once
// Object-storage resources, buckets and scope transfers.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

struct S3ResourceInfoFields {
    using Self = S3ResourceInfoFields;
    static constexpr const char* kName = "S3ResourceInfo";

    QString name{};
    ObjectStoreType type{};
    QString resourceUuid{};
    QString endpoint{};
    std::optional<QString> region{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(type, "type"),
                               SONDRIX_REST_FIELD(resourceUuid, "resource_uuid"),
                               SONDRIX_REST_FIELD(endpoint, "endpoint"), SONDRIX_REST_FIELD(region, "region"));
    }
    static void defaults(Builder<Self>& b);
};

struct S3BucketInfoFields {
    using Self = S3BucketInfoFields;
    static constexpr const char* kName = "S3BucketInfo";

    QString name{};
    std::optional<bool> public_{};
    QString bucketUuid{};
    S3ResourceInfo resource{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"),
                               ::sondrix::rest::field(&Self::public_, "public", "public"),
                               SONDRIX_REST_FIELD(bucketUuid, "bucket_uuid"), SONDRIX_REST_FIELD(resource, "resource"));
    }
    static void defaults(Builder<Self>& b);
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3ResourceInfoFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3BucketInfoFields)
