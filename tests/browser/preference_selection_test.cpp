/*
 * Checks how stored user preferences and the shared query selection keep each other up to date.
 * Loading reads the record of the current user key, puts its attributes and scope into the
 * selection and fetches the scope record from the server. Once auto-save is attached, selection
 * changes flow back into the record some time later, so the tests wait for them. The selection,
 * the selected scope and the storage service are all shared state, and the helpers drop the cached
 * record to be sure of reading what was stored.
 */
#include <QSignalSpy>

#include "browser/browser_fixtures.h"
#include "browser/preference_store.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"

namespace sondrix::browser::testing {
namespace {

using core::SettingsManager;
using core::StorageService;

// The preferences of a signed-in user of the stand-in server, restored into and saved from the query
// selection.
class PreferenceSelectionTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Settings and storage have to be ready before the server name is set, and the name has to
        // be set before a user key is asked for, since it is part of that key.
        runTask(SettingsManager::init());
        runTask(StorageService::instance().initialize(core::getNoSqlDir()));
        runTask(SettingsManager::setServerName(QStringLiteral("Local")));
        withServer(seed::kAlice);
        store.setSubjectSource([] { return std::optional<QString>(seed::kAlice); });
    }
    // Writes a record for the user as an earlier run left it, then forgets it.
    void stored(std::optional<QString> scope, const QString& attributes)
    {
        // Loading makes the user's record current, and the edits below go to that current record.
        // Clearing it at the end means that loadPreferences has to fetch it from storage again.
        StorageService::instance().loadUserPrefs(*store.userKey());
        StorageService::instance().currentPrefs()->scopeUuid = std::move(scope);
        StorageService::instance().currentPrefs()->attributesJson = attributes;
        StorageService::instance().saveUserPrefs();
        StorageService::instance().clearCurrentUserPrefs();
    }
    // The record as stored, read afresh.
    core::UserPrefs reread()
    {
        // Without this step the load could be answered from the record in memory, and a change
        // that was not saved would look saved.
        StorageService::instance().clearCurrentUserPrefs();
        StorageService::instance().loadUserPrefs(*store.userKey());
        return *StorageService::instance().currentPrefs();
    }
    static QuerySelectionNotifier& q() { return QuerySelectionNotifier::instance(); }

    PreferencesStore store;
};

TEST_F(PreferenceSelectionTest, LoadingRestoresScopeAndAttributesWithoutSavingThem)
{
    stored(seed::kLabScope, QStringLiteral(R"({"sample":["Q7","Q8"],"setup":[]})"));
    // Auto-save is attached first, so loading changes the selection while it is listening.
    store.attachAutoSave();
    QSignalSpy whole(&q(), &QuerySelectionNotifier::changed);
    QSignalSpy attributes(&q(), &QuerySelectionNotifier::attributesChanged);
    runTask(store.loadPreferences());
    // Two attribute keys are restored but a single signal is sent, so they are applied as one
    // change.
    EXPECT_EQ(attributes.count(), 1);
    EXPECT_EQ(whole.count(), 1);  // the scope update alone
    EXPECT_EQ(q().selectedScopeUuid(), seed::kLabScope);
    ASSERT_TRUE(selectedScope());
    EXPECT_EQ((*selectedScope())->uid, seed::kLabScope);
    EXPECT_EQ(*q().attributeSelection().find(QStringLiteral("sample")),
              (QStringList{QStringLiteral("Q7"), QStringLiteral("Q8")}));
    // A key with an empty list is part of the selection and must not be dropped on loading.
    EXPECT_TRUE(q().attributeSelection().contains(QStringLiteral("setup")));
    EXPECT_FALSE(store.isLoadingPreferences());
}

TEST_F(PreferenceSelectionTest, EveryChangeSavesOnlyScopeAndAttributes)
{
    runTask(store.loadPreferences());
    store.attachAutoSave();
    // Attaching a second time is allowed.
    store.attachAutoSave();
    EXPECT_TRUE(store.isAutoSaveAttached());
    q().updateScope(seed::kLabScope);
    // "z" goes in before "a" so that the saved text shows the order of insertion; a writer that
    // sorted its keys would give a different string.
    q().addAttribute(QStringLiteral("z"), QStringLiteral("1"));
    q().addAttribute(QStringLiteral("a"), QStringLiteral("2"));
    // The search text and the day change the selection as well but must not appear in the saved
    // attributes.
    q().updateSearchQuery(QStringLiteral("text"));
    q().updateDate(QDateTime::currentDateTime());
    const QString saved = QStringLiteral(R"({"z":["1"],"a":["2"]})");
    // Saving finishes later than the change that caused it, so the record is read again until it
    // matches.
    ASSERT_TRUE(waitUntil([&] { return reread().attributesJson == saved; }));
    const core::UserPrefs prefs = reread();
    EXPECT_EQ(prefs.scopeUuid, seed::kLabScope);
    EXPECT_EQ(prefs.attributesJson, saved);

    // Another user of the same server keeps a record of their own.
    store.setSubjectSource([] { return std::optional<QString>(QStringLiteral("other")); });
    // The new subject gives a new user key, and loading under it finds no scope from the first
    // user.
    runTask(store.loadPreferences());
    EXPECT_EQ(StorageService::instance().currentPrefs()->scopeUuid, std::nullopt);
}

TEST_F(PreferenceSelectionTest, AStoredScopeTheServerCannotGiveIsNotSelected)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool scopeStays;
    };
    // The two answers are treated differently. After a 500 the scope uuid is dropped from the
    // selection; after a 204 the uuid stays selected although there is no scope record to go with
    // it.
    for (const Case& c : {Case{"failure", 500, R"({"detail":"down"})", false}, Case{"no record", 204, "", true}}) {
        // Both the selection and the scope record are cleared, so that one case cannot pass on
        // what the case before it left.
        q().resetAll();
        selectedScope().reset();
        stored(seed::kLabScope, QStringLiteral("{}"));
        server().faults().failNext("GET", QStringLiteral("/api/v3/scopes/") + seed::kLabScope, c.status, c.body);
        runTask(store.loadPreferences());
        EXPECT_FALSE(selectedScope()) << c.name;
        EXPECT_EQ(q().selectedScopeUuid().has_value(), c.scopeStays) << c.name;
    }
    EXPECT_TRUE(appLog().contains(QStringLiteral("Error initializing scope, resetting selected scope to null: ")));
}

TEST_F(PreferenceSelectionTest, UnreadableAttributesAreLoggedAndTheScopeIsLeftOut)
{
    q().addAttribute(QStringLiteral("kept"), QStringLiteral("1"));
    // The four texts fail at different depths: not an object, a value that is no list, a list item
    // that is no string, and JSON that breaks off.
    for (const char* bad : {R"(["not", "an object"])", R"({"k": "not a list"})", R"({"k": [1]})", "{"}) {
        stored(seed::kLabScope, QString::fromLatin1(bad));
        runTask(store.loadPreferences());
        EXPECT_TRUE(q().containsAttribute(QStringLiteral("kept"), QStringLiteral("1"))) << bad;
        // The stored scope is valid by itself, yet it is not applied when the attributes cannot be
        // read. The earlier selection stays as it was.
        EXPECT_FALSE(q().selectedScopeUuid()) << bad;
        // The flag has to be cleared on the error path too.
        EXPECT_FALSE(store.isLoadingPreferences());
    }
    EXPECT_TRUE(appLog().contains(QStringLiteral("Error loading preferences: ")));
}

TEST_F(PreferenceSelectionTest, ResetEmptiesRecordAndSelection)
{
    stored(seed::kLabScope, QStringLiteral(R"({"sample":["Q7"]})"));
    runTask(store.loadPreferences());
    store.attachAutoSave();
    // The ranking is not among the fields stored above, but reset() has to clear it from the
    // selection all the same.
    q().updateRanking(1);
    runTask(store.reset());
    EXPECT_FALSE(selectedScope());
    EXPECT_TRUE(q().attributeSelection().empty());
    EXPECT_FALSE(q().rankingFilter());
    // The emptied record reaches the store file.
    EXPECT_TRUE(waitUntil([&] {
        // The emptied attributes are stored as "{}", an empty object that can be loaded again, not
        // as an empty string.
        const core::UserPrefs prefs = reread();
        return prefs.scopeUuid == std::nullopt && prefs.attributesJson == QStringLiteral("{}");
    }));
}

}  // namespace
}  // namespace sondrix::browser::testing
