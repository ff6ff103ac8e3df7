// The scope administration page and the scope dialog against the stand-in server.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "admin_fixture.h"
#include "ui/admin/scope_admin.h"
#include "ui/admin/selection_controls.h"

namespace sondrix::ui::admin::testing {
namespace {

class ScopeAdminTest : public AdminTest {
protected:
    // Sign in before calling this, because the page starts its load by itself. The wait uses
    // EXPECT since ASSERT cannot be used in a function that returns a value, so after a timeout
    // the test is marked failed but still gets the page.
    ScopeManagementPage* openPage()
    {
        auto* page = new ScopeManagementPage(services(), &window);
        page->resize(window.size());
        page->show();
        EXPECT_TRUE(waitUntil([&] { return page->list().state() == LoadState::loaded; }));
        return page;
    }
    // Collects the first cell of each row in display order, so comparing the result with a list
    // checks the sorting as well as the content. A row without cells gives an empty string, as
    // value(0) does not fail on a missing index.
    static QStringList names(ScopeManagementPage* page)
    {
        QStringList out;
        for (TableRow* row : page->listView()->rows()) {
            out << row->cells().value(0);
        }
        return out;
    }
    // Opens the dialog of the page's row with that name, or the create dialog for an empty name.
    ScopeDialog* openDialog(ScopeManagementPage* page, const QString& name = {})
    {
        if (name.isEmpty()) {
            page->findChild<QToolButton*>(QStringLiteral("addButton"))->click();
        } else {
            for (TableRow* row : page->listView()->rows()) {
                if (row->cells().value(0) == name) {
                    // Emitting the signal stands in for a mouse click on the row. A name that no
                    // row has emits nothing, and the missing dialog is then reported below.
                    emit row->clicked();
                }
            }
        }
        auto* dialog = dialogOf<ScopeDialog>();
        EXPECT_TRUE(dialog);
        // The test for null is repeated inside the condition because the EXPECT above does not
        // stop the function.
        EXPECT_TRUE(waitUntil([&] { return dialog && !dialog->isLoading(); }));
        return dialog;
    }
    // Picks an entry the way a user would. The ASSERTs return from this helper alone, so the
    // calling test carries on after a failed choice.
    static void choose(QComboBox* box, const QString& text)
    {
        ASSERT_TRUE(box);
        const int index = box->findText(text);
        // findText gives -1 when no entry has this text.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated for user actions but not for setCurrentIndex, so it is emitted by
        // hand to reach handlers that listen for a real choice.
        emit box->activated(index);
    }
};

TEST_F(ScopeAdminTest, ListsNewestFirstAndFiltersByNameOrDescriptionAsTyped)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    // The list is compared in order, so a change of the sorting fails here even if all three names
    // are present.
    EXPECT_EQ(names(page), (QStringList{"Sensor Tests", "Quantum Lab", "Archive"}));
    const auto rows = page->listView()->rows();
    EXPECT_EQ(rows.last()->cells().value(2), QStringLiteral("true"));
    EXPECT_EQ(rows.first()->cells().value(2), QStringLiteral("false"));
    // 2025-03-05T10:20:30Z less 45 days, in UTC whatever the local zone.
    EXPECT_EQ(rows.first()->cells().value(3), QStringLiteral("2025-01-19 10:20:30"));

    // The search ignores case and looks for the text as typed. " lab" hits because "Quantum Lab"
    // has a blank before "Lab", while "lab " misses because nothing follows it there. The last
    // case clears the field and must bring all the rows back.
    const struct {
        const char* search;
        QStringList shown;
    } cases[] = {
        {"LAB", {"Quantum Lab"}},
        {"characterisation", {"Sensor Tests"}},  // description only
        {" lab", {"Quantum Lab"}},
        {"lab ", {}},  // blanks are part of the search
        {"", {"Sensor Tests", "Quantum Lab", "Archive"}},
    };
    for (const auto& c : cases) {
        page->searchField()->setText(QString::fromUtf8(c.search));
        // There is no wait between typing and this check, so the filter has to work at once on the
        // rows already loaded.
        EXPECT_EQ(names(page), c.shown) << c.search;
    }
    // A refresh keeps the filter.
    page->searchField()->setText(QStringLiteral("lab"));
    page->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->list().state() == LoadState::loaded; }));
    EXPECT_EQ(names(page), QStringList{"Quantum Lab"});
    // One request comes from opening the page and one from the refresh, so none of the typed
    // searches asked the server.
    EXPECT_EQ(requests("GET", QStringLiteral("/api/v2/scopes/")).size(), 2);
}

TEST_F(ScopeAdminTest, FailedLoadShowsTheErrorAndTheRefreshRecovers)
{
    signInAs(seed::kSuperuser);
    // The fault has to be queued before the page is built, since building it is enough to start
    // the load. It is used up by that one request, so the refresh later gets the normal answer.
    server().faults().failNext("GET", QStringLiteral("/api/v2/scopes/"), 500, R"({"detail":"boom"})");
    // openPage is not used here because it expects the load to succeed.
    auto* page = new ScopeManagementPage(services(), &window);
    ASSERT_TRUE(waitUntil([&] { return page->list().state() == LoadState::failed; }));
    EXPECT_TRUE(page->listView()->errorText().startsWith(QStringLiteral("Error: ")))
        << page->listView()->errorText().toStdString();
    page->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->list().state() == LoadState::loaded; }));
    EXPECT_EQ(names(page).size(), 3);
}

// Follows one create from the filled dialog to the calls it causes: the scope itself, one call for
// each group, then the schema. The two clicks on Submit check that a hurried user does not create
// the scope twice.
TEST_F(ScopeAdminTest, CreatesAScopeWithItsBucketGroupsAndSchemaOnce)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    auto* dialog = openDialog(page);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add New Scope"));
    dialog->findChild<QLineEdit*>(QStringLiteral("scopeName"))->setText(QStringLiteral("Magnet Tests"));
    dialog->findChild<QLineEdit*>(QStringLiteral("scopeDescription"))->setText(QStringLiteral("Field sweeps"));
    choose(dialog->resourceBox(), QStringLiteral("Local object store"));
    // The buckets depend on the chosen resource, so the bucket box may not exist until their load
    // has ended. It is asked for again on each poll instead of being kept in a variable.
    ASSERT_TRUE(waitUntil([&] { return dialog->bucketBox() && !dialog->isLoading(); }));
    choose(dialog->bucketBox(), QStringLiteral("sondrix-archive"));
    choose(dialog->findChild<QComboBox*>(QStringLiteral("schemaDropdown")), QStringLiteral("Measurement"));
    auto* groups = dialog->findChild<CheckListSelector*>(QStringLiteral("groupMultiSelection"));
    ASSERT_TRUE(groups);
    groups->setMenuOpen(true);
    // On a wrong count the entries are printed, joined by a bar, to show which groups were
    // offered.
    ASSERT_EQ(groups->menuEntries().size(), 2) << groups->menuEntries().join(QLatin1Char('|')).toStdString();
    groups->tapEntry(QStringLiteral("Federated staff (federated)"));  // not locked in the scope dialog
    groups->tapEntry(QStringLiteral("Physics"));
    // Chips stand in the order of the taps, and the group requests checked below follow the same
    // order.
    EXPECT_EQ(groups->chipLabels(), (QStringList{"Federated staff (federated)", "Physics"}));

    dialog->submitButton()->click();
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    // click() on a disabled button does nothing, so this second click must not lead to another
    // POST.
    dialog->submitButton()->click();
    // Waits for the schema on the server and not just for the scope. The checks below read the
    // create and group requests without waiting again, so they rely on the schema being set last.
    // The scope is looked up afresh on each poll, so no pointer is kept while the list grows.
    ASSERT_TRUE(waitUntil([&] {
        const devserver::Scope* s = nullptr;
        for (const auto& scope : state().scopes) {
            if (scope.name == QLatin1String("Magnet Tests")) s = &scope;
        }
        return s && s->schemaUuid == seed::kMeasurementSchema;
    }));
    const auto created = requests("POST", QStringLiteral("/api/v2/scope/"));
    ASSERT_EQ(created.size(), 1);
    const auto body = created.first().json();
    EXPECT_EQ(body.at("bucket_uuid"), seed::kArchiveBucket.toStdString());
    EXPECT_EQ(body.at("description"), "Field sweeps");
    // The uuid is part of the request body, so it is chosen on the client and can be used to build
    // the address of the group calls.
    const QString uuid = QString::fromStdString(body.at("uuid").get<std::string>());
    const auto groupCalls =
        requests("POST", QStringLiteral("/api/v3/scopes/") + uuid + QStringLiteral("/members/usergroups"));
    // Each group goes out in a request of its own, with a body that is an array of one id.
    ASSERT_EQ(groupCalls.size(), 2);
    EXPECT_EQ(groupCalls[0].json(), devserver::Json::array({seed::kFederatedGroup.toStdString()}));
    EXPECT_EQ(groupCalls[1].json(), devserver::Json::array({seed::kPhysicsGroup.toStdString()}));
    // The new scope had no schema, so nothing was removed first.
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v2/scope/remove_schema/")).isEmpty());
    // The page was not refreshed by hand, so the new row shows that a finished create makes it
    // load again.
    EXPECT_TRUE(waitUntil([&] { return names(page).contains(QStringLiteral("Magnet Tests")); }));
}

// The missing bucket is caught in the dialog itself: the user gets a message, nothing is posted,
// and the dialog stays open with the name already typed.
TEST_F(ScopeAdminTest, ANewScopeWithoutABucketIsRefusedBeforeAnyRequest)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    auto* dialog = openDialog(page);
    dialog->findChild<QLineEdit*>(QStringLiteral("scopeName"))->setText(QStringLiteral("No bucket"));
    dialog->submitButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Please select a bucket for the new scope."));
    EXPECT_TRUE(requests("POST", QStringLiteral("/api/v2/scope/")).isEmpty());
    EXPECT_TRUE(dialog->isVisible());
}

// Alice is taken out, carol is added and the scope admin stays. The save must send just the
// difference for members, while the schema is removed and assigned again although nobody touched
// its drop-down.
TEST_F(ScopeAdminTest, EditingSendsOnlyTheChangedMembersAndReassignsTheSchema)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    auto* dialog = openDialog(page, QStringLiteral("Quantum Lab"));
    auto* users = dialog->findChild<ScopeUserSearchBar*>();
    ASSERT_TRUE(users);
    QStringList chosen;
    for (UserTile* t : users->chosenTiles()) {
        chosen << t->id();
    }
    // The starting members are fixed first, because the difference checked later is only
    // meaningful against them.
    EXPECT_EQ(chosen, (QStringList{seed::kAlice, seed::kScopeAdmin}));
    for (UserTile* t : users->chosenTiles()) {
        if (t->id() == seed::kAlice) {
            t->removeClicked();
        }
    }
    // Typed in capitals to show that the search ignores case. The single hit is carol, as the
    // assign request below confirms.
    QTest::keyClicks(users->searchField(), QStringLiteral("CUR"));
    ASSERT_TRUE(waitUntil([&] { return users->suggestionTiles().size() == 1; }));
    users->suggestionTiles().first()->tap();
    // Two members, less alice, plus carol, makes two again.
    ASSERT_TRUE(waitUntil([&] { return users->chosenTiles().size() == 2; }));

    dialog->submitButton()->click();
    // The other requests are read right after this wait, so the test relies on the schema
    // assignment being the last one sent.
    ASSERT_TRUE(waitUntil([&] { return !requests("PUT", QStringLiteral("/api/v2/scope/assign_schema/")).isEmpty(); }));
    const auto assigned = requests("PUT", QStringLiteral("/api/v2/scope/assign_members/"));
    // One assign and one remove call are expected. The scope admin, who was a member before and
    // after, must not cause another.
    ASSERT_EQ(assigned.size(), 1);
    EXPECT_TRUE(assigned.first().rawQuery.contains("username=carol"));
    const auto removed = requests("DELETE", QStringLiteral("/api/v2/scope/remove_members/"));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_TRUE(removed.first().rawQuery.contains("username=alice"));
    EXPECT_EQ(requests("DELETE", QStringLiteral("/api/v2/scope/remove_schema/")).size(), 1);
    const auto patch = requests("PATCH", QStringLiteral("/api/v2/scope/"));
    ASSERT_EQ(patch.size(), 1);
    // The whole body is compared, so an extra key, such as one for the bucket, would fail here
    // too.
    EXPECT_EQ(patch.first().json(),
              (devserver::Json{
                  {"name", "Quantum Lab"}, {"description", "Cooldowns and qubit spectroscopy"}, {"archived", false}}));
}

TEST_F(ScopeAdminTest, ChoosingNoneRemovesTheSchemaWithoutAssigningAnother)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    auto* dialog = openDialog(page, QStringLiteral("Quantum Lab"));
    choose(dialog->findChild<QComboBox*>(QStringLiteral("schemaDropdown")), QStringLiteral("None"));
    dialog->submitButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return !requests("DELETE", QStringLiteral("/api/v2/scope/remove_schema/")).isEmpty(); }));
    // That something does not happen cannot be waited for, so the event loop runs a little longer
    // to give a wrong assign request time to show up.
    sondrix::testing::processEventsFor(std::chrono::milliseconds(100));  // no request may go out
    EXPECT_TRUE(requests("PUT", QStringLiteral("/api/v2/scope/assign_schema/")).isEmpty());
    EXPECT_FALSE(state().scope(seed::kLabScope)->schemaUuid.has_value());
}

// The record is built by hand without any bucket key. Reading it fills in a placeholder bucket,
// which the dialog must show as unknown and leave out of the update.
TEST_F(ScopeAdminTest, ABucketSentWithoutItsKeysShowsAsUnknownAndIsNeverSentBack)
{
    signInAs(seed::kSuperuser);
    // The uuid is that of a seeded scope, so that the PATCH finds a real scope whose bucket can be
    // compared at the end.
    const rest::ScopeReadWithUsers record = rest::ScopeReadWithUsers::fromJson(rest::Json::parse(R"({
        "name": "Quantum Lab", "uuid": ")" + seed::kLabScope.toStdString() + R"(", "description": "d",
        "archived": false, "created": "2025-01-01T00:00:00Z", "modified": "2025-01-01T00:00:00Z"})"));
    EXPECT_TRUE(isPlaceholderBucket(record->bucket));
    // The dialog is opened directly, because this record does not come from the page's list.
    openAddScopeDialog(
        services(), &window, [] {}, record);
    auto* dialog = dialogOf<ScopeDialog>();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("bucketSummary"))->text(),
              QStringLiteral("Resource: unknown, Bucket: unknown"));
    dialog->findChild<QCheckBox*>(QStringLiteral("archivedSwitch"))->setChecked(true);
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !requests("PATCH", QStringLiteral("/api/v2/scope/")).isEmpty(); }));
    const auto body = requests("PATCH", QStringLiteral("/api/v2/scope/")).first().json();
    EXPECT_EQ(body.at("archived"), true);
    EXPECT_FALSE(body.contains("bucket"));
    EXPECT_FALSE(body.contains("bucket_uuid"));
    // The server still holds the original bucket, so the update did not overwrite it with the
    // placeholder.
    EXPECT_EQ(state().scope(seed::kLabScope)->bucketUuid, seed::kDataBucket);
}

// An update refused by the server must leave the dialog usable for another try, show the server's
// own detail text, and still reload the list behind it.
TEST_F(ScopeAdminTest, AFailedUpdateKeepsTheDialogShowsTheMessageAndStillRefreshes)
{
    signInAs(seed::kSuperuser);
    auto* page = openPage();
    auto* dialog = openDialog(page, QStringLiteral("Archive"));
    server().faults().failNext("PATCH", QStringLiteral("/api/v2/scope/"), 409, R"({"detail":"Name taken"})");
    // Nothing was changed in the dialog, yet Submit still sends the PATCH that meets the queued
    // fault.
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackText() == QLatin1String("Name taken"); })) << snackText().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    // The first request came from openPage, so the second one is the reload after the failure. The
    // two checks that follow come after it, so calls sent wrongly before the reload would be seen.
    EXPECT_TRUE(waitUntil([&] { return requests("GET", QStringLiteral("/api/v2/scopes/")).size() == 2; }));
    EXPECT_TRUE(requests("PUT", QStringLiteral("/api/v2/scope/assign_members/")).isEmpty());
    EXPECT_TRUE(requests("DELETE", QStringLiteral("/api/v2/scope/remove_schema/")).isEmpty());
}

// Both users can choose resources and buckets. The buttons for adding new ones are built for the
// superuser and are absent, not merely disabled, for the scope admin.
TEST_F(ScopeAdminTest, OnlyAdministratorsMayAddResourcesAndBuckets)
{
    for (const QString& sub : {seed::kSuperuser, seed::kScopeAdmin}) {
        signInAs(sub);
        openAddScopeDialog(
            services(), &window, [] {}, std::nullopt);
        auto* dialog = dialogOf<ScopeDialog>();
        ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && dialog->resourceBox(); }));
        choose(dialog->resourceBox(), QStringLiteral("Local object store"));
        // Waiting for the bucket box first matters for the negative case: a button that is not
        // built yet would look the same as one that is withheld.
        ASSERT_TRUE(waitUntil([&] { return dialog->bucketBox() != nullptr; }));
        const bool admin = sub == seed::kSuperuser;
        EXPECT_EQ(dialog->findChild<QToolButton*>(QStringLiteral("addResource")) != nullptr, admin)
            << sub.toStdString();
        EXPECT_EQ(dialog->findChild<QToolButton*>(QStringLiteral("addBucket")) != nullptr, admin) << sub.toStdString();
        dialog->close();
        // Deleted at once so that dialogOf finds the new dialog, not this one, in the next round.
        delete dialog;
    }
}

TEST_F(ScopeAdminTest, ChoosingAnotherResourceEmptiesTheBucketChoice)
{
    signInAs(seed::kSuperuser);
    // The second resource is added before the dialog opens, as the dialog reads the resources
    // while it loads. It has no buckets, which gives the empty list checked below.
    state().resources.append({QStringLiteral("11111111-0000-4000-8000-000000000002"), QStringLiteral("Second store"),
                              QStringLiteral("AWS"), QStringLiteral("http://127.0.0.1"), std::nullopt,
                              QStringLiteral("k"), true, seed::kAdmin});
    openAddScopeDialog(
        services(), &window, [] {}, std::nullopt);
    auto* dialog = dialogOf<ScopeDialog>();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading() && dialog->resourceBox(); }));
    choose(dialog->resourceBox(), QStringLiteral("Local object store"));
    ASSERT_TRUE(waitUntil([&] { return dialog->bucketBox() && !dialog->isLoading(); }));
    choose(dialog->bucketBox(), QStringLiteral("sondrix-data"));
    EXPECT_TRUE(dialog->controller().selectedBucket.has_value());
    choose(dialog->resourceBox(), QStringLiteral("Second store"));
    // Checked without a wait: the old bucket must be dropped the moment the resource changes, not
    // when the new bucket list arrives. Otherwise a quick Submit could pair the new resource with
    // a bucket of the old one.
    EXPECT_FALSE(dialog->controller().selectedBucket.has_value());
    ASSERT_TRUE(waitUntil([&] { return dialog->bucketBox() && !dialog->isLoading(); }));
    EXPECT_EQ(dialog->bucketBox()->count(), 0);
    // The last bucket request must name the newly chosen resource and not the first one.
    EXPECT_TRUE(requests("GET", QStringLiteral("/api/v2/S3/bucket/read/"))
                    .last()
                    .rawQuery.contains("resource_uuid=11111111-0000-4000-8000-000000000002"));
}

}  // namespace
}  // namespace sondrix::ui::admin::testing
