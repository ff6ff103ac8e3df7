/*
 * Opens the database under many starting conditions and checks what the opening creates, sets,
 * keeps or refuses. Opening is lazy: the first statement sets it off, and later statements depend
 * on its outcome. RawDb stands for another program using the same file, either preparing it
 * beforehand or looking at it independently afterwards. A test that needs a second opening calls
 * reopen() first, since a database object keeps the result of its first one.
 */
#include <QFileInfo>

#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/errors.h"
#include "localdb/table_ops.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;

namespace {

class OpenTest : public DbTest {};

TEST_F(OpenTest, NothingIsTouchedBeforeTheFirstStatement)
{
    // Merely obtaining the object must create neither the folder nor the worker.
    db();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dbPath()).path()));
    EXPECT_FALSE(db().executor().isStarted());
    // Closing a database that never opened completes at once and leaves no file.
    runTask(db().close());
    EXPECT_FALSE(QFileInfo::exists(dbPath()));
}

TEST_F(OpenTest, NewFileGetsVersionPragmasAndMigrationRow)
{
    open();
    EXPECT_TRUE(QFileInfo::exists(dbPath()));
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("4"));
    // The WAL mode is stored in the file, so a separate connection can confirm it.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM alembic_version")), QStringList{QStringLiteral("4000a8b9703a")});
    // A count of 0 shows two things at once: the table was created and nothing was put into it.
    for (const char* empty : {"users", "tokens", "scope_user_link", "sync_sources", "benchkit_sync_data",
                              "pelorin_app_register", "datasets", "files"}) {
        EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(empty)), QStringLiteral("0"))
            << empty;
    }
    // Foreign keys and the busy time-out hold on our connection.
    EXPECT_EQ(onWorker<QString>([](SqlConnection& c) {
                  return QString::number(std::get<qint64>(c.select(QStringLiteral("PRAGMA foreign_keys")).at(0, 0))) +
                         QLatin1Char('/') +
                         QString::number(std::get<qint64>(c.select(QStringLiteral("PRAGMA busy_timeout")).at(0, 0)));
              }),
              QStringLiteral("1/10000"));
}

TEST_F(OpenTest, MigrationRowIsSeededOnlyIntoAnEmptyTable)
{
    struct Case {
        const char* setup;
        QStringList expected;
    };
    // The setup runs between two openings. An emptied table gets the default revision again, while
    // a differing revision is kept and gets no second row beside it.
    const Case cases[] = {
        {"DELETE FROM alembic_version", {QStringLiteral("4000a8b9703a")}},
        {"UPDATE alembic_version SET version_num = 'beefcafe0001'", {QStringLiteral("beefcafe0001")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        open();
        reopen();
        RawDb(dbPath()).mustExec(QLatin1String(c.setup));
        open();
        EXPECT_EQ(RawDb(dbPath()).rows(QStringLiteral("SELECT * FROM alembic_version")), c.expected);
        reopen();
        // Both cases use the same path, so the database and its two side files are removed to let
        // the second case begin with a new file.
        QFile::remove(dbPath());
        QFile::remove(dbPath() + QStringLiteral("-wal"));
        QFile::remove(dbPath() + QStringLiteral("-shm"));
    }
}

TEST_F(OpenTest, AgentMadeFileKeepsItsTablesAndRevision)
{
    QDir().mkpath(QFileInfo(dbPath()).path());
    {
        // The inner block ends the agent's connection before the program opens the file.
        RawDb agent(dbPath());
        // The agent's own spelling of two tables; version 0.
        agent.mustExec(QStringLiteral(
            "CREATE TABLE alembic_version (version_num VARCHAR(32) NOT NULL, CONSTRAINT alembic_version_pkc "
            "PRIMARY KEY (version_num)); INSERT INTO alembic_version VALUES ('aaaa0000bbbb');"
            "CREATE TABLE users (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL UNIQUE, "
            "firstname TEXT NOT NULL, lastname TEXT NOT NULL, email TEXT NOT NULL, created TEXT NOT NULL, "
            "modified TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1, disable_on TEXT, user_type TEXT NOT NULL)"));
    }
    // SQLite keeps the text of each CREATE statement, so comparing it before and after shows that
    // neither table was rebuilt or altered in any detail.
    const QString before = RawDb(dbPath()).value(
        QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master WHERE name IN ('alembic_version', 'users')"));
    open();
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value(QStringLiteral(
                  "SELECT group_concat(sql, ';') FROM sqlite_master WHERE name IN ('alembic_version', 'users')")),
              before);
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM alembic_version")), QStringList{QStringLiteral("aaaa0000bbbb")});
    // The tables that the agent had not made are added beside its own.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                                       "('schemas','scopes','datasets','dataset_attr','files','ds_attr_link')")),
              QStringLiteral("6"));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("4"));
}

TEST_F(OpenTest, NewerVersionIsRefusedForTheWholeRunAndLeftUnchanged)
{
    QDir().mkpath(QFileInfo(dbPath()).path());
    // Version 5 is one above the version this program writes. The extra table shows later whether
    // the schema was touched.
    RawDb(dbPath()).mustExec(QStringLiteral("CREATE TABLE keep (x); PRAGMA user_version = 5;"));
    try {
        open();
        FAIL() << "opened a version-5 file";
    } catch (const LocalDbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("version 5"))) << e.what();
    }
    // Every later operation of this run fails with the same error, without another attempt.
    EXPECT_THROW(runTask(db().addAlembicVersionNumber()), LocalDbError);
    // The job runs no SQL and would succeed by itself, so the error can only come from the refused
    // opening.
    EXPECT_THROW(onWorker<int>([](SqlConnection&) { return 1; }), LocalDbError);
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("5"));
    // The only entry is the one made above: the refusal came before any table was created.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT name FROM sqlite_master")), QStringList{QStringLiteral("keep")});
}

TEST_F(OpenTest, StatementsIssuedBeforeTheOpeningAllWaitForIt)
{
    // There is no open() here on purpose. Both calls are issued before either is waited for, and
    // the second reads a row that the opening itself inserts, so it would fail if it ran too
    // early.
    auto first = db().hasColumn(QStringLiteral("files"));
    auto second = db().run<QString>([](SqlConnection& c) {
        return std::get<QString>(c.select(QStringLiteral("SELECT version_num FROM alembic_version")).at(0, 0));
    });
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_EQ(runTask(std::move(second)), QStringLiteral("4000a8b9703a"));
}

TEST_F(OpenTest, AnotherConnectionReadsAndWritesWhileWeHoldTheFile)
{
    open();
    // Our connection stays open during the whole test, so a lock kept between statements would
    // make the agent's insert fail.
    RawDb agent(dbPath());
    agent.mustExec(
        QStringLiteral("INSERT INTO scopes (uuid, created, modified, name, description, archived) VALUES "
                       "('1c9e7a528b3d4f60a2e1000000000001', '2024-01-01 00:00:00.000', "
                       "'2024-01-01 00:00:00.000', 'agent', '', 0)"));
    const auto scopes = onWorker<std::vector<Scope>>(
        [](SqlConnection& c) { return readRows<Scope>(c.select(QStringLiteral("SELECT * FROM scopes"))); });
    // ASSERT ends the test on a wrong count, before the next line reads the first element.
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0].name, QStringLiteral("agent"));

    onWorker<qint64>([](SqlConnection& c) {
        return insertCompanion(c, scopesTable(), scopeCompanion(uuidN(2), QStringLiteral("ours")), InsertMode::Plain)
            .rowId;
    });
    // Both writers use the same table, and ordering by id gives the order of insertion: the
    // agent's row first, then ours.
    EXPECT_EQ(agent.rows(QStringLiteral("SELECT name FROM scopes ORDER BY id")),
              (QStringList{QStringLiteral("agent"), QStringLiteral("ours")}));
}

TEST_F(OpenTest, AFailingStatementFailsOnlyItsOwnCall)
{
    open();
    EXPECT_THROW(onWorker<qint64>([](SqlConnection& c) { return c.execute(QStringLiteral("SELECT * FROM nowhere")); }),
                 SqliteError);
    // An error thrown by the job's own code keeps its type on the way back to the caller. Neither
    // this one nor the SQL error before it may spoil the connection for the next call.
    EXPECT_THROW(onWorker<int>([](SqlConnection&) -> int { throw ArgumentError(QStringLiteral("mine")); }),
                 ArgumentError);
    EXPECT_TRUE(runTask(db().hasColumn(QStringLiteral("files"))));
}

TEST_F(OpenTest, ClosedDatabaseRefusesLaterWork)
{
    open();
    runTask(db().close());
    // A closed database does not open itself again for a new statement; the call fails.
    EXPECT_THROW(runTask(db().hasColumn(QStringLiteral("files"))), LocalDbError);
}

TEST_F(OpenTest, UnopenableFileFailsTheFirstStatement)
{
    // The folder path is taken by a plain file.
    QDir().mkpath(home.path());
    // With a plain file named sql in the way, the folder for the database cannot be made. The
    // error has to arrive at the statement that set off the opening.
    QFile blocker(home.path() + QStringLiteral("/sql"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(open(), LocalDbError);
}

}  // namespace
