/*
 * Checks which record the preference store works on and how it feeds the display holders, without
 * a server. The record is chosen by a key made of the server name and the signed-in subject, and
 * loadPreferences() makes it current in the storage service. Settings written afterwards go into
 * that record. Changing the server name or the subject therefore takes effect on the record with
 * the next load.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "browser/preference_store.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix;
using core::SettingsManager;
using core::StorageService;
using sondrix::testing::runTask;

namespace {

class PreferenceStoreTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        runTask(SettingsManager::init());
        runTask(StorageService::instance().initialize(core::getNoSqlDir()));
        // The lambda reads the member at each call, so a test signs a user in just by assigning
        // subject, even after SetUp.
        store.setSubjectSource([this] { return subject; });
    }

    browser::PreferencesStore store;
    std::optional<QString> subject;
};

TEST_F(PreferenceStoreTest, UserKeyJoinsServerNameAndSubject)
{
    // Without a subject there is no key at all, while a missing server name still gives one that
    // starts with the separator.
    EXPECT_EQ(store.userKey(), std::nullopt);
    subject = QStringLiteral("sub-1");
    EXPECT_EQ(store.userKey(), QStringLiteral("::sub-1"));
    runTask(SettingsManager::setServerName(QStringLiteral("Prod")));
    EXPECT_EQ(store.userKey(), QStringLiteral("Prod::sub-1"));
}

TEST_F(PreferenceStoreTest, NobodySignedInLoadsNothing)
{
    runTask(store.loadPreferences());
    EXPECT_EQ(StorageService::instance().currentPrefs(), nullptr);
    // A store that was given no subject source behaves as if nobody were signed in.
    browser::PreferencesStore unwired;
    runTask(unwired.loadPreferences());
    EXPECT_EQ(StorageService::instance().currentPrefs(), nullptr);
}

TEST_F(PreferenceStoreTest, LoadingAndResettingRefreshTheDisplayHolders)
{
    runTask(SettingsManager::setServerName(QStringLiteral("Prod")));
    subject = QStringLiteral("alice");
    // This user has no record yet; loading creates a current one, which the setters below need.
    runTask(store.loadPreferences());
    ASSERT_NE(StorageService::instance().currentPrefs(), nullptr);
    EXPECT_EQ(StorageService::instance().currentUserKey(), QStringLiteral("Prod::alice"));
    runTask(SettingsManager::setMaxTabWidth(500));
    runTask(SettingsManager::setGalleryImageFitContain(true));

    // A later run: the holders take the stored values when the preferences are loaded.
    StorageService::instance().clearCurrentUserPrefs();
    // The holders are set to other values than the stored 500 and true, so what they show after
    // the load can only have come from the record.
    core::maxTabWidthNotifier().setValue(std::nullopt);
    core::galleryImageFitContainNotifier().setValue(false);
    QSignalSpy tabSpy(&core::maxTabWidthNotifier(), &core::ChangeNotifier::changed);
    runTask(store.loadPreferences());
    EXPECT_EQ(core::maxTabWidthNotifier().value(), 500);
    EXPECT_TRUE(core::galleryImageFitContainNotifier().value());
    // The spy starts after the clearing above, so the one signal belongs to the load.
    EXPECT_EQ(tabSpy.count(), 1);

    runTask(store.reset());
    EXPECT_EQ(core::maxTabWidthNotifier().value(), std::nullopt);
    EXPECT_FALSE(core::galleryImageFitContainNotifier().value());
    EXPECT_EQ(SettingsManager::getMaxTabWidth(), std::nullopt);
    // Resetting empties the record but does not sign the user out, so the key stays current.
    EXPECT_EQ(StorageService::instance().currentUserKey(), QStringLiteral("Prod::alice"));
}

TEST_F(PreferenceStoreTest, EachServerKeepsItsOwnRecordForTheSameSubject)
{
    subject = QStringLiteral("alice");
    runTask(SettingsManager::setServerName(QStringLiteral("A")));
    runTask(store.loadPreferences());
    // The value is written while the record of server A is current. Server B must still show the
    // default, true, and going back to A must bring the false back.
    runTask(SettingsManager::setShowLivePlot(false));
    runTask(SettingsManager::setServerName(QStringLiteral("B")));
    runTask(store.loadPreferences());
    EXPECT_TRUE(SettingsManager::getShowLivePlot());
    runTask(SettingsManager::setServerName(QStringLiteral("A")));
    runTask(store.loadPreferences());
    EXPECT_FALSE(SettingsManager::getShowLivePlot());
}

}  // namespace
