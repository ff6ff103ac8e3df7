// The shared model mechanism: builders, copy on write, build failures, equality, hash and the printed form.
#include <QSet>

#include "rest_test_util.h"

namespace sondrix::rest::testing {
namespace {

using U = UserReadV3Fields;

// The same instant as the 2021-03-04T08:30:00Z in the JSON bodies below; it is written with
// milliseconds, as 08:30:00.000Z.
const UtcDateTime kT = UtcDateTime::utc(2021, 3, 4, 8, 30);

// Sets the required members and the optional role but leaves email unset, so the printed form can
// show what an absent member does.
UserReadV3 ada()
{
    return UserReadV3([](UserReadV3Builder& b) {
        b.set(&U::firstname, "Ada").set(&U::lastname, "Lovelace").set(&U::role, Role::scopeAdmin);
        b.set(&U::sub, "ada").set(&U::isEnabled, true).set(&U::created, kT).set(&U::modified, kT);
    });
}

// Required members are checked in declaration order: with both names set, email and role are
// passed over as optional and sub is named next. The failed build() leaves the values already set
// in place.
TEST(RestBuilder, NamesTheFirstMissingRequiredMemberAndCanBeCompletedAfterwards)
{
    UserReadV3Builder b;
    EXPECT_EQ(errorOf([&] { b.build(); }), missing("UserReadV3", "firstname"));
    b.set(&U::firstname, "Ada").set(&U::lastname, "Lovelace");
    EXPECT_EQ(errorOf([&] { b.build(); }), missing("UserReadV3", "sub"));
    b.set(&U::sub, "ada").set(&U::isEnabled, false).set(&U::created, kT).set(&U::modified, kT);
    const UserReadV3 v = b.build();
    EXPECT_FALSE(v->email.has_value());
    EXPECT_FALSE(v->role.has_value());
    EXPECT_EQ(v->sub, QStringLiteral("ada"));
}

TEST(RestBuilder, UntouchedBuilderReturnsTheValueItHoldsAndEditsCopyFirst)
{
    const UserReadV3 v = ada();
    auto b = v.toBuilder();
    // isSameValue asks for the very same stored value, not just equal content, so a builder
    // without edits must hand back what it was made from, on the second build() as well.
    EXPECT_TRUE(b.build().isSameValue(v));
    EXPECT_TRUE(b.build().isSameValue(v));

    // The first edit must copy the value, since v still shares it; otherwise v would gain the
    // email too.
    b.set(&U::email, "ada@example.org");
    const UserReadV3 changed = b.build();
    EXPECT_FALSE(changed.isSameValue(v));
    EXPECT_FALSE(v->email.has_value());
    EXPECT_EQ(changed->email, QStringLiteral("ada@example.org"));
    EXPECT_EQ(changed->firstname, QStringLiteral("Ada"));

    const UserReadV3 renamed = v.rebuild([](UserReadV3Builder& r) { r.set(&U::firstname, "Augusta"); });
    EXPECT_EQ(renamed->firstname, QStringLiteral("Augusta"));
    EXPECT_EQ(v->firstname, QStringLiteral("Ada"));
}

TEST(RestBuilder, ListsAreSharedUntilABuilderChangesThem)
{
    using D = DatasetUpdateFields;
    const DatasetUpdate v([](DatasetUpdateBuilder& b) { b.get(&D::keywords).add("a").add("b"); });
    ASSERT_TRUE(v->keywords.has_value());

    auto b = v.toBuilder();
    const DatasetUpdate same = b.build();
    EXPECT_TRUE(same->keywords->sharesStorageWith(*v->keywords));

    b.get(&D::keywords).add("c");
    const DatasetUpdate longer = b.build();
    EXPECT_EQ(v->keywords->size(), 2);
    EXPECT_EQ(longer->keywords->size(), 3);

    // A builder copied before the change does not see it.
    auto first = v.toBuilder();
    // Reached before the copy, so first already holds a nested list builder; copying must
    // duplicate that builder, or the x added through second would appear in first.
    first.get(&D::keywords);
    auto second = first;
    second.get(&D::keywords).add("x");
    EXPECT_EQ(first.build()->keywords->size(), 2);
    EXPECT_EQ(second.build()->keywords->size(), 3);
}

TEST(RestBuilder, NestedBuilderStaysUsableAcrossBuilds)
{
    using S = SchemaCreateV3Fields;
    using Def = SchemaDefinitionV3InputFields;
    SchemaCreateV3Builder b;
    // The reference is kept over both builds, so b must go on using this one nested builder; if
    // build() replaced it, the later edit would be lost and second would still have false.
    auto& definition = b.get(&S::schema);
    b.set(&S::uuid, "u").set(&S::name, "n");
    const SchemaCreateV3 first = b.build();
    // Reaching the parent again re-primes the same nested builder from the built value.
    b.set(&S::description, "d");
    definition.set(&Def::restrictAttributes, true);
    const SchemaCreateV3 second = b.build();
    EXPECT_EQ(first->schema->restrictAttributes, false);
    EXPECT_EQ(second->schema->restrictAttributes, true);
    EXPECT_EQ(second->description, QStringLiteral("d"));
}

// An optional list has three cases: never reached, it is absent; reached without adding, it is
// present and empty; cleared, it is absent again even after a put.
TEST(RestBuilder, OptionalListAppearsOnlyOnceReached)
{
    using D = DatasetUpdateFields;
    EXPECT_EQ(write(DatasetUpdate([](DatasetUpdateBuilder&) {})), "{}");
    EXPECT_EQ(write(DatasetUpdate([](DatasetUpdateBuilder& b) { b.get(&D::keywords); })), R"({"keywords":[]})");
    EXPECT_EQ(write(DatasetUpdate([](DatasetUpdateBuilder& b) {
                  b.get(&D::attributes).put("k", "v");
                  b.clear(&D::attributes);
              })),
              "{}");
}

TEST(RestBuilder, FailingNestedPartIsReportedBeforeAMissingPlainMember)
{
    // Neither "name" nor "scope": the empty nested scope builder fails and is the one named.
    const std::string body = R"({"uuid":"d","collected":"2021-03-04T08:30:00Z","creator":"c","ranking":0,)"
                             R"("created":"2021-03-04T08:30:00Z","modified":"2021-03-04T08:30:00Z"})";
    const std::string err = errorOf([&] { read<DatasetRead>(body); });
    // Looks for a part of the message only: the outer step, DatasetRead's scope, followed directly
    // by the inner cause, ScopeRead's name.
    EXPECT_NE(err.find(nested("DatasetRead", "scope") + missing("ScopeRead", "name")), std::string::npos) << err;
}

TEST(RestBuilder, KeysFollowDeclarationOrderWhateverTheFillOrder)
{
    using F = FileCreateFields;
    const FileCreate v([](FileCreateBuilder& b) {
        b.set(&F::dsUuid, "d").set(&F::type, FileType::JSON).set(&F::size, qint64(7)).set(&F::collected, kT);
        b.set(&F::creator, "c").set(&F::versionId, qint64(1)).set(&F::fileGenerator, "g").set(&F::immutable, true);
        b.set(&F::filename, "f").set(&F::uuid, "u").set(&F::name, "n");
    });
    // ranking is never set but is written as 0, its default, in its place between type and
    // ds_uuid.
    EXPECT_EQ(write(v), R"({"name":"n","uuid":"u","filename":"f","immutable":true,"file_generator":"g","version_id":1,)"
                        R"("creator":"c","collected":"2021-03-04T08:30:00.000Z","size":7,"type":"JSON","ranking":0,)"
                        R"("ds_uuid":"d"})");
}

TEST(RestEquality, EqualContentIsEqualAndHashesAlikeAndAnyDifferenceCounts)
{
    const std::string body = R"({"firstname":"A","lastname":"B","sub":"s","is_enabled":true,)"
                             R"("created":"2021-03-04T08:30:00Z","modified":"2021-03-04T08:30:00Z"})";
    const auto a = read<UserReadV3>(body);
    const auto b = read<UserReadV3>(body);
    EXPECT_FALSE(a.isSameValue(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(QSet<UserReadV3>({a, b}).size(), 1);

    // Three near misses: an empty email is not an absent one, one microsecond counts, and the same
    // instant kept as local time differs from the UTC one.
    const auto withEmail = a.rebuild([](UserReadV3Builder& x) { x.set(&U::email, ""); });
    const auto later = a.rebuild([](UserReadV3Builder& x) { x.set(&U::modified, kT.addMicros(1)); });
    const auto local = a.rebuild([&](UserReadV3Builder& x) { x.set(&U::modified, a->modified.toLocalTime()); });
    for (const auto& other : {withEmail, later, local}) {
        EXPECT_NE(a, other);
    }
}

TEST(RestEquality, ListsCompareInOrderAndMapsIgnoreOrder)
{
    const auto m1 = read<MemberRead>(
        R"({"users":[],"usergroups":[)"
        R"({"uid":"1","name":"a","is_external":false,"created":"2021-03-04T08:30:00Z","modified":"2021-03-04T08:30:00Z"},)"
        R"({"uid":"2","name":"b","is_external":false,"created":"2021-03-04T08:30:00Z","modified":"2021-03-04T08:30:00Z"}]})");
    const auto m2 = read<MemberRead>(
        R"({"users":[],"usergroups":[)"
        R"({"uid":"2","name":"b","is_external":false,"created":"2021-03-04T08:30:00Z","modified":"2021-03-04T08:30:00Z"},)"
        R"({"uid":"1","name":"a","is_external":false,"created":"2021-03-04T08:30:00Z","modified":"2021-03-04T08:30:00Z"}]})");
    // The same two groups in swapped order: lists are ordered, so this is a difference, while the
    // maps below compare equal and must therefore hash equal.
    EXPECT_NE(m1, m2);

    const auto s1 = read<DatasetSelection>(R"({"attributes":{"a":["1"],"b":["2"]}})");
    const auto s2 = read<DatasetSelection>(R"({"attributes":{"b":["2"],"a":["1"]}})");
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(s1.hash(), s2.hash());
    // The incoming order is kept for writing.
    EXPECT_EQ(write(s2), R"({"attributes":{"b":["2"],"a":["1"]}})");
}

TEST(RestEquality, InputAndOutputDefinitionsAreDistinctTypesWithTheSameJson)
{
    static_assert(!std::is_same_v<SchemaDefinitionV3Input, SchemaDefinitionV3Output>);
    const std::string body = R"({"attributes":[{"name":"t","type":"string"}],"restrict_attributes":true})";
    // Compares the two outputs with each other and not with body, since writing can add defaults
    // that body omits.
    EXPECT_EQ(write(read<SchemaDefinitionV3Input>(body)), write(read<SchemaDefinitionV3Output>(body)));
}

TEST(RestText, PrintsMembersInOrderAndLeavesAbsentOnesOut)
{
    // email is unset and has no line at all, not an empty one. Printed names are the member names,
    // isEnabled and scopeAdmin, not the JSON spellings is_enabled and scope_admin, and date-times
    // have a space in place of the T.
    EXPECT_EQ(ada().toString().toStdString(),
              "UserReadV3 {\n"
              "  firstname=Ada,\n"
              "  lastname=Lovelace,\n"
              "  role=scopeAdmin,\n"
              "  sub=ada,\n"
              "  isEnabled=true,\n"
              "  created=2021-03-04 08:30:00.000Z,\n"
              "  modified=2021-03-04 08:30:00.000Z,\n"
              "}");
}

TEST(RestText, NestedModelsAndListsIndentOneLevelDeeper)
{
    const MemberRead m([](MemberReadBuilder& b) { b.get(&MemberReadFields::users).add(ada()); });
    const std::string text = m.toString().toStdString();
    // The 46 characters end exactly at firstna: 13 for the first line and 22 for the second, line
    // breaks included, and 11 of the third.
    EXPECT_EQ(text.substr(0, 46), "MemberRead {\n  users=[UserReadV3 {\n    firstna");
    EXPECT_NE(text.find("    modified=2021-03-04 08:30:00.000Z,\n  }],\n  usergroups=[],\n}"), std::string::npos)
        << text;

    const auto scope = read<ScopeReadNoSchema>(R"({"name":"n","uuid":"u","description":"d","archived":true})");
    // The JSON has no bucket, yet one is printed: a nested model left out is built from its
    // defaults, here name=default, and its resource likewise.
    EXPECT_NE(scope.toString().toStdString().find("  bucket=S3BucketInfo {\n    name=default,\n"), std::string::npos);
    EXPECT_NE(scope.toString().toStdString().find("      endpoint=default,\n    },\n  },\n}"), std::string::npos);
}

TEST(RestText, SignedLinksAreMasked)
{
    const auto link =
        read<FileSignedUploadLink>(R"({"uuid":"u","version_id":1,"url":"https://s3/x?X-Amz-Signature=abc"})");
    const QString text = link.toString();
    EXPECT_FALSE(text.contains(QStringLiteral("Signature")));
    // The key stays visible and only the value is replaced by ***, so the text still shows that a
    // link was there.
    EXPECT_TRUE(text.contains(QStringLiteral("url=***,")));
    // The JSON form keeps the link.
    EXPECT_NE(write(link).find("X-Amz-Signature=abc"), std::string::npos);
}

}  // namespace
}  // namespace sondrix::rest::testing
