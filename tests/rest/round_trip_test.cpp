// Walks every registered REST type: JSON in, value, JSON out; a missing required member; masked printing.
#include <map>
#include <set>

#include "fixtures.h"
#include "rest_test_util.h"

namespace sondrix::rest::testing {
namespace {

using Check = void (*)(const Fixture&);

// Runs one fixture through the typed functions and then through the registry entry, so that both
// routes must agree. The fixture's JSON has to be in the exact form the writer produces, with its
// defaults filled in and its keys in model order, because the output is compared with it as text.
template <class T>
void roundTrip(const Fixture& f)
{
    const Json in = parse(f.json);
    const T value = readAs<T>(in);
    const Json out = writeAs<T>(value);
    EXPECT_EQ(out.dump(), in.dump());

    // Reads the written form a second time, which shows that writing lost nothing that equality
    // can see. Codec is used for this because it offers the same calls for models and
    // enumerations.
    const T again = readAs<T>(out);
    EXPECT_TRUE(Codec<T>::equal(again, value));
    EXPECT_EQ(Codec<T>::hash(again), Codec<T>::hash(value));

    // The registry reaches the same serializer by wire name.
    const auto* entry = standardSerializers().find(QString::fromStdString(f.wireName));
    // Stops this fixture at once, since the entry is dereferenced below. It leaves roundTrip but
    // not the loop over the fixtures.
    ASSERT_NE(entry, nullptr);
    // Ties the wire name to T. A line in checks() that pairs a name with the wrong type fails
    // here.
    EXPECT_EQ(entry->type, std::type_index(typeid(T)));
    EXPECT_EQ(entry->write(entry->read(in)).dump(), in.dump());

    const std::string text = Codec<T>::text(value, 0).toStdString();
    // Fixtures mark confidential values with the word SECRET, and the printed form must not show
    // them.
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    // Demands the mask just for fixtures that contain the marker; the others have nothing to hide.
    if (f.json.find("SECRET") != std::string::npos) {
        EXPECT_NE(text.find(kSecretMask), std::string::npos) << text;
    }

    // An empty key means that the fixture names no required member, and both failure checks are
    // skipped.
    if (!f.missingKey.empty()) {
        // Works on a copy, so that the null variant below starts again from the complete body.
        Json without = in;
        without.erase(f.missingKey);
        // missingKey is the JSON key and missingMember the name used in the message, as with
        // is_mutable and isMutable.
        EXPECT_NE(errorOf([&] { readAs<T>(without); }).find(missing(f.wireName, f.missingMember)), std::string::npos);
        // A null under the same key must give the same failure as leaving the key out.
        Json withNull = in;
        withNull[f.missingKey] = nullptr;
        EXPECT_NE(errorOf([&] { readAs<T>(withNull); }).find(missing(f.wireName, f.missingMember)), std::string::npos);
    }
}

// The const key matches the element type of std::map, so the results can stand directly in its
// initializer list. Taking the address of roundTrip<T> is what instantiates it for that type.
template <class T>
std::pair<const std::string, Check> entry(const char* name)
{
    return {name, &roundTrip<T>};
}

// The map is built on the first call and shared afterwards, so iterators from separate calls can
// be compared.
const std::map<std::string, Check>& checks()
{
    // A newly registered model or enumeration needs a line here, a fixture and a higher count at
    // the end of the test. A repeated name would be dropped silently, as std::map keeps the first.
    static const std::map<std::string, Check> all = {
        entry<AttributesValue>("AttributesValue"),
        entry<DatasetCreate>("DatasetCreate"),
        entry<DatasetRead>("DatasetRead"),
        entry<DatasetReadV3>("DatasetReadV3"),
        entry<DatasetSearch>("DatasetSearch"),
        entry<DatasetSelection>("DatasetSelection"),
        entry<DatasetUpdate>("DatasetUpdate"),
        entry<DatasetUuidOrUid>("DatasetUuidOrUid"),
        entry<FileCreate>("FileCreate"),
        entry<FileRead>("FileRead"),
        entry<FileSelect>("FileSelect"),
        entry<FileSignedUploadLink>("FileSignedUploadLink"),
        entry<FileSignedUploadLinks>("FileSignedUploadLinks"),
        entry<FileUpdate>("FileUpdate"),
        entry<FileValidate>("FileValidate"),
        entry<SchemaAttributeV3>("SchemaAttributeV3"),
        entry<SchemaAttributes>("SchemaAttributes"),
        entry<SchemaCreate>("SchemaCreate"),
        entry<SchemaCreateV3>("SchemaCreateV3"),
        entry<SchemaData>("SchemaData"),
        entry<SchemaDefinitionV3Input>("SchemaDefinitionV3Input"),
        entry<SchemaDefinitionV3Output>("SchemaDefinitionV3Output"),
        entry<SchemaRead>("SchemaRead"),
        entry<SchemaReadV3>("SchemaReadV3"),
        entry<SchemaReadWithScopes>("SchemaReadWithScopes"),
        entry<SchemaUpdate>("SchemaUpdate"),
        entry<SchemaUpdateV3>("SchemaUpdateV3"),
        entry<ScopeCreate>("ScopeCreate"),
        entry<ScopeCreateV3>("ScopeCreateV3"),
        entry<ScopeIncluded>("ScopeIncluded"),
        entry<ScopeRead>("ScopeRead"),
        entry<ScopeReadNoSchema>("ScopeReadNoSchema"),
        entry<ScopeReadV3>("ScopeReadV3"),
        entry<ScopeReadWithUsers>("ScopeReadWithUsers"),
        entry<ScopeUpdate>("ScopeUpdate"),
        entry<ScopeUpdateV3>("ScopeUpdateV3"),
        entry<MemberRead>("MemberRead"),
        entry<S3BucketInfo>("S3BucketInfo"),
        entry<S3ResourceInfo>("S3ResourceInfo"),
        entry<UserGroupRead>("UserGroupRead"),
        entry<UserRead>("UserRead"),
        entry<UserReadV3>("UserReadV3"),
        entry<AttributeType>("AttributeType"),
        entry<FileStatus>("FileStatus"),
        entry<FileType>("FileType"),
        entry<ObjectStoreType>("ObjectStoreType"),
        entry<Role>("Role"),
        entry<ScopeInclude>("ScopeInclude"),
        entry<UserType>("UserType"),
        entry<UserReadWithScopes>("UserReadWithScopes"),
        entry<UserCreate>("UserCreate"),
        entry<UserCreateV3>("UserCreateV3"),
        entry<UserUpdate>("UserUpdate"),
        entry<UserUpdateV3>("UserUpdateV3"),
        entry<UserUpdateMe>("UserUpdateMe"),
        entry<UserGroupCreate>("UserGroupCreate"),
        entry<UserGroupUpdate>("UserGroupUpdate"),
        entry<TokenResponse>("TokenResponse"),
        entry<APITokenCreate>("APITokenCreate"),
        entry<APITokenCreateResponse>("APITokenCreateResponse"),
        entry<APITokenRead>("APITokenRead"),
        entry<UserInfoV3>("UserInfoV3"),
        entry<UserPasswordUpdate>("UserPasswordUpdate"),
        entry<UserPasswordUpdateV3>("UserPasswordUpdateV3"),
        entry<S3ResourcePermission>("S3ResourcePermission"),
        entry<S3ResourceRead>("S3ResourceRead"),
        entry<S3BucketRead>("S3BucketRead"),
        entry<S3ResourceCreate>("S3ResourceCreate"),
        entry<S3ResourceUpdate>("S3ResourceUpdate"),
        entry<S3TransferStatus>("S3TransferStatus"),
        entry<UserLogUploadInfo>("UserLogUploadInfo"),
        entry<UserLogRead>("UserLogRead"),
        entry<ReleaseCreate>("ReleaseCreate"),
        entry<ReleaseRead>("ReleaseRead"),
        entry<VersionCreate>("VersionCreate"),
        entry<VersionRead>("VersionRead"),
        entry<VersionUpdate>("VersionUpdate"),
        entry<Corvaneerror>("Corvaneerror"),
        entry<HTTPValidationError>("HTTPValidationError"),
        entry<ValidationError>("ValidationError"),
        entry<LocationInner>("LocationInner"),
        entry<HealthStatus>("HealthStatus"),
        entry<S3ScopeTransferStatus>("S3ScopeTransferStatus"),
        entry<SoftwareType>("SoftwareType"),
        entry<UserLogStatus>("UserLogStatus"),
    };
    return all;
}

TEST(RestRoundTrip, EveryRegisteredTypeReadsAndWritesItsFixture)
{
    std::set<std::string> covered;
    for (const auto& f : fixtures()) {
        SCOPED_TRACE(f.wireName);
        const auto it = checks().find(f.wireName);
        // A fixture without a check ends the whole test, because the iterator is used on the next
        // line.
        ASSERT_NE(it, checks().end());
        it->second(f);
        covered.insert(f.wireName);
    }
    // Every model and enumeration of the registry has a fixture, and nothing else is registered.
    std::set<std::string> registered;
    for (const auto& name : standardSerializers().wireNames()) {
        const auto* e = standardSerializers().find(name);
        // Primitives have no fixture of their own, so counting them would make the two sets
        // differ.
        if (e->kind != SerializerEntry::Kind::Primitive) {
            registered.insert(name.toStdString());
        }
    }
    EXPECT_EQ(registered, covered);
    // The comparison above would still pass if a type vanished from both the registry and the
    // fixtures; the fixed number catches that.
    EXPECT_EQ(registered.size(), 85u);
}

}  // namespace
}  // namespace sondrix::rest::testing
