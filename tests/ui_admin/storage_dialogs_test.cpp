// The bucket and resource dialogs: their rules, what they send, and how failures show; the secret key never
// reaches a log or an error text.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "admin_fixture.h"
#include "ui/admin/admin_cells.h"
#include "ui/admin/scope_admin.h"
#include "ui/admin/storage_dialogs.h"

namespace sondrix::ui::admin::testing {
namespace {

TEST(StorageRules, BucketNames)
{
    // Each case names the one message expected, and no value means the name is valid. Both length
    // limits are inclusive: 63 passes, while 2 and 64 fail. An empty name gets its own message
    // instead of the one about length, and blanks are not trimmed, so " abc" is refused for its
    // characters.
    const struct {
        QString name;
        std::optional<QString> error;
    } cases[] = {
        {QString(), QStringLiteral("Please enter a bucket name")},
        {QStringLiteral("ab"), QStringLiteral("Bucket name must be 3-63 characters long")},
        {QString(63, QLatin1Char('a')), std::nullopt},
        {QString(64, QLatin1Char('a')), QStringLiteral("Bucket name must be 3-63 characters long")},
        {QStringLiteral("Abc"), QStringLiteral("Use only lowercase letters, numbers, and dashes")},
        {QStringLiteral("a b"), QStringLiteral("Use only lowercase letters, numbers, and dashes")},
        {QStringLiteral(" abc"), QStringLiteral("Use only lowercase letters, numbers, and dashes")},
        {QStringLiteral("a--b"), QStringLiteral("Double dashes are not allowed")},
        {QStringLiteral("-ab"), QStringLiteral("Bucket name cannot start or end with a dash")},
        {QStringLiteral("ab-"), QStringLiteral("Bucket name cannot start or end with a dash")},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("a-1"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bucketNameError(c.name), c.error) << c.name.toStdString();
    }
}

TEST(StorageRules, ResourceNames)
{
    // Tests both sides of each limit: 4 and 101 fail, 5 and 100 pass.
    const struct {
        int length;
        bool valid;
    } cases[] = {{0, false}, {4, false}, {5, true}, {100, true}, {101, false}};
    for (const auto& c : cases) {
        const auto error = resourceNameError(QString(c.length, QLatin1Char('r')));
        EXPECT_EQ(!error.has_value(), c.valid) << c.length;
        // For an empty name only the refusal is checked and not its wording.
        if (error && c.length > 0) {
            EXPECT_EQ(*error, QStringLiteral("Name must be between 5 and 100 characters"));
        }
    }
}

class StorageDialogTest : public AdminTest {
protected:
    ResourceDialog* openResourceDialog(std::function<void()> onSubmitted = [] {})
    {
        openAddResourceDialog(services(), &window, std::move(onSubmitted));
        return dialogOf<ResourceDialog>();
    }
    // Fills in a valid resource but leaves the type and the public setting at their defaults.
    // Fields are found by their visible label, so renaming a label breaks this helper. The secret
    // has a distinctive value that other tests search for in messages and in the log.
    static void fill(ResourceDialog* d, const QString& region = {})
    {
        d->field(QStringLiteral("Name"))->setText(QStringLiteral("Second store"));
        d->field(QStringLiteral("Endpoint"))->setText(QStringLiteral("http://127.0.0.1:9000"));
        d->field(QStringLiteral("Region (Optional)"))->setText(region);
        d->field(QStringLiteral("Access Key"))->setText(QStringLiteral("access-1"));
        d->field(QStringLiteral("Secret Key"))->setText(QStringLiteral("S3CR3T-value"));
    }
};

TEST_F(StorageDialogTest, ResourceRulesShowUnderTheFieldsAndNothingIsSent)
{
    signInAs(seed::kSuperuser);
    auto* dialog = openResourceDialog();
    EXPECT_EQ(dialog->field(QStringLiteral("Secret Key"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->field(QStringLiteral("Access Key"))->echoMode(), QLineEdit::Normal);
    // Four characters, one below the minimum, while the other required fields stay empty. All the
    // errors must appear after a single Submit, not one at a time.
    dialog->field(QStringLiteral("Name"))->setText(QStringLiteral("abcd"));
    dialog->submitButton()->click();
    EXPECT_EQ(dialog->fieldError(QStringLiteral("Name")), QStringLiteral("Name must be between 5 and 100 characters"));
    EXPECT_EQ(dialog->fieldError(QStringLiteral("Endpoint")), QStringLiteral("Please enter an endpoint"));
    EXPECT_EQ(dialog->fieldError(QStringLiteral("Access Key")), QStringLiteral("Please enter an access key"));
    EXPECT_EQ(dialog->fieldError(QStringLiteral("Secret Key")), QStringLiteral("Please enter a secret key"));
    // The region is optional, so leaving it empty gives no error.
    EXPECT_EQ(dialog->fieldError(QStringLiteral("Region (Optional)")), QString());
    sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // no request may go out
    EXPECT_TRUE(requests("POST", QStringLiteral("/api/v2/S3/resource/create/")).isEmpty());
}

TEST_F(StorageDialogTest, AnEmptyRegionIsLeftOutAndABlankOneIsSentAsTyped)
{
    for (const QString& region : {QString(), QStringLiteral(" ")}) {
        // The dialog lives only inside the lambda and is never submitted. The body is used after
        // the dialog is gone, so it must not refer back to its fields.
        rest::S3ResourceCreate body = [&] {
            ResourceDialog dialog(
                services(), [] {}, &window);
            fill(&dialog, region);
            dialog.typeBox()->setCurrentIndex(dialog.typeBox()->findText(QStringLiteral("SWIFT")));
            return dialog.buildBody();
        }();
        const auto json = body.toJson();
        // An empty region has no key in the JSON at all, while a single blank counts as input and
        // is sent unchanged.
        EXPECT_EQ(json.contains("region"), !region.isEmpty());
        if (!region.isEmpty()) {
            EXPECT_EQ(json.at("region"), " ");
        }
        EXPECT_EQ(json.at("type"), "SWIFT");
        EXPECT_EQ(json.at("public"), false);
    }
}

TEST_F(StorageDialogTest, CreatingAResourceIsBusyWhileItRunsAndCallsBack)
{
    signInAs(seed::kSuperuser);
    int submitted = 0;
    auto* dialog = openResourceDialog([&] { ++submitted; });
    // The dialog may be deleted once it closes, and this pointer turns null when that happens. The
    // raw one must not be used after the callback has run.
    QPointer<ResourceDialog> alive(dialog);
    fill(dialog);
    EXPECT_EQ(dialog->typeBox()->currentText(), QStringLiteral("VAD"));
    // The delay holds the answer back so that the busy state can be checked while the request is
    // still open.
    server().faults().delayNext("POST", QStringLiteral("/api/v2/S3/resource/create/"), std::chrono::milliseconds(200));
    dialog->submitButton()->click();
    EXPECT_TRUE(dialog->isSubmitting());
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    // A small busy indicator stands in the button in place of its label.
    EXPECT_TRUE(dialog->busyIndicator()->isBusy());
    EXPECT_TRUE(dialog->busyIndicator()->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->submitButton()->text().isEmpty());
    // The indicator's geometry is relative to its parent widget, so it is compared with the
    // button's own rect and not with its position in the dialog.
    EXPECT_TRUE(dialog->submitButton()->rect().contains(dialog->busyIndicator()->geometry()));
    // The button is disabled, so this click does nothing, and a single request is expected below.
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return submitted == 1; }));
    // Either way of closing is accepted: the dialog may be hidden or already deleted.
    EXPECT_TRUE(waitUntil([&] { return !alive || !alive->isVisible(); }));
    const auto sent = requests("POST", QStringLiteral("/api/v2/S3/resource/create/"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json().at("secret_key"), "S3CR3T-value");
    EXPECT_FALSE(sent.first().json().contains("region"));
}

// A server that quotes the refused input must not carry the secret key into the message or the log.
TEST_F(StorageDialogTest, ARefusedResourceShowsTheMessageWithoutItsSecretKey)
{
    signInAs(seed::kSuperuser);
    auto* dialog = openResourceDialog();
    fill(dialog);
    // The answer repeats the submitted input, secret included, next to the message. The dialog
    // must show the message part and leave the input out.
    server().faults().failNext(
        "POST", QStringLiteral("/api/v2/S3/resource/create/"), 422,
        R"({"detail":[{"loc":"body","msg":"cannot reach the store","input":{"secret_key":"S3CR3T-value"}}]})");
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->errorMessage().isEmpty(); }));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_EQ(dialog->submitButton()->text(), QStringLiteral("Submit"));  // the label is back
    EXPECT_FALSE(dialog->busyIndicator()->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(dialog->errorMessage().contains(QLatin1String("cannot reach the store")))
        << dialog->errorMessage().toStdString();
    // Searches for the first part of the secret only, so a shortened copy would be found as well.
    EXPECT_FALSE(dialog->errorMessage().contains(QLatin1String("S3CR3T"))) << dialog->errorMessage().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    const QString log = appLog();
    // The log must contain the failure itself. Without this check, an empty log would pass the
    // search for the secret.
    EXPECT_TRUE(log.contains(QLatin1String("Failed to create the resource")));
    EXPECT_FALSE(log.contains(QLatin1String("S3CR3T"))) << log.toStdString();

    // A second Submit clears the message while it runs.
    server().faults().delayNext("POST", QStringLiteral("/api/v2/S3/resource/create/"), std::chrono::milliseconds(200));
    dialog->submitButton()->click();
    // Read straight after the click, before the delayed answer can set a new message.
    EXPECT_TRUE(dialog->errorMessage().isEmpty());
}

TEST_F(StorageDialogTest, ANewBucketAppearsInTheScopeDialogWithoutClosingIt)
{
    signInAs(seed::kAdmin);
    openAddScopeDialog(
        services(), &window, [] {}, std::nullopt);
    auto* scopeDialog = dialogOf<ScopeDialog>();
    ASSERT_TRUE(waitUntil([&] { return !scopeDialog->isLoading() && scopeDialog->resourceBox(); }));
    scopeDialog->resourceBox()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is sent by hand to count as a user's
    // choice.
    emit scopeDialog->resourceBox()->activated(0);
    ASSERT_TRUE(waitUntil([&] { return scopeDialog->bucketBox() && !scopeDialog->isLoading(); }));
    // Two buckets are the starting point for the count of three expected after the create.
    EXPECT_EQ(scopeDialog->bucketBox()->count(), 2);
    scopeDialog->findChild<QToolButton*>(QStringLiteral("addBucket"))->click();
    auto* bucketDialog = dialogOf<NewBucketDialog>();
    ASSERT_TRUE(bucketDialog);
    bucketDialog->nameField()->setText(QStringLiteral("Bad Name"));
    bucketDialog->createButton()->click();
    EXPECT_EQ(bucketDialog->nameError(), QStringLiteral("Use only lowercase letters, numbers, and dashes"));
    // Queued after the click with the bad name, which is refused in the dialog and sends nothing.
    // The fault therefore meets the first request with a valid name.
    server().faults().failNext("POST", QStringLiteral("/api/v2/S3/bucket/create/"), 409,
                               R"({"detail":"Bucket exists"})");
    bucketDialog->nameField()->setText(QStringLiteral("magnet-data"));
    bucketDialog->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return bucketDialog->errorMessage() == QLatin1String("Bucket exists"); }));
    bucketDialog->publicBox()->setChecked(true);
    // The same dialog is submitted again after the refusal without typing the name anew, so it has
    // to keep its input.
    bucketDialog->createButton()->click();
    // The box is fetched again on each poll and checked for null, as it may be missing or replaced
    // while the buckets load.
    ASSERT_TRUE(waitUntil([&] { return scopeDialog->bucketBox() && scopeDialog->bucketBox()->count() == 3; }));
    EXPECT_TRUE(scopeDialog->isVisible());
    const auto created = requests("POST", QStringLiteral("/api/v2/S3/bucket/create/"));
    // Two requests, the refused one and the successful one. The bad name added none.
    ASSERT_EQ(created.size(), 2);
    EXPECT_TRUE(created.last().rawQuery.contains("bucket_name=magnet-data"));
    EXPECT_TRUE(created.last().rawQuery.contains("public=true"));
}

}  // namespace
}  // namespace sondrix::ui::admin::testing
