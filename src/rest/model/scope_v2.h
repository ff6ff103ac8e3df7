/*
 * Describes version 2 scopes in three read shapes plus create and update. The read shapes embed
 * the bucket as S3BucketInfo, while create names it only by uuid. This header, schema_v2.h and
 * storage.h include each other in a loop, so the order of the structs depends on which header
 * comes first: entering through schema_v2.h gives storage, scope, schema, and entering through
 * storage.h gives schema, scope, storage. Members such as SchemaRead therefore need model types
 * that are complete without their field structs.
 */
#pragma once
// Scopes of interface version 2 with their storage bucket.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"
#include "rest/model/schema_v2.h"
#include "rest/model/storage.h"
#include "rest/model/user.h"

namespace sondrix::rest {

struct ScopeReadFields {
    using Self = ScopeReadFields;
    static constexpr const char* kName = "ScopeRead";

    QString name{};
    QString uuid{};
    QString description{};
    bool archived{};
    S3BucketInfo bucket{};
    UtcDateTime created{};
    UtcDateTime modified{};
    std::optional<SchemaRead> schema{};

    static constexpr auto fields()
    {
        // schema carries kAlwaysWritten, so its key is to be written even when the scope has no
        // schema.
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(uuid, "uuid"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(archived, "archived"),
                               SONDRIX_REST_FIELD(bucket, "bucket"), SONDRIX_REST_FIELD(created, "created"),
                               SONDRIX_REST_FIELD(modified, "modified"),
                               SONDRIX_REST_FIELD(schema, "schema", kAlwaysWritten));
    }
};

// Short form used for the list in SchemaReadWithScopesFields; it leaves out created, modified and
// schema.
struct ScopeReadNoSchemaFields {
    using Self = ScopeReadNoSchemaFields;
    static constexpr const char* kName = "ScopeReadNoSchema";

    QString name{};
    QString uuid{};
    QString description{};
    bool archived{};
    S3BucketInfo bucket{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(uuid, "uuid"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(archived, "archived"),
                               SONDRIX_REST_FIELD(bucket, "bucket"));
    }
};

// Repeats the members of ScopeReadFields and adds users. Nothing links the two structs, so a new
// scope field has to be added in both, along with any flag such as kAlwaysWritten.
struct ScopeReadWithUsersFields {
    using Self = ScopeReadWithUsersFields;
    static constexpr const char* kName = "ScopeReadWithUsers";

    QString name{};
    QString uuid{};
    QString description{};
    bool archived{};
    S3BucketInfo bucket{};
    UtcDateTime created{};
    UtcDateTime modified{};
    std::optional<SchemaRead> schema{};
    List<UserRead> users{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(uuid, "uuid"),
                               SONDRIX_REST_FIELD(description, "description"), SONDRIX_REST_FIELD(archived, "archived"),
                               SONDRIX_REST_FIELD(bucket, "bucket"), SONDRIX_REST_FIELD(created, "created"),
                               SONDRIX_REST_FIELD(modified, "modified"),
                               SONDRIX_REST_FIELD(schema, "schema", kAlwaysWritten),
                               SONDRIX_REST_FIELD(users, "users"));
    }
};

struct ScopeCreateFields {
    using Self = ScopeCreateFields;
    static constexpr const char* kName = "ScopeCreate";

    QString name{};
    QString uuid{};
    QString description{};
    // Refers to a bucket by identifier alone; its name and resource appear only in the read
    // shapes.
    QString bucketUuid{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(uuid, "uuid"),
                               SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(bucketUuid, "bucket_uuid"));
    }
};

// Carries a partial change: a nullopt archived says nothing about the state, while false is an
// explicit value. The uuid and the bucket are absent, so this model cannot express a change to
// either.
struct ScopeUpdateFields {
    using Self = ScopeUpdateFields;
    static constexpr const char* kName = "ScopeUpdate";

    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<bool> archived{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(archived, "archived"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeReadNoSchemaFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeReadWithUsersFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeUpdateFields)
