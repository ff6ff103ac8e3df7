// The schema editor's model, the schema page and the schema dialog.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "admin_fixture.h"
#include "ui/admin/schema_admin.h"

namespace sondrix::ui::admin::testing {
namespace {

// An attribute whose list of accepted values is switched on and filled with the given ones.
Attribute withValues(QStringList values)
{
    Attribute a;
    a.name = QStringLiteral("sample");
    a.hasAcceptedValues = true;
    a.acceptedValues = std::move(values);
    return a;
}

TEST(SchemaEditor, TheValueFieldsKeepOneEmptyValueAtHand)
{
    // Empty values are taken out and a single one is put at the end: "a", "", "b", "" becomes "a",
    // "b", "". A missing or empty list gets one empty value to type into. A list that has values
    // but no empty one stays as it is, so nothing is appended to "a", "b".
    const struct {
        std::optional<QStringList> before;
        QStringList after;
    } cases[] = {
        {QStringList{"a", "", "b", ""}, {"a", "b", ""}},
        {QStringList{"", "a", ""}, {"a", ""}},
        {QStringList{}, {""}},
        {std::nullopt, {""}},
        {QStringList{"a", "b"}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        Attribute a;
        a.acceptedValues = c.before;
        prepareAcceptedValues(a);
        EXPECT_EQ(a.acceptedValues, c.after) << c.after.join(QLatin1Char('|')).toStdString();
    }
}

TEST(SchemaEditor, CleanupDropsBlankAndRepeatedValuesAndBlankPatterns)
{
    Schema schema;
    // The attribute list is optional and has to exist before anything can be added to it.
    schema.attributes.emplace();
    // Blankness is judged without the surrounding spaces, but values are compared and kept with
    // them. So " a" and "a" both stay, while "  " and the second "a" go.
    schema.attributes->push_back(withValues({" a", "a", "  ", "a"}));
    // Nothing is left of this list, so the cleanup also switches accepted values off and removes
    // the list itself.
    schema.attributes->push_back(withValues({" ", ""}));
    Attribute blankPattern;
    blankPattern.hasRegexValidation = true;
    blankPattern.regexValidation = QStringLiteral("   ");
    schema.attributes->push_back(blankPattern);
    Attribute trailing;
    trailing.hasRegexValidation = true;
    // The space at the end is part of the pattern and must survive; only a pattern made of nothing
    // but spaces is dropped.
    trailing.regexValidation = QStringLiteral("^x+ ");
    schema.attributes->push_back(trailing);
    Attribute hidden = withValues({"kept"});
    hidden.hasAcceptedValues = false;  // "Regex validation" was ticked instead
    hidden.hasRegexValidation = true;
    hidden.regexValidation = QStringLiteral("y");
    schema.attributes->push_back(hidden);

    cleanupAttributes(schema);
    const auto& a = *schema.attributes;
    EXPECT_EQ(a[0].acceptedValues, (QStringList{" a", "a"}));
    EXPECT_FALSE(a[1].hasAcceptedValues);
    EXPECT_FALSE(a[1].acceptedValues);
    EXPECT_FALSE(a[2].hasRegexValidation);

    // The cleaned model and what is sent differ on purpose in the checks below: a switched-off
    // list goes out as an empty array and a switched-off pattern as an empty text, not as missing
    // keys.
    const auto sent = definitionOf(schema).toJson().at("attributes");
    EXPECT_EQ(sent[0].at("accepted_values"), rest::Json::array({" a", "a"}));
    EXPECT_EQ(sent[1].at("accepted_values"), rest::Json::array());
    EXPECT_EQ(sent[2].at("regex_validation"), "");
    EXPECT_EQ(sent[3].at("regex_validation"), "^x+ ");
    EXPECT_EQ(sent[4].at("accepted_values"), rest::Json::array());  // kept in the model, not sent
    EXPECT_EQ(a[4].acceptedValues, QStringList{"kept"});
    // A fresh attribute has the type "string", whereas a description that was never set is left
    // out altogether.
    EXPECT_EQ(sent[0].at("type"), "string");
    EXPECT_FALSE(sent[0].contains("description"));
}

class SchemaAdminTest : public AdminTest {
protected:
    // Returns once the first load is over, which accounts for one GET of the schemas in the
    // request log.
    SchemaManagementPage* openPage()
    {
        auto* page = new SchemaManagementPage(services(), &window);
        page->show();
        EXPECT_TRUE(waitUntil([&] { return page->list().state() == LoadState::loaded; }));
        return page;
    }
    static QStringList names(SchemaManagementPage* page)
    {
        QStringList out;
        for (TableRow* row : page->listView()->rows()) {
            out << row->cells().value(0);
        }
        return out;
    }
    // Emits the row's own signal in place of a mouse click, then waits for the dialog. If no row
    // has the name, nothing opens and the result is null.
    SchemaDialog* openRow(SchemaManagementPage* page, const QString& name)
    {
        for (TableRow* row : page->listView()->rows()) {
            if (row->cells().value(0) == name) {
                emit row->clicked();
            }
        }
        return dialogOf<SchemaDialog>();
    }
};

TEST_F(SchemaAdminTest, ListsEverySchemaMostRecentlyModifiedFirst)
{
    signInAs(seed::kScopeAdmin);
    auto* page = openPage();
    EXPECT_EQ(names(page), (QStringList{"Legacy", "Measurement"}));  // the deprecated one too
    // Without this parameter in the query the list could not be relied on to contain the
    // deprecated schema.
    EXPECT_TRUE(
        requests("GET", QStringLiteral("/api/v3/schemas")).first().rawQuery.contains("include_deprecated=true"));
    server().faults().failNext("GET", QStringLiteral("/api/v3/schemas"), 500);
    page->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->list().state() == LoadState::failed; }));
    // Only the beginning is compared; the text after it is left open.
    EXPECT_TRUE(page->listView()->errorText().startsWith(QStringLiteral("Error: ")));
}

TEST_F(SchemaAdminTest, AnUnchangedEditKeepsWhatTheEditorDoesNotShow)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    for (const QString& name : {QStringLiteral("Measurement"), QStringLiteral("Legacy")}) {
        // Saving the first schema refreshes the list, and the rows of the second round are read
        // from it.
        ASSERT_TRUE(waitUntil([&] { return page->list().state() == LoadState::loaded; }));
        auto* dialog = openRow(page, name);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit Schema: ") + name);
        // The dialog may be deleted once it closes. The pointer then turns null, and the wait
        // accepts either a deleted or a hidden dialog.
        QPointer<SchemaDialog> alive(dialog);
        dialog->submitButton()->click();
        // If the dialog stays open, the snack bar text in the message tells why the save was
        // refused.
        ASSERT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }))
            << name.toStdString() << " " << snackText().toStdString();
    }
    const auto patches = requests("PATCH", QStringLiteral("/api/v3/schemas/") + seed::kMeasurementSchema);
    ASSERT_EQ(patches.size(), 1);
    const auto body = patches.first().json();
    // Nothing was changed, so the flag must not be sent along with the definition.
    EXPECT_FALSE(body.contains("deprecated"));
    const auto& attrs = body.at("schema").at("attributes");
    // Stops the test before the indexes below could run past the end.
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].at("description"), "Sample name");
    EXPECT_EQ(attrs[1].at("regex_validation"), R"(^-?\d+(\.\d+)?$)");
    EXPECT_EQ(attrs[2].at("accepted_values"), rest::Json::array({"cryostat-A", "cryostat-B"}));
    // Checked in the server's state after its save. "string_array" is not the type a new attribute
    // gets, so an editor that rebuilt the attribute from its visible fields would have lost it.
    const auto* legacy = state().schema(seed::kLegacySchema);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->attributes.first().type, QStringLiteral("string_array"));
    EXPECT_TRUE(legacy->restrictAttributes);
    EXPECT_EQ(state().schema(seed::kMeasurementSchema)->attributes.first().description,
              std::optional<QString>(QStringLiteral("Sample name")));
}

TEST_F(SchemaAdminTest, CreatesASchemaWithANewAttribute)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    page->findChild<QToolButton*>(QStringLiteral("addButton"))->click();
    auto* dialog = dialogOf<SchemaDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add New Schema"));
    EXPECT_FALSE(dialog->deleteButton());
    dialog->nameField()->setText(QStringLiteral("Magnet"));
    dialog->newAttributeButton()->click();
    // The attribute's fields appear only after the click, so they are looked up again until they
    // exist.
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QLineEdit*>(QStringLiteral("attributeName")); }));
    // Typed key by key, because QLineEdit emits textEdited for typing but not for setText.
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("attributeName")), QStringLiteral("field"));
    dialog->findChild<QCheckBox*>(QStringLiteral("acceptedValues"))->click();
    // Ticking the box on an attribute without values brings up one empty field.
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QLineEdit*>(QStringLiteral("acceptedValue")); }));
    auto* value = dialog->findChild<QLineEdit*>(QStringLiteral("acceptedValue"));
    QTest::keyClicks(value, QStringLiteral("1 T"));
    QTest::keyClick(value, Qt::Key_Return);
    // Return in a filled field adds the next empty one, which gives two fields for one value.
    ASSERT_TRUE(
        waitUntil([&] { return dialog->findChildren<QLineEdit*>(QStringLiteral("acceptedValue")).size() == 2; }));
    // The spare empty value is part of the model while editing. The request further down holds
    // only "1 T", since submitting drops blank values.
    EXPECT_EQ((*dialog->schema().attributes)[0].acceptedValues, (QStringList{"1 T", ""}));
    // Ticking the pattern hides the values but keeps them; ticking back shows them again.
    dialog->findChild<QCheckBox*>(QStringLiteral("regexValidation"))->click();
    // findChildren also returns hidden widgets, so this waits until the fields are gone from the
    // dialog and not merely out of sight.
    ASSERT_TRUE(waitUntil([&] { return dialog->findChildren<QLineEdit*>(QStringLiteral("acceptedValue")).isEmpty(); }));
    dialog->findChild<QCheckBox*>(QStringLiteral("acceptedValues"))->click();
    ASSERT_TRUE(
        waitUntil([&] { return !dialog->findChildren<QLineEdit*>(QStringLiteral("acceptedValue")).isEmpty(); }));

    dialog->submitButton()->click();
    // This waits for the request only; the refreshed list is awaited separately at the end.
    ASSERT_TRUE(waitUntil([&] { return !requests("POST", QStringLiteral("/api/v3/schemas")).isEmpty(); }));
    const auto body = requests("POST", QStringLiteral("/api/v3/schemas")).first().json();
    EXPECT_EQ(body.at("name"), "Magnet");
    EXPECT_EQ(body.at("description"), "");
    EXPECT_EQ(body.at("schema").at("attributes")[0].at("accepted_values"), rest::Json::array({"1 T"}));
    EXPECT_EQ(body.at("schema").at("attributes")[0].at("name"), "field");
    // The list puts the most recently modified schema first, so the new one must arrive in the top
    // row.
    ASSERT_TRUE(waitUntil([&] { return names(page).value(0) == QLatin1String("Magnet"); }));
}

TEST_F(SchemaAdminTest, AFailedCreateKeepsTheDialogAndStillRefreshes)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    // Opened directly instead of through the add button, with the page as parent. dialogOf still
    // finds it, because findChildren searches the window's descendants at every depth.
    openSchemaDialog(
        services(), page, [page] { page->updateSchemaList(); }, std::nullopt);
    auto* dialog = dialogOf<SchemaDialog>();
    server().faults().failNext("POST", QStringLiteral("/api/v3/schemas"), 422, R"({"detail":"name: too short"})");
    dialog->submitButton()->click();
    // The server's "detail" is shown as it is, with no text before it, unlike a failed deletion.
    ASSERT_TRUE(waitUntil([&] { return snackText() == QLatin1String("name: too short"); }));
    EXPECT_TRUE(dialog->isVisible());
    // The first GET is the page's own load, the second comes from the callback, which is called
    // here although the creation failed.
    EXPECT_TRUE(waitUntil([&] { return requests("GET", QStringLiteral("/api/v3/schemas")).size() == 2; }));
}

TEST_F(SchemaAdminTest, DeletingAsksFirst)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    auto* dialog = openRow(page, QStringLiteral("Legacy"));
    // Checks both pointers, as the next line uses the button.
    ASSERT_TRUE(dialog && dialog->deleteButton());
    dialog->deleteButton()->click();
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Cancel")));
    sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // no request may go out
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v3/schemas/") + seed::kLegacySchema).isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    // Applies to one DELETE only: the first confirmed attempt is refused, the second goes through.
    server().faults().failNext("DELETE", QStringLiteral("/api/v3/schemas/") + seed::kLegacySchema, 409,
                               R"({"detail":"in use"})");
    dialog->deleteButton()->click();
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QLatin1String("Failed to delete schema: in use"); }));
    // The dialog has to survive the refusal for this second attempt.
    dialog->deleteButton()->click();
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Delete")));
    // The earlier failure text may still be showing, so the test waits for the new one.
    ASSERT_TRUE(waitUntil([&] { return snackText() == QLatin1String("Schema deleted successfully"); }));
    // The page reloads after the deletion, so its rows are awaited, while the server's state can
    // be read directly.
    EXPECT_TRUE(waitUntil([&] { return names(page) == QStringList{"Measurement"}; }));
    EXPECT_FALSE(state().schema(seed::kLegacySchema));
}

}  // namespace
}  // namespace sondrix::ui::admin::testing
