/*
 * Describes version 3 scopes, where related data is kept apart from the scope itself:
 * ScopeReadV3Fields holds flat values plus one optional ScopeIncluded, which groups schemas,
 * users, user groups and members. Create and update cover flat values, with create also naming a
 * bucket by uuid. No struct has defaults(), so each optional stays nullopt until it is set.
 */
#pragma once
// Scopes of interface version 3 with their included part.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"
#include "rest/model/schema_v3.h"
#include "rest/model/user.h"
#include "rest/model/user_group.h"

namespace sondrix::rest {

struct ScopeReadV3Fields {
    using Self = ScopeReadV3Fields;
    static constexpr const char* kName = "ScopeReadV3";

    QString name{};
    std::optional<QString> description{};
    // Has three states: true, false, or nullopt when no value was given. Callers must choose how
    // to treat nullopt, since no defaults() turns it into false; the same goes for isArchived.
    std::optional<bool> isRestricted{};
    std::optional<bool> isArchived{};
    QString uid{};
    UtcDateTime created{};
    UtcDateTime modified{};
    // ScopeIncluded is a member here before ScopeIncludedFields is defined below, so the model
    // type has to be complete without it.
    std::optional<ScopeIncluded> included{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(isRestricted, "is_restricted"),
                               SONDRIX_REST_FIELD(isArchived, "is_archived"), SONDRIX_REST_FIELD(uid, "uid"),
                               SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"),
                               SONDRIX_REST_FIELD(included, "included"));
    }
};

struct ScopeIncludedFields {
    using Self = ScopeIncludedFields;
    static constexpr const char* kName = "ScopeIncluded";

    // Each group is optional on its own: nullopt says the group is absent, an empty list says it
    // is present with no entries.
    std::optional<List<SchemaReadV3>> schemas{};
    std::optional<List<UserReadV3>> users{};
    std::optional<List<UserGroupRead>> usergroups{};
    std::optional<MemberRead> members{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(schemas, "schemas"), SONDRIX_REST_FIELD(users, "users"),
                               SONDRIX_REST_FIELD(usergroups, "usergroups"), SONDRIX_REST_FIELD(members, "members"));
    }
};

struct ScopeCreateV3Fields {
    using Self = ScopeCreateV3Fields;
    static constexpr const char* kName = "ScopeCreateV3";

    QString name{};
    std::optional<QString> description{};
    std::optional<bool> isRestricted{};
    std::optional<bool> isArchived{};
    QString uid{};
    // Not part of the read or update structs, so among these models only creation can name the
    // bucket.
    QString bucketUuid{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(isRestricted, "is_restricted"),
                               SONDRIX_REST_FIELD(isArchived, "is_archived"), SONDRIX_REST_FIELD(uid, "uid"),
                               SONDRIX_REST_FIELD(bucketUuid, "bucket_uuid"));
    }
};

// Setting isArchived to false and leaving it nullopt are different requests, so a default added
// here would change the meaning of an update. The uid is absent and must be supplied outside the
// model.
struct ScopeUpdateV3Fields {
    using Self = ScopeUpdateV3Fields;
    static constexpr const char* kName = "ScopeUpdateV3";

    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<bool> isRestricted{};
    std::optional<bool> isArchived{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"),
                               SONDRIX_REST_FIELD(isRestricted, "is_restricted"),
                               SONDRIX_REST_FIELD(isArchived, "is_archived"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeReadV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeIncludedFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeCreateV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::ScopeUpdateV3Fields)
