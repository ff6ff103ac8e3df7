/*
 * Checks the version text, the web link of a dataset and the value holders that tell the user
 * interface about changed display settings. The holder tests attach a QSignalSpy and count
 * signals, since a holder should stay quiet when it is given the value it already has. Tests that
 * touch settings or the store run on a temporary home and open what they need first.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/build_info.h"
#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using namespace sondrix::core;
using sondrix::testing::runTask;

namespace {

class GlobalsTest : public sondrix::testing::TempHomeTest {};

TEST(VersionText, FromVersionAndBuildNumber)
{
    struct Case {
        const char* version;
        const char* build;
        const char* expected;
    };
    // The part of the build number before the first dot picks the stage: 0 alpha, 1 beta, 2 rc, 3
    // a plain release. What follows the dot is appended, so 2.3.1 gives "-rc.3.1", but it is
    // dropped for a release, so 3.7 adds nothing. A build number equal to the version or empty
    // also leaves the version as it is.
    const Case cases[] = {
        {"1.4.0", "1.4.0", "1.4.0"},
        {"1.4.0", "0", "1.4.0-alpha"},
        {"1.4.0", "1", "1.4.0-beta"},
        {"1.4.0", "1.2", "1.4.0-beta.2"},
        {"1.4.0", "2.3.1", "1.4.0-rc.3.1"},
        {"1.4.0", "3.7", "1.4.0"},
        {"1.4.0", "3", "1.4.0"},
        {"1.4.0", "", "1.4.0"},
        {"1.4.0", "5", "unknown"},
        {"1.4.0", "x.1", "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " / " + c.build);
        EXPECT_EQ(composeVersionText(QString::fromUtf8(c.version), QString::fromUtf8(c.build)),
                  QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(convertBuildNr(QStringLiteral("1")), QStringLiteral("beta"));
    // Caught by hand instead of with EXPECT_THROW, because the message is compared too; FAIL is
    // reached only if nothing was thrown.
    try {
        convertBuildNr(QStringLiteral("9"));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the build number provided is not recognized by our mapping to prerelease");
    }
}

TEST_F(GlobalsTest, SondrixVersionIsUnknownUntilTheSettingsAreOpen)
{
    EXPECT_EQ(sondrixVersion(), QStringLiteral("unknown"));
    runTask(SettingsManager::init());
    EXPECT_EQ(sondrixVersion(), composeVersionText(QString::fromUtf8(sondrix::build::version),
                                                   QString::fromUtf8(sondrix::build::buildNumber)));
    // Without this line the comparison above would also pass if both sides were "unknown".
    EXPECT_NE(sondrixVersion(), QStringLiteral("unknown"));
}

TEST_F(GlobalsTest, ValueHoldersNotifyOnlyOnADifferentValue)
{
    auto& order = attributeOrderNotifier();
    QSignalSpy spy(&order, &ChangeNotifier::changed);
    EXPECT_EQ(order.value(), 0);
    order.setValue(order.value() + 1);
    order.setValue(order.value() + 1);
    // Sets 2 over 2, so the three calls give two signals.
    order.setValue(order.value());
    EXPECT_EQ(order.value(), 2);
    EXPECT_EQ(spy.count(), 2);

    auto& tab = maxTabWidthNotifier();
    QSignalSpy tabSpy(&tab, &ChangeNotifier::changed);
    // The holder is already empty, so this is no change; going to 200 and back to empty then makes
    // two.
    tab.setValue(std::nullopt);
    EXPECT_EQ(tabSpy.count(), 0);
    tab.setValue(200);
    tab.setValue(std::nullopt);
    EXPECT_EQ(tabSpy.count(), 2);
}

TEST_F(GlobalsTest, DisplayHoldersStartFromTheLoadedPreferences)
{
    auto& s = StorageService::instance();
    runTask(s.initialize(getNoSqlDir()));
    s.loadUserPrefs(QStringLiteral("k"));
    runTask(SettingsManager::setMaxTabWidth(640));
    runTask(SettingsManager::setGalleryImageFitContain(true));
    EXPECT_EQ(maxTabWidthNotifier().value(), 640);
    EXPECT_TRUE(galleryImageFitContainNotifier().value());
}

TEST_F(GlobalsTest, TileHeightFollowsWhatATileShows)
{
    auto& s = StorageService::instance();
    runTask(s.initialize(getNoSqlDir()));
    s.loadUserPrefs(QStringLiteral("k"));
    auto& height = datasetTileHeightNotifier();
    EXPECT_EQ(height.value(), 72.0);
    QSignalSpy spy(&height, &ChangeNotifier::changed);
    struct Case {
        bool attributes;
        bool description;
        double expected;
    };
    // The height is 58 plus 15 for each part shown: 73 with one, 88 with both. The start value 72
    // equals none of these, so the first case already counts as a change: 72, 73, 58, 73, 88 makes
    // four signals.
    const Case cases[] = {
        {true, false, 73.0}, {false, false, 58.0}, {false, true, 73.0}, {true, true, 88.0}, {true, true, 88.0}};
    for (const auto& c : cases) {
        runTask(SettingsManager::setIsAttributesShownInDatasetTile(c.attributes));
        runTask(SettingsManager::setIsDescriptionShownInDatasetTile(c.description));
        calcDatasetTileHeight();
        EXPECT_EQ(height.value(), c.expected) << c.attributes << c.description;
    }
    // The last case repeats the one before: no notification.
    EXPECT_EQ(spy.count(), 4);
}

TEST(WebFrontEnd, DatasetLinkIsTheBaseAddressAndTheUuidWithoutDashes)
{
    const QString base = webFrontEndAddress();
    EXPECT_TRUE(base.startsWith(QStringLiteral("https://"))) << base.toStdString();
    // The link adds "/dataset/" to the base, so a slash at its end would be doubled.
    EXPECT_FALSE(base.endsWith(QLatin1Char('/'))) << base.toStdString();
    EXPECT_EQ(datasetWebLink(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427")),
              base + QStringLiteral("/dataset/1b4e28ba2fa111d2883f0016d3cca427"));
}

}  // namespace
