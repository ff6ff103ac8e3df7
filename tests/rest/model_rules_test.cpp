// The rules of the dataset, file, schema and scope models and of the nested user, group and storage models:
// defaults, members written as null, empty lists, ignored keys and the failures they name.
#include "rest_test_util.h"

namespace sondrix::rest::testing {
namespace {

// The quotes are part of the text, so the stamp can be pasted in as a JSON value. It already has
// the form the writer gives back, with milliseconds and Z, so it serves both inputs and expected
// outputs. The constants below are built from it at program start in order of definition, so it
// has to stay above them.
const std::string stamp = R"("2021-03-04T08:30:00.000Z")";
// Reading this form and writing it again adds the fraction: 08:30:00Z comes back as 08:30:00.000Z.
// It therefore suits inputs but not expected outputs.
const std::string stampSeconds = R"("2021-03-04T08:30:00Z")";  // whole seconds, no fraction

// Gives a run of file members without braces and without a comma at either end; the caller adds
// both. It stops after type because ranking is written right there, ahead of created and modified,
// so a case can put ranking between this part and fileTail.
std::string fileHead()
{
    // The adjacent literals are joined before the stamp is appended, so the comma that ends the
    // first one is what separates creator from collected.
    return R"("name":"n","uuid":"u","filename":"f","immutable":true,"file_generator":"g","version_id":3,"creator":"c",)"
           R"("collected":)" +
           stamp + R"(,"size":1,"type":"TEXT")";
}
// The second half of a file record, again without outer commas. Status is left to the caller
// because the writer puts md5_checksum and etag between modified and status.
std::string fileTail()
{
    return R"("created":)" + stamp + R"(,"modified":)" + stamp;
}
// The object expected wherever a bucket is left out, also used as input for a bucket given in
// full. It has no public and no region key, since those members are left out when unset instead of
// being written as null.
const std::string kDefaultBucket = R"({"name":"default","bucket_uuid":"default","resource":{"name":"default",)"
                                   R"("type":"AWS","resource_uuid":"default","endpoint":"default"}})";
// The scope members that come before bucket in the written order. Without braces, the run can open
// an input that has no bucket as well as an expected output that continues with the default one.
const std::string kScope3 = R"("name":"n","uuid":"u","description":"d","archived":false)";
// A whole user apart from the braces, with email and role unset. Closed with a brace it is the
// exact output for such a user; a failure case appends a bad role to it.
const std::string kUser =
    R"("firstname":"A","lastname":"B","sub":"s","is_enabled":true,"created":)" + stamp + R"(,"modified":)" + stamp;
// Ends where the written form continues with keywords, so an expected output adds the empty
// keywords list after it, while an input can go straight on to ranking.
const std::string kDataset = R"("uuid":"d","collected":)" + stamp + R"(,"name":"n","creator":"c")";
// Kept apart from kDataset because ranking stands between the two, and because the version 3
// record uses the same pair at its very end.
const std::string kDatasetTimes = R"("created":)" + stamp + R"(,"modified":)" + stamp;
// Unlike the fragments above, this is a complete object with braces, usable as a body or as a
// nested scope. It has neither bucket nor schema, so reading it makes the model fill in the
// default bucket and leave the schema unset.
const std::string kScopeJson = "{" + kScope3 + R"(,"created":)" + stamp + R"(,"modified":)" + stamp + "}";

// Sends each row through rewrite, which looks up the serializer by wire name, reads the input into
// a value and writes that value again. The expected column thus shows what a model adds, such as
// defaults and empty lists, and what it drops, such as unknown keys. Inputs may order their keys
// freely, as the ScopeReadV3 row starting with modified does, but the output follows the model's
// own order.
TEST(RestModelRules, ReadingAndWritingAgainFollowsEachModelsRules)
{
    // An absent or null member is treated in one of three ways. A default is written: part_size
    // null gives 5242880, while 0 is a value and stays 0. The key is written as null: md5_checksum
    // and etag in FileRead. Or the key is left out: alt_uid, email and the members of update
    // bodies. Defaults also depend on the level: a bucket without resource keeps the resource
    // named default, but an empty resource object takes the resource's own defaults, with empty
    // texts and type AWS.
    const RewriteCase cases[] = {
        // Files
        {"null ranking keeps the default; absent checksum and etag are written as null", "FileRead",
         "{" + fileHead() + R"(,"ranking":null,)" + fileTail() + R"(,"status":"announced","extra":1})",
         "{" + fileHead() + R"(,"ranking":0,)" + fileTail() +
             R"(,"md5_checksum":null,"etag":null,"status":"announced"})"},
        {"integer validity stays an integer", "FileRead",
         "{" + fileHead() + "," + fileTail() + R"(,"status":"secured","S3_validity":17})",
         "{" + fileHead() + R"(,"ranking":0,)" + fileTail() +
             R"(,"md5_checksum":null,"etag":null,"status":"secured","S3_validity":17})"},
        {"ranking defaults to 0 and keys keep table order", "FileCreate", R"({"ds_uuid":"d",)" + fileHead() + "}",
         "{" + fileHead() + R"(,"ranking":0,"ds_uuid":"d"})"},
        {"update without ranking is empty", "FileUpdate", "{}", "{}"},
        {"select without version", "FileSelect", R"({"uuid":"f"})", R"({"uuid":"f"})"},
        {"part size and link list defaults", "FileSignedUploadLinks",
         R"({"uuid":"u","version_id":1,"upload_id":"x","part_size":null})",
         R"({"uuid":"u","version_id":1,"upload_id":"x","part_size":5242880,"presigned_urls":[]})"},
        {"part size 0 is kept", "FileSignedUploadLinks", R"({"uuid":"u","version_id":1,"upload_id":"x","part_size":0})",
         R"({"uuid":"u","version_id":1,"upload_id":"x","part_size":0,"presigned_urls":[]})"},
        {"validate without etags", "FileValidate", R"({"md5_checksum":"m","upload_id":"","version_id":1,"uuid":"u"})",
         R"({"uuid":"u","version_id":1,"upload_id":"","md5_checksum":"m"})"},
        // Datasets
        {"missing lists are empty; null optional member and unknown keys vanish", "DatasetRead",
         "{" + kDataset + R"(,"alt_uid":null,"ranking":0,"bogus":true,)" + kDatasetTimes + R"(,"scope":)" + kScopeJson +
             "}",
         "{" + kDataset + R"(,"keywords":[],"ranking":0,)" + kDatasetTimes + R"(,"scope":{)" + kScope3 +
             R"(,"bucket":)" + kDefaultBucket + R"(,"created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"schema":null},"files":[]})"},
        {"empty attribute map stays present", "DatasetRead",
         "{" + kDataset + R"(,"ranking":0,)" + kDatasetTimes + R"(,"scope":)" + kScopeJson + R"(,"attributes":{}})",
         "{" + kDataset + R"(,"keywords":[],"ranking":0,)" + kDatasetTimes + R"(,"scope":{)" + kScope3 +
             R"(,"bucket":)" + kDefaultBucket + R"(,"created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"schema":null},"attributes":{},"files":[]})"},
        {"v3 writes absent description, uid and creator as null", "DatasetReadV3",
         R"({"name":"n","collected":)" + stamp +
             R"(,"uuid":"d","scope_uid":"s","schema_uid":"x","rank":1,"is_mutable":false,)" + kDatasetTimes + "}",
         R"({"name":"n","description":null,"collected":)" + stamp +
             R"(,"uid":null,"uuid":"d","scope_uid":"s","schema_uid":"x",)"
             R"("rank":1,"tags":[],"is_mutable":false,"attributes":{},"creator":null,"parent_datasets":[],"child_datasets":[],)" +
             kDatasetTimes + "}"},
        {"empty search", "DatasetSearch", R"({"ranking":null})", "{}"},
        {"search keeps an empty attribute map", "DatasetSearch", R"({"attributes":{}})", R"({"attributes":{}})"},
        {"update with ranking only", "DatasetUpdate", R"({"ranking":1})", R"({"ranking":1})"},
        {"create without keywords writes an empty list and no optional keys", "DatasetCreate",
         R"({"uuid":"d","collected":)" + stamp + R"(,"name":"New Dataset","creator":"c","ranking":0,"scope_uuid":"s"})",
         R"({"uuid":"d","collected":)" + stamp +
             R"(,"name":"New Dataset","creator":"c","keywords":[],"ranking":0,"scope_uuid":"s"})"},
        // Schemas, version 3
        {"schema record defaults", "SchemaReadV3",
         R"({"uuid":"s","name":"n","created":)" + stamp + R"(,"modified":)" + stamp + "}",
         R"({"uuid":"s","name":"n","schema":{"attributes":[],"restrict_attributes":false},"deprecated":false,"created":)" +
             stamp + R"(,"modified":)" + stamp + "}"},
        {"attribute type by member name; required flag defaults to false", "SchemaAttributeV3",
         R"({"name":"a","type":"stringArray"})", R"({"name":"a","is_required":false,"type":"string_array"})"},
        {"create from uuid and name carries a definition", "SchemaCreateV3", R"({"uuid":"u","name":"n"})",
         R"({"uuid":"u","name":"n","schema":{"attributes":[],"restrict_attributes":false}})"},
        {"empty update", "SchemaUpdateV3", "{}", "{}"},
        {"update with deprecated false only", "SchemaUpdateV3", R"({"deprecated":false})", R"({"deprecated":false})"},
        {"attributes keep order and duplicates", "SchemaDefinitionV3Output",
         R"({"attributes":[{"name":"b","type":"string"},{"name":"a","type":"string"},{"name":"b","type":"string"}]})",
         R"({"attributes":[{"name":"b","is_required":false,"type":"string"},{"name":"a","is_required":false,"type":"string"},)"
         R"({"name":"b","is_required":false,"type":"string"}],"restrict_attributes":false})"},
        // Schemas, version 2
        {"schema description and definition defaults", "SchemaRead",
         R"({"uuid":"s","name":"n","created":)" + stamp + R"(,"modified":)" + stamp + "}",
         R"({"uuid":"s","name":"n","description":"","schema":{"attributes":[]},"created":)" + stamp +
             R"(,"modified":)" + stamp + "}"},
        {"values absent or empty", "SchemaData",
         R"({"attributes":[{"attribute_name":"a","is_required":false},{"attribute_name":"a","is_required":true,"default_values":[]}]})",
         R"({"attributes":[{"attribute_name":"a","is_required":false},{"attribute_name":"a","is_required":true,"default_values":[]}]})"},
        {"definition without attributes", "SchemaData", "{}", R"({"attributes":[]})"},
        {"empty v2 update", "SchemaUpdate", "{}", "{}"},
        {"scopes default to an empty list after modified", "SchemaReadWithScopes",
         R"({"uuid":"s","name":"n","created":)" + stamp + R"(,"modified":)" + stamp + "}",
         R"({"uuid":"s","name":"n","description":"","schema":{"attributes":[]},"created":)" + stamp +
             R"(,"modified":)" + stamp + R"(,"scopes":[]})"},
        // Scopes, version 3
        {"only the four required keys", "ScopeReadV3",
         R"({"modified":)" + stamp + R"(,"uid":"u","created":)" + stamp +
             R"(,"name":"n","is_archived":null,"unknown":"x"})",
         R"({"name":"n","uid":"u","created":)" + stamp + R"(,"modified":)" + stamp + "}"},
        {"archive flag false is kept; empty included part", "ScopeReadV3",
         R"({"name":"n","is_archived":false,"uid":"u","created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"included":{}})",
         R"({"name":"n","is_archived":false,"uid":"u","created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"included":{}})"},
        {"empty schema list stays present", "ScopeIncluded", R"({"schemas":[]})", R"({"schemas":[]})"},
        {"restriction flag false is written", "ScopeCreateV3",
         R"({"name":"n","is_restricted":false,"uid":"u","bucket_uuid":"b"})",
         R"({"name":"n","is_restricted":false,"uid":"u","bucket_uuid":"b"})"},
        {"update with archive flag only", "ScopeUpdateV3", R"({"is_archived":true})", R"({"is_archived":true})"},
        // Scopes, version 2
        {"missing bucket is the default bucket; schema written as null", "ScopeRead", kScopeJson,
         "{" + kScope3 + R"(,"bucket":)" + kDefaultBucket + R"(,"created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"schema":null})"},
        {"missing users are an empty list", "ScopeReadWithUsers", kScopeJson,
         "{" + kScope3 + R"(,"bucket":)" + kDefaultBucket + R"(,"created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"schema":null,"users":[]})"},
        {"keys of the longer scope records are ignored", "ScopeReadNoSchema",
         "{" + kScope3 + R"(,"schema":{"uuid":"x"},"created":"garbage","modified":1})",
         "{" + kScope3 + R"(,"bucket":)" + kDefaultBucket + "}"},
        {"update with archive flag false only", "ScopeUpdate", R"({"archived":false})", R"({"archived":false})"},
        // Buckets and resources
        {"empty bucket object is the default bucket", "S3BucketInfo", "{}", kDefaultBucket},
        {"empty resource takes the resource defaults", "S3BucketInfo", R"({"resource":{}})",
         R"({"name":"default","bucket_uuid":"default","resource":{"name":"","type":"AWS","resource_uuid":"","endpoint":""}})"},
        {"bucket without resource keeps the default resource", "S3BucketInfo",
         R"({"name":"b","bucket_uuid":"x","public":null})",
         R"({"name":"b","bucket_uuid":"x","resource":{"name":"default","type":"AWS","resource_uuid":"default","endpoint":"default"}})"},
        // Users and groups
        {"null e-mail and role are absent; whole seconds gain milliseconds", "UserReadV3",
         R"({"firstname":"A","lastname":"B","email":null,"role":null,"sub":"s","is_enabled":true,"created":)" +
             stampSeconds + R"(,"modified":)" + stampSeconds + R"(,"extra":{}})",
         "{" + kUser + "}"},
        {"role between e-mail and sub", "UserReadV3",
         R"({"role":"scope_admin","firstname":"A","lastname":"B","sub":"s","is_enabled":true,"created":)" + stamp +
             R"(,"modified":)" + stamp + "}",
         R"({"firstname":"A","lastname":"B","role":"scope_admin","sub":"s","is_enabled":true,"created":)" + stamp +
             R"(,"modified":)" + stamp + "}"},
        {"group description written as null", "UserGroupRead",
         R"({"uid":"g","name":"n","description":null,"is_external":true,"created":)" + stamp + R"(,"modified":)" +
             stamp + "}",
         R"({"uid":"g","name":"n","description":null,"is_external":true,"created":)" + stamp + R"(,"modified":)" +
             stamp + "}"},
        {"members default to empty lists", "MemberRead", R"({"users":null})", R"({"users":[],"usergroups":[]})"},
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so without the trace a failure would not tell which row it
        // came from.
        SCOPED_TRACE(c.what);
        // The expected text is parsed and dumped so that both sides have the same layout. Parsing
        // keeps the key order, so a member written in the wrong place still makes the comparison
        // fail.
        EXPECT_EQ(rewrite(c.wireName, c.in), parse(c.out).dump());
    }
}

// The counterpart of the table above: one bad member, however deep, makes the read of the
// outermost body throw. Null counts as absent for a required member, so the two DatasetRead rows
// without a usable ranking expect the same text. FileRead differs here, as its ranking falls back
// to 0.
TEST(RestModelRules, BodiesThatBreakAModelsRulesFailAsAWhole)
{
    // A version 2 attribute that lacks is_required. The row using it nests it in a definition, in
    // a schema, in a scope, to show that the innermost cause still reaches the caller's text.
    const std::string schemaAttr = R"({"attribute_name":"a"})";
    // The messages name the model's member and not the JSON key, so a missing is_mutable is
    // reported as isMutable. A missing scope is reported through its nested builder: the text
    // starts with the DatasetRead field scope and goes on with the first member that builder
    // lacks, name of ScopeRead.
    const FailureCase cases[] = {
        {"unknown file status", "FileRead", "{" + fileHead() + "," + fileTail() + R"(,"status":"done"})",
         "Deserializing to 'FileStatus' failed due to: Invalid argument(s): done"},
        {"no default ranking", "DatasetRead", "{" + kDataset + "," + kDatasetTimes + R"(,"scope":)" + kScopeJson + "}",
         missing("DatasetRead", "ranking")},
        {"null ranking", "DatasetRead",
         "{" + kDataset + R"(,"ranking":null,)" + kDatasetTimes + R"(,"scope":)" + kScopeJson + "}",
         missing("DatasetRead", "ranking")},
        {"no scope", "DatasetRead", "{" + kDataset + R"(,"ranking":0,)" + kDatasetTimes + "}",
         nested("DatasetRead", "scope") + missing("ScopeRead", "name")},
        {"null inside the attribute map", "DatasetRead",
         "{" + kDataset + R"(,"ranking":0,)" + kDatasetTimes + R"(,"scope":)" + kScopeJson +
             R"(,"attributes":{"a":null}})",
         "Deserializing to 'Map<text, text>' failed due to: Deserializing to 'text' failed due to: expected a string, "
         "got null"},
        {"v3 without mutability", "DatasetReadV3",
         R"({"name":"n","collected":)" + stamp + R"(,"uuid":"d","scope_uid":"s","schema_uid":"x","rank":1,)" +
             kDatasetTimes + "}",
         missing("DatasetReadV3", "isMutable")},
        {"v3 boolean attribute value", "DatasetReadV3",
         R"({"name":"n","collected":)" + stamp +
             R"(,"uuid":"d","scope_uid":"s","schema_uid":"x","rank":1,"is_mutable":true,)"
             R"("attributes":{"a":true},)" +
             kDatasetTimes + "}",
         "failed to deserialize to any of the provided types"},
        {"create without creator", "DatasetCreate",
         R"({"uuid":"d","collected":)" + stamp + R"(,"name":"n","ranking":0,"scope_uuid":"s"})",
         missing("DatasetCreate", "creator")},
        {"create without ranking", "DatasetCreate",
         R"({"uuid":"d","collected":)" + stamp + R"(,"name":"n","creator":"c","scope_uuid":"s"})",
         missing("DatasetCreate", "ranking")},
        {"attribute without name", "SchemaAttributeV3", R"({"type":"string"})", missing("SchemaAttributeV3", "name")},
        {"attribute type neither wire value nor member name", "SchemaAttributeV3", R"({"name":"a","type":"String"})",
         "Invalid argument(s): String"},
        {"definition with a broken attribute", "SchemaReadV3",
         R"({"uuid":"s","name":"n","schema":{"attributes":[{"name":"a"}]},"created":)" + stamp + R"(,"modified":)" +
             stamp + "}",
         missing("SchemaAttributeV3", "type")},
        {"v2 attribute without required flag fails its scope", "ScopeRead",
         "{" + kScope3 + R"(,"created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"schema":{"uuid":"s","name":"n","schema":{"attributes":[)" + schemaAttr + R"(]},"created":)" + stamp +
             R"(,"modified":)" + stamp + "}}",
         missing("SchemaAttributes", "isRequired")},
        {"v2 scope without description", "ScopeRead",
         R"({"name":"n","uuid":"u","archived":false,"created":)" + stamp + R"(,"modified":)" + stamp + "}",
         missing("ScopeRead", "description")},
        {"include value in another case", "ScopeInclude", R"("Schemas")", "Invalid argument(s): Schemas"},
        {"member list with a broken user", "MemberRead", R"({"users":[{"firstname":"A"}]})",
         missing("UserReadV3", "lastname")},
        {"role outside the wire values", "UserReadV3", "{" + kUser + R"(,"role":"Admin"})",
         "Invalid argument(s): Admin"},
        {"user type outside the wire values", "UserRead",
         R"({"username":"u","firstname":"A","lastname":"B","created":)" + stamp + R"(,"modified":)" + stamp +
             R"(,"user_type":"user","active":true})",
         "Invalid argument(s): user"},
        {"lower-case object store type", "S3ResourceInfo", R"({"type":"aws"})", "Invalid argument(s): aws"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // When nothing is thrown, readError returns "<no error>". That text contains none of the
        // expected parts, so a body that is wrongly accepted fails the check below.
        const std::string err = readError(c.wireName, c.in);
        // Looks for a part because the outer levels put their own text before the cause. The full
        // message is printed on failure to show the whole chain.
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}

// Shows that a filled-in default cannot be told from the same bucket sent by the server: equality
// and hash go by content, and nothing records that the key was absent.
TEST(RestModelRules, DefaultBucketEqualsTheSameBucketGivenInFull)
{
    const auto omitted = read<ScopeRead>(kScopeJson);
    // The bucket is the one difference between the two bodies, so a mismatch below can come from
    // nothing else.
    const auto given = read<ScopeRead>("{" + kScope3 + R"(,"bucket":)" + kDefaultBucket + R"(,"created":)" + stamp +
                                       R"(,"modified":)" + stamp + "}");
    EXPECT_EQ(omitted, given);
    // Equal values need equal hashes, or a hashed container could hold both as separate keys.
    EXPECT_EQ(omitted.hash(), given.hash());
    // Going through a builder without changing anything must give an equal value, which also
    // covers the members that are unset.
    EXPECT_EQ(omitted->bucket, omitted->bucket.toBuilder().build());
    // Unset is not the same as false here. If the default bucket had a flag, the writer would add
    // a public key that kDefaultBucket does not contain.
    EXPECT_FALSE(omitted->bucket->public_.has_value());

    // The callback receives a builder that starts from the existing bucket. Getting resource
    // yields its nested builder, so setting region there changes that one member and keeps name,
    // type and endpoint. The result is a new value, and the bucket inside omitted stays as it was.
    const auto withRegion = omitted->bucket.rebuild(
        [](S3BucketInfoBuilder& b) { b.get(&S3BucketInfoFields::resource).set(&S3ResourceInfoFields::region, "eu"); });
    // Would fail if rebuild changed the bucket in place, or if equality did not reach into the
    // nested resource.
    EXPECT_NE(withRegion, omitted->bucket);
    // The default came from a fresh builder, and changing a copy leaves it untouched.
    EXPECT_EQ(S3BucketInfoBuilder().build(), omitted->bucket);
}

// The writer puts an explicit null for a missing schema, so the second read meets a key that the
// first body did not have. Both must end in the same unset member.
TEST(RestModelRules, ScopeWithoutSchemaComesBackWithoutSchema)
{
    const auto scope = read<ScopeRead>(kScopeJson);
    const auto back = read<ScopeRead>(write(scope));
    EXPECT_FALSE(back->schema.has_value());
    // Compares the whole record, so the default bucket is covered too: absent in the first body,
    // it is written out in full and read back from that text.
    EXPECT_EQ(back, scope);
}

// An absent list means the part was not included, an empty one that it was included with nothing
// in it. Both the value and the written form keep the two apart, so no empty list may be filled in
// on reading.
TEST(RestModelRules, IncludedPartsAbsentAndEmptyDiffer)
{
    const auto empty = read<ScopeIncluded>("{}");
    const auto emptySchemas = read<ScopeIncluded>(R"({"schemas":[]})");
    EXPECT_NE(empty, emptySchemas);
    EXPECT_FALSE(empty->schemas.has_value());
    // Here there is a list to ask, and it has no elements; in the value above there is no list at
    // all.
    EXPECT_TRUE(emptySchemas->schemas->isEmpty());
}

// Fills the models through their builders instead of from JSON. Required members are checked when
// the callback has returned and the value is built, so an incomplete body throws in the
// constructor, before anything is written.
TEST(RestModelRules, RequestBodiesBuiltByHand)
{
    using C = ScopeCreateFields;
    // The constructor alone sits inside errorOf because it is the step that must throw. The text
    // names bucketUuid, the required member that the callback leaves out.
    EXPECT_EQ(errorOf([] {
                  ScopeCreate(
                      [](ScopeCreateBuilder& b) { b.set(&C::name, "n").set(&C::uuid, "u").set(&C::description, "d"); });
              }),
              missing("ScopeCreate", "bucketUuid"));
    EXPECT_EQ(errorOf([] {
                  FileValidate([](FileValidateBuilder& b) {
                      // The literal is cast so that its type is that of the 64-bit member.
                      b.set(&FileValidateFields::uuid, "u").set(&FileValidateFields::versionId, qint64(1));
                      // An empty text counts as set. The failure therefore names md5Checksum,
                      // which was not assigned, and not uploadId.
                      b.set(&FileValidateFields::uploadId, "");
                  });
              }),
              missing("FileValidate", "md5Checksum"));
    // False is written because the member was assigned; the writer goes by presence, not by
    // whether the value is the type's zero.
    EXPECT_EQ(write(ScopeUpdate([](ScopeUpdateBuilder& b) { b.set(&ScopeUpdateFields::archived, false); })),
              R"({"archived":false})");
    // Negative rankings pass: neither the builder nor the writer applies a lower bound of 0.
    EXPECT_EQ(write(FileUpdate([](FileUpdateBuilder& b) { b.set(&FileUpdateFields::ranking, qint64(-1)); })),
              R"({"ranking":-1})");

    // A definition whose attribute list was cleared is written without it and reads back with an empty one.
    const SchemaDefinitionV3Input cleared(
        [](SchemaDefinitionV3InputBuilder& b) { b.clear(&SchemaDefinitionV3InputFields::attributes); });
    // The restriction flag keeps the default it got from the builder, so clearing one member does
    // not empty the definition. Left alone, attributes would have been written as an empty list.
    EXPECT_EQ(write(cleared), R"({"restrict_attributes":false})");
    EXPECT_TRUE(read<SchemaDefinitionV3Input>(write(cleared))->attributes->isEmpty());

    // The schema member of an update body appears only once assigned.
    using S = SchemaUpdateV3Fields;
    // The callback sets nothing and no schema is created for it. SchemaCreateV3 differs: its
    // schema is written with defaults even when the body gives none.
    EXPECT_EQ(write(SchemaUpdateV3([](SchemaUpdateV3Builder&) {})), "{}");
    // A definition made by the default constructor holds neither attributes nor the restriction
    // flag, so it writes as an empty object. One made through a builder callback gets the
    // builder's defaults and would write them.
    EXPECT_EQ(write(SchemaUpdateV3([](SchemaUpdateV3Builder& b) { b.set(&S::schema, SchemaDefinitionV3Input()); })),
              R"({"schema":{}})");
    const SchemaCreateV3 created([](SchemaCreateV3Builder& b) {
        b.set(&SchemaCreateV3Fields::uuid, "u").set(&SchemaCreateV3Fields::name, "n");
        // Each get returns the builder nested in the one before, so the attribute is added in
        // place: schema, then its attributes, then add. No nested value has to be built and
        // assigned back.
        b.get(&SchemaCreateV3Fields::schema)
            .get(&SchemaDefinitionV3InputFields::attributes)
            .add(SchemaAttributeV3([](SchemaAttributeV3Builder& a) {
                // The required flag is left unset on purpose: the expected text shows it as false,
                // filled in by the attribute's builder.
                a.set(&SchemaAttributeV3Fields::name, "x").set(&SchemaAttributeV3Fields::type, AttributeType::string);
            }));
    });
    EXPECT_EQ(write(created), R"({"uuid":"u","name":"n","schema":{"attributes":[{"name":"x","is_required":false,)"
                              R"("type":"string"}],"restrict_attributes":false}})");
}

}  // namespace
}  // namespace sondrix::rest::testing
