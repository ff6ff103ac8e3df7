// The group list and the group dialog.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "admin_fixture.h"
#include "ui/admin/group_admin.h"
#include "ui/admin/selection_controls.h"

namespace sondrix::ui::admin::testing {
namespace {

class GroupAdminTest : public AdminTest {
protected:
    // The window owns the page. A load that does not finish is recorded as a failure, but the page
    // is returned all the same.
    GroupManagementPage* openPage()
    {
        auto* page = new GroupManagementPage(services(), &window);
        page->show();
        EXPECT_TRUE(waitUntil([&] { return page->list().state() == LoadState::loaded; }));
        return page;
    }
    // The first cell of each row, in the order shown.
    static QStringList names(GroupManagementPage* page)
    {
        QStringList out;
        for (TableRow* row : page->listView()->rows()) {
            out << row->cells().value(0);
        }
        return out;
    }
    // Fetches the groups through the client and opens the dialog with the record that has this
    // uid, then waits until the dialog has loaded its own data. An unknown uid opens nothing:
    // dialogOf then waits in vain, the expectation fails and null is returned. The fetch itself
    // leaves a GET in the request log.
    GroupDialog* openGroup(const QString& uid)
    {
        const auto groups = runTask(api().getUserGroups());
        for (const auto& g : groups) {
            if (g->uid == uid) {
                openAddGroupDialog(
                    services(), &window, [this] { ++refreshed; }, g);
            }
        }
        auto* dialog = dialogOf<GroupDialog>();
        EXPECT_TRUE(dialog);
        EXPECT_TRUE(waitUntil([&] { return dialog && !dialog->isLoading(); }));
        return dialog;
    }
    // Counts the calls of the dialog's callback. Tests wait for it to reach 1 as the sign that a
    // submit or deletion has succeeded.
    int refreshed = 0;
};

TEST_F(GroupAdminTest, TheListSearchesNamesAndDescriptions)
{
    signInAs(seed::kScopeAdmin);
    // Placed straight into the server's state before the page loads, so the first load already
    // brings it. Only its description contains "lab", which the search below relies on.
    state().groups.append({QStringLiteral("55555555-0000-4000-8000-0000000000e1"),
                           QStringLiteral("Chemistry"),
                           QStringLiteral("Wet lab"),
                           false,
                           1'741'170'030'123'000,
                           1'741'170'030'123'000,
                           {},
                           {}});
    auto* page = openPage();
    EXPECT_EQ(names(page), (QStringList{"Chemistry", "Physics", "Federated staff"}));
    EXPECT_EQ(page->listView()->rows().last()->cells().value(2), QStringLiteral("true"));
    // "DEPARTMENT" finds Physics through its description in another letter case, "lab" finds
    // Chemistry through its description, and "staff" finds a name. Each search replaces the one
    // before, so every row also shows that the filter starts from all groups and not from the last
    // result.
    const struct {
        const char* search;
        QStringList shown;
    } cases[] = {{"DEPARTMENT", {"Physics"}},
                 {"lab", {"Chemistry"}},
                 {"staff", {"Federated staff"}},
                 {"", {"Chemistry", "Physics", "Federated staff"}}};
    for (const auto& c : cases) {
        page->searchField()->setText(QString::fromUtf8(c.search));
        // No events are processed between setting the text and reading the rows, so the filter has
        // to act at once.
        EXPECT_EQ(names(page), c.shown) << c.search;
    }
    // The fault has to be set before the refresh sends its request. It hits one request, so the
    // first load above was not affected.
    server().faults().failNext("GET", QStringLiteral("/api/v3/usergroups"), 500);
    page->updateGroupList();
    ASSERT_TRUE(waitUntil([&] { return page->list().state() == LoadState::failed; }));
    EXPECT_EQ(page->listView()->errorText(), QStringLiteral("Error while loading groups."));
    EXPECT_EQ(page->list().all().size(), 3u);  // a failed refresh keeps the lists
}

TEST_F(GroupAdminTest, AFederatedGroupIsReadOnlyApartFromItsScopes)
{
    signInAs(seed::kSuperuser);
    auto* dialog = openGroup(seed::kFederatedGroup);
    EXPECT_TRUE(dialog->findChild<QFrame*>(QStringLiteral("federatedInfo")));
    // The superuser does get a delete button for the Physics group, so it is missing here because
    // of the group and not because of the user.
    EXPECT_FALSE(dialog->deleteButton());
    // The same object name stands for an edit field in an editable group and for a label here; the
    // type given to findChild tells them apart.
    EXPECT_FALSE(dialog->findChild<QLineEdit*>(QStringLiteral("groupName")));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("groupName"))->text(), QStringLiteral("Federated staff"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("memberCount"))->text(), QStringLiteral("0 users"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("noMembers")));
    EXPECT_FALSE(dialog->findChild<GroupUserSearchBar*>());
    auto* scopes = dialog->scopeSection()->findChild<CheckListSelector*>();
    ASSERT_TRUE(scopes);
    scopes->setMenuOpen(true);
    scopes->tapEntry(QStringLiteral("Quantum Lab"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    // The log is read only after the opener was told, when the submit is over. A request missing
    // now was not merely late.
    EXPECT_TRUE(requests("PATCH", QStringLiteral("/api/v3/usergroups/") + seed::kFederatedGroup).isEmpty());
    EXPECT_TRUE(requests("POST", QStringLiteral("/api/v3/usergroups/") + seed::kFederatedGroup + "/users").isEmpty());
    EXPECT_EQ(requests("POST", QStringLiteral("/api/v3/usergroups/") + seed::kFederatedGroup + "/scopes").size(), 1);
    EXPECT_TRUE(state().group(seed::kFederatedGroup)->scopes.contains(seed::kLabScope));
}

TEST_F(GroupAdminTest, CreatesAGroupOnceWithAnEmptyDescription)
{
    signInAs(seed::kScopeAdmin);
    // No group is passed, which makes this a dialog for a new one.
    openAddGroupDialog(
        services(), &window, [this] { ++refreshed; }, std::nullopt);
    auto* dialog = dialogOf<GroupDialog>();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add New Group"));
    dialog->findChild<QLineEdit*>(QStringLiteral("groupName"))->setText(QStringLiteral("Optics"));
    dialog->submitButton()->click();
    // The first click disables the button before it returns, and click() on a disabled button does
    // nothing. Without that, two groups would be created.
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    const auto created = requests("POST", QStringLiteral("/api/v3/usergroups"));
    ASSERT_EQ(created.size(), 1);
    // The description was never filled in, yet the key must be present with an empty text.
    EXPECT_EQ(created.first().json().at("description"), "");
    // The client chooses the uid itself; 36 characters are the text form of a UUID, 32 hex digits
    // and 4 hyphens.
    EXPECT_EQ(created.first().json().at("uid").get<std::string>().size(), 36u);
}

TEST_F(GroupAdminTest, MembersChangeByOneAdditionAndOneRemovalCall)
{
    signInAs(seed::kSuperuser);
    auto* dialog = openGroup(seed::kPhysicsGroup);
    ASSERT_TRUE(dialog->deleteButton());
    auto& c = dialog->controller();
    ASSERT_EQ(c.currentMembers.size(), 2u);  // alice and carol
    // A second request yields separate user records, so the comparison in submit() must go by
    // content and not by object. For an unknown id byId falls back to the first user.
    const auto all = runTask(api().getUsersV3());
    auto byId = [&](const QString& sub) {
        for (const auto& u : all) {
            if (u->sub == sub) {
                return u;
            }
        }
        return all.front();
    };
    // Taking a member out and back in with an equal record is no change.
    const auto alice = c.currentMembers.front();
    c.currentMembers.erase(c.currentMembers.begin());
    // The members are now carol, alice instead of alice, carol, so a mere change of order must not
    // send anything either.
    c.currentMembers.push_back(byId(alice->sub));
    // An empty result means success; otherwise it holds the message to show.
    ASSERT_EQ(runTask(c.submit()), std::nullopt);
    EXPECT_TRUE(requests("POST", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup + "/users").isEmpty());
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup + "/users").isEmpty());

    // From alice and carol to bob, admin and superuser: the three new ones go out in one POST and
    // the two missing ones in one DELETE. The submit before sent neither, so the log holds just
    // these two calls.
    c.currentMembers = {byId(seed::kBob), byId(seed::kAdmin), byId(seed::kSuperuser)};
    ASSERT_EQ(runTask(c.submit()), std::nullopt);
    const auto added = requests("POST", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup + "/users");
    const auto removed = requests("DELETE", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup + "/users");
    ASSERT_EQ(added.size(), 1);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(added.first().json(), devserver::Json::array({"bob", "admin", "superuser"}));
    EXPECT_EQ(removed.first().json(), devserver::Json::array({"alice", "carol"}));
}

TEST_F(GroupAdminTest, AScopeAdministratorMayEditButNotDelete)
{
    signInAs(seed::kScopeAdmin);
    auto* dialog = openGroup(seed::kPhysicsGroup);
    EXPECT_FALSE(dialog->deleteButton());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("groupName"));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("Physics dept"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    const auto patch = requests("PATCH", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup);
    ASSERT_EQ(patch.size(), 1);
    // Only the name was edited, but the request carries the description as well, unchanged from
    // the loaded record.
    EXPECT_EQ(patch.first().json(),
              (devserver::Json{{"name", "Physics dept"}, {"description", "The physics department"}}));
}

TEST_F(GroupAdminTest, AFailedScopeLoadShowsItsTextAndChangesNoScope)
{
    signInAs(seed::kSuperuser);
    // Set before the dialog opens, because opening it is what loads the scopes.
    server().faults().failNext("GET", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup + "/scopes", 500);
    auto* dialog = openGroup(seed::kPhysicsGroup);
    EXPECT_TRUE(dialog->scopeSection()->findChild<QLabel*>(QStringLiteral("scopeError")));
    // The group's real scopes are unknown now. Saving must still succeed, and the failed load must
    // not be taken for a removal of scopes.
    ASSERT_EQ(runTask(dialog->controller().submit()), std::nullopt);
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup + "/scopes").isEmpty());
    EXPECT_TRUE(appLog().contains(QLatin1String("Error retrieving scopes for this group. ")));
}

TEST_F(GroupAdminTest, DeletingAsksFirst)
{
    signInAs(seed::kAdmin);
    auto* dialog = openGroup(seed::kPhysicsGroup);
    dialog->deleteButton()->click();
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Cancel")));
    sondrix::testing::processEventsFor(std::chrono::milliseconds(50));  // no request may go out
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup).isEmpty());
    // Set only after the cancelled attempt, so the first confirmed deletion meets it. The "detail"
    // of the answer becomes the end of the snack bar text.
    server().faults().failNext("DELETE", QStringLiteral("/api/v3/usergroups/") + seed::kPhysicsGroup, 403,
                               R"({"detail":"Not allowed"})");
    dialog->deleteButton()->click();
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QLatin1String("Failed to delete group: Not allowed"); }));
    // A refused deletion leaves the opener alone and the dialog open, so the same button can be
    // pressed again. The fault is used up by then and the next request reaches the server.
    EXPECT_EQ(refreshed, 0);
    dialog->deleteButton()->click();
    ASSERT_TRUE(answerConfirmation(dialog, QStringLiteral("Delete")));
    ASSERT_TRUE(waitUntil([&] { return refreshed == 1; }));
    EXPECT_FALSE(state().group(seed::kPhysicsGroup));
}

}  // namespace
}  // namespace sondrix::ui::admin::testing
