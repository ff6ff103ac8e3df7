/*
 * Checks how row objects and their companions turn into printed text, JSON and column values,
 * without opening a database. A row holds a full record, while each field of a companion may be
 * absent, present with null, or present with a value. toCompanion() leads from the first to the
 * second, and toColumns() encodes only the present fields for SQL. Several tests start from one
 * sample dataset, whose unset fields supply the null cases.
 */
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/rows.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;

namespace {

// The fields altUid and description stay null on purpose, as the tests for null and absent fields
// depend on it. The last argument of at() is in microseconds, so 250000 prints as .250.
Dataset sampleDataset()
{
    Dataset d;
    d.id = 3;
    d.uuid = uuidN(1);
    d.collected = at(2021, 3, 1, 9, 15, 30, 250000);
    d.created = d.collected;
    d.modified = d.collected;
    d.name = QStringLiteral("Run");
    d.scopeId = 2;
    d.creator = QStringLiteral("me");
    d.keywords = {QStringLiteral("a"), QStringLiteral("b")};
    d.searchHelper = QStringLiteral("Run a b");
    d.ranking = 1;
    d.synchronized = true;
    return d;
}

TEST(Rows, PrintedForms)
{
    EXPECT_EQ(DsAttrLink({3, 7}).toString(), QStringLiteral("DsAttrLink(datasetId: 3, datasetAttrId: 7)"));
    const QString printed = sampleDataset().toString();
    EXPECT_TRUE(
        printed.startsWith(QStringLiteral("Dataset(id: 3, uuid: 1c9e7a52-8b3d-4f60-a2e1-000000000001, altUid: null, "
                                          "collected: 2021-03-01 09:15:30.250Z,")))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("keywords: [a, b]")));
    EXPECT_TRUE(printed.endsWith(QStringLiteral("ranking: 1, synchronized: true)")));

    DsAttrLinksCompanion link;
    link.datasetId = qint64(3);
    link.datasetAttrId = qint64(7);
    // A companion's text tells set fields from absent ones: rowid was never assigned and prints as
    // absent, not as null.
    EXPECT_EQ(link.toString(), QStringLiteral("DsAttrLinksCompanion(datasetId: Value(3), datasetAttrId: "
                                              "Value(7), rowid: Value.absent())"));
}

TEST(Rows, SignedLinkIsNeverPrinted)
{
    File f;
    f.S3Link = QStringLiteral("https://bucket/x?X-Amz-Signature=secret");
    EXPECT_FALSE(f.toString().contains(QStringLiteral("secret")));
    // The field is still listed, with its value masked, so a log shows that a link exists without
    // giving it away.
    EXPECT_TRUE(f.toString().contains(QStringLiteral("S3Link: ***")));
    FilesCompanion c;
    c.S3Link = f.S3Link;
    EXPECT_FALSE(c.toString().contains(QStringLiteral("secret")));
    // A null holds nothing to hide, so it is printed openly.
    c.S3Link = std::optional<QString>();
    EXPECT_TRUE(c.toString().contains(QStringLiteral("S3Link: Value(null)")));
}

TEST(Rows, JsonFormKeepsFieldOrderNullsAndFlooredMillis)
{
    File f;
    // The time lies at -0.5 ms. Rounding towards zero would give 0, but the expected -1 is the
    // floor, so times before the epoch round the same way as later ones.
    f.collected = at(1969, 12, 31, 23, 59, 59, 999500);  // 0.5 ms before the epoch
    const auto json = f.toJson();
    // The key must exist even though its value is null; indexing alone would not tell the two
    // apart.
    ASSERT_TRUE(json.contains("S3Link"));
    EXPECT_TRUE(json["S3Link"].is_null());
    EXPECT_EQ(json["collected"].get<qint64>(), -1);
    EXPECT_EQ(json["type"].get<std::string>(), "UNKNOWN");
    // These two checks need an object that keeps insertion order. With sorted keys, the capital
    // letter would put S3Link first.
    EXPECT_EQ(json.begin().key(), "id");
    EXPECT_EQ((--json.end()).key(), "ranking");
}

TEST(Rows, EqualityAndHashCoverEveryField)
{
    const Dataset a = sampleDataset();
    Dataset b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // The optional now holds a value, although QString() is itself a null string. Equality and
    // hash must both go by the presence of the value.
    b.description = QString();  // present but empty differs from null
    EXPECT_NE(a, b);
    EXPECT_NE(a.hash(), b.hash());
}

TEST(Companions, ToCompanionLeavesNullFieldsAbsent)
{
    const DatasetsCompanion c = sampleDataset().toCompanion();
    EXPECT_FALSE(c.description.present());
    EXPECT_FALSE(c.altUid.present());
    EXPECT_TRUE(c.name.present());
    // As null fields were left absent, no column may carry a null into a statement.
    for (const auto& [column, value] : c.toColumns()) {
        EXPECT_FALSE(isNull(value)) << column.toStdString();
    }
}

TEST(Companions, ColumnValuesEncodeEachPresentField)
{
    DatasetsCompanion c;
    c.name = QStringLiteral("only");
    ASSERT_EQ(c.toColumns().size(), 1u);
    EXPECT_EQ(c.toColumns()[0].first, QStringLiteral("name"));

    FilesCompanion f;
    // The column form is lower case without dashes, whatever the spelling assigned here.
    f.uuid = QStringLiteral("1C9E7A52-8B3D-4F60-A2E1-57D94C0B6E38");
    // Present with null, which differs from absent: the column is listed below with an empty SQL
    // value.
    f.etag = std::optional<QString>();
    f.type = FileType::HDF5_CACHE;
    f.synchronized = true;
    f.collected = at(2021, 3, 1, 9, 15, 30, 250125);
    const SqlColumns cols = f.toColumns();
    // The list follows the companion's own column order, not the order of the assignments above:
    // etag was set second but comes fourth. Microseconds are kept in full and the boolean becomes
    // the integer 1.
    const SqlColumns expected{
        {QStringLiteral("uuid"), QStringLiteral("1c9e7a528b3d4f60a2e157d94c0b6e38")},
        {QStringLiteral("type"), QStringLiteral("HDF5_CACHE")},
        {QStringLiteral("collected"), QStringLiteral("2021-03-01 09:15:30.250125")},
        {QStringLiteral("etag"), SqlValue{}},
        {QStringLiteral("synchronized"), qint64(1)},
    };
    EXPECT_EQ(cols, expected);

    // The third group now starts with f, which is not a valid UUID version. The assignment accepts
    // it; the error comes when the columns are encoded.
    f.uuid = QStringLiteral("1c9e7a52-8b3d-ff60-a2e1-57d94c0b6e38");
    EXPECT_THROW(f.toColumns(), FormatError);
}

TEST(Companions, CopyWithReplacesOnlyNamedFields)
{
    const DatasetsCompanion base = sampleDataset().toCompanion();
    // The function receives a copy to edit, so base stays as it was. Besides replacing a value, it
    // can also take a field out by making it absent.
    const DatasetsCompanion changed = base.copyWith([](DatasetsCompanion& c) {
        c.searchHelper = QStringLiteral("new");
        c.modified = ColumnValue<DateTime>::absent();
    });
    EXPECT_EQ(changed.searchHelper.value(), QStringLiteral("new"));
    EXPECT_FALSE(changed.modified.present());
    EXPECT_EQ(changed.name, base.name);
    EXPECT_EQ(changed.keywords, base.keywords);
    EXPECT_EQ(changed.ranking, base.ranking);
}

}  // namespace
