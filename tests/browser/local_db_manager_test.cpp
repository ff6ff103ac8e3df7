/*
 * Checks the lifetime of the shared local database, from its creation on first request to its end
 * with close() or with the test home. The instance takes its path from the home that is current
 * when it is made, and the file appears once a statement runs. The tests therefore look at the
 * path, the executor state and the file separately.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "browser/local_db_manager.h"
#include "core/folders.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

using sondrix::browser::LocalDbManager;
using sondrix::testing::runTask;

namespace {

class LocalDbManagerTest : public sondrix::testing::TempHomeTest {
protected:
    QString dbFile() const { return home.basePath() + QStringLiteral("/sql/corvane_db.sql"); }
};

// The database of one test home is closed and forgotten with it; the next home opens its own.
TEST(LocalDbManagerHome, EachTestHomeHasADatabaseOfItsOwn)
{
    QString firstPath;
    {
        const sondrix::testing::TempHome first;
        firstPath = LocalDbManager::instance().executor().path();
        // A statement is run so that the database is really open when this home goes away.
        EXPECT_TRUE(runTask(LocalDbManager::instance().hasColumn(QStringLiteral("datasets"))));
    }
    EXPECT_FALSE(LocalDbManager::hasInstance());
    const sondrix::testing::TempHome second;
    EXPECT_EQ(LocalDbManager::instance().executor().path(), second.basePath() + QStringLiteral("/sql/corvane_db.sql"));
    EXPECT_NE(LocalDbManager::instance().executor().path(), firstPath);
}

TEST_F(LocalDbManagerTest, MakingAndClosingTheUnusedDatabaseTouchesNoFile)
{
    EXPECT_FALSE(LocalDbManager::hasInstance());
    LocalDbManager& db = LocalDbManager::instance();
    EXPECT_EQ(&db, &LocalDbManager::instance());
    EXPECT_EQ(db.executor().path(), dbFile());
    // Closing before a statement has run must neither start the executor nor create the file.
    runTask(db.close());
    EXPECT_TRUE(db.executor().isClosed());
    EXPECT_FALSE(db.executor().isStarted());
    EXPECT_FALSE(QFile::exists(dbFile()));
}

TEST_F(LocalDbManagerTest, TheFirstStatementOpensTheSharedFileAndCloseEndsIt)
{
    LocalDbManager& db = LocalDbManager::instance();
    EXPECT_TRUE(runTask(db.hasColumn(QStringLiteral("datasets"))));
    EXPECT_TRUE(QFile::exists(dbFile()));
    runTask(db.close());
    // A closed database is not reopened by the next statement, which throws instead.
    EXPECT_THROW(runTask(db.hasColumn(QStringLiteral("datasets"))), std::exception);
}

}  // namespace
