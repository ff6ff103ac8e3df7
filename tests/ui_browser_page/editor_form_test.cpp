// The editor's form state: the attribute map and tags it saves, the required keys, copying.
#include <QPushButton>

#include "page_fixture.h"
#include "support/app_services.h"
#include "ui/dataset_actions/dataset_editor_controller.h"

namespace sondrix::ui::browserpage::testing {
namespace {

using sondrix::browser::testing::record;
using sondrix::browser::testing::RecordSpec;
using sondrix::browser::testing::uid;

// Each case feeds pairs to attributeMapOf as the form's rows would supply them, duplicates and
// blanks included, and compares what remains for saving.
TEST(EditorSaveValues, AttributeMapKeepsFirstPlaceLastValueAndDropsEmptyHalves)
{
    // A repeated key overwrites the value in place: a=1, b=x, a=2 gives a=2, b=x, not b=x, a=2.
    // Empty halves are dropped after that overwrite, not before: a=1 followed by an empty a leaves
    // nothing, where dropping first would have brought the old 1 back.
    const struct {
        const char* what;
        std::vector<AttributePair> pairs;
        std::vector<AttributePair> saved;
    } cases[] = {
        {"later value wins", {{"a", "1"}, {"a", "2"}}, {{"a", "2"}}},
        {"key keeps its first place", {{"a", "1"}, {"b", "x"}, {"a", "2"}}, {{"a", "2"}, {"b", "x"}}},
        {"empty key or value dropped", {{"", "v"}, {"k", ""}, {"c", "3"}}, {{"c", "3"}}},
        {"emptied later value drops the key", {{"a", "1"}, {"a", ""}}, {}},
        {"blanks are values", {{"a", " "}}, {{"a", " "}}},
    };
    for (const auto& c : cases) {
        std::vector<AttributePair> got;
        // The map is flattened into a vector so that the comparison covers the order of the keys
        // as well as their values.
        for (const auto& [k, v] : attributeMapOf(c.pairs)) {
            got.emplace_back(k, v);
        }
        EXPECT_EQ(got, c.saved) << c.what;
    }
    // Tags follow the same rule as attribute values: an empty string goes, a single space stays,
    // since nothing is trimmed.
    EXPECT_EQ(nonEmptyTags({QStringLiteral("x"), QString(), QStringLiteral(" ")}),
              (QStringList{QStringLiteral("x"), QStringLiteral(" ")}));
}

class EditorFormTest : public PageTest {
protected:
    // A server-side dataset of the lab scope, whose record carries the scope's schema.
    static DatasetDBPtr labDataset(std::vector<std::pair<const char*, const char*>> attributes)
    {
        RecordSpec spec{uid(1)};
        spec.attributes = std::move(attributes);
        return DatasetDB::fromRemoteDataset(record(spec));
    }
};

// The required keys depend on which scope is selected, so the same controller code is run with a
// matching and a non-matching selection.
TEST_F(EditorFormTest, RequiredKeysComeFromTheSelectedScopeOnlyWhenItIsTheDatasetsOwn)
{
    // The server comes first because selectLabScope fetches the scopes through the API client. The
    // list below is compared in order, so "sample" must come before "setup".
    withServer();
    const QStringList labRequired{QStringLiteral("sample"), QStringLiteral("setup")};
    // No scope record selected: the dataset's server record and its scope's schema decide.
    EXPECT_EQ(requiredKeysOf(*labDataset({})), labRequired);

    selectLabScope();
    const auto dataset = labDataset({{"setup", "cryostat-A"}, {"x", "1"}});
    // The selection has to be in place before this line, because the missing required rows are
    // already in the form once it is constructed. The last argument is false for editing an
    // existing dataset; the save tests pass true for a new one.
    DatasetEditorController own(sondrix::testing::processWideServices(), dataset, false);
    EXPECT_EQ(own.requiredKeys(), labRequired);
    // "setup" is there already; "sample" is added once, at the end.
    ASSERT_EQ(own.attributes().size(), 3u);
    EXPECT_EQ(own.attributes()[2], AttributePair(QStringLiteral("sample"), QString()));

    // The lab scope selected, a local dataset of the sensor scope (no schema): nothing is required of it.
    auto other = std::make_shared<DatasetDB>();
    other->uuid = uid(2);
    // This differs from the selected lab scope, and that mismatch is what keeps "sample" and
    // "setup" out of the form.
    other->scopeUuid = seed::kSensorScope;
    DatasetEditorController foreign(sondrix::testing::processWideServices(), other, false);
    EXPECT_TRUE(foreign.requiredKeys().isEmpty());
    EXPECT_TRUE(foreign.attributes().empty());
}

// Edits refused on required rows are silent: no error is returned, so the rows themselves are read
// back.
TEST_F(EditorFormTest, RequiredRowsCannotBeRemovedOrRenamedOthersCan)
{
    withServer();
    selectLabScope();
    const auto dataset = labDataset({{"x", "1"}});
    DatasetEditorController c(sondrix::testing::processWideServices(), dataset, false);
    ASSERT_EQ(c.attributes().size(), 3u);  // x, sample, setup
    // Row 1 is "sample". The refusal also keeps the row numbers steady: had the row gone, "setup"
    // would have moved from 2 to 1 and the next call would address a row past the end.
    c.removeAttribute(1);
    // setKey takes the row, the key drawn there now and the new text.
    c.setKey(2, QStringLiteral("setup"), QStringLiteral("renamed"));
    EXPECT_EQ(c.attributes()[1].first, QStringLiteral("sample"));
    EXPECT_EQ(c.attributes()[2].first, QStringLiteral("setup"));
    // Typing the drawn key back changes nothing; another text renames the free row.
    c.setValue(0, QStringLiteral("9"));
    c.setKey(0, QStringLiteral("x"), QStringLiteral("x"));
    EXPECT_EQ(c.attributes()[0], AttributePair(QStringLiteral("x"), QStringLiteral("9")));
    c.setKey(0, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(c.attributes()[0], AttributePair(QStringLiteral("y"), QStringLiteral("9")));
    c.removeAttribute(0);
    EXPECT_EQ(c.attributes().size(), 2u);
}

TEST_F(EditorFormTest, CopyAsksOnlyWhenEveryFieldIsFilledAndReplacesThemAll)
{
    auto dataset = std::make_shared<DatasetDB>();
    dataset->uuid = uid(1);
    // The first row fills everything; each of the other five spoils one condition. The default
    // name "New Dataset" counts as not filled, just like an empty one.
    const struct {
        const char* name;
        const char* description;
        bool tag;
        bool attribute;
        bool asks;
    } cases[] = {
        {"Run 7", "cold", true, true, true},   {"New Dataset", "cold", true, true, false},
        {"", "cold", true, true, false},       {"Run 7", "", true, true, false},
        {"Run 7", "cold", false, true, false}, {"Run 7", "cold", true, false, false},
    };
    for (const auto& c : cases) {
        // A new form per case keeps tags and attributes from piling up. The dataset is shared, so
        // this relies on form edits staying in the form until a save.
        DatasetEditorController form(sondrix::testing::processWideServices(), dataset, false);
        form.setName(QString::fromUtf8(c.name));
        form.setDescription(QString::fromUtf8(c.description));
        if (c.tag) {
            form.addKeyword();
            form.setTag(0, QStringLiteral("t"));
        }
        if (c.attribute) {
            // The row is left without key or value; its presence is enough to count as filled.
            form.addAttribute();
        }
        EXPECT_EQ(form.needsCopyConfirmation(), c.asks) << c.name << "/" << c.description << c.tag << c.attribute;
    }

    // The source has no description on purpose, to show that the copy clears the form's "mine"
    // instead of keeping it.
    DatasetDB source;
    source.name = QStringLiteral("Source");
    source.keywords = {QStringLiteral("k1")};
    source.attributes.set(QStringLiteral("a"), QStringLiteral("1"));
    DatasetEditorController form(sondrix::testing::processWideServices(), dataset, false);
    form.setName(QStringLiteral("Mine"));
    form.setDescription(QStringLiteral("mine"));
    // applyCopyFrom overwrites without asking. Asking first is up to the caller, through
    // needsCopyConfirmation.
    form.applyCopyFrom(source);
    EXPECT_EQ(form.name(), QStringLiteral("Source"));
    EXPECT_EQ(form.description(), QString());  // none copies as empty
    EXPECT_EQ(form.tags(), source.keywords);
    ASSERT_EQ(form.attributes().size(), 1u);
    EXPECT_EQ(form.attributes()[0], AttributePair(QStringLiteral("a"), QStringLiteral("1")));
}

}  // namespace
}  // namespace sondrix::ui::browserpage::testing
