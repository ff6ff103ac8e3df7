// The rules of the user, group, token, storage, log-deposit, release, error and health models.
#include "rest_test_util.h"

namespace sondrix::rest::testing {
namespace {

// The constants below are built from this one while the program starts. Objects in one source file
// are initialised from top to bottom, so it has to stay above them.
const std::string stamp = R"("2021-03-04T08:30:00.000Z")";
// A user body without scopes. The first rewrite case cuts off its last character and appends a
// member, so the text must end with the closing brace.
const std::string kUserRead = R"({"username":"ada","firstname":"A","lastname":"B","created":)" + stamp +
                              R"(,"modified":)" + stamp + R"(,"user_type":"standard_user","active":true})";
// The v3 form identifies the user by "sub". It holds the members the model requires and nothing
// optional, so it comes out as it went in when nested in another body.
const std::string kUserV3 = R"({"firstname":"A","lastname":"B","sub":"s","is_enabled":true,"created":)" + stamp +
                            R"(,"modified":)" + stamp + "}";
const std::string kVersion = R"({"id":1,"type":"sondrix","version":"1","version_release_date":)" + stamp +
                             R"(,"version_notes":"n","version_url":"u"})";
// kVersion after reading and writing: the same members in the same order, with the default
// needs_update added at the end.
const std::string kVersionOut = R"({"id":1,"type":"sondrix","version":"1","version_release_date":)" + stamp +
                                R"(,"version_notes":"n","version_url":"u","needs_update":false})";

// Builds a release body whose six versions are all kVersion, leaving out the one named by skipKey.
// A name that is not among the six leaves nothing out, which gives the complete body.
std::string release(const std::string& skipKey)
{
    // The object starts with plain members, so each version can bring its own leading comma and
    // the text stays valid JSON whichever one is skipped.
    std::string out = R"({"release_id":1,"release_date":)" + stamp + R"(,"beta_release":false)";
    for (const char* key : {"corvane_version", "sondrix_version", "tamsel_version", "min_corvane_version",
                            "min_sondrix_version", "min_tamsel_version"}) {
        // The right-hand side is a std::string, so this compares the characters and not the
        // pointers.
        if (key != skipKey) {
            out += std::string(R"(,")") + key + R"(":)" + kVersion;
        }
    }
    return out + "}";
}

TEST(RestAccountModels, ReadingAndWritingAgainFollowsEachModelsRules)
{
    // Each row gives a model name, a body to read and the body expected when it is written again.
    // Most absent optional members stay absent, and a null one is dropped as well. The exceptions
    // are members with a default, such as token_type, and last_validated, which is written as
    // null. The expected text uses the model's own member order: a group read as name, uid is
    // expected as uid, name. Values of more than one kind keep their kind, so an expiry of 17
    // stays an integer and 17.5 a real number.
    const RewriteCase cases[] = {
        {"user with scopes gets an empty scope list", "UserReadWithScopes", kUserRead,
         kUserRead.substr(0, kUserRead.size() - 1) + R"(,"scopes":[]})"},
        {"v3 update with the enabled switch only", "UserUpdateV3", R"({"is_enabled":false})",
         R"({"is_enabled":false})"},
        {"account update with e-mail only", "UserUpdateMe", R"({"email":"e@x"})", R"({"email":"e@x"})"},
        {"empty group update", "UserGroupUpdate", "{}", "{}"},
        {"group update with the name only", "UserGroupUpdate", R"({"name":"n","description":null})", R"({"name":"n"})"},
        {"group creation without description", "UserGroupCreate", R"({"name":"n","uid":"g"})",
         R"({"uid":"g","name":"n"})"},
        {"token type defaults to bearer, written last", "TokenResponse",
         R"({"expires_at":5,"refresh_token":"r","access_token":"a"})",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"token_type":"bearer"})"},
        {"null token type also gives bearer", "TokenResponse",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"token_type":null})",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"token_type":"bearer"})"},
        {"another token type is kept as it is", "TokenResponse",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"token_type":"Bearer"})",
         R"({"access_token":"a","refresh_token":"r","expires_at":5,"token_type":"Bearer"})"},
        {"absent last validation is written as null after the owner", "APITokenRead",
         R"({"uid":"t","name":"n","owner":"o"})", R"({"uid":"t","name":"n","owner":"o","last_validated":null})"},
        {"user info without e-mail", "UserInfoV3", R"({"sub":"s","given_name":"g","family_name":"f"})",
         R"({"sub":"s","given_name":"g","family_name":"f"})"},
        {"an empty token name is a valid value", "APITokenCreate", R"({"name":""})", R"({"name":""})"},
        {"null public flag is absent", "S3ResourceRead",
         R"({"name":"r","type":"SWIFT","resource_uuid":"u","endpoint":"e","access_key":"k","created_by":)" + kUserV3 +
             R"(,"public":null,"permissions":{"can_create_buckets":false,"can_add_users":true}})",
         R"({"name":"r","type":"SWIFT","resource_uuid":"u","endpoint":"e","access_key":"k","created_by":)" + kUserV3 +
             R"(,"permissions":{"can_create_buckets":false,"can_add_users":true}})"},
        {"resource creation without region and public flag", "S3ResourceCreate",
         R"({"name":"r","type":"VAD","endpoint":"e","access_key":"a","secret_key":"s"})",
         R"({"name":"r","type":"VAD","endpoint":"e","access_key":"a","secret_key":"s"})"},
        {"empty resource update", "S3ResourceUpdate", "{}", "{}"},
        {"log deposit without optional members", "UserLogRead",
         R"({"created":)" + stamp + R"(,"user":)" + kUserRead + R"(,"status":"pending","key":"k"})",
         R"({"key":"k","status":"pending","user":)" + kUserRead + R"(,"created":)" + stamp + "}"},
        {"expiry as an integer", "UserLogRead",
         R"({"key":"k","status":"pending","user":)" + kUserRead + R"(,"url_expiration_timestamp":17,"created":)" +
             stamp + "}",
         R"({"key":"k","status":"pending","user":)" + kUserRead + R"(,"url_expiration_timestamp":17,"created":)" +
             stamp + "}"},
        {"expiry as a real", "UserLogRead",
         R"({"key":"k","status":"pending","user":)" + kUserRead + R"(,"url_expiration_timestamp":17.5,"created":)" +
             stamp + "}",
         R"({"key":"k","status":"pending","user":)" + kUserRead + R"(,"url_expiration_timestamp":17.5,"created":)" +
             stamp + "}"},
        {"needs-update defaults to false, written last", "VersionRead", kVersion, kVersionOut},
        {"update with the needs-update mark only", "VersionUpdate", R"({"needs_update":false})",
         R"({"needs_update":false})"},
        {"location elements of both kinds", "ValidationError", R"({"msg":"m","type":"t","loc":["body",0]})",
         R"({"loc":["body",0],"msg":"m","type":"t"})"},
        {"validation error without location", "ValidationError", R"({"msg":"m","type":"t"})",
         R"({"loc":[],"msg":"m","type":"t"})"},
        {"validation error list without detail", "HTTPValidationError", "{}", "{}"},
        {"server error with the error text only", "Corvaneerror", R"({"error":"e"})", R"({"error":"e"})"},
        {"text location", "LocationInner", R"("body")", R"("body")"},
        {"integer location", "LocationInner", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected text goes through parse and dump too, so the spacing used in the table has
        // no influence on the result.
        EXPECT_EQ(rewrite(c.wireName, c.in), parse(c.out).dump());
    }
    // Each nested version of a release gets its own needs-update default.
    const std::string out = rewrite("ReleaseRead", release(""));
    // A search for a part of the text, so the other members need no spelling out. It matches only
    // if needs_update stands last inside the nested version, directly before its closing brace.
    EXPECT_NE(out.find(R"("sondrix_version":)" + kVersionOut), std::string::npos) << out;
}

TEST(RestAccountModels, BodiesThatBreakAModelsRulesFailAsAWhole)
{
    // The error column holds a part of the message. Members are named as in the model, not as on
    // the wire, so a body without version_notes reports versionNotes. When a required nested
    // object is absent, the message follows the path down to the first member that could not be
    // filled: a bucket without resource names resource, then createdBy, then firstname. A nested
    // object that is present but incomplete reports its own missing member. Enum values must match
    // exactly, so "aws" and "Sondrix" are refused.
    const FailureCase cases[] = {
        {"role outside the wire values", "UserReadV3", R"({"role":"owner"})", "Invalid argument(s): owner"},
        {"user without sub in a list reply", "UserReadV3",
         R"({"firstname":"A","lastname":"B","is_enabled":true,"created":)" + stamp + R"(,"modified":)" + stamp + "}",
         missing("UserReadV3", "sub")},
        {"expiry with a fraction", "TokenResponse", R"({"access_token":"a","refresh_token":"r","expires_at":5.5})",
         "expected an integer, got real number"},
        {"last validation that is no date", "APITokenRead",
         R"({"uid":"t","name":"n","owner":"o","last_validated":"x"})", "Invalid date format: x"},
        {"bucket without resource", "S3BucketRead", R"({"name":"b","bucket_uuid":"u"})",
         nested("S3BucketRead", "resource") + nested("S3ResourceRead", "createdBy") +
             missing("UserReadV3", "firstname")},
        {"lower-case resource type", "S3ResourceCreate",
         R"({"name":"r","type":"aws","endpoint":"e","access_key":"a","secret_key":"s"})", "Invalid argument(s): aws"},
        {"resource without its creator", "S3ResourceRead",
         R"({"name":"r","type":"AWS","resource_uuid":"u","endpoint":"e","access_key":"k","permissions":)"
         R"({"can_create_buckets":false,"can_add_users":true}})",
         nested("S3ResourceRead", "createdBy") + missing("UserReadV3", "firstname")},
        {"deposit without user", "UserLogRead", R"({"key":"k","status":"pending","created":)" + stamp + "}",
         nested("UserLogRead", "user")},
        {"deposit whose user lacks a member", "UserLogRead",
         R"({"key":"k","status":"pending","user":{"username":"u"},"created":)" + stamp + "}",
         missing("UserRead", "firstname")},
        {"deposit status outside the two", "UserLogRead",
         R"({"key":"k","status":"lost","user":)" + kUserRead + R"(,"created":)" + stamp + "}",
         "Invalid argument(s): lost"},
        {"release without tamsel version", "ReleaseRead", release("tamsel_version"),
         nested("ReleaseRead", "tamselVersion") + missing("VersionRead", "id")},
        {"software type in another case", "VersionCreate",
         R"({"type":"Sondrix","version":"1","version_notes":"n","version_url":"u"})", "Invalid argument(s): Sondrix"},
        {"version without its notes", "VersionRead",
         R"({"id":1,"type":"tamsel","version":"1","version_release_date":)" + stamp + R"(,"version_url":"u"})",
         missing("VersionRead", "versionNotes")},
        {"real number location", "LocationInner", "1.5",
         "failed to deserialize to any of the provided types: [text, integer]"},
        {"object location", "LocationInner", "{}", "failed to deserialize to any of the provided types"},
        {"location in a list", "HTTPValidationError", R"({"detail":[{"loc":[true],"msg":"m","type":"t"}]})",
         "failed to deserialize to any of the provided types"},
        {"server error without error text", "Corvaneerror", R"({"detail":"d"})", missing("Corvaneerror", "error")},
        {"health without redis", "HealthStatus", R"({"database":true,"object_store":true})",
         missing("HealthStatus", "redis")},
        {"a key spelled like the member is not the wire key", "HealthStatus",
         R"({"database":true,"objectStore":true,"redis":true})", missing("HealthStatus", "objectStore")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The read has to fail as a whole; readError hands back the message of that failure, with
        // the body's model named by its wire name.
        const std::string err = readError(c.wireName, c.in);
        // Only a part is searched for, since the full message has an introduction; the complete
        // body is printed when the part is not found.
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    // With all six versions present the plain member is the one named.
    Json noId = parse(release(""));
    // Removing the id from a complete release leaves just one thing wrong, so the message cannot
    // come from a nested version.
    noId.erase("release_id");
    // Here the full message is compared, which also pins the introduction that the table above
    // leaves open.
    EXPECT_EQ(readError("ReleaseRead", noId.dump()),
              "Deserializing to 'ReleaseRead' failed due to: " + missing("ReleaseRead", "releaseId"));
}

TEST(RestAccountModels, PrintedFormsNeverShowSecrets)
{
    // Every secret in the bodies starts with one of the fragments tok-, pw-, ak-, sk- or sig-, and
    // no other value does. A new row has to keep to this, or add its fragment to the search below,
    // for the check to notice its secret.
    const struct {
        std::string wireName;
        std::string json;
        // Parts the printed form must contain. They include the masked members as name=***, so a
        // model that simply left a secret out would fail as well. The comma belongs to the part
        // and fixes where the value ends.
        std::vector<std::string> shown;
    } cases[] = {
        {"TokenResponse",
         R"({"access_token":"tok-a","refresh_token":"tok-r","expires_at":5})",
         {"accessToken=***,", "refreshToken=***,", "expiresAt=5,", "tokenType=bearer,"}},
        {"UserPasswordUpdate",
         R"({"username":"ada","password":"pw-old","new_password":"pw-new"})",
         {"username=ada,", "password=***,", "newPassword=***,"}},
        {"APITokenCreateResponse",
         R"({"uid":"t","name":"n","api_token":"tok-api","owner":"o"})",
         {"uid=t,", "name=n,", "apiToken=***,", "owner=o,"}},
        {"UserCreateV3",
         R"({"firstname":"A","lastname":"B","email":"e","sub":"s","password":"pw-x"})",
         {"password=***,", "sub=s,"}},
        {"S3ResourceCreate",
         R"({"name":"r","type":"VAD","endpoint":"e","access_key":"ak-x","secret_key":"sk-x"})",
         {"accessKey=***,", "secretKey=***,", "type=VAD,"}},
        {"S3ResourceUpdate", R"({"secret_key":"sk-x"})", {"secretKey=***,"}},
        {"UserLogUploadInfo", R"({"key":"k","url":"https://s3/l?sig=sig-x"})", {"key=k,", "url=***,"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wireName);
        // The serializer is looked up by its wire name and comes back as a pointer. The assertion
        // ends the test on an unknown name, before the pointer is used.
        const auto* e = standardSerializers().find(QString::fromStdString(c.wireName));
        ASSERT_NE(e, nullptr);
        // The table mixes models of different types, so the value arrives as std::any and has to
        // be cast back to its exact type before toString can be called.
        const std::any value = e->read(parse(c.json));
        // The JSON form keeps every secret; only the printed form hides them.
        EXPECT_EQ(e->write(value).dump().find("***"), std::string::npos);
        std::string text;
        // Each wire name used in the table needs its own branch. The last branch takes whatever
        // remains as UserLogUploadInfo, so a new row without a branch would make any_cast throw
        // std::bad_any_cast.
        if (c.wireName == "TokenResponse") {
            text = std::any_cast<TokenResponse>(value).toString().toStdString();
        } else if (c.wireName == "UserPasswordUpdate") {
            text = std::any_cast<UserPasswordUpdate>(value).toString().toStdString();
        } else if (c.wireName == "APITokenCreateResponse") {
            text = std::any_cast<APITokenCreateResponse>(value).toString().toStdString();
        } else if (c.wireName == "UserCreateV3") {
            text = std::any_cast<UserCreateV3>(value).toString().toStdString();
        } else if (c.wireName == "S3ResourceCreate") {
            text = std::any_cast<S3ResourceCreate>(value).toString().toStdString();
        } else if (c.wireName == "S3ResourceUpdate") {
            text = std::any_cast<S3ResourceUpdate>(value).toString().toStdString();
        } else {
            text = std::any_cast<UserLogUploadInfo>(value).toString().toStdString();
        }
        // All fragments are tried on every text, not just the ones that belong to the model at
        // hand.
        for (const char* leak : {"tok-", "pw-", "ak-", "sk-", "sig-"}) {
            EXPECT_EQ(text.find(leak), std::string::npos) << text;
        }
        for (const auto& s : c.shown) {
            EXPECT_NE(text.find(s), std::string::npos) << text;
        }
    }
}

TEST(RestAccountModels, NestedEditsMakeNewValuesAndLeaveTheOldOnesAlone)
{
    // The nested user has the first name "A", and that is the value the old deposit must still
    // show after the edit.
    const auto deposit =
        read<UserLogRead>(R"({"key":"k","status":"secured","user":)" + kUserRead + R"(,"created":)" + stamp + "}");
    auto b = deposit.toBuilder();
    // get returns the builder of the nested user, so set changes that user inside the outer
    // builder. A single build call then produces both the new user and the new deposit around it.
    b.get(&UserLogReadFields::user).set(&UserReadFields::firstname, "Z");
    const UserLogRead changed = b.build();
    EXPECT_EQ(changed->user->firstname, QStringLiteral("Z"));
    EXPECT_EQ(deposit->user->firstname, QStringLiteral("A"));
    // Equality reaches into nested values: the two deposits differ in nothing but the user's first
    // name.
    EXPECT_NE(changed, deposit);

    const auto r1 = read<ReleaseRead>(release(""));
    // rebuild hands the callback a builder filled from the current value and returns a new value
    // built from it. Only the notes of one nested version change, yet the releases as a whole must
    // differ.
    const auto r2 = r1.rebuild([](ReleaseReadBuilder& rb) {
        rb.get(&ReleaseReadFields::minTamselVersion).set(&VersionReadFields::versionNotes, "other");
    });
    EXPECT_NE(r1, r2);
    // The source of the rebuild still has the notes "n" it was read with.
    EXPECT_EQ(r1->minTamselVersion->versionNotes, QStringLiteral("n"));

    using V = VersionCreateFields;
    // The third way to make a value: the constructor runs the callback on a new builder and then
    // builds, so every required member has to be set inside it.
    const VersionCreate noMark([](VersionCreateBuilder& vb) {
        vb.set(&V::type, SoftwareType::corvane).set(&V::version, "1").set(&V::versionNotes, "n");
        // After clear the member has no value, and the expected JSON has no needs_update at all,
        // neither false nor null.
        vb.set(&V::versionUrl, "u").clear(&V::needsUpdate);
    });
    // Compared as raw text without a parse on the expected side, so this also fixes the compact
    // spacing of write.
    EXPECT_EQ(write(noMark), R"({"type":"corvane","version":"1","version_notes":"n","version_url":"u"})");

    // Groups and users compare by value, so sets of them give the members to add and remove.
    const auto a = read<UserReadV3>(kUserV3);
    // Read a second time from the same text, which gives a separate object with equal content.
    const auto again = read<UserReadV3>(kUserV3);
    // Differs from the first user in the modification time alone; one member is enough to make it
    // another element of a set.
    const auto moved =
        a.rebuild([](UserReadV3Builder& ub) { ub.set(&UserReadV3Fields::modified, UtcDateTime::utc(2022, 1, 1)); });
    // Three values go in and two remain, as the first two count as one. For that, equal values
    // must also have equal hashes, because QSet looks up by hash before it compares.
    EXPECT_EQ(QSet<UserReadV3>({a, again, moved}).size(), 2);
}

}  // namespace
}  // namespace sondrix::rest::testing
