/*
 * Keeps credentials and account details in seven structs that stand alone and do not contain each
 * other. Members that hold tokens or passwords carry kSecret in fields(), while names and
 * identifiers do not. Only TokenResponseFields has defaults(), which is defined in token.cpp;
 * elsewhere an optional stays nullopt until it is set.
 */
#pragma once
// The sign-in token reply, API tokens, password changes and user information.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"

namespace sondrix::rest {

struct TokenResponseFields {
    using Self = TokenResponseFields;
    static constexpr const char* kName = "TokenResponse";

    QString accessToken{};
    QString refreshToken{};
    // A bare integer, where lastValidated below is a UtcDateTime. Nothing here states its unit,
    // and it reads 0 when never set.
    qint64 expiresAt{};
    std::optional<QString> tokenType{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(accessToken, "access_token", kSecret),
                               SONDRIX_REST_FIELD(refreshToken, "refresh_token", kSecret),
                               SONDRIX_REST_FIELD(expiresAt, "expires_at"),
                               SONDRIX_REST_FIELD(tokenType, "token_type"));
    }
    static void defaults(Builder<Self>& b);
};

struct APITokenCreateFields {
    using Self = APITokenCreateFields;
    static constexpr const char* kName = "APITokenCreate";

    QString name{};

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(name, "name")); }
};

// apiToken is in this struct but not in APITokenReadFields, so the caller has to keep the value
// from the create reply; the read model has no place for it.
struct APITokenCreateResponseFields {
    using Self = APITokenCreateResponseFields;
    static constexpr const char* kName = "APITokenCreateResponse";

    QString uid{};
    QString name{};
    QString apiToken{};
    QString owner{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uid, "uid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(apiToken, "api_token", kSecret), SONDRIX_REST_FIELD(owner, "owner"));
    }
};

struct APITokenReadFields {
    using Self = APITokenReadFields;
    static constexpr const char* kName = "APITokenRead";

    QString uid{};
    QString name{};
    QString owner{};
    // Nullopt when no validation time is held; kAlwaysWritten in fields() means the key is to be
    // written in that case too.
    std::optional<UtcDateTime> lastValidated{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(uid, "uid"), SONDRIX_REST_FIELD(name, "name"),
                               SONDRIX_REST_FIELD(owner, "owner"),
                               SONDRIX_REST_FIELD(lastValidated, "last_validated", kAlwaysWritten));
    }
};

struct UserInfoV3Fields {
    using Self = UserInfoV3Fields;
    static constexpr const char* kName = "UserInfoV3";

    QString sub{};
    // The one optional member: code must handle a user without an email, while sub is a plain
    // string.
    std::optional<QString> email{};
    QString givenName{};
    QString familyName{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(sub, "sub"), SONDRIX_REST_FIELD(email, "email"),
                               SONDRIX_REST_FIELD(givenName, "given_name"),
                               SONDRIX_REST_FIELD(familyName, "family_name"));
    }
};

// Here password sits beside newPassword, while in UserPasswordUpdateV3Fields password is the only
// member, so code cannot pass one model's values to the other unchanged.
struct UserPasswordUpdateFields {
    using Self = UserPasswordUpdateFields;
    static constexpr const char* kName = "UserPasswordUpdate";

    QString username{};
    QString password{};
    QString newPassword{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(username, "username"),
                               SONDRIX_REST_FIELD(password, "password", kSecret),
                               SONDRIX_REST_FIELD(newPassword, "new_password", kSecret));
    }
};

// Carries no user name, so the user has to be identified outside this model.
struct UserPasswordUpdateV3Fields {
    using Self = UserPasswordUpdateV3Fields;
    static constexpr const char* kName = "UserPasswordUpdateV3";

    QString password{};

    static constexpr auto fields() { return std::make_tuple(SONDRIX_REST_FIELD(password, "password", kSecret)); }
};

}  // namespace sondrix::rest

// Same seven entries as the instantiation list in token.cpp; a new model needs a line in both.
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::TokenResponseFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::APITokenCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::APITokenCreateResponseFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::APITokenReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserInfoV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserPasswordUpdateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserPasswordUpdateV3Fields)
