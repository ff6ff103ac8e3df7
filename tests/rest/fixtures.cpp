/*
 * Assembles a table of sample JSON bodies, one row per REST type, for tests to read and write
 * back. Bodies that several types share are string constants, pasted into larger ones: a resource
 * sits in a bucket, a bucket in a scope and a scope in a dataset, so a change to a small body
 * reaches each body that contains it. The constants are initialised from top to bottom, so each
 * must stay below the ones it uses. fixtures() copies them into its rows on the first call, which
 * must therefore come after their initialisation.
 */
#include "fixtures.h"

namespace sondrix::rest::testing {

namespace {

// The quotes belong to the value, so it can follow a key directly as a JSON string. The three
// fraction digits stay although they are zero, because the writer prints them and the texts must
// match.
const std::string stamp = R"("2021-03-04T08:30:00.000Z")";
// Has 6 milliseconds and 7 microseconds, written with six digits; a reader or writer that kept
// only milliseconds would give back 05.006 and change the text.
const std::string laterStamp = R"("2022-01-02T03:04:05.006007Z")";

// Takes the members already joined by commas, without a leading or trailing one, and adds only the
// braces. Nothing is escaped or checked, so a misplaced comma ends up in the fixture as it is. An
// empty body gives {}.
std::string obj(const std::string& body)
{
    return "{" + body + "}";
}

// Short form of a resource, without the access_key, created_by, public and permissions of
// kResourceRead; it reaches the scopes through kBucketInfo.
const std::string kResourceInfo =
    obj(R"("name":"r1","type":"AWS","resource_uuid":"ru1","endpoint":"https://s3.example","region":"eu")");
const std::string kBucketInfo = obj(R"("name":"b1","public":true,"bucket_uuid":"bu1","resource":)" + kResourceInfo);
// created and modified get different date-times, so a value that came back under the other key
// would change the text. The enum goes by its JSON spelling, scope_admin, not by the printed name
// scopeAdmin.
const std::string kUserV3 =
    obj(R"("firstname":"Ada","lastname":"Lovelace","email":"ada@example.org","role":"scope_admin",)"
        R"("sub":"ada","is_enabled":true,"created":)" +
        stamp + R"(,"modified":)" + laterStamp);
// A different shape from kUserV3: it has username, disable_on, user_type and active where that one
// has sub, role and is_enabled. Keys must keep this order, with disable_on before email, since the
// writer follows declaration order.
const std::string kUserRead = obj(R"("username":"ada","firstname":"Ada","lastname":"Lovelace","disable_on":)" + stamp +
                                  R"(,"email":"ada@example.org","created":)" + stamp + R"(,"modified":)" + laterStamp +
                                  R"(,"user_type":"standard_user","active":true)");
const std::string kGroup = obj(R"("uid":"g1","name":"Group","description":"d","is_external":false,"created":)" + stamp +
                               R"(,"modified":)" + stamp);
const std::string kMember = obj(R"("users":[)" + kUserV3 + R"(],"usergroups":[)" + kGroup + "]");
// The pattern needs no extra escaping inside a raw string, but a closing parenthesis followed by a
// quote would end it early. The default_values are strings, so "1" must not come back as the
// number 1.
const std::string kSchemaAttributes =
    obj(R"("attribute_name":"temp","is_required":true,"default_values":["1","2"],"regex_validation":"^[0-9]+$")");
// Has attributes alone, without the restrict_attributes of kDefinition, and goes under the schema
// key of the schema types without V3 in their names.
const std::string kSchemaData = obj(R"("attributes":[)" + kSchemaAttributes + "]");
const std::string kSchemaRead = obj(R"("uuid":"s1","name":"Schema","description":"d","schema":)" + kSchemaData +
                                    R"(,"created":)" + stamp + R"(,"modified":)" + stamp);
// Not a JSON object yet: the braces are missing so that further members can be appended before
// obj() closes it. kScopeReadNoSchema closes it at once, while kScopeRead and the
// ScopeReadWithUsers row add created, modified and schema first, each piece starting with its own
// comma.
const std::string kScopeHead =
    R"("name":"scope","uuid":"u1","description":"d","archived":false,"bucket":)" + kBucketInfo;
const std::string kScopeRead =
    obj(kScopeHead + R"(,"created":)" + stamp + R"(,"modified":)" + stamp + R"(,"schema":)" + kSchemaRead);
// Leaves out created and modified as well as schema.
const std::string kScopeReadNoSchema = obj(kScopeHead);
const std::string kAttributeV3 = obj(R"("name":"temp","description":"T","is_required":true,"type":"string_array",)"
                                     R"("regex_validation":"x","accepted_values":["a"])");
// One text serves both the input and the output definition, which are separate types with the same
// JSON. The true of restrict_attributes differs from the false that an unset member gets, so a
// reader that dropped the key would be noticed.
const std::string kDefinition = obj(R"("attributes":[)" + kAttributeV3 + R"(],"restrict_attributes":true)");
const std::string kSchemaReadV3 =
    obj(R"("uuid":"s3","name":"Schema","description":"d","schema":)" + kDefinition +
        R"(,"deprecated":true,"deprecated_date":)" + stamp + R"(,"created":)" + stamp + R"(,"modified":)" + stamp);
// kMember brings its own users and usergroups lists, one level below the ones listed here, so the
// same keys occur at two depths with the same content.
const std::string kScopeIncluded = obj(R"("schemas":[)" + kSchemaReadV3 + R"(],"users":[)" + kUserV3 +
                                       R"(],"usergroups":[)" + kGroup + R"(],"members":)" + kMember);
// Contains values that a careless conversion would alter: a negative ranking, and an S3_validity
// of 1700000000.5 that an integer member would cut to 1700000000. The link contains SECRET, so it
// must be masked in print yet come back whole in JSON.
const std::string kFileRead =
    obj(R"("name":"a.h5","uuid":"f1","filename":"a.h5","immutable":true,"file_generator":"gen","version_id":3,)"
        R"("creator":"ada","collected":)" +
        stamp + R"(,"size":1024,"type":"HDF5_NETCDF","ranking":-1,"created":)" + stamp + R"(,"modified":)" + stamp +
        R"(,"md5_checksum":"abc","etag":"e","status":"secured",)"
        R"("S3_link":"https://s3.example/a?sig=SECRETLINK","S3_validity":1700000000.5)");

// The two flags differ, so a swap between them would change the text.
const std::string kPermission = obj(R"("can_create_buckets":true,"can_add_users":false)");
// Carries a SECRET value in access_key. S3BucketRead and S3TransferStatus nest this body, so their
// printed forms must mask the key too.
const std::string kResourceRead =
    obj(R"("name":"r1","type":"VAD","resource_uuid":"ru1","endpoint":"https://s3.example","region":"eu",)"
        R"("access_key":"SECRETAK","created_by":)" +
        kUserV3 + R"(,"public":true,"permissions":)" + kPermission);
const std::string kBucketRead = obj(R"("name":"b1","public":false,"bucket_uuid":"bu1","resource":)" + kResourceRead);
// Fills all six version members of ReleaseRead unchanged, so its type stays corvane even under
// sondrix_version and tamsel_version; the round trip compares text and needs no match between key
// and type.
const std::string kVersion =
    obj(R"("id":1,"type":"corvane","version":"1.2.3","version_release_date":)" + stamp +
        R"(,"version_notes":"notes","version_url":"https://example.org/v","needs_update":false)");
// loc mixes a string and a number: the 0 must come back as 0 and not as "0", so the reader has to
// keep the kind of each element.
const std::string kValidationError = obj(R"("loc":["body",0],"msg":"field required","type":"value_error.missing")");

}  // namespace

// Returns a reference to one table that lives until the program ends, so callers can keep
// references to its rows. Concurrent first calls wait until it is filled. Empty values in the rows
// matter: the [] and {} of DatasetUpdate and the empty upload_id of FileValidate must be written
// out again, not dropped as absent.
const std::vector<Fixture>& fixtures()
{
    // Without the key in the third column, reading must fail and name the member in the fourth:
    // DatasetCreate without scope_uuid names scopeUuid. The key belongs to the outermost object,
    // even where a nested one has it too, as with ranking in DatasetRead and its file. The rest
    // must stay complete, because a failing nested part is reported before a missing plain member.
    // Both columns are set or both are empty. Bodies need not be objects: AttributesValue is the
    // bare number 5 and enumerations are bare strings.
    static const std::vector<Fixture> all = {
        // Datasets
        {"AttributesValue", "5", "", ""},
        {"DatasetCreate",
         obj(R"("uuid":"d1","alt_uid":"alt","collected":)" + stamp +
             R"(,"name":"n","creator":"ada","description":"d",)"
             R"("notes":"x","keywords":["k"],"ranking":0,"scope_uuid":"s1","attributes":{"a":"1"})"),
         "scope_uuid", "scopeUuid"},
        {"DatasetRead",
         obj(R"("uuid":"d1","alt_uid":"alt","collected":)" + stamp +
             R"(,"name":"n","creator":"ada","description":"d",)"
             R"("notes":"x","keywords":["k"],"ranking":1,"created":)" +
             stamp + R"(,"modified":)" + stamp + R"(,"scope":)" + kScopeRead + R"(,"attributes":{"a":"1"},"files":[)" +
             kFileRead + "]"),
         "ranking", "ranking"},
        {"DatasetReadV3",
         obj(R"("name":"n","description":"d","collected":)" + stamp +
             R"(,"uid":"uid1","uuid":"d1","scope_uid":"s","schema_uid":"sc","rank":0,"tags":["t"],"is_mutable":true,)"
             R"("attributes":{"a":"x","b":5,"c":2.5},"creator":"ada","parent_datasets":["p"],"child_datasets":[],)"
             R"("created":)" +
             stamp + R"(,"modified":)" + stamp),
         "is_mutable", "isMutable"},
        {"DatasetSearch",
         obj(R"("scope_uuids":["s"],"attributes":{"a":["1","2"],"b":[]},"search_query":"q","ranking":0,"has_notes":true,)"
             R"("start_date":)" +
             stamp + R"(,"end_date":)" + laterStamp + R"(,"time_zone":"UTC+01:00")"),
         "", ""},
        {"DatasetSelection", obj(R"("scope_uuids":["s"],"attributes":{"a":["1"]})"), "", ""},
        {"DatasetUpdate",
         obj(R"("alt_uid":"a","name":"n","description":"d","notes":"x","keywords":[],"ranking":-1,"attributes":{})"),
         "", ""},
        {"DatasetUuidOrUid", R"("abc")", "", ""},
        // Files
        {"FileCreate",
         obj(R"("name":"a.h5","uuid":"f1","filename":"a.h5","immutable":true,"file_generator":"sondrix","version_id":3,)"
             R"("creator":"ada","collected":)" +
             stamp + R"(,"size":1024,"type":"HDF5","ranking":0,"ds_uuid":"d1")"),
         "ds_uuid", "dsUuid"},
        {"FileRead", kFileRead, "version_id", "versionId"},
        {"FileSelect", obj(R"("uuid":"f1","version_id":3)"), "uuid", "uuid"},
        {"FileSignedUploadLink", obj(R"("uuid":"f1","version_id":3,"url":"https://s3.example/u?sig=SECRETURL")"), "url",
         "url"},
        {"FileSignedUploadLinks",
         obj(R"("uuid":"f1","version_id":3,"upload_id":"up","part_size":5242880,)"
             R"("presigned_urls":["https://s3.example/p1?sig=SECRETPART"])"),
         "upload_id", "uploadId"},
        {"FileUpdate", obj(R"("ranking":-1)"), "", ""},
        {"FileValidate",
         obj(R"("uuid":"f1","version_id":3,"upload_id":"","md5_checksum":"0123456789abcdef0123456789abcdef",)"
             R"("etags":["e1"])"),
         "md5_checksum", "md5Checksum"},
        // Schemas
        {"SchemaAttributeV3", kAttributeV3, "type", "type"},
        {"SchemaAttributes", kSchemaAttributes, "is_required", "isRequired"},
        {"SchemaCreate", obj(R"("uuid":"s1","name":"n","description":"d","schema":)" + kSchemaData), "uuid", "uuid"},
        {"SchemaCreateV3", obj(R"("uuid":"s1","name":"n","description":"d","schema":)" + kDefinition), "name", "name"},
        {"SchemaData", kSchemaData, "", ""},
        {"SchemaDefinitionV3Input", kDefinition, "", ""},
        {"SchemaDefinitionV3Output", kDefinition, "", ""},
        {"SchemaRead", kSchemaRead, "created", "created"},
        {"SchemaReadV3", kSchemaReadV3, "modified", "modified"},
        {"SchemaReadWithScopes",
         obj(R"("uuid":"s1","name":"n","description":"d","schema":)" + kSchemaData + R"(,"created":)" + stamp +
             R"(,"modified":)" + stamp + R"(,"scopes":[)" + kScopeReadNoSchema + "]"),
         "name", "name"},
        {"SchemaUpdate", obj(R"("name":"n","description":"d","schema":)" + kSchemaData), "", ""},
        {"SchemaUpdateV3", obj(R"("name":"n","description":"d","schema":)" + kDefinition + R"(,"deprecated":false)"),
         "", ""},
        // Scopes
        {"ScopeCreate", obj(R"("name":"n","uuid":"u","description":"d","bucket_uuid":"b")"), "bucket_uuid",
         "bucketUuid"},
        {"ScopeCreateV3",
         obj(R"("name":"n","description":"d","is_restricted":false,"is_archived":false,"uid":"u","bucket_uuid":"b")"),
         "uid", "uid"},
        {"ScopeIncluded", kScopeIncluded, "", ""},
        {"ScopeRead", kScopeRead, "description", "description"},
        {"ScopeReadNoSchema", kScopeReadNoSchema, "archived", "archived"},
        {"ScopeReadV3",
         obj(R"("name":"n","description":"d","is_restricted":true,"is_archived":false,"uid":"u","created":)" + stamp +
             R"(,"modified":)" + stamp + R"(,"included":)" + kScopeIncluded),
         "uid", "uid"},
        {"ScopeReadWithUsers",
         obj(kScopeHead + R"(,"created":)" + stamp + R"(,"modified":)" + stamp + R"(,"schema":)" + kSchemaRead +
             R"(,"users":[)" + kUserRead + "]"),
         "modified", "modified"},
        {"ScopeUpdate", obj(R"("name":"n","description":"d","archived":true)"), "", ""},
        {"ScopeUpdateV3", obj(R"("name":"n","description":"d","is_restricted":true,"is_archived":true)"), "", ""},
        // Nested types of scopes
        {"MemberRead", kMember, "", ""},
        {"S3BucketInfo", kBucketInfo, "", ""},
        {"S3ResourceInfo", kResourceInfo, "", ""},
        {"UserGroupRead", kGroup, "is_external", "isExternal"},
        {"UserRead", kUserRead, "user_type", "userType"},
        {"UserReadV3", kUserV3, "sub", "sub"},
        // Users, groups and tokens
        {"UserReadWithScopes",
         obj(R"("username":"ada","firstname":"Ada","lastname":"Lovelace","disable_on":)" + stamp +
             R"(,"email":"ada@example.org","created":)" + stamp + R"(,"modified":)" + laterStamp +
             R"(,"user_type":"admin","active":true,"scopes":[)" + kScopeRead + "]"),
         "username", "username"},
        {"UserCreate",
         obj(R"("username":"ada","firstname":"A","lastname":"B","disable_on":)" + stamp +
             R"(,"email":"e@x","password":"SECRETPW","user_type":"scope_admin")"),
         "password", "password"},
        {"UserCreateV3",
         obj(R"("firstname":"A","lastname":"B","email":"e@x","role":"user","sub":"ada","password":"SECRETPW")"),
         "email", "email"},
        {"UserUpdate",
         obj(R"("firstname":"A","lastname":"B","email":"e@x","password_hash":"SECRETHASH","disable_on":)" + stamp +
             R"(,"user_type":"superuser","active":false)"),
         "", ""},
        {"UserUpdateV3",
         obj(R"("firstname":"A","lastname":"B","email":"e@x","password":"SECRETPW","role":"admin","is_enabled":true)"),
         "", ""},
        {"UserUpdateMe", obj(R"("firstname":"A","lastname":"B","email":"e@x")"), "", ""},
        {"UserGroupCreate", obj(R"("uid":"g1","name":"n","description":"")"), "uid", "uid"},
        {"UserGroupUpdate", obj(R"("name":"n","description":"d")"), "", ""},
        {"TokenResponse",
         obj(R"("access_token":"SECRETACCESS","refresh_token":"SECRETREFRESH","expires_at":1700000000,)"
             R"("token_type":"bearer")"),
         "expires_at", "expiresAt"},
        {"APITokenCreate", obj(R"("name":"laptop")"), "name", "name"},
        {"APITokenCreateResponse", obj(R"("uid":"t1","name":"laptop","api_token":"SECRETAPI","owner":"ada")"),
         "api_token", "apiToken"},
        {"APITokenRead", obj(R"("uid":"t1","name":"laptop","owner":"ada","last_validated":)" + stamp), "owner",
         "owner"},
        {"UserInfoV3", obj(R"("sub":"ada","email":"e@x","given_name":"Ada","family_name":"Lovelace")"), "given_name",
         "givenName"},
        {"UserPasswordUpdate", obj(R"("username":"ada","password":"SECRETOLD","new_password":"SECRETNEW")"),
         "new_password", "newPassword"},
        {"UserPasswordUpdateV3", obj(R"("password":"SECRETPW")"), "password", "password"},
        // Storage
        {"S3ResourcePermission", kPermission, "can_add_users", "canAddUsers"},
        {"S3ResourceRead", kResourceRead, "endpoint", "endpoint"},
        {"S3BucketRead", kBucketRead, "bucket_uuid", "bucketUuid"},
        {"S3ResourceCreate",
         obj(R"("name":"r","type":"AZURE","endpoint":"https://e","region":"eu","access_key":"SECRETAK",)"
             R"("secret_key":"SECRETSK","public":true)"),
         "secret_key", "secretKey"},
        {"S3ResourceUpdate", obj(R"("name":"r","access_key":"SECRETAK","secret_key":"SECRETSK")"), "", ""},
        {"S3TransferStatus",
         obj(R"("scope_transfer_id":1,"scope":)" + kScopeRead + R"(,"bucket":)" + kBucketRead +
             R"(,"status":"IN_PROGRESS","bytes_transferred":10,"total_bytes":100)"),
         "total_bytes", "totalBytes"},
        // Log deposits, releases, errors and health
        {"UserLogUploadInfo", obj(R"("key":"k1","url":"https://s3.example/l?sig=SECRETLOG")"), "key", "key"},
        {"UserLogRead",
         obj(R"("key":"k1","reason":"crash","status":"secured","user":)" + kUserRead +
             R"(,"url":"https://s3.example/l?sig=SECRETLOG","url_expiration_timestamp":17.5,"created":)" + stamp),
         "status", "status"},
        {"ReleaseCreate",
         obj(R"("beta_release":false,"min_version_corvane_id":1,"min_version_sondrix_id":2,"min_version_tamsel_id":3)"),
         "min_version_sondrix_id", "minVersionSondrixId"},
        {"ReleaseRead",
         obj(R"("release_id":7,"release_date":)" + stamp + R"(,"beta_release":true,"corvane_version":)" + kVersion +
             R"(,"sondrix_version":)" + kVersion + R"(,"tamsel_version":)" + kVersion + R"(,"min_corvane_version":)" +
             kVersion + R"(,"min_sondrix_version":)" + kVersion + R"(,"min_tamsel_version":)" + kVersion),
         "release_id", "releaseId"},
        {"VersionCreate",
         obj(R"("type":"sondrix","version":"1.0","version_notes":"n","version_url":"u","needs_update":true)"),
         "version_url", "versionUrl"},
        {"VersionRead", kVersion, "id", "id"},
        {"VersionUpdate", obj(R"("version_notes":"n","version_url":"u","needs_update":true)"), "", ""},
        {"Corvaneerror", obj(R"("error":"not found","detail":"no dataset","trace_id":"t1")"), "error", "error"},
        {"HTTPValidationError", obj(R"("detail":[)" + kValidationError + "]"), "", ""},
        {"ValidationError", kValidationError, "msg", "msg"},
        {"LocationInner", R"("body")", "", ""},
        {"HealthStatus", obj(R"("database":true,"object_store":false,"redis":true)"), "redis", "redis"},
        {"S3ScopeTransferStatus", R"("CANCELLED")", "", ""},
        {"SoftwareType", R"("tamsel")", "", ""},
        {"UserLogStatus", R"("pending")", "", ""},
        // Enumerations
        {"AttributeType", R"("string_array")", "", ""},
        {"FileStatus", R"("secured")", "", ""},
        {"FileType", R"("HDF5_NETCDF")", "", ""},
        {"ObjectStoreType", R"("SWIFT")", "", ""},
        {"Role", R"("scope_admin")", "", ""},
        {"ScopeInclude", R"("members")", "", ""},
        {"UserType", R"("standard_user")", "", ""},
    };
    return all;
}

}  // namespace sondrix::rest::testing
