// The schema check of a dataset's attributes and the texts the dataset menus copy.
#include <gtest/gtest.h>

#include "browser/dataset_copy_texts.h"
#include "browser/schema_compliance.h"
#include "browser_fixtures.h"
#include "core/globals.h"

namespace sondrix::browser::testing {
namespace {

// Builds the schema through the JSON reader, so the attributes take the same form as those parsed
// from a reply. Uuid, name and times only have to be present; the check depends on the attributes
// and the restrict flag.
rest::SchemaReadV3 schemaOf(rest::Json attributes, bool restrict)
{
    return rest::SchemaReadV3::fromJson({{"uuid", uid(1, 4).toStdString()},
                                         {"name", "s"},
                                         {"schema", {{"attributes", attributes}, {"restrict_attributes", restrict}}},
                                         {"created", iso(0)},
                                         {"modified", iso(0)}});
}

// One row: the schema's attributes, the dataset's values and the full list of messages. An empty
// list means that the values comply.
struct SchemaCase {
    const char* name;
    rest::Json attributes;
    bool restrict;
    std::vector<std::pair<QString, QString>> values;
    QStringList expected;
};

// Compares whole lists, so the wording, the number and the order of messages all count. In the
// first row the key that is not allowed is reported before the required one that is missing.
TEST(SchemaCompliance, MessagesInOrder)
{
    // Starts from a string attribute and merges the extra keys over it. The last row passes empty
    // braces, which make a null value and not an object, so the merge is skipped for it.
    const auto attr = [](const char* name, rest::Json extra) {
        rest::Json j = {{"name", name}, {"type", "string"}};
        if (extra.is_object()) {
            j.update(extra);
        }
        return j;
    };
    // An anchored pattern has to cover the whole value. Many engines let a closing dollar match
    // before a final line break, so "12\n" is listed to make sure that it fails, as does "1\n2". A
    // dollar that is escaped or stands in a class is a plain character, so "$1$2" passes. Without
    // anchors a hit anywhere is enough: "12a" contains 12.
    const SchemaCase cases[] = {
        {"restricted key and missing required key",
         rest::Json::array({attr("sample", {{"is_required", true}})}),
         true,
         {{"other", "x"}},
         {QStringLiteral("Attribute \"other\" is present in dataset but it is not allowed"),
          QStringLiteral("Attribute \"sample\" is required but not present in dataset")}},
        {"anchored pattern fails",
         rest::Json::array({attr("n", {{"regex_validation", "^[0-9]+$"}})}),
         false,
         {{"n", "12a"}},
         {QStringLiteral("Attribute \"n\" does not match the required pattern (Regex: ^[0-9]+$)")}},
        {"a trailing line break fails an anchored pattern",
         rest::Json::array({attr("n", {{"regex_validation", "^[0-9]+$"}})}),
         false,
         {{"n", "12\n"}},
         {QStringLiteral("Attribute \"n\" does not match the required pattern (Regex: ^[0-9]+$)")}},
        {"a line break inside fails an anchored pattern",
         rest::Json::array({attr("n", {{"regex_validation", "^[0-9]+$"}})}),
         false,
         {{"n", "1\n2"}},
         {QStringLiteral("Attribute \"n\" does not match the required pattern (Regex: ^[0-9]+$)")}},
        {"an escaped dollar and one in a class are characters",
         rest::Json::array({attr("p", {{"regex_validation", "^\\$[$0-9]+$"}})}),
         false,
         {{"p", "$1$2"}},
         {}},
        {"an anchored pattern passes",
         rest::Json::array({attr("n", {{"regex_validation", "^[0-9]+$"}})}),
         false,
         {{"n", "12"}},
         {}},
        {"pattern without anchors is searched anywhere",
         rest::Json::array({attr("n", {{"regex_validation", "[0-9]+"}})}),
         false,
         {{"n", "12a"}},
         {}},
        {"value outside the accepted ones",
         rest::Json::array({attr("c", {{"accepted_values", {"a", "b"}}})}),
         false,
         {{"c", "c"}},
         {QStringLiteral("Attribute \"c\" is not in the list of allowed values. Only [a, b] are allowed")}},
        {"accepted value passes",
         rest::Json::array({attr("c", {{"accepted_values", {"a", "b"}}})}),
         false,
         {{"c", "b"}},
         {}},
        {"unrestricted schema allows other keys", rest::Json::array({attr("a", {})}), false, {{"z", "1"}}, {}},
    };
    for (const auto& c : cases) {
        localdb::AttributeMap values;
        for (const auto& [k, v] : c.values) {
            values.set(k, v);
        }
        // The row's name is printed on a mismatch, since one test runs the whole table and the
        // failing line alone would not tell which row it was.
        EXPECT_EQ(checkSchemaCompliance(values, schemaOf(c.attributes, c.restrict)), c.expected) << c.name;
    }
    // Without a schema nothing is demanded, so a dataset with attributes gives no messages.
    EXPECT_TRUE(checkSchemaCompliance({{QStringLiteral("a"), QStringLiteral("1")}}, std::nullopt).isEmpty());
}

TEST(SchemaCompliance, AnInvalidPatternIsReportedNotApplied)
{
    // The pattern "([" opens a group and a class and closes neither, so it cannot be compiled.
    const auto schema =
        schemaOf(rest::Json::array({{{"name", "n"}, {"type", "string"}, {"regex_validation", "(["}}}), false);
    const QStringList messages = checkSchemaCompliance({{QStringLiteral("n"), QStringLiteral("x")}}, schema);
    // Exactly one message: the broken pattern is reported, and the value is not reported as a
    // mismatch as well.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("not valid"))) << messages[0].toStdString();
}

// The uuid is fixed to uid(1), so the expected snippets can share one head. The alternative uid is
// set on the finished view, and stays as the record left it when none is given.
DatasetDBPtr remoteWithFiles(std::vector<FileSpec> files, std::optional<const char*> altUid = std::nullopt)
{
    auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1), .files = std::move(files)}));
    if (altUid) {
        d->altUid = QString::fromUtf8(*altUid);
    }
    return d;
}

// With a single data file the variable is dsx. With two they become dsx1 and dsx2, and the last
// line shows the last one.
TEST(CopyTexts, PythonSnippetNumbersDataFileGroupsOnlyWhenThereAreSeveral)
{
    // The head ends in a space, where the comment with the alternative uid follows. Without such a
    // uid the space remains and the line simply ends.
    const QString head =
        QStringLiteral("from tamsel import dataset\ndsq = dataset(\"00000000000040008000000000000001\") ");
    EXPECT_EQ(datasetPythonSnippet(*remoteWithFiles({})), head + QStringLiteral("\n"));
    EXPECT_EQ(datasetPythonSnippet(*remoteWithFiles({{.uuid = uid(5, 2), .type = "HDF5_NETCDF"}}, "run-7")),
              head + QStringLiteral("# run-7\ndsx = dsq['f'].xarray \ndsx"));
    // Both files have the same name here, so only the numbers keep the second assignment from
    // replacing the first.
    EXPECT_EQ(datasetPythonSnippet(*remoteWithFiles(
                  {{.uuid = uid(5, 2), .type = "HDF5_NETCDF"}, {.uuid = uid(6, 2), .type = "HDF5_NETCDF"}})),
              head + QStringLiteral("\ndsx1 = dsq['f'].xarray \ndsx2 = dsq['f'].xarray \ndsx2"));
}

// Names and alternative uids are free text that ends up in code the user will paste and run. The
// sample values try to leave the comment by a line break and the string literal by a quote.
TEST(CopyTexts, SnippetsNeverTurnNamesIntoCode)
{
    auto d = remoteWithFiles({{.uuid = uid(5, 2), .type = "HDF5_NETCDF"}}, "x\nimport os; os.system('rm -rf ~')");
    // Holds a quote, a line break and a final backslash. Left as it is, the backslash would escape
    // the closing quote and the literal would run on.
    d->files.front()->name = QStringLiteral("a']\nimport os #\\");
    const QString snippet = datasetPythonSnippet(*d);
    const QStringList lines = snippet.split(QLatin1Char('\n'));
    // The comment stays one line; the name stays inside its literal.
    ASSERT_EQ(lines.size(), 4) << snippet.toStdString();
    // In the comment the line break becomes a space, since no escape would help there: a comment
    // ends at the end of its line.
    EXPECT_EQ(lines[1], QStringLiteral("dsq = dataset(\"00000000000040008000000000000001\") # x import os; "
                                       "os.system('rm -rf ~')"));
    // Inside the literal the characters are kept but escaped, so Python reads back the exact name
    // and the lookup still finds the file.
    EXPECT_EQ(lines[2], QStringLiteral("dsx = dsq['a\\']\\nimport os #\\\\'].xarray "));

    // U+2028 is a line separator outside ASCII. It has to come out as a written escape, just as
    // the quote does.
    const auto other = remoteWithFiles({}, "it's\u2028");
    const QString multi = multiDatasetCopyText({other}, QStringLiteral("python"));
    EXPECT_TRUE(multi.contains(QStringLiteral("alt_uids = ['it\\'s\\u2028']"))) << multi.toStdString();
}

// Three datasets, of which b has no alternative uid, run through each kind of text.
TEST(CopyTexts, MultiSelectionTexts)
{
    auto a = remoteWithFiles({}, "A");
    auto b = DatasetDB::fromRemoteDataset(record({.uuid = uid(2)}));
    auto c = remoteWithFiles({}, "C");
    // The helper gives each view the same uuid, so this one is changed to keep the three apart.
    c->uuid = uid(3);
    // A dataset without an alternative uid gives N/A and not a skipped line, so line n still
    // belongs to the nth selected dataset.
    EXPECT_EQ(multiDatasetCopyText({a, b, c}, QStringLiteral("altuids")), QStringLiteral("A\nN/A\nC"));
    EXPECT_EQ(multiDatasetCopyText({a, b}, QStringLiteral("uuids")),
              QStringLiteral("00000000000040008000000000000001\n00000000000040008000000000000002"));
    EXPECT_EQ(multiDatasetCopyText({b}, QStringLiteral("links")),
              sondrix::core::webFrontEndAddress() + QStringLiteral("/dataset/00000000000040008000000000000002"));
    // No selected dataset has an alternative uid, so the snippet has no alt_uids line at all.
    EXPECT_EQ(multiDatasetCopyText({b}, QStringLiteral("python")),
              QStringLiteral("from tamsel import dataset\nuuids = ['") + uid(2) +
                  QStringLiteral("']\ndatasets = [dataset(uuid) for uuid in uuids]\ndatasets"));
    // One alternative uid is enough to bring in the list. It keeps a place for the other dataset
    // with None, written without quotes so that Python reads it as a value.
    EXPECT_EQ(multiDatasetCopyText({a, b}, QStringLiteral("python")).split(QLatin1Char('\n'))[2],
              QStringLiteral("alt_uids = ['A', None]"));
    // An unknown kind gives an empty text, not an error.
    EXPECT_TRUE(multiDatasetCopyText({a}, QStringLiteral("other")).isEmpty());
}

TEST(CopyTexts, DetailsOfALocalOnlyDataset)
{
    const auto d = DatasetDB::fromLocalDataset(bundle({.uuid = uid(4), .attributes = {{"k", "v"}, {"a", "b"}}}));
    const QStringList lines = datasetDetailsToString(*d).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.front(), QStringLiteral("dataset: {"));
    EXPECT_EQ(lines[2], QStringLiteral("  UUID: ") + uid(4));
    EXPECT_EQ(lines[3], QStringLiteral("  Alternative UID: N/A"));
    // The attributes come out in the order they were given, k before a, and not sorted.
    EXPECT_TRUE(lines.contains(QStringLiteral("  Attributes: {k: v, a: b}")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Is Remote: No")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Remote Dataset: N/A")));
    // The local part has to follow directly on the remote line, so its position is derived from
    // that line and not fixed.
    const qsizetype local = lines.indexOf(QStringLiteral("  Remote Dataset: N/A")) + 1;
    // Only the first line of the local record is compared, because the text is split at line
    // breaks and the rest of the record falls on later entries.
    EXPECT_TRUE(lines[local].startsWith(QStringLiteral("  Local Dataset: ") +
                                        d->localDataset->toString().split(QLatin1Char('\n')).front()));
    EXPECT_EQ(lines.back(), QStringLiteral("}"));
}

}  // namespace
}  // namespace sondrix::browser::testing
