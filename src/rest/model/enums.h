/*
 * Ties each enumeration to a constexpr table that gives, per enumerator, its member name and its
 * wire text. The tables are specialisations of EnumInfo, so generic code finds the right one from
 * the enumeration type alone. Member name and wire text are separate columns because they differ
 * for some entries. Declaration order also matters: a member written as type{} starts out as the
 * first enumerator, so putting a new one in front changes that starting value.
 */
#pragma once
// The enumerations of the REST interface, with member names and wire values in declaration order.
#include <array>

#include "rest/enums.h"

namespace sondrix::rest {

// A value-initialised FileType is hDF5, not UNKNOWN, because hDF5 is the enumerator with value 0.
enum class FileType { hDF5, hDF5NETCDF, NDARRAY, JSON, TEXT, UNKNOWN };
template <>
struct EnumInfo<FileType> {
    static constexpr const char* kName = "FileType";
    // The array length must follow the number of rows. Too small a length does not compile, while
    // too large a one leaves value-initialised rows at the end. The first row shows the columns
    // apart: the member name is "hDF5" but the wire text is "HDF5".
    static constexpr std::array<EnumEntry<FileType>, 6> kEntries{{
        {FileType::hDF5, "hDF5", "HDF5"},
        {FileType::hDF5NETCDF, "hDF5NETCDF", "HDF5_NETCDF"},
        {FileType::NDARRAY, "NDARRAY", "NDARRAY"},
        {FileType::JSON, "JSON", "JSON"},
        {FileType::TEXT, "TEXT", "TEXT"},
        {FileType::UNKNOWN, "UNKNOWN", "UNKNOWN"},
    }};
};

// A value-initialised status is announced, the first enumerator.
enum class FileStatus { announced, pending, secured };
template <>
struct EnumInfo<FileStatus> {
    static constexpr const char* kName = "FileStatus";
    static constexpr std::array<EnumEntry<FileStatus>, 3> kEntries{{
        {FileStatus::announced, "announced", "announced"},
        {FileStatus::pending, "pending", "pending"},
        {FileStatus::secured, "secured", "secured"},
    }};
};

enum class AttributeType { string, stringArray };
template <>
struct EnumInfo<AttributeType> {
    static constexpr const char* kName = "AttributeType";
    // The wire text switches to snake case here: stringArray is sent as "string_array".
    static constexpr std::array<EnumEntry<AttributeType>, 2> kEntries{{
        {AttributeType::string, "string", "string"},
        {AttributeType::stringArray, "stringArray", "string_array"},
    }};
};

enum class ScopeInclude { schemas, users, usergroups, members };
template <>
struct EnumInfo<ScopeInclude> {
    static constexpr const char* kName = "ScopeInclude";
    // The wire text "usergroups" is one word without an underscore, so it does not follow from the
    // snake case used in other tables.
    static constexpr std::array<EnumEntry<ScopeInclude>, 4> kEntries{{
        {ScopeInclude::schemas, "schemas", "schemas"},
        {ScopeInclude::users, "users", "users"},
        {ScopeInclude::usergroups, "usergroups", "usergroups"},
        {ScopeInclude::members, "members", "members"},
    }};
};

// Close to UserType but not interchangeable with it: the third entry is "user" here and
// "standard_user" there, so text written from one would not match the other's table.
enum class Role { admin, scopeAdmin, user, superuser };
template <>
struct EnumInfo<Role> {
    static constexpr const char* kName = "Role";
    static constexpr std::array<EnumEntry<Role>, 4> kEntries{{
        {Role::admin, "admin", "admin"},
        {Role::scopeAdmin, "scopeAdmin", "scope_admin"},
        {Role::user, "user", "user"},
        {Role::superuser, "superuser", "superuser"},
    }};
};

// Shares its numeric order with Role, so a cast between the two would compile and look right while
// the wire text of the third entry differs.
enum class UserType { admin, scopeAdmin, standardUser, superuser };
template <>
struct EnumInfo<UserType> {
    static constexpr const char* kName = "UserType";
    static constexpr std::array<EnumEntry<UserType>, 4> kEntries{{
        {UserType::admin, "admin", "admin"},
        {UserType::scopeAdmin, "scopeAdmin", "scope_admin"},
        {UserType::standardUser, "standardUser", "standard_user"},
        {UserType::superuser, "superuser", "superuser"},
    }};
};

enum class ObjectStoreType { VAD, AWS, AZURE, SWIFT };
template <>
struct EnumInfo<ObjectStoreType> {
    static constexpr const char* kName = "ObjectStoreType";
    // All three columns agree in this table, upper case included.
    static constexpr std::array<EnumEntry<ObjectStoreType>, 4> kEntries{{
        {ObjectStoreType::VAD, "VAD", "VAD"},
        {ObjectStoreType::AWS, "AWS", "AWS"},
        {ObjectStoreType::AZURE, "AZURE", "AZURE"},
        {ObjectStoreType::SWIFT, "SWIFT", "SWIFT"},
    }};
};

// The wire texts are upper case with an underscore, as in "IN_PROGRESS", unlike the lower-case
// texts of FileStatus and UserLogStatus.
enum class S3ScopeTransferStatus { PENDING, IN_PROGRESS, COMPLETED, FAILED, CANCELLED };
template <>
struct EnumInfo<S3ScopeTransferStatus> {
    static constexpr const char* kName = "S3ScopeTransferStatus";
    static constexpr std::array<EnumEntry<S3ScopeTransferStatus>, 5> kEntries{{
        {S3ScopeTransferStatus::PENDING, "PENDING", "PENDING"},
        {S3ScopeTransferStatus::IN_PROGRESS, "IN_PROGRESS", "IN_PROGRESS"},
        {S3ScopeTransferStatus::COMPLETED, "COMPLETED", "COMPLETED"},
        {S3ScopeTransferStatus::FAILED, "FAILED", "FAILED"},
        {S3ScopeTransferStatus::CANCELLED, "CANCELLED", "CANCELLED"},
    }};
};

// Has pending and secured in common with FileStatus but no announced, so its value 0 is pending,
// whereas value 0 of FileStatus is announced.
enum class UserLogStatus { pending, secured };
template <>
struct EnumInfo<UserLogStatus> {
    static constexpr const char* kName = "UserLogStatus";
    static constexpr std::array<EnumEntry<UserLogStatus>, 2> kEntries{{
        {UserLogStatus::pending, "pending", "pending"},
        {UserLogStatus::secured, "secured", "secured"},
    }};
};

// Used by the version records in release.h, where a value-initialised type is corvane.
enum class SoftwareType { corvane, sondrix, tamsel };
template <>
struct EnumInfo<SoftwareType> {
    static constexpr const char* kName = "SoftwareType";
    static constexpr std::array<EnumEntry<SoftwareType>, 3> kEntries{{
        {SoftwareType::corvane, "corvane", "corvane"},
        {SoftwareType::sondrix, "sondrix", "sondrix"},
        {SoftwareType::tamsel, "tamsel", "tamsel"},
    }};
};

}  // namespace sondrix::rest
