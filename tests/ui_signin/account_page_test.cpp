#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "signin_fixture.h"
#include "support/app_services.h"
#include "ui/account/account_page.h"
#include "ui/account/api_tokens.h"

namespace sondrix::ui::testing {
namespace {

// Searches all levels below the widget, so a test need not know in which row or nested box a text
// sits.
QStringList labelTexts(QWidget* w)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        out << l->text();
    }
    return out;
}

class AccountPageTest : public SignInTest {
protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        // The server has to be chosen before the login, because the login request goes to it.
        useServer(kLocal);
        runTask(api().login(seed::kAlice, kPassword));
    }
};

TEST_F(AccountPageTest, ShowsTheAccountAndChangesTheEmailOnly)
{
    UserAccountPage page(sondrix::testing::processWideServices());
    QSignalSpy shown(&page, &UserAccountPage::userShown);
    // The page starts its own request when it is created; the card exists once this signal has
    // arrived.
    ASSERT_TRUE(shown.wait(10000));
    AccountInfo* card = page.card();
    ASSERT_TRUE(card);
    const QStringList texts = labelTexts(card);
    for (const char* expected : {"Name: ", "User ID: ", "alice", "User Type: ", "user", "Account is enabled: ", "Yes",
                                 "Login Type: ", "username & password"}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(expected))) << expected;
    }
    ASSERT_TRUE(card->changePasswordButton());
    // Asks whether the button would be visible if the card were. The page has not been shown yet,
    // so isVisible() would be false for every widget in it.
    EXPECT_FALSE(card->updateButton()->isVisibleTo(card));

    // A fixed-width value narrower than its cell (the user id) starts where the name's value starts, not
    // centred in its row.
    const auto valueOf = [card](const QString& label) -> QLabel* {
        for (QLabel* l : card->findChildren<QLabel*>()) {
            if (l->text() == label) {
                // The value is found as the other label with the same parent, so this relies on
                // one caption and one value per row.
                for (QLabel* v : l->parentWidget()->findChildren<QLabel*>()) {
                    if (v != l) {
                        return v;
                    }
                }
            }
        }
        return nullptr;
    };
    QLabel* nameValue = valueOf(QStringLiteral("Name: "));
    QLabel* idValue = valueOf(QStringLiteral("User ID: "));
    ASSERT_TRUE(nameValue && idValue);
    // Makes the value narrower than its cell; at full width a centred label and a left-aligned one
    // would start at the same place.
    idValue->setFixedWidth(120);
    page.resize(1100, 800);
    page.show();
    // Positions are valid once the layout has run, which happens while the events from show() are
    // handled.
    QApplication::processEvents();
    EXPECT_EQ(idValue->x(), nameValue->x());

    // Typing and taking the typing back still leaves "Update" offered.
    const QString before = card->emailText()->text();
    // Two edits, so that the text ends as it began but has changed in between.
    card->emailText()->setText(before + QStringLiteral("x"));
    card->emailText()->setText(before);
    EXPECT_TRUE(card->updateButton()->isVisibleTo(card));

    card->emailText()->setText(QStringLiteral("alice@new.example"));
    shown.clear();
    runTask(card->onUpdateInfoClicked());
    const auto* sent = server().requestLog().last("/api/v2/user/me", "PATCH");
    ASSERT_NE(sent, nullptr);
    // The body must hold the address and nothing else, so that an update cannot change other
    // account data. The user is named in the query instead.
    EXPECT_EQ(rest::Json::parse(sent->body.toStdString()), (rest::Json{{"email", "alice@new.example"}}));
    EXPECT_TRUE(QString::fromUtf8(sent->rawQuery).contains(QStringLiteral("username=alice")));
    ASSERT_TRUE(shown.wait(10000));  // fetched again: a new card with the stored address
    // Read through page.card() and not through `card`, which pointed to the card from before the
    // update.
    EXPECT_EQ(page.card()->emailText()->text(), QStringLiteral("alice@new.example"));
    EXPECT_FALSE(page.card()->updateButton()->isVisibleTo(page.card()));
}

TEST_F(AccountPageTest, ThePasswordDialogValidatesThenChangesThePassword)
{
    const rest::UserReadV3 me = runTask(api().getUserMe());
    // Inputs for fields 0, 1 and 2, and the texts expected below fields 0 and 2. An empty error
    // text means no complaint.
    struct Case {
        const char* previous;
        const char* next;
        const char* confirm;
        const char* previousError;
        const char* confirmError;
    };
    // Seven characters are enough and six are not: "abcdefg" in the first row draws no complaint
    // about its length, "abcdef" in the second does. That complaint appears below the confirmation
    // field, as does the one for a mismatch.
    const Case cases[] = {
        {"", "abcdefg", "abcdefg", "This field is required", ""},
        {"old", "abcdef", "abcdef", "", "New password is too short"},
        {"old", "abcdefgh", "abcdefgX", "", "Passwords do not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        ChangePasswordDialog dialog(sondrix::testing::processWideServices(), me);
        dialog.field(0)->setText(QString::fromLatin1(c.previous));
        dialog.field(1)->setText(QString::fromLatin1(c.next));
        dialog.field(2)->setText(QString::fromLatin1(c.confirm));
        runTask(dialog.submit());
        EXPECT_EQ(dialog.error(0)->text(), QString::fromLatin1(c.previousError));
        EXPECT_EQ(dialog.error(2)->text(), QString::fromLatin1(c.confirmError));
        // Checked after each row: input that fails validation must not lead to a request.
        EXPECT_EQ(server().requestLog().last("/api/v2/user/update_password", "PATCH"), nullptr);
    }

    QWidget window;
    // Created with a parent, because the failure message is looked for among the window's labels,
    // where a notice outside the dialog is found too.
    auto* dialog = new ChangePasswordDialog(sondrix::testing::processWideServices(), me, &window);
    dialog->field(0)->setText(QStringLiteral("wrong-password"));
    dialog->field(1)->setText(QStringLiteral("a-new-secret"));
    dialog->field(2)->setText(QStringLiteral("a-new-secret"));
    // open() returns at once, unlike exec(), so the test can go on to submit.
    dialog->open();
    runTask(dialog->submit());
    // A refusal by the server keeps the dialog and its fields, so the user can correct the
    // previous password and try again.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(labelTexts(&window).contains(
        QStringLiteral("Something went wrong. Ensure your previous password is correct and retry.")));

    // Just the previous password is replaced; the same dialog is submitted a second time and now
    // closes.
    dialog->field(0)->setText(kPassword);
    runTask(dialog->submit());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(appLog().contains(QStringLiteral("a-new-secret")));
    runTask(api().login(seed::kAlice, QStringLiteral("a-new-secret")));  // the new password signs in
}

TEST_F(AccountPageTest, TokensAreCreatedShownOnceAndDeleted)
{
    APITokenListWidget list(sondrix::testing::processWideServices());
    QSignalSpy changed(&list, &APITokenListWidget::tokensChanged);
    ASSERT_TRUE(changed.wait(10000));
    // Later counts are compared with this one, so the test does not depend on how many tokens the
    // user already has.
    const std::size_t before = list.tokens().size();

    runTask(list.onNewToken(QString()));  // an empty name asks nothing of the server
    EXPECT_EQ(server().requestLog().last("/api/v3/api-tokens", "POST"), nullptr);

    // The leading space is deliberate: the name is sent as typed, without trimming.
    runTask(list.onNewToken(QStringLiteral(" ci token")));
    ASSERT_TRUE(list.createdDialog());
    const auto* created = server().requestLog().last("/api/v3/api-tokens", "POST");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(rest::Json::parse(created->body.toStdString()), (rest::Json{{"name", " ci token"}}));
    auto* value = list.createdDialog()->findChild<QLabel*>(QStringLiteral("tokenValue"));
    ASSERT_TRUE(value);
    // Cuts off the caption, since the copy button must put just the token on the clipboard.
    const QString shownValue = value->text().mid(QStringLiteral("API Token: ").size());
    EXPECT_TRUE(shownValue.endsWith(QStringLiteral("@") + server().baseUrl()));
    EXPECT_TRUE(labelTexts(list.createdDialog()).contains(QStringLiteral("Note: This dialog is displayed only once.")));
    list.createdDialog()->findChild<QToolButton*>(QStringLiteral("copyToken"))->click();
    EXPECT_EQ(QApplication::clipboard()->text(), shownValue);

    // Creating the token and reloading the list are separate steps, so the new entry may appear
    // later than the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.tokens().size() == before + 1; }, 10000));
    std::size_t index = 0;
    // Searches by name, because the position of a new token in the list is not assumed.
    while (index < list.tokens().size() && list.tokens()[index]->name != QStringLiteral(" ci token")) {
        ++index;
    }
    ASSERT_LT(index, list.tokens().size());
    EXPECT_EQ(lastUsedText(list.tokens()[index]->lastValidated), QStringLiteral("-"));
    runTask(list.deleteToken(index));
    EXPECT_EQ(list.tokens().size(), before);
}

TEST_F(AccountPageTest, TheNameDialogCreatesTheTokenOnOkAndOnReturn)
{
    APITokenListWidget list(sondrix::testing::processWideServices());
    QSignalSpy changed(&list, &APITokenListWidget::tokensChanged);
    ASSERT_TRUE(changed.wait(10000));
    // Looked up at each call: every round opens a dialog of its own, and a kept pointer would
    // outlive the first.
    auto nameDialog = [&] { return list.findChild<QInputDialog*>(QStringLiteral("tokenNameDialog")); };
    // Both ways of confirming have to create exactly one token with the typed name.
    for (const bool byReturn : {false, true}) {
        const QString name = byReturn ? QStringLiteral("by return") : QStringLiteral("by ok");
        const std::size_t before = list.tokens().size();
        list.findChild<QToolButton*>(QStringLiteral("createToken"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return nameDialog() && nameDialog()->isVisible(); }, 5000));
        QInputDialog* ask = nameDialog();
        auto* field = ask->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        field->setText(name);
        if (byReturn) {
            // The key goes to the text field, where the focus is while typing, and not to the
            // button.
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QPushButton* ok = nullptr;
            for (QPushButton* b : ask->findChildren<QPushButton*>()) {
                if (b->text() == QStringLiteral("OK")) {
                    ok = b;
                }
            }
            ASSERT_TRUE(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.createdDialog() != nullptr; }, 10000)) << name.toStdString();
        const auto* created = server().requestLog().last("/api/v3/api-tokens", "POST");
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(rest::Json::parse(created->body.toStdString()), (rest::Json{{"name", name.toStdString()}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.tokens().size() == before + 1; }, 10000));
        EXPECT_TRUE(std::any_of(list.tokens().begin(), list.tokens().end(),
                                [&](const auto& token) { return token->name == name; }));
        list.createdDialog()->accept();
        // Both dialogs must be gone before the next round. Otherwise the lookup could return the
        // old name dialog, and the wait for a created token would end at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.createdDialog() == nullptr && nameDialog() == nullptr; }, 5000));
    }
}

TEST(LastUsed, TimeTextOfAToken)
{
    EXPECT_EQ(lastUsedText(std::nullopt), QStringLiteral("-"));
    // Twelve milliseconds are padded to .012. Microseconds add three more digits when they are not
    // zero, so 12 and 345 give .012345.
    EXPECT_EQ(lastUsedText(rest::UtcDateTime::utc(2021, 3, 4, 8, 30, 0, 12)),
              QStringLiteral("2021-03-04 08:30:00.012Z"));
    EXPECT_EQ(lastUsedText(rest::UtcDateTime::utc(2021, 3, 4, 8, 30, 0, 12, 345)),
              QStringLiteral("2021-03-04 08:30:00.012345Z"));
}

}  // namespace
}  // namespace sondrix::ui::testing
