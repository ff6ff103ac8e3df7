/*
 * Checks the application settings in the two places they are kept. Theme, server name and provider
 * name live in a JSON file that init() reads; the view preferences live in the signed-in user's
 * record in StorageService and need a sign-in first. SettingsManager is used through static calls,
 * so its state outlasts a single call, and restartServices() followed by init() plays the part of
 * a new program run. Tests compare what a getter returns with what is on disk, since panel widths
 * reach the store only after a pause.
 */
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/key_value_store.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "support/fake_timers.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

namespace {

using SM = SettingsManager;

// Gives a test a temporary home but opens nothing: a test calls init() for the file settings or
// signIn() for the per-user ones, and may check the state before either.
class SettingsManagerTest : public sondrix::testing::TempHomeTest {
protected:
    QString settingsFile() const { return home.basePath() + QLatin1Char('/') + SM::settingsFileName(); }
    // A missing file and one that is not a JSON object both give an empty object, so a key that is
    // absent here does not prove that a file was written.
    QJsonObject fileContent() const
    {
        QFile f(settingsFile());
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // The store has to be open before a user's record can be loaded; loadUserPrefs() throws
    // otherwise. Loading creates the record when the key is new.
    void signIn(const QString& key = QStringLiteral("srv::alice"))
    {
        auto& s = StorageService::instance();
        runTask(s.initialize(getNoSqlDir()));
        s.loadUserPrefs(key);
    }
    // The record as a later run would read it from the file.
    UserPrefs stored(const QString& key = QStringLiteral("srv::alice"))
    {
        // Opens a second store on the same folder instead of asking the service, so changes that
        // are still only in memory do not show up.
        auto store = ObjectStore::open(StorageService::instance().storeDirectory(), getObjectStoreModel());
        auto found = Box<UserPrefs>(store.get()).findFirst({{QStringLiteral("userKey"), key}});
        // A missing record reads as one with default values, so a check for a default cannot tell
        // the two apart.
        return found.value_or(UserPrefs{});
    }
    // Runs out the pause before the panel widths are written.
    void finishWidthSave() { timers.advance(std::chrono::milliseconds(SM::widthSavePauseMs)); }

    // Time for the width pause moves only when a test advances it, which lets the tests stop one
    // millisecond before the save.
    sondrix::testing::FakeTimers timers;
};

TEST_F(SettingsManagerTest, BeforeInitGettersGiveDefaultsAndSettersDoNothing)
{
    EXPECT_TRUE(SM::getIsDarkMode());
    EXPECT_EQ(SM::getServerName(), std::nullopt);
    EXPECT_EQ(SM::getOidcProviderName(), std::nullopt);
    // Package information has no sensible default, so asking for it before init() throws, unlike
    // the getters above.
    EXPECT_THROW(SM::packageInfo(), std::logic_error);
    runTask(SM::setIsDarkMode(false));
    runTask(SM::setServerName(QStringLiteral("s")));
    SM::removeServerInfo();
    EXPECT_TRUE(SM::getIsDarkMode());
    EXPECT_EQ(SM::getServerName(), std::nullopt);
    // The setters finished without an error, yet they did not create the file either.
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(SettingsManagerTest, KeyValueSettingsPersistAcrossInit)
{
    runTask(SM::init());
    EXPECT_TRUE(SM::getIsDarkMode());
    runTask(SM::setIsDarkMode(false));
    runTask(SM::setServerName(QStringLiteral("Prod")));
    runTask(SM::setOidcProviderName(QStringLiteral("Keys")));

    const QJsonObject onDisk = fileContent();
    // The fallback is true, so a missing key would fail this check instead of passing as false.
    EXPECT_EQ(onDisk.value(QStringLiteral("themeMode")).toBool(true), false);
    EXPECT_EQ(onDisk.value(QStringLiteral("server_name")).toString(), QStringLiteral("Prod"));

    // Drops the values held in memory, so the ones checked below must have come from the file.
    sondrix::testing::restartServices();
    runTask(SM::init());
    EXPECT_FALSE(SM::getIsDarkMode());
    EXPECT_EQ(SM::getServerName(), QStringLiteral("Prod"));
    EXPECT_EQ(SM::getOidcProviderName(), QStringLiteral("Keys"));
    EXPECT_FALSE(SM::packageInfo().version.isEmpty());
}

TEST_F(SettingsManagerTest, RemoveServerInfoDropsServerAndProviderOnly)
{
    runTask(SM::init());
    runTask(SM::setIsDarkMode(false));
    runTask(SM::setServerName(QStringLiteral("Prod")));
    runTask(SM::setOidcProviderName(QStringLiteral("Keys")));
    SM::removeServerInfo();
    EXPECT_EQ(SM::getServerName(), std::nullopt);
    // removeServerInfo() gives the caller nothing to wait for: the getter changes at once and the
    // file follows later. Restarting before the file has changed could bring the old values back.
    EXPECT_TRUE(waitUntil([&] { return !fileContent().contains(QStringLiteral("oidc_provider_name")); }));
    sondrix::testing::restartServices();
    runTask(SM::init());
    EXPECT_EQ(SM::getServerName(), std::nullopt);
    EXPECT_EQ(SM::getOidcProviderName(), std::nullopt);
    EXPECT_FALSE(SM::getIsDarkMode());
}

TEST_F(SettingsManagerTest, OnlyAllowedKeysOfTheRightKindAreRead)
{
    // QFile does not create missing folders, and nothing has made this one before init().
    QDir().mkpath(home.basePath());
    QFile f(settingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three cases in one file: a known key with a value of the wrong kind, a valid entry, and a
    // key outside the allow list.
    f.write(R"({"themeMode": "no", "server_name": "Prod", "password": "secret"})");
    f.close();
    runTask(SM::init());
    EXPECT_TRUE(SM::getIsDarkMode());  // a text is no flag
    EXPECT_EQ(SM::getServerName(), QStringLiteral("Prod"));
    // Any change writes the file anew from the allowed settings, and that drops the foreign key.
    runTask(SM::setOidcProviderName(QStringLiteral("Keys")));
    EXPECT_FALSE(fileContent().contains(QStringLiteral("password")));
}

TEST_F(SettingsManagerTest, DamagedSettingsFileReadsAsDefaultsAndIsReplacedByTheNextChange)
{
    QDir().mkpath(home.basePath());
    QFile f(settingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // init() must not fail on this text; it starts from defaults, and the next change replaces the
    // whole file with valid JSON.
    f.write("{not json");
    f.close();
    runTask(SM::init());
    EXPECT_TRUE(SM::getIsDarkMode());
    runTask(SM::setIsDarkMode(false));
    sondrix::testing::restartServices();
    runTask(SM::init());
    EXPECT_FALSE(SM::getIsDarkMode());
}

TEST_F(SettingsManagerTest, UnwritableSettingsFileIsReportedAsFailure)
{
    // Needed first, because before init() a setter does nothing and so could not fail.
    runTask(SM::init());
    // A folder where the file should be: the write cannot succeed.
    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    // The failure travels through the task, and runTask() throws it again here.
    EXPECT_THROW(runTask(SM::setServerName(QStringLiteral("x"))), std::runtime_error);
}

TEST_F(SettingsManagerTest, PerUserGettersGiveDefaultsWithoutARecordAndSettersAreIgnored)
{
    // Run in each state without a current record, so the same defaults are expected before the
    // store opens and after sign-out.
    auto check = [] {
        EXPECT_TRUE(SM::getShowLivePlot());
        EXPECT_TRUE(SM::getIsAttributesShownInDatasetTile());
        EXPECT_FALSE(SM::getIsDescriptionShownInDatasetTile());
        EXPECT_TRUE(SM::getTrackLastFileViewed());
        EXPECT_FALSE(SM::getGalleryImageFitContain());
        EXPECT_TRUE(SM::getPriorityAttributes().isEmpty());
        EXPECT_EQ(SM::getFirstFileGlobPattern(), std::nullopt);
        EXPECT_EQ(SM::getMaxTabWidth(), std::nullopt);
        EXPECT_EQ(SM::getDsListPanelWidth(), std::nullopt);
        EXPECT_EQ(SM::getJsonPanelWidth(), std::nullopt);
    };
    // Every value differs from the default that check() expects, so a setter that took effect
    // without a record would be noticed.
    auto setAll = [] {
        runTask(SM::setShowLivePlot(false));
        runTask(SM::setIsAttributesShownInDatasetTile(false));
        runTask(SM::setIsDescriptionShownInDatasetTile(true));
        runTask(SM::setTrackLastFileViewed(false));
        runTask(SM::setGalleryImageFitContain(true));
        runTask(SM::setPriorityAttributes({QStringLiteral("a")}));
        runTask(SM::setFirstFileGlobPattern(QStringLiteral("*.h5")));
        runTask(SM::setMaxTabWidth(300));
        runTask(SM::setDsListPanelWidth(200.0));
        runTask(SM::setJsonPanelWidth(100.0));
    };
    {
        SCOPED_TRACE("store not even open");
        setAll();
        check();
    }
    signIn();
    setAll();
    // Shows that the same setters do work with a record, so the checks without one are not passing
    // for lack of any effect.
    EXPECT_FALSE(SM::getShowLivePlot());
    // Ends the pause started by the two width setters, so that a pending save seen at the end
    // could only come from the ignored calls.
    finishWidthSave();
    ASSERT_FALSE(SM::isWidthSavePending());
    StorageService::instance().clearCurrentUserPrefs();
    {
        SCOPED_TRACE("after sign-out");
        check();
        setAll();
        check();
        EXPECT_FALSE(SM::isWidthSavePending());
    }
}

TEST_F(SettingsManagerTest, PerUserSettersAreSavedAtOnce)
{
    signIn();
    runTask(SM::setShowLivePlot(false));
    runTask(SM::setIsAttributesShownInDatasetTile(false));
    runTask(SM::setIsDescriptionShownInDatasetTile(true));
    runTask(SM::setTrackLastFileViewed(false));
    runTask(SM::setGalleryImageFitContain(true));
    runTask(SM::setPriorityAttributes({QStringLiteral("temp"), QStringLiteral("a\"b")}));
    runTask(SM::setFirstFileGlobPattern(QStringLiteral("*.nc")));
    runTask(SM::setMaxTabWidth(333));

    // No timer is advanced in this test: these setters have already written when their task ends,
    // unlike the width setters.
    const UserPrefs r = stored();
    EXPECT_FALSE(r.showLivePlot);
    EXPECT_FALSE(r.isAttributesShownInDatasetTile);
    EXPECT_TRUE(r.isDescriptionShownInDatasetTile);
    EXPECT_FALSE(r.trackLastFileViewed);
    EXPECT_TRUE(r.galleryImageFitContain);
    // The list is kept as JSON text in a single field. The quote in the second name is escaped
    // there and comes back intact through the getter.
    EXPECT_EQ(r.priorityAttributesJson, QStringLiteral(R"(["temp","a\"b"])"));
    EXPECT_EQ(r.firstFileGlobPattern, QStringLiteral("*.nc"));
    EXPECT_EQ(r.maxTabWidth, 333);

    EXPECT_EQ(SM::getPriorityAttributes(), (QStringList{QStringLiteral("temp"), QStringLiteral("a\"b")}));
    // An empty optional clears the stored value rather than leaving the old one in place.
    runTask(SM::setFirstFileGlobPattern(std::nullopt));
    runTask(SM::setMaxTabWidth(std::nullopt));
    EXPECT_EQ(stored().firstFileGlobPattern, std::nullopt);
    EXPECT_EQ(stored().maxTabWidth, std::nullopt);
}

TEST_F(SettingsManagerTest, PriorityAttributesAreReadLeniently)
{
    struct Case {
        QString json;
        QStringList expected;
    };
    // Numbers, flags and null inside a list become their text. Anything that is not a complete
    // JSON array, such as an object, a bare string or a list without its closing bracket, gives an
    // empty list.
    const Case cases[] = {
        {QStringLiteral(R"([1,"b"])"), {QStringLiteral("1"), QStringLiteral("b")}},
        {QStringLiteral(R"([2.5, -3, true, null])"),
         {QStringLiteral("2.5"), QStringLiteral("-3"), QStringLiteral("true"), QStringLiteral("null")}},
        {QStringLiteral("[]"), {}},
        {QString(), {}},
        {QStringLiteral(R"({"a":1})"), {}},
        {QStringLiteral("\"a\""), {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral("[\"a\""), {}},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        // Set directly in the current record without saving, which is enough because the getter
        // reads that record.
        StorageService::instance().currentPrefs()->priorityAttributesJson = c.json;
        EXPECT_EQ(SM::getPriorityAttributes(), c.expected);
    }
}

TEST_F(SettingsManagerTest, PanelWidthsAreSavedOnceTogetherAfterThePause)
{
    signIn();
    runTask(SM::setDsListPanelWidth(300.0));
    runTask(SM::setJsonPanelWidth(400.0));
    // Getters see the new widths immediately; only the write to the store waits.
    EXPECT_EQ(SM::getDsListPanelWidth(), 300.0);
    EXPECT_EQ(SM::getJsonPanelWidth(), 400.0);
    EXPECT_TRUE(SM::isWidthSavePending());
    EXPECT_EQ(stored().dsListPanelWidth, std::nullopt);  // not yet written
    finishWidthSave();
    ASSERT_FALSE(SM::isWidthSavePending());
    const UserPrefs r = stored();
    EXPECT_EQ(r.dsListPanelWidth, 300.0);
    EXPECT_EQ(r.jsonPanelWidth, 400.0);
}

TEST_F(SettingsManagerTest, EachWidthChangeRestartsThePause)
{
    using std::chrono::milliseconds;
    // With a pause of P, the second change comes at 300 ms and moves the end to P + 300. The next
    // advance stops at P + 100, past the first end but 200 ms before the new one. P must be longer
    // than 300 ms for this to hold.
    const milliseconds pause(SM::widthSavePauseMs);
    signIn();
    runTask(SM::setDsListPanelWidth(300.0));
    timers.advance(milliseconds(300));
    runTask(SM::setJsonPanelWidth(400.0));
    // Past the first change's pause but before the second's: nothing may be written yet.
    timers.advance(pause - milliseconds(300) + milliseconds(100));
    EXPECT_EQ(stored().dsListPanelWidth, std::nullopt);
    EXPECT_TRUE(SM::isWidthSavePending());
    // Uses up 199 of the remaining 200 ms, so the following single millisecond has to trigger the
    // save.
    timers.advance(milliseconds(200) - milliseconds(1));
    EXPECT_TRUE(SM::isWidthSavePending());
    timers.advance(milliseconds(1));
    EXPECT_FALSE(SM::isWidthSavePending());
    EXPECT_EQ(stored().dsListPanelWidth, 300.0);
    EXPECT_EQ(stored().jsonPanelWidth, 400.0);
}

TEST_F(SettingsManagerTest, PendingWidthSaveWritesTheValuesOfItsFiringMoment)
{
    signIn();
    runTask(SM::setDsListPanelWidth(300.0));
    // The save writes the record as it is when the pause ends.
    StorageService::instance().currentPrefs()->jsonPanelWidth = 10.0;
    finishWidthSave();
    ASSERT_FALSE(SM::isWidthSavePending());
    // This width was never given to a setter. It can reach the file only if the save takes the
    // whole current record instead of values remembered when the pause began.
    EXPECT_EQ(stored().jsonPanelWidth, 10.0);
}

TEST_F(SettingsManagerTest, WidthSaveAfterSignOutWritesNothing)
{
    signIn();
    runTask(SM::setDsListPanelWidth(300.0));
    // Signing out does not wait for the pending save. When the pause ends there is no current
    // record to write, and the width of 300 is lost.
    StorageService::instance().clearCurrentUserPrefs();
    finishWidthSave();
    ASSERT_FALSE(SM::isWidthSavePending());
    EXPECT_EQ(stored().dsListPanelWidth, std::nullopt);
}

TEST_F(SettingsManagerTest, TheLegacyTakeOverSetsItsMarkOnceAndTheSettingsKeepIt)
{
    // Before init, as at the first launch step of a run whose main has not opened the settings.
    runTask(SM::migrateLegacyPreferences());
    EXPECT_EQ(fileContent().value(QStringLiteral("migrationCompleted")), QJsonValue(true));

    // The settings' own writes keep the mark, and the allowed keys are unchanged by it.
    runTask(SM::init());
    runTask(SM::setIsDarkMode(false));
    runTask(SM::setServerName(QStringLiteral("Prod")));
    SM::removeServerInfo();
    // Awaited, unlike the removal before it, so the file can be read directly afterwards. It also
    // shows that a value equal to the default is written out.
    runTask(SM::setIsDarkMode(true));
    const QJsonObject onDisk = fileContent();
    EXPECT_EQ(onDisk.value(QStringLiteral("migrationCompleted")), QJsonValue(true));
    EXPECT_EQ(onDisk.value(QStringLiteral("themeMode")), QJsonValue(true));
    EXPECT_FALSE(onDisk.contains(QStringLiteral("server_name")));

    // A later start finds the mark and does not run again.
    auto later = KeyValueStore::open(settingsFile(), SM::allowList());
    // The mark is read by a store of its own, not taken from SettingsManager's memory.
    EXPECT_TRUE(later->isMigrationCompleted());
    // False means that the take-over was not carried out this time.
    EXPECT_FALSE(runTask(later->migrateLegacyStore()));
}

}  // namespace
