/*
 * Checks how values enter and leave the explorer as text: preparing and decoding a file, replacing
 * non-finite numbers, recognising addresses, and producing the texts for the copy commands. The
 * copy cases are table driven: each builds a Tree from a document, finds a node by its path and
 * compares both copy texts. Two notations are involved, Python for a path with its value and JSON
 * for a value alone.
 */
#include <gtest/gtest.h>

#include "ui/viewers/json/json_explorer_widget.h"
#include "ui/viewers/json/json_values.h"

using namespace sondrix::ui::viewers;

namespace {

// The store of a decoded document and a lookup of a node by its path.
struct Tree {
    explicit Tree(const char* text) { store.buildNodes(decodeJsonFile(QByteArray(text))); }
    // Searches all nodes, collapsed ones included, by comparing their built paths. An unknown path
    // throws, so a wrong table entry fails its test instead of leading to a null access. The
    // reference is valid as long as this Tree.
    NodeViewModelState& at(const QString& path)
    {
        for (NodeViewModelState* node : store.allNodes()) {
            if (buildNodePath(*node) == path) {
                return *node;
            }
        }
        throw std::out_of_range(path.toStdString());
    }
    DataExplorerStore store;
};

// One row of the table: the document, the path that selects a node in it, and the two texts
// expected for that node.
struct CopyCase {
    const char* document;
    const char* path;
    const char* pathAndValue;
    const char* value;
};

class CopyTexts : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTexts, PathAndValueInPythonNotation)
{
    const CopyCase& c = GetParam();
    Tree tree(c.document);
    const NodeViewModelState& node = tree.at(QString::fromUtf8(c.path));
    EXPECT_EQ(copyPathAndValueText(node), QString::fromUtf8(c.pathAndValue));
    EXPECT_EQ(copyValueText(node), QString::fromUtf8(c.value));
}

// The data node wrapped around a list is left out of the path, so element 1 of [10, 20, 30] is
// json_data[1]; a top-level key named data is left out likewise. A key made of digits, such as 42,
// is written without quotes. A lone string document has the path json_data alone.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyTexts,
    ::testing::Values(CopyCase{"[10, 20, 30]", "json_data[1]", "json_data[1] = 20", "20"},
                      CopyCase{R"({"a": {"b": [true, null]}})", "json_data['a']['b']",
                               "json_data['a']['b'] = [\n  True,\n  None\n]", "[\n  true,\n  null\n]"},
                      CopyCase{R"({"data": {"x": 1}})", "json_data['x']", "json_data['x'] = 1", "1"},
                      CopyCase{R"({"42": "y"})", "json_data[42]", "json_data[42] = 'y'", "y"},
                      CopyCase{R"({"it's": "it's"})", "json_data['it's']", "json_data['it's'] = 'it\\'s'", "it's"},
                      CopyCase{R"({"m": {"k": "nullable"}})", "json_data['m']",
                               "json_data['m'] = {\n  \"k\": \"Noneable\"\n}", "{\n  \"k\": \"nullable\"\n}"},
                      CopyCase{R"({"v": NaN, "w": -Infinity})", "json_data['v']", "json_data['v'] = 'NaN'", "NaN"},
                      CopyCase{R"({"r": 2.0, "i": 2})", "json_data['r']", "json_data['r'] = 2.0", "2.0"},
                      CopyCase{R"({"b": false})", "json_data['b']", "json_data['b'] = False", "false"},
                      CopyCase{R"({"e": []})", "json_data['e']", "json_data['e'] = '[]'", "[]"},
                      CopyCase{R"({"x": [[1, 2], []]})", "json_data['x'][0]", "json_data['x'][0] = [\n  1,\n  2\n]",
                               "[\n  1,\n  2\n]"},
                      CopyCase{R"({"x": [[1, 2], []]})", "json_data['x'][1]", "json_data['x'][1] = '[]'", "[]"},
                      CopyCase{R"("plain")", "json_data", "json_data = 'plain'", "plain"}));

TEST(JsonPreparation, QuotesSpecialTokensOnlyAfterAColonAndOneBlank)
{
    EXPECT_EQ(preprocessJsonString(QStringLiteral(R"({"a": NaN, "b": -Infinity, "c": Infinity})")),
              QStringLiteral(R"({"a": "NaN", "b": "-Infinity", "c": "Infinity"})"));
    // Without the blank after the colon the token is left as it is, and the decoder then rejects
    // it, as it does a NaN in a list.
    EXPECT_EQ(preprocessJsonString(QStringLiteral(R"({"a":NaN})")), QStringLiteral(R"({"a":NaN})"));
    EXPECT_THROW(decodeJsonFile(QByteArray("[NaN]")), std::exception);
    EXPECT_THROW(decodeJsonFile(QByteArray(R"({"a":NaN})")), std::exception);
    EXPECT_EQ(decodeJsonFile(QByteArray(R"({"v": NaN})"))["v"], Json("NaN"));
}

TEST(JsonPreparation, RefusesDocumentsNestedTooDeeply)
{
    // The closing brackets match the opening ones, so the text is valid JSON and depth is the only
    // reason to refuse it.
    const QByteArray deep = QByteArray(kMaxJsonDepth + 1, '[') + QByteArray(kMaxJsonDepth + 1, ']');
    EXPECT_THROW(decodeJsonFile(deep), std::exception);
    const QByteArray fine = QByteArray(kMaxJsonDepth - 1, '[') + QByteArray(kMaxJsonDepth - 1, ']');
    EXPECT_NO_THROW(decodeJsonFile(fine));
}

TEST(JsonPreparation, ReplacesNonFiniteRealsInsideMapsAndLists)
{
    Json value = Json::object();
    value["a"] = std::numeric_limits<double>::quiet_NaN();
    value["b"] = Json::array(
        {std::numeric_limits<double>::infinity(), 1.5, Json::array({-std::numeric_limits<double>::infinity()})});
    replaceSpecialValues(value);
    EXPECT_EQ(value.dump(), R"({"a":"NaN","b":["Infinity",1.5,["-Infinity"]]})");
    // Replacement happens only inside a map or list. A NaN that is itself the whole document stays
    // a floating-point number.
    Json top = std::numeric_limits<double>::quiet_NaN();
    replaceSpecialValues(top);
    EXPECT_TRUE(top.is_number_float());
}

TEST(JsonValues, UrlValuesNeedAnAbsolutePath)
{
    // A host without a path is not enough, and neither is a relative file name. A file path
    // starting with a slash counts, and anything but a string does not.
    EXPECT_TRUE(valueIsUrl(Json("https://example.org/runs/1")));
    EXPECT_TRUE(valueIsUrl(Json("/data/run/scan.h5")));
    EXPECT_FALSE(valueIsUrl(Json("https://example.org")));
    EXPECT_FALSE(valueIsUrl(Json("scan.h5")));
    EXPECT_FALSE(valueIsUrl(Json(12)));
}

}  // namespace
