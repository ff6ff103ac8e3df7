/*
 * Adds the REST models and enumerations to one registry builder, split by area into helpers that
 * addRestModels calls in turn. The helpers share nothing but the builder passed by reference and
 * return nothing, so their whole effect is what they add to it. Types are registered under their
 * model names, such as FileRead, not under the field structs that describe them.
 */
#include "rest/model/all_models.h"
#include "rest/serializer_registry.h"

namespace sondrix::rest {

namespace {

// Users, groups, tokens and roles.
void addAccountModels(SerializerRegistry::Builder& b)
{
    // Models use addModel and enumerations addEnum; the two kinds are mixed in one list because
    // the order follows the names, not the kind. The log deposit types are here as well, since
    // they belong to a user.
    b.addModel<APITokenCreate>();
    b.addModel<APITokenCreateResponse>();
    b.addModel<APITokenRead>();
    b.addModel<MemberRead>();
    b.addEnum<Role>();
    b.addModel<TokenResponse>();
    b.addModel<UserCreate>();
    b.addModel<UserCreateV3>();
    b.addModel<UserGroupCreate>();
    b.addModel<UserGroupRead>();
    b.addModel<UserGroupUpdate>();
    b.addModel<UserInfoV3>();
    b.addModel<UserLogRead>();
    b.addEnum<UserLogStatus>();
    b.addModel<UserLogUploadInfo>();
    b.addModel<UserPasswordUpdate>();
    b.addModel<UserPasswordUpdateV3>();
    b.addModel<UserRead>();
    b.addModel<UserReadV3>();
    b.addModel<UserReadWithScopes>();
    b.addEnum<UserType>();
    b.addModel<UserUpdate>();
    b.addModel<UserUpdateMe>();
    b.addModel<UserUpdateV3>();
}

// Datasets, their files and attributes.
void addDatasetModels(SerializerRegistry::Builder& b)
{
    // Capitals sort before lower case, so AttributeType precedes AttributesValue: the names first
    // differ at T and s. LocationInner is registered in this group, although the ValidationError
    // that uses it is in the service group.
    b.addEnum<AttributeType>();
    b.addModel<AttributesValue>();
    b.addModel<DatasetCreate>();
    b.addModel<DatasetRead>();
    b.addModel<DatasetReadV3>();
    b.addModel<DatasetSearch>();
    b.addModel<DatasetSelection>();
    b.addModel<DatasetUpdate>();
    b.addModel<DatasetUuidOrUid>();
    b.addModel<FileCreate>();
    b.addModel<FileRead>();
    b.addModel<FileSelect>();
    b.addModel<FileSignedUploadLink>();
    b.addModel<FileSignedUploadLinks>();
    b.addEnum<FileStatus>();
    b.addEnum<FileType>();
    b.addModel<FileUpdate>();
    b.addModel<FileValidate>();
    b.addModel<LocationInner>();
}

// Schemas and scopes.
void addSchemaModels(SerializerRegistry::Builder& b)
{
    // The same ordering puts SchemaAttributeV3 before SchemaAttributes. Versions stay next to each
    // other this way, as with ScopeCreate and ScopeCreateV3, and both must be listed because they
    // are separate types.
    b.addModel<SchemaAttributeV3>();
    b.addModel<SchemaAttributes>();
    b.addModel<SchemaCreate>();
    b.addModel<SchemaCreateV3>();
    b.addModel<SchemaData>();
    b.addModel<SchemaDefinitionV3Input>();
    b.addModel<SchemaDefinitionV3Output>();
    b.addModel<SchemaRead>();
    b.addModel<SchemaReadV3>();
    b.addModel<SchemaReadWithScopes>();
    b.addModel<SchemaUpdate>();
    b.addModel<SchemaUpdateV3>();
    b.addModel<ScopeCreate>();
    b.addModel<ScopeCreateV3>();
    b.addEnum<ScopeInclude>();
    b.addModel<ScopeIncluded>();
    b.addModel<ScopeRead>();
    b.addModel<ScopeReadNoSchema>();
    b.addModel<ScopeReadV3>();
    b.addModel<ScopeReadWithUsers>();
    b.addModel<ScopeUpdate>();
    b.addModel<ScopeUpdateV3>();
}

// Object storage.
void addStorageModels(SerializerRegistry::Builder& b)
{
    // The two enumerations here have their tables in enums.h; the models around them come from the
    // storage header.
    b.addEnum<ObjectStoreType>();
    b.addModel<S3BucketInfo>();
    b.addModel<S3BucketRead>();
    b.addModel<S3ResourceCreate>();
    b.addModel<S3ResourceInfo>();
    b.addModel<S3ResourcePermission>();
    b.addModel<S3ResourceRead>();
    b.addModel<S3ResourceUpdate>();
    b.addEnum<S3ScopeTransferStatus>();
    b.addModel<S3TransferStatus>();
}

// Errors, health, releases and versions of the service.
void addServiceModels(SerializerRegistry::Builder& b)
{
    // HTTPValidationError comes before HealthStatus for the same reason of capitals first.
    // ValidationError has its own line although it only occurs here as an element of
    // HTTPValidationError.
    b.addModel<Corvaneerror>();
    b.addModel<HTTPValidationError>();
    b.addModel<HealthStatus>();
    b.addModel<ReleaseCreate>();
    b.addModel<ReleaseRead>();
    b.addEnum<SoftwareType>();
    b.addModel<ValidationError>();
    b.addModel<VersionCreate>();
    b.addModel<VersionRead>();
    b.addModel<VersionUpdate>();
}

}  // namespace

// Every REST value type and enumeration, by area and in alphabetical order of their names within it.
void addRestModels(SerializerRegistry::Builder& b)
{
    // A new type goes into one of these helpers, and a new helper has no effect until it is called
    // here.
    addAccountModels(b);
    addDatasetModels(b);
    addSchemaModels(b);
    addStorageModels(b);
    addServiceModels(b);
}

}  // namespace sondrix::rest
