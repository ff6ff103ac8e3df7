/*
 * Defines the key and signed url handed out for a log upload, and the record of a deposited log.
 * Both carry a key member, and the record adds status, the user and an optional url.
 */
#pragma once
// Log deposits.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"
#include "rest/model/user.h"

namespace sondrix::rest {

struct UserLogUploadInfoFields {
    using Self = UserLogUploadInfoFields;
    static constexpr const char* kName = "UserLogUploadInfo";

    QString key{};
    QString url{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(key, "key"), SONDRIX_REST_FIELD(url, "url", kSecret));
    }
};

struct UserLogReadFields {
    using Self = UserLogReadFields;
    static constexpr const char* kName = "UserLogRead";

    QString key{};
    std::optional<QString> reason{};
    UserLogStatus status{};
    // Nested by value, so the complete UserRead type is needed and user.h is included.
    UserRead user{};
    std::optional<QString> url{};
    // A Number under its own key, while created is a UtcDateTime. It is optional separately from
    // url, so the type does not ensure that the two are set together.
    std::optional<Number> urlExpirationTimestamp{};
    UtcDateTime created{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(key, "key"), SONDRIX_REST_FIELD(reason, "reason"),
                               SONDRIX_REST_FIELD(status, "status"), SONDRIX_REST_FIELD(user, "user"),
                               SONDRIX_REST_FIELD(url, "url", kSecret),
                               SONDRIX_REST_FIELD(urlExpirationTimestamp, "url_expiration_timestamp"),
                               SONDRIX_REST_FIELD(created, "created"));
    }
};

}  // namespace sondrix::rest

SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserLogUploadInfoFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserLogReadFields)
