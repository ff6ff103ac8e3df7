/*
 * Gives the field tables for creating, changing and reading a user group, and for a list pair of
 * users and groups. As with the user structs, the generic Value and Builder code does all the work
 * from fields().
 */
#pragma once
// User groups and the members of a scope.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"
#include "rest/model/user.h"

namespace sondrix::rest {

// Here uid and name are plain and thus written every time, while an empty description is left out.
struct UserGroupCreateFields {
    using Self = UserGroupCreateFields;
    static constexpr const char* kName = "UserGroupCreate";

    QString uid{};
    QString name{};
    std::optional<QString> description{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uid, "uid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description"));
    }
};

// A partial body without uid: with only name set to "Staff" it becomes {"name":"Staff"}.
struct UserGroupUpdateFields {
    using Self = UserGroupUpdateFields;
    static constexpr const char* kName = "UserGroupUpdate";

    std::optional<QString> name{};
    std::optional<QString> description{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(name, "name"), SONDRIX_REST_FIELD(description, "description"));
    }
};

struct UserGroupReadFields {
    using Self = UserGroupReadFields;
    static constexpr const char* kName = "UserGroupRead";

    QString uid{};
    QString name{};
    std::optional<QString> description{};
    bool isExternal{};
    UtcDateTime created{};
    UtcDateTime modified{};

    static constexpr auto fields()
    {
        // kAlwaysWritten turns an empty description into "description":null, where the create and
        // update bodies drop the key. Reading that null back gives an empty member again.
        return std::make_tuple(SONDRIX_REST_FIELD(uid, "uid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(description, "description", kAlwaysWritten),
                               SONDRIX_REST_FIELD(isExternal, "is_external"), SONDRIX_REST_FIELD(created, "created"),
                               SONDRIX_REST_FIELD(modified, "modified"));
    }
};

// Nests whole models: users come in the V3 form, so user.h must supply UserReadV3. Both lists are
// plain members and are written even when empty.
struct MemberReadFields {
    using Self = MemberReadFields;
    static constexpr const char* kName = "MemberRead";

    List<UserReadV3> users{};
    List<UserGroupRead> usergroups{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(users, "users"), SONDRIX_REST_FIELD(usergroups, "usergroups"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserGroupCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserGroupUpdateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserGroupReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::MemberReadFields)
