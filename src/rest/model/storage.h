/*
 * Describes object stores at two levels of detail: the Info structs are the short form that
 * version 2 scopes embed, and the Read structs add the creator, access key and permissions. A
 * bucket contains its resource, and S3TransferStatusFields combines a scope, a full bucket and
 * byte counts. Create and update carry the credentials, which fields() marks with kSecret. This
 * header and scope_v2.h include each other, so ScopeRead may be used here as a member before
 * ScopeReadFields is defined.
 */
#pragma once
// Object-storage resources, buckets and scope transfers.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"
#include "rest/model/scope_v2.h"
#include "rest/model/user.h"

namespace sondrix::rest {

struct S3ResourceInfoFields {
    using Self = S3ResourceInfoFields;
    static constexpr const char* kName = "S3ResourceInfo";

    QString name{};
    // {} gives the enum's zero value; defaults() sets AWS by name, so a new builder does not
    // depend on the order of the enum.
    ObjectStoreType type{};
    QString resourceUuid{};
    QString endpoint{};
    // The one member that defaults() leaves alone, so it stays nullopt until set.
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
        // public is a C++ keyword, so the member has a trailing underscore. It is described by a
        // direct field() call that passes "public" for both names, which keeps the underscore out
        // of them; the other structs with public_ do the same.
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"),
                               ::sondrix::rest::field(&Self::public_, "public", "public"),
                               SONDRIX_REST_FIELD(bucketUuid, "bucket_uuid"), SONDRIX_REST_FIELD(resource, "resource"));
    }
    static void defaults(Builder<Self>& b);
};

struct S3ResourcePermissionFields {
    using Self = S3ResourcePermissionFields;
    static constexpr const char* kName = "S3ResourcePermission";

    // Plain bools that start as false: a permission that is never filled in reads as not granted.
    bool canCreateBuckets{};
    bool canAddUsers{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(canCreateBuckets, "can_create_buckets"),
                               SONDRIX_REST_FIELD(canAddUsers, "can_add_users"));
    }
};

struct S3ResourceReadFields {
    using Self = S3ResourceReadFields;
    static constexpr const char* kName = "S3ResourceRead";

    QString name{};
    ObjectStoreType type{};
    QString resourceUuid{};
    QString endpoint{};
    std::optional<QString> region{};
    // Marked kSecret in fields(). This struct has no secretKey member, so that key appears only in
    // the create and update structs.
    QString accessKey{};
    UserReadV3 createdBy{};
    std::optional<bool> public_{};
    S3ResourcePermission permissions{};

    static constexpr auto fields()
    {
        return std::make_tuple(
            SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(type, "type"),
            SONDRIX_REST_FIELD(resourceUuid, "resource_uuid"), SONDRIX_REST_FIELD(endpoint, "endpoint"),
            SONDRIX_REST_FIELD(region, "region"), SONDRIX_REST_FIELD(accessKey, "access_key", kSecret),
            SONDRIX_REST_FIELD(createdBy, "created_by"), ::sondrix::rest::field(&Self::public_, "public", "public"),
            SONDRIX_REST_FIELD(permissions, "permissions"));
    }
};

// Has the same keys as S3BucketInfoFields, but resource is the fuller S3ResourceRead. There is no
// defaults(), so name and bucketUuid start empty instead of as "default".
struct S3BucketReadFields {
    using Self = S3BucketReadFields;
    static constexpr const char* kName = "S3BucketRead";

    QString name{};
    std::optional<bool> public_{};
    QString bucketUuid{};
    S3ResourceRead resource{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"),
                               ::sondrix::rest::field(&Self::public_, "public", "public"),
                               SONDRIX_REST_FIELD(bucketUuid, "bucket_uuid"), SONDRIX_REST_FIELD(resource, "resource"));
    }
};

// Has no resourceUuid, in contrast to the scope and schema create structs, where the caller
// supplies the identifier.
struct S3ResourceCreateFields {
    using Self = S3ResourceCreateFields;
    static constexpr const char* kName = "S3ResourceCreate";

    QString name{};
    ObjectStoreType type{};
    QString endpoint{};
    std::optional<QString> region{};
    QString accessKey{};
    QString secretKey{};
    std::optional<bool> public_{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(type, "type"),
                               SONDRIX_REST_FIELD(endpoint, "endpoint"), SONDRIX_REST_FIELD(region, "region"),
                               SONDRIX_REST_FIELD(accessKey, "access_key", kSecret),
                               SONDRIX_REST_FIELD(secretKey, "secret_key", kSecret),
                               ::sondrix::rest::field(&Self::public_, "public", "public"));
    }
};

// Only the name and the credentials can change through this model; type, endpoint, region and
// public_ have no member here. A nullopt key means none was given, which differs from an empty
// one.
struct S3ResourceUpdateFields {
    using Self = S3ResourceUpdateFields;
    static constexpr const char* kName = "S3ResourceUpdate";

    std::optional<QString> name{};
    std::optional<QString> accessKey{};
    std::optional<QString> secretKey{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(accessKey, "access_key", kSecret),
                               SONDRIX_REST_FIELD(secretKey, "secret_key", kSecret));
    }
};

struct S3TransferStatusFields {
    using Self = S3TransferStatusFields;
    static constexpr const char* kName = "S3TransferStatus";

    qint64 scopeTransferId{};
    ScopeRead scope{};
    // Brings the nested resource with it, whose access_key is flagged in S3ResourceReadFields and
    // not here.
    S3BucketRead bucket{};
    S3ScopeTransferStatus status{};
    // This and totalBytes start at 0, so check totalBytes before working out a share: 50 of 200
    // gives 0.25, but 0 of 0 has no result.
    qint64 bytesTransferred{};
    qint64 totalBytes{};

    static constexpr auto fields()
    {
        return std::make_tuple(
            SONDRIX_REST_FIELD(scopeTransferId, "scope_transfer_id"), SONDRIX_REST_FIELD(scope, "scope"),
            SONDRIX_REST_FIELD(bucket, "bucket"), SONDRIX_REST_FIELD(status, "status"),
            SONDRIX_REST_FIELD(bytesTransferred, "bytes_transferred"), SONDRIX_REST_FIELD(totalBytes, "total_bytes"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3ResourceInfoFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3BucketInfoFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3ResourcePermissionFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3ResourceReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3BucketReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3ResourceCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3ResourceUpdateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::S3TransferStatusFields)
