/*
 * Describes each user body as a plain struct plus a table, fields(), that ties every member to its
 * JSON key. The structs hold no logic: Value and Builder walk the table to read, write, compare,
 * hash and print a model, so a member left out of the table takes part in none of that. Whether a
 * member is std::optional decides how it travels: an empty one is left out of the JSON, while a
 * plain one is written every time. JSON null is read the same way as a missing key.
 */
#pragma once
// Users of both interface versions and the bodies that create and change them.
#include <optional>

#include <QString>

#include "rest/model.h"
#include "rest/model/enums.h"
#include "rest/model/forward.h"
#include "rest/model/scope_v2.h"

namespace sondrix::rest {

// Identifies the user by sub and carries a role, where UserReadFields has a username and a user
// type.
struct UserReadV3Fields {
    using Self = UserReadV3Fields;
    static constexpr const char* kName = "UserReadV3";

    QString firstname{};
    QString lastname{};
    // Stays empty when the JSON has null or no such key, and is then omitted again on writing.
    std::optional<QString> email{};
    std::optional<Role> role{};
    QString sub{};
    bool isEnabled{};
    UtcDateTime created{};
    UtcDateTime modified{};

    // Table order is the order of the written JSON members, of the printed text and of hashing, so
    // moving an entry changes all three. The key is the exact JSON name: isEnabled travels as
    // "is_enabled".
    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(firstname, "firstname"), SONDRIX_REST_FIELD(lastname, "lastname"),
                               SONDRIX_REST_FIELD(email, "email"), SONDRIX_REST_FIELD(role, "role"),
                               SONDRIX_REST_FIELD(sub, "sub"), SONDRIX_REST_FIELD(isEnabled, "is_enabled"),
                               SONDRIX_REST_FIELD(created, "created"), SONDRIX_REST_FIELD(modified, "modified"));
    }
};

// Only disableOn and email may be absent here; the other members are plain and are written every
// time.
struct UserReadFields {
    using Self = UserReadFields;
    static constexpr const char* kName = "UserRead";

    QString username{};
    QString firstname{};
    QString lastname{};
    // Empty means that no date was given, which differs from a default UtcDateTime that would be
    // written as a real value.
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

// Repeats the nine members and keys of UserReadFields and adds the scopes. The two tables are
// independent, so a change to a shared member has to be made in both to keep them alike.
struct UserReadWithScopesFields {
    using Self = UserReadWithScopesFields;
    static constexpr const char* kName = "UserReadWithScopes";

    QString username{};
    QString firstname{};
    QString lastname{};
    std::optional<UtcDateTime> disableOn{};
    std::optional<QString> email{};
    UtcDateTime created{};
    UtcDateTime modified{};
    UserType userType{};
    bool active{};
    // Not optional, so the key is written even for an empty list.
    List<ScopeRead> scopes{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(username, "username"), SONDRIX_REST_FIELD(firstname, "firstname"),
                               SONDRIX_REST_FIELD(lastname, "lastname"), SONDRIX_REST_FIELD(disableOn, "disable_on"),
                               SONDRIX_REST_FIELD(email, "email"), SONDRIX_REST_FIELD(created, "created"),
                               SONDRIX_REST_FIELD(modified, "modified"), SONDRIX_REST_FIELD(userType, "user_type"),
                               SONDRIX_REST_FIELD(active, "active"), SONDRIX_REST_FIELD(scopes, "scopes"));
    }
};

// Unlike in UserReadFields, email is a plain member here and is therefore part of every body
// written.
struct UserCreateFields {
    using Self = UserCreateFields;
    static constexpr const char* kName = "UserCreate";

    QString username{};
    QString firstname{};
    QString lastname{};
    std::optional<UtcDateTime> disableOn{};
    QString email{};
    QString password{};
    UserType userType{};

    static constexpr auto fields()
    {
        // kSecret makes the printed text show a mask in place of the password. It affects nothing
        // else: toJson() still writes the real value, and equality and hashing still use it.
        return std::make_tuple(SONDRIX_REST_FIELD(username, "username"), SONDRIX_REST_FIELD(firstname, "firstname"),
                               SONDRIX_REST_FIELD(lastname, "lastname"), SONDRIX_REST_FIELD(disableOn, "disable_on"),
                               SONDRIX_REST_FIELD(email, "email"), SONDRIX_REST_FIELD(password, "password", kSecret),
                               SONDRIX_REST_FIELD(userType, "user_type"));
    }
};

// The user is named by sub instead of username, and there is no disable date.
struct UserCreateV3Fields {
    using Self = UserCreateV3Fields;
    static constexpr const char* kName = "UserCreateV3";

    QString firstname{};
    QString lastname{};
    QString email{};
    // When left empty, the "role" key is missing from the body rather than sent as null.
    std::optional<Role> role{};
    QString sub{};
    QString password{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(firstname, "firstname"), SONDRIX_REST_FIELD(lastname, "lastname"),
                               SONDRIX_REST_FIELD(email, "email"), SONDRIX_REST_FIELD(role, "role"),
                               SONDRIX_REST_FIELD(sub, "sub"), SONDRIX_REST_FIELD(password, "password", kSecret));
    }
};

// Every member is optional, so the body holds just what the caller set: with only active set to
// false it becomes {"active":false}. No entry is marked kAlwaysWritten, so an empty member can't
// be sent as null, for instance to clear disableOn.
struct UserUpdateFields {
    using Self = UserUpdateFields;
    static constexpr const char* kName = "UserUpdate";

    std::optional<QString> firstname{};
    std::optional<QString> lastname{};
    std::optional<QString> email{};
    // Masked in printed text when set; when empty, the text has no line for it at all.
    std::optional<QString> passwordHash{};
    std::optional<UtcDateTime> disableOn{};
    std::optional<UserType> userType{};
    // Has three states: empty omits the key, while true and false are both sent.
    std::optional<bool> active{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(firstname, "firstname"), SONDRIX_REST_FIELD(lastname, "lastname"),
                               SONDRIX_REST_FIELD(email, "email"),
                               SONDRIX_REST_FIELD(passwordHash, "password_hash", kSecret),
                               SONDRIX_REST_FIELD(disableOn, "disable_on"), SONDRIX_REST_FIELD(userType, "user_type"),
                               SONDRIX_REST_FIELD(active, "active"));
    }
};

// Same partial form as UserUpdateFields, but with role and "is_enabled" in place of "user_type"
// and "active", and no disable date.
struct UserUpdateV3Fields {
    using Self = UserUpdateV3Fields;
    static constexpr const char* kName = "UserUpdateV3";

    std::optional<QString> firstname{};
    std::optional<QString> lastname{};
    std::optional<QString> email{};
    // Travels under the key "password", where UserUpdateFields uses "password_hash"; the two are
    // not interchangeable.
    std::optional<QString> password{};
    std::optional<Role> role{};
    std::optional<bool> isEnabled{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(firstname, "firstname"), SONDRIX_REST_FIELD(lastname, "lastname"),
                               SONDRIX_REST_FIELD(email, "email"), SONDRIX_REST_FIELD(password, "password", kSecret),
                               SONDRIX_REST_FIELD(role, "role"), SONDRIX_REST_FIELD(isEnabled, "is_enabled"));
    }
};

// Restricted to names and email; with nothing set it is written as an empty object.
struct UserUpdateMeFields {
    using Self = UserUpdateMeFields;
    static constexpr const char* kName = "UserUpdateMe";

    std::optional<QString> firstname{};
    std::optional<QString> lastname{};
    std::optional<QString> email{};

    static constexpr auto fields()
    {
        return std::make_tuple(SONDRIX_REST_FIELD(firstname, "firstname"), SONDRIX_REST_FIELD(lastname, "lastname"),
                               SONDRIX_REST_FIELD(email, "email"));
    }
};

}  // namespace sondrix::rest

// Each struct listed here needs its SONDRIX_REST_INSTANTIATE_MODEL line in user.cpp, because the
// template bodies aren't visible to users of this header.
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserReadV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserReadFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserReadWithScopesFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserCreateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserCreateV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserUpdateFields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserUpdateV3Fields)
SONDRIX_REST_EXTERN_MODEL(sondrix::rest::UserUpdateMeFields)
