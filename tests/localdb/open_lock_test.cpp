// A database that another program holds locked at our first statement: that statement fails, the next one
// opens the file once the lock is gone.
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/errors.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;

namespace {

class OpenLockTest : public sondrix::testing::TempHomeTest {
protected:
    QString path() const { return home.path() + QStringLiteral("/sql/corvane_db.sql"); }
};

TEST_F(OpenLockTest, BusyOpeningIsTriedAgainByTheNextStatement)
{
    QDir().mkpath(QFileInfo(path()).path());
    RawDb agent(path());
    agent.mustExec(QStringLiteral("CREATE TABLE agent_notes (x)"));
    agent.mustExec(QStringLiteral("BEGIN EXCLUSIVE"));
    // A short wait for the lock keeps the test quick; the program waits 10 s.
    TamselDb db(std::make_shared<QueryExecutor>(path(), 50));
    try {
        runTask(db.hasColumn(QStringLiteral("files")));
        FAIL() << "opened a file locked by another connection";
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code() & 0xFF, SQLITE_BUSY) << e.what();
    }
    agent.mustExec(QStringLiteral("COMMIT"));
    EXPECT_TRUE(runTask(db.hasColumn(QStringLiteral("files"))));
    EXPECT_EQ(RawDb(path()).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("4"));
    runTask(db.close());
}

}  // namespace
