// The users-and-groups page, the user list and the user dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "admin_fixture.h"
#include "ui/admin/group_admin.h"
#include "ui/admin/selection_controls.h"
#include "ui/admin/user_admin.h"

namespace sondrix::ui::admin::testing {
namespace {

// Exercises the admin pages for users and groups, and the dialog that adds, edits and deletes an
// account, against a test server whose state, request log and faults the tests reach directly.
// Each test signs in first, opens a page or dialog, drives its widgets and then compares what was
// shown, sent or stored. The dialog reports a finished change through a callback, which most
// submitting tests count in refreshed. They wait for that count before reading the log or the
// state, since the calls complete only while events are processed. A fault has to be queued before
// the action it is meant to hit.
class UserAdminTest : public AdminTest {
protected:
    // Returns only after the list has loaded, so callers can read rows at once. It uses EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value; a timeout is
    // reported and the page is still returned. The window is the page's parent and owns it.
    UserManagementPage* openPage()
    {
        auto* page = new UserManagementPage(services(), &window);
        page->show();
        EXPECT_TRUE(waitUntil([&] { return page->list().state() == LoadState::loaded; }));
        return page;
    }
    // Reads the first cell of each row in display order, so a comparison with the result checks
    // both which accounts are shown and how they are sorted.
    static QStringList subs(UserManagementPage* page)
    {
        QStringList out;
        for (TableRow* row : page->listView()->rows()) {
            out << row->cells().value(0);
        }
        return out;
    }
    // Gives an empty list when no row has this sub. Reading a cell of it with value() then yields
    // an empty string rather than an out-of-range access, so the comparison fails without a crash.
    static QStringList cellsOf(UserManagementPage* page, const QString& sub)
    {
        for (TableRow* row : page->listView()->rows()) {
            if (row->cells().value(0) == sub) {
                return row->cells();
            }
        }
        return {};
    }
    // Fetches the accounts through the API and opens the dialog on the matching record, as a click
    // on a row would need it. It waits for both scopes and groups, because their selectors are
    // filled by separate loads and a tap on an entry needs the entry to be there. The wait tests
    // the pointer first, so a sub that matches nothing ends in a failed expectation.
    UserDialog* openUser(const QString& sub)
    {
        const auto users = runTask(api().getUsersV3());
        for (const auto& u : users) {
            if (u->sub == sub) {
                openAddUserDialog(
                    services(), &window, [this] { ++refreshed; }, u);
            }
        }
        auto* dialog = dialogOf<UserDialog>();
        EXPECT_TRUE(dialog);
        EXPECT_TRUE(waitUntil([&] { return dialog && !dialog->scopesLoading() && !dialog->groupsLoading(); }));
        return dialog;
    }
    // Counts runs of the dialog's callback. GoogleTest builds a new fixture for each test, so it
    // starts at 0 every time.
    int refreshed = 0;
};

TEST_F(UserAdminTest, TheListShowsEveryAccountNewestFirstAndSearchesNamesAndAddresses)
{
    signInAs(seed::kAdmin);
    auto* page = openPage();
    EXPECT_EQ(subs(page),
              (QStringList{seed::kCarol, seed::kBob, seed::kAlice, seed::kScopeAdmin, seed::kAdmin, seed::kSuperuser}));
    // Cells 3 to 5 are compared together: carol has an empty cell 3, which is also why the search
    // for "@" below leaves her out.
    EXPECT_EQ(cellsOf(page, seed::kCarol).mid(3, 3), (QStringList{"", "true", ""}));
    EXPECT_EQ(cellsOf(page, seed::kScopeAdmin).value(5), QStringLiteral("scopeAdmin"));
    EXPECT_EQ(cellsOf(page, seed::kBob).value(4), QStringLiteral("false"));
    // The upper-case search finds lower-case names, so matching ignores case. The last case
    // empties the field and must bring back all six rows in their first order.
    const struct {
        const char* search;
        QStringList shown;
    } cases[] = {
        {"ADMIN", {seed::kScopeAdmin, seed::kAdmin}},  // by sub and name, not by role
        {"@", {seed::kBob, seed::kAlice, seed::kScopeAdmin, seed::kAdmin, seed::kSuperuser}},
        {"curie", {seed::kCarol}},
        {"", {seed::kCarol, seed::kBob, seed::kAlice, seed::kScopeAdmin, seed::kAdmin, seed::kSuperuser}},
    };
    for (const auto& c : cases) {
        page->searchField()->setText(QString::fromUtf8(c.search));
        EXPECT_EQ(subs(page), c.shown) << c.search;
    }
    // One request after four searches shows that the field filters the rows already held and does
    // not ask the server again.
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v3/users")).size(), 1);
}

TEST_F(UserAdminTest, AFailedLoadIsShownAndLoggedOnce)
{
    signInAs(seed::kAdmin);
    // Queued before the page exists, since the page sends its request without further prompting.
    // The page is then built by hand because openPage() waits for the loaded state, which this
    // load never reaches.
    server().faults().failNext("GET", QStringLiteral("/api/v3/users"), 500, R"({"detail":"down"})");
    auto* page = new UserManagementPage(services(), &window);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->list().state() == LoadState::failed; }));
    EXPECT_EQ(page->listView()->errorText(), QStringLiteral("Error while loading users."));
    for (const char* text : {"a", "ab", ""}) {
        page->searchField()->setText(QString::fromUtf8(text));  // each edit redraws the list area
        page->repaint();
    }
    // The text ends in a colon here and in a full stop on screen, so this counts only the log
    // entry. Three edits and repaints must not add another: logging belongs to the failed load,
    // not to drawing the error.
    EXPECT_EQ(appLog().count(QStringLiteral("Error while loading users: ")), 1);
}

TEST_F(UserAdminTest, TheTabsAndTheRoleDecideTheDeleteButtons)
{
    signInAs(seed::kSuperuser);
    UsersAndGroupsManagementPage tabs(services(), &window);
    ASSERT_EQ(tabs.tabs()->count(), 2);
    EXPECT_TRUE(tabs.tabs()->tabText(0).endsWith(QStringLiteral("Users")));
    EXPECT_TRUE(tabs.tabs()->tabText(1).endsWith(QStringLiteral("Groups")));
    EXPECT_EQ(tabs.tabs()->currentIndex(), 0);
    EXPECT_TRUE(qobject_cast<GroupManagementPage*>(tabs.tabs()->widget(1)));

    EXPECT_TRUE(openUser(seed::kAlice)->deleteButton());
    // An empty optional in place of a user opens the dialog for a new account, which has nothing
    // to delete and so gets no delete button.
    openAddUserDialog(
        services(), &window, [] {}, std::nullopt);
    EXPECT_FALSE(dialogOf<UserDialog>()->deleteButton());
}

TEST_F(UserAdminTest, SubmitChecksTheFieldsFirst)
{
    signInAs(seed::kAdmin);
    openAddUserDialog(
        services(), &window, [] {}, std::nullopt);
    auto* dialog = dialogOf<UserDialog>();
    // The second and third cases sit on either side of the limits: 3 and 4 characters for the
    // username, 5 and 6 for the password, and a last address part of one letter and of two. An
    // empty field reports that it is required, not that it is too short.
    const struct {
        const char* username;
        const char* email;
        const char* password;
        const char* usernameError;
        const char* emailError;
        const char* passwordError;
    } cases[] = {
        {"", "", "", "Username is required", "Email is required", "Password is required"},
        {"abc", "a@b.c", "12345", "Username must be at least 4 characters", "Please enter a valid email address",
         "Password must be at least 6 characters"},
        {"abcd", "a@b.co", "123456", "", "", ""},
    };
    for (const auto& c : cases) {
        dialog->field(QStringLiteral("Username"))->setText(QString::fromUtf8(c.username));
        dialog->field(QStringLiteral("Email"))->setText(QString::fromUtf8(c.email));
        dialog->field(QStringLiteral("Password"))->setText(QString::fromUtf8(c.password));
        const UserFieldErrors errors = dialog->controller().validate();
        // A field without an error holds no value, which value_or turns into the empty string the
        // table uses for "no error".
        EXPECT_EQ(errors.username.value_or(QString()), QString::fromUtf8(c.usernameError));
        EXPECT_EQ(errors.email.value_or(QString()), QString::fromUtf8(c.emailError));
        EXPECT_EQ(errors.password.value_or(QString()), QString::fromUtf8(c.passwordError));
    }
    // Email and password keep the valid values of the last case, so the username is the only thing
    // that can stop this submit.
    dialog->field(QStringLiteral("Username"))->setText(QStringLiteral("abc"));
    dialog->submitButton()->click();
    EXPECT_EQ(dialog->fieldError(QStringLiteral("Username")), QStringLiteral("Username must be at least 4 characters"));
    // An absent request gives nothing to wait for, so events run for a fixed time in which a
    // wrongly sent one would reach the log.
    sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // no request may go out
    EXPECT_TRUE(requests("POST", QStringLiteral("/api/v3/users")).isEmpty());
}

TEST_F(UserAdminTest, CreatesAUserOnceWithGroupsAndScopes)
{
    signInAs(seed::kAdmin);
    openAddUserDialog(
        services(), &window, [this] { ++refreshed; }, std::nullopt);
    auto* dialog = dialogOf<UserDialog>();
    // Both selectors must have their entries before they are tapped below.
    ASSERT_TRUE(waitUntil([&] { return !dialog->scopesLoading() && !dialog->groupsLoading(); }));
    EXPECT_EQ(dialog->field(QStringLiteral("Password"))->echoMode(), QLineEdit::Password);
    dialog->findChild<QToolButton*>(QStringLiteral("passwordVisibility"))->click();
    EXPECT_EQ(dialog->field(QStringLiteral("Password"))->echoMode(), QLineEdit::Normal);
    dialog->field(QStringLiteral("Username"))->setText(QStringLiteral("dave"));
    dialog->field(QStringLiteral("First Name"))->setText(QStringLiteral("Dave"));
    dialog->field(QStringLiteral("Email"))->setText(QStringLiteral("dave@example.org"));
    dialog->field(QStringLiteral("Password"))->setText(QStringLiteral("hunter22"));
    auto* groups = dialog->groupSection()->findChild<CheckListSelector*>();
    ASSERT_TRUE(groups);
    groups->setMenuOpen(true);
    groups->tapEntry(QStringLiteral("Physics"));
    groups->tapEntry(QStringLiteral("Federated staff (federated)"));  // locked here
    auto* scopes = dialog->scopeSection()->findChild<CheckListSelector*>();
    ASSERT_TRUE(scopes);
    scopes->setMenuOpen(true);
    scopes->tapEntry(QStringLiteral("Sensor Tests"));

    dialog->submitButton()->click();
    // The second click comes before any event is processed, so the first submit is still under
    // way. The size check below proves that it sends no second request.
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    const auto created = requests("POST", QStringLiteral("/api/v3/users"));
    ASSERT_EQ(created.size(), 1);
    // The role was left alone, so the request must not name one.
    EXPECT_FALSE(created.first().json().contains("role"));
    EXPECT_EQ(created.first().json().at("sub"), "dave");
    // Memberships are read from the server's state once the callback has run, so they must be
    // stored by then. The tap on the locked federated group must have had no effect.
    EXPECT_TRUE(state().group(seed::kPhysicsGroup)->users.contains(QStringLiteral("dave")));
    EXPECT_FALSE(state().group(seed::kFederatedGroup)->users.contains(QStringLiteral("dave")));
    EXPECT_TRUE(state().scope(seed::kSensorScope)->users.contains(QStringLiteral("dave")));
    // The password typed above must not reach the log, not even as part of a logged request.
    EXPECT_FALSE(appLog().contains(QLatin1String("hunter22")));
}

TEST_F(UserAdminTest, EditingOnlyTheRoleSendsTheRoleAndTheEnabledFlag)
{
    signInAs(seed::kAdmin);
    auto* dialog = openUser(seed::kAlice);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit User: alice"));
    // field() gives null for a field the dialog does not have: an existing account offers neither
    // its username nor its password for editing.
    EXPECT_FALSE(dialog->field(QStringLiteral("Username")));
    EXPECT_FALSE(dialog->field(QStringLiteral("Password")));
    dialog->field(QStringLiteral("Email"))->clear();  // an empty address is not sent
    const int index = dialog->roleBox()->findText(QStringLiteral("scopeAdmin"));
    dialog->roleBox()->setCurrentIndex(index);
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // test emits it to stand in for the pick.
    emit dialog->roleBox()->activated(index);
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    const auto patch = requests("PATCH", QStringLiteral("/api/v3/users/alice"));
    ASSERT_EQ(patch.size(), 1);
    // The box shows "scopeAdmin" while the request carries "scope_admin". The enabled flag goes
    // along although it was not changed; the cleared email is left out, so the stored address
    // below survives.
    EXPECT_EQ(patch.first().json(), (devserver::Json{{"role", "scope_admin"}, {"is_enabled", true}}));
    EXPECT_EQ(state().user(seed::kAlice)->email, std::optional<QString>(QStringLiteral("alice@example.org")));
    // Nothing changed in groups or scopes.
    EXPECT_TRUE(requests("POST", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup + "/users").isEmpty());
    EXPECT_TRUE(requests("PUT", QStringLiteral("/api/v2/scope/assign_members/")).isEmpty());
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v2/scope/remove_members/")).isEmpty());
}

TEST_F(UserAdminTest, AdministratorsGetNoScopeChoiceAndNoScopeCalls)
{
    signInAs(seed::kSuperuser);
    auto* dialog = openUser(seed::kAlice);
    auto* scopes = dialog->scopeSection()->findChild<CheckListSelector*>();
    ASSERT_TRUE(scopes);
    scopes->setMenuOpen(true);
    // Changes the scope choice before the role changes, so the dialog holds a pending change that
    // the switch to administrator has to drop. Without this tap the two checks for empty logs at
    // the end would prove little.
    scopes->tapEntry(QStringLiteral("Sensor Tests"));
    const int index = dialog->roleBox()->findText(QStringLiteral("admin"));
    dialog->roleBox()->setCurrentIndex(index);
    emit dialog->roleBox()->activated(index);
    // The note replaces the choice of scopes, so the selector found earlier must not be used from
    // here on.
    EXPECT_TRUE(dialog->scopeSection()->findChild<QLabel*>(QStringLiteral("allScopesNote")));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    EXPECT_TRUE(requests("PUT", QStringLiteral("/api/v2/scope/assign_members/")).isEmpty());
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v2/scope/remove_members/")).isEmpty());
}

TEST_F(UserAdminTest, GroupChangesAreTheDifferenceAdditionsFirst)
{
    signInAs(seed::kSuperuser);
    // Added to the server before the dialog opens, because the dialog reads the groups only while
    // it loads. The last character of the uid names the group: "...e1" becomes "Extra 1".
    for (const char* uid : {"55555555-0000-4000-8000-0000000000e1", "55555555-0000-4000-8000-0000000000e2"}) {
        state().groups.append({QString::fromLatin1(uid),
                               QStringLiteral("Extra ") + QString::fromLatin1(uid).right(1),
                               std::nullopt,
                               false,
                               1,
                               1,
                               {},
                               {}});
    }
    auto* dialog = openUser(seed::kAlice);
    EXPECT_EQ(dialog->controller().groupUidsAtOpening, QStringList{seed::kPhysicsGroup});
    auto* groups = dialog->groupSection()->findChild<CheckListSelector*>();
    ASSERT_TRUE(groups);
    groups->setMenuOpen(true);
    // Tapped as 2 before 1, so that the expected order can tell the order of choice from an order
    // by name or uid. The tap on Physics, which alice is already in, takes her out of it.
    groups->tapEntry(QStringLiteral("Extra 2"));
    groups->tapEntry(QStringLiteral("Extra 1"));
    groups->tapEntry(QStringLiteral("Physics"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    QStringList calls;
    for (const auto& r : server().requestLog().entries()) {
        if (r.rawPath.startsWith("/api/v3/usergroups/") && r.rawPath.endsWith("/users") && r.method != "GET") {
            // The path prefix is 19 characters long and a uid 36, so mid(19, 36) cuts out the uid
            // and right(2) keeps its end: "POST e2" for the second extra group. Reads were skipped
            // above, leaving the changes in the order they were sent.
            calls << QString::fromLatin1(r.method + " " + r.rawPath.mid(19, 36).right(2));
        }
    }
    EXPECT_EQ(calls, (QStringList{"POST e2", "POST e1", "DELETE 01"}));
}

TEST_F(UserAdminTest, AFailedSubmitKeepsTheDialogAndShowsTheError)
{
    signInAs(seed::kAdmin);
    auto* dialog = openUser(seed::kBob);
    // Set after openUser(), so that it hits the update and leaves the loading of the dialog alone.
    server().faults().failNext("PATCH", QStringLiteral("/api/v3/users/bob"), 500);
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackText().startsWith(QLatin1String("Error updating user: ")); }));
    EXPECT_TRUE(dialog->isVisible());
    // The button must be usable again after the failure, so that the user can retry with the input
    // still there. The callback must not have run, as nothing was changed.
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_EQ(refreshed, 0);
}

TEST_F(UserAdminTest, DeletingAsksFirst)
{
    signInAs(seed::kAdmin);
    auto* dialog = openUser(seed::kBob);
    dialog->deleteButton()->click();
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Cancel")));
    sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // no request may go out
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v3/users/bob")).isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    dialog->deleteButton()->click();
    auto* box = dialog->findChild<QDialog*>(QStringLiteral("confirmDialog"));
    // The box may appear only after events have run, so each poll looks it up again and stores
    // what it finds; the wait ends once that is not null.
    ASSERT_TRUE(waitUntil([&] { return (box = dialog->findChild<QDialog*>(QStringLiteral("confirmDialog"))); }));
    EXPECT_TRUE(box->findChild<QLabel*>() != nullptr);
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    EXPECT_FALSE(state().user(seed::kBob));
}

}  // namespace
}  // namespace sondrix::ui::admin::testing
