/*
 * Runs two test homes one after the other in a single process and checks that state held in
 * process-wide objects ends with the first. Settings, store and log are each used under the first
 * home, then looked at under the second.
 */
#include <gtest/gtest.h>

#include "core/app_logger.h"
#include "core/folders.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "support/app_log.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::core {
namespace {

using sondrix::testing::runTask;
using sondrix::testing::TempHome;

// Settings, store and log read under one test home must not follow the test into the next one.
TEST(HomeBound, ANewTestHomeStartsWithoutWhatTheLastOneRead)
{
    {
        const TempHome first;
        runTask(SettingsManager::init());
        // Dark mode is on by default, so reading true under the second home proves that this false
        // was not carried over.
        runTask(SettingsManager::setIsDarkMode(false));
        runTask(StorageService::instance().initialize(getNoSqlDir()));
        logger().warning(QStringLiteral("under the first home"));
    }
    const TempHome second;
    // Has to be asked before anything under the second home opens the store.
    EXPECT_FALSE(StorageService::instance().isInitialized());
    runTask(SettingsManager::init());
    EXPECT_TRUE(SettingsManager::getIsDarkMode());
    EXPECT_TRUE(getLogDir().startsWith(second.path())) << getLogDir().toStdString();
    logger().warning(QStringLiteral("under the second home"));
    const QString log = sondrix::testing::appLogText();
    EXPECT_TRUE(log.contains(QLatin1String("under the second home"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("under the first home"))) << log.toStdString();
}

}  // namespace
}  // namespace sondrix::core
