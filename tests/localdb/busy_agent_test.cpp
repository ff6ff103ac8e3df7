// The shared file while a stand-in sync agent (a second connection) holds its write lock: reads do not wait
// for the app's own write that waits for the agent, that write is tried again instead of failing, and a
// switch to WAL that finds the file busy waits for a later job.
#include <sqlite3.h>

#include <memory>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/errors.h"
#include "localdb/small_daos.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;
using sondrix::testing::waitUntil;

namespace {

struct Outcome {
    bool done = false;
    QString error;
};

template <typename T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<Outcome> out)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

class BusyAgentTest : public sondrix::testing::TempHomeTest {
protected:
    QString path() const { return home.path() + QStringLiteral("/sql/corvane_db.sql"); }
    // A short wait for a lock keeps the test quick; the program waits 10 s.
    std::unique_ptr<TamselDb> makeDb()
    {
        return std::make_unique<TamselDb>(std::make_shared<QueryExecutor>(path(), 50));
    }
    static QString journalMode(TamselDb& db)
    {
        return runTask(db.run<QString>([](SqlConnection& c) {
            return std::get<QString>(c.select(QStringLiteral("PRAGMA journal_mode")).at(0, 0));
        }));
    }
};

TEST_F(BusyAgentTest, ReadsGoOnWhileAWriteWaitsForTheAgentAndTheWriteIsTriedAgain)
{
    auto db = makeDb();
    const qint64 scope = runTask(db->scopeDao().create(scopeCompanion(uuidN(1), QStringLiteral("first"))));
    ASSERT_GT(scope, 0);

    RawDb agent(path());
    agent.mustExec(QStringLiteral("BEGIN IMMEDIATE; UPDATE scopes SET description = 'agent' WHERE id = 1;"));
    auto written = std::make_shared<Outcome>();
    auto read = std::make_shared<Outcome>();
    QCoro::Task<> write = watch(db->scopeDao().create(scopeCompanion(uuidN(2), QStringLiteral("second"))), written);
    QCoro::Task<> count = watch(db->read<qint64>([](SqlConnection& c) {
        return std::get<qint64>(c.select(QStringLiteral("SELECT count(*) FROM scopes")).at(0, 0));
    }),
                                read);
    ASSERT_TRUE(waitUntil([&] { return read->done; }, std::chrono::seconds(5)));
    EXPECT_TRUE(read->error.isEmpty()) << read->error.toStdString();
    EXPECT_FALSE(written->done) << "the read waited for the write";
    // Longer than the busy time-out: the write loses the lock at least once.
    sondrix::testing::processEventsFor(std::chrono::milliseconds(300));
    agent.mustExec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(waitUntil([&] { return written->done; }, std::chrono::seconds(30)));
    EXPECT_TRUE(written->error.isEmpty()) << written->error.toStdString();
    EXPECT_EQ(RawDb(path()).value(QStringLiteral("SELECT count(*) FROM scopes")), QStringLiteral("2"));
    runTask(db->close());
}

TEST_F(BusyAgentTest, ASwitchToWalThatFindsTheFileBusyIsLeftForALaterJob)
{
    {
        auto db = makeDb();
        runTask(db->hasColumn(QStringLiteral("files")));
        runTask(db->close());
    }
    // The agent made the file with a rollback journal and is writing as the app starts.
    RawDb agent(path());
    agent.mustExec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    ASSERT_EQ(agent.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    agent.mustExec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO alembic_version VALUES ('agent0000001');"));

    auto db = makeDb();
    EXPECT_TRUE(runTask(db->hasColumn(QStringLiteral("files"))));
    EXPECT_EQ(journalMode(*db), QStringLiteral("delete"));
    agent.mustExec(QStringLiteral("COMMIT"));
    EXPECT_EQ(journalMode(*db), QStringLiteral("wal"));
    runTask(db->close());
}

}  // namespace
