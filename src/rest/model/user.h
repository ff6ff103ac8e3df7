#pragma once
// Users of both interface versions and the bodies that create and change them.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

struct UserReadV3Fields {
    using Self = UserReadV3Fields;
    static constexpr const char* kName = "UserReadV3";

    QString firstname{};
    QString lastname{};
    std::optional<QString> email{};
    std::optional<Role> role{};
    QString sub{};
    bool isEnabled{};
    UtcDateTime created{};
    UtcDateTime modified{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(firstname, "firstname"), SONDRIX_REST_FIELD(lastname, "lastname"),
                               SONDRIX_REST_FIELD(email, "email"), SONDRIX_REST_FIELD(role, "role"),
                               SONDRIX_REST_FIELD(sub, "sub"), SONDRIX_REST_FIELD(isEnabled, "is_enabled"),
                               SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"));
    }
};

struct UserReadFields {
    using Self = UserReadFields;
    static constexpr const char* kName = "UserRead";

    QString username{};
    QString firstname{};
    QString lastname{};
    std::optional<UtcDateTime> disableOn{};
    std::optional<QString> email{};
    UtcDateTime created{};
    UtcDateTime modified{};
    UserType userType{};
    bool active{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(username, "username"), SONDRIX_REST_FIELD(firstname, "firstname"),
                               SONDRIX_REST_FIELD(lastname, "lastname"), SONDRIX_REST_FIELD(disableOn, "disable_on"),
                               SONDRIX_REST_FIELD(email, "email"), SONDRIX_REST_FIELD(created, "created"),
                               SONDRIX_REST_FIELD(modified, "modified"), SONDRIX_REST_FIELD(userType, "user_type"),
                               SONDRIX_REST_FIELD(active, "active"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserReadV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserReadFields)
