/*
 * Builds database files as earlier versions would have left them, lets the program open and
 * upgrade them, and checks what became of the schema and rows. A test first writes the old file
 * over a raw connection, because the upgrade runs at the first opening and takes its starting
 * point from user_version. The opening's printed messages show which steps ran, and a fresh raw
 * connection then reads the result. Files with an unknown version, undecodable data or a lacking
 * column show how a failed opening leaves the file.
 */
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/errors.h"
#include "localdb/schema.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;
using ::testing::HasSubstr;

namespace {

class MigrationTest : public DbTest {
protected:
    // An older file: today's tables (files without ranking when asked), one dataset with one file and an
    // attribute, an old search text, and optionally an old full-text index.
    void makeOldFile(int version, bool withRanking, bool withFts, bool withData = true)
    {
        // SQLite creates a missing file but not a missing folder, and the program has not run yet
        // to make it.
        QDir().mkpath(QFileInfo(dbPath()).path());
        RawDb raw(dbPath());
        for (const TableInfo* t : allSchemaEntities()) {
            QString sql = t->createStatement();
            if (t->name == QLatin1String("files") && !withRanking) {
                // The text has to equal the column's spelling in the create statement to the
                // letter. If the schema changes that spelling, replace() finds nothing and the old
                // file silently keeps the column.
                sql.replace(QStringLiteral(", \"ranking\" INTEGER NOT NULL DEFAULT 0"), QString());
            }
            raw.mustExec(sql);
        }
        if (withData) {
            // The literal ids of 1 rely on fresh tables, where the first row gets id 1. The files
            // insert does not name ranking, so the same statement works with and without that
            // column. The search text 'stale' shares no word with the other fields, so a test can
            // see whether it was replaced.
            raw.mustExec(
                QStringLiteral(
                    "INSERT INTO scopes (uuid, created, modified, name, description, archived) VALUES ('%1', "
                    "'2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', 's', '', 0);"
                    "INSERT INTO datasets (uuid, collected, created, modified, name, scope_id, creator, description, "
                    "keywords, search_helper, ranking, synchronized) VALUES ('%2', '2024-01-01 00:00:00.000', "
                    "'2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', 'Old-Name', 1, 'c', NULL, '[\"kw\"]', "
                    "'stale', 0, 1);"
                    "INSERT INTO dataset_attr (key, value, scope_id) VALUES ('probe', 'p9', 1);"
                    "INSERT INTO ds_attr_link VALUES (1, 1);"
                    "INSERT INTO files (name, filename, uuid, version_id, creator, type, scope_id, dataset_id, "
                    "collected, created, modified, size, status, synchronized) VALUES ('trace', 'trace.h5', '%3', 1, "
                    "'c', 'HDF5', 1, 1, '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', "
                    "'2024-01-01 00:00:00.000', 1, 'complete', 1);")
                    .arg(uuidToStored(uuidN(1)), uuidToStored(uuidN(2)), uuidToStored(uuidN(3))));
        }
        if (withFts) {
            // This old index has just the insert trigger, so a later count of three shows that the
            // others were added. An external-content table does not pick up rows that already
            // exist, hence the 'rebuild' command.
            raw.mustExec(QStringLiteral(
                "CREATE VIRTUAL TABLE datasets_fts USING fts5(search_helper, content='datasets', "
                "content_rowid='id');"
                "CREATE TRIGGER datasets_ai AFTER INSERT ON datasets BEGIN INSERT INTO datasets_fts(rowid, "
                "search_helper) VALUES (new.id, new.search_helper); END;"
                "INSERT INTO datasets_fts(datasets_fts) VALUES('rebuild');"));
        }
        raw.mustExec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }
    // Opens the database and returns what was printed to standard output meanwhile, which is how
    // tests tell which upgrade steps ran. An error from the opening is passed on.
    QString openCapturingOutput()
    {
        ::testing::internal::CaptureStdout();
        // The capture has to end on the failing path too. Otherwise standard output stays
        // redirected, and googletest aborts at the next capture because only one may be active.
        try {
            open();
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    }
};

TEST_F(MigrationTest, UpgradesOldFilesToVersionFourKeepingEveryRow)
{
    struct Case {
        int version;
        bool ranking;
        bool fts;
        bool rankingMessage;
        bool migrates3To4;
    };
    // The ranking message is expected in one case only: a version 1 file that has the column
    // already. Without the column, version 1 gets it added quietly, and files from version 2 on
    // are past that step. The last two cases differ in whether an index exists, and both must end
    // with a complete one.
    const Case cases[] = {
        {1, false, false, false, true}, {1, true, true, true, true},   {2, true, true, false, true},
        {3, true, true, false, true},   {3, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " ranking " << c.ranking << " fts " << c.fts);
        makeOldFile(c.version, c.ranking, c.fts);
        const QString out = openCapturingOutput();
        EXPECT_EQ(out.contains(QStringLiteral("Column ranking already exists")), c.rankingMessage) << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("Migrating from version 3 to 4")), c.migrates3To4);
        EXPECT_THAT(out.toStdString(), HasSubstr("Updating search helpers for 1 datasets"));

        RawDb raw(dbPath());
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("4"));
        // The row must hold 0 whether the column was there before or was added during the upgrade.
        EXPECT_EQ(raw.value(QStringLiteral("SELECT ranking FROM files")), QStringLiteral("0"));
        // The old text is composed anew from the stored fields: "Old-Name" is cleaned, the null
        // description adds nothing, then come the keyword, the attribute and the file. As trace.h5
        // begins with the file's name trace, it appears once, as "trace h5".
        EXPECT_EQ(raw.value(QStringLiteral("SELECT search_helper FROM datasets")),
                  QStringLiteral("Old Name kw probe p9 trace h5"));
        // The index has to hold the new text as well; the old helper did not contain this word.
        EXPECT_EQ(raw.value(QStringLiteral("SELECT rowid FROM datasets_fts WHERE datasets_fts MATCH 'probe*'")),
                  QStringLiteral("1"));
        EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")),
                  QStringLiteral("3"));
        EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM alembic_version")),
                  QStringList{QStringLiteral("4000a8b9703a")});
        EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM datasets")), QStringLiteral("1"));
        // The database is let go before its file is deleted. The -wal and -shm files go with it,
        // so that the next case starts without remains of this one.
        reopen();
        QFile::remove(dbPath());
        QFile::remove(dbPath() + QStringLiteral("-wal"));
        QFile::remove(dbPath() + QStringLiteral("-shm"));
    }
}

TEST_F(MigrationTest, VersionThreeWithoutDatasetsGetsAnEmptyIndex)
{
    makeOldFile(3, true, false, false);
    EXPECT_THAT(openCapturingOutput().toStdString(), HasSubstr("Updating search helpers for 0 datasets"));
    EXPECT_EQ(RawDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM datasets_fts")), QStringLiteral("0"));
}

TEST_F(MigrationTest, UnknownVersionFailsTheOpening)
{
    // The tables have today's layout, so the version number alone must be the reason for the
    // refusal.
    makeOldFile(-1, true, false);
    try {
        open();
        FAIL() << "opened";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown migration from -1"));
    }
    // The refused opening must not stamp the file with the current version.
    EXPECT_EQ(RawDb(dbPath()).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("-1"));
}

TEST_F(MigrationTest, FailedStepKeepsTheLastVersionReached)
{
    // A dataset whose keywords do not decode fails the step from 3 to 4, after 1 to 2 and 2 to 3 completed.
    makeOldFile(1, false, false);
    RawDb(dbPath()).mustExec(QStringLiteral("UPDATE datasets SET keywords = 'not json'"));
    EXPECT_THROW(open(), FormatError);
    reopen();
    RawDb raw(dbPath());
    // Each completed step records its version, so the file stands at 3, neither back at 1 nor at
    // 4. The ranking column gained on the way is kept as well.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT ranking FROM files")), QStringLiteral("0"));
    // An empty JSON list decodes, so the step that failed can now succeed.
    raw.mustExec(QStringLiteral("UPDATE datasets SET keywords = '[]'"));
    const QString out = openCapturingOutput();
    // This message would appear if the upgrade began again at version 1, because the column exists
    // by now. Its absence shows that the work resumes at step 3.
    EXPECT_FALSE(out.contains(QStringLiteral("Column ranking")));
    EXPECT_TRUE(out.contains(QStringLiteral("Migrating from version 3 to 4")));
    EXPECT_EQ(RawDb(dbPath()).value(QStringLiteral("PRAGMA user_version")), QStringLiteral("4"));
}

TEST_F(MigrationTest, AgentFileLackingAReadColumnFailsWithTheColumnNamed)
{
    makeOldFile(0, false, false, false);  // version 0: no upgrade step adds the column
    try {
        open();
        FAIL() << "opened";
    } catch (const LocalDbError& e) {
        // The error has to name both table and column, or the user could not tell what the file
        // lacks.
        EXPECT_THAT(e.what(), HasSubstr("files"));
        EXPECT_THAT(e.what(), HasSubstr("ranking"));
    }
    // The agent's table is left as it was.
    EXPECT_EQ(RawDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM pragma_table_info('files') WHERE name = "
                                                   "'ranking'")),
              QStringLiteral("0"));
}

TEST_F(MigrationTest, HasColumnLooksForRanking)
{
    open();
    EXPECT_TRUE(runTask(db().hasColumn(QStringLiteral("files"))));
    // The datasets table does have a ranking column, so this must come out false: the quote
    // belongs to the table name being looked up and must not end it early.
    EXPECT_FALSE(runTask(db().hasColumn(QStringLiteral("datasets\" x"))));
    EXPECT_FALSE(runTask(db().hasColumn(QStringLiteral("scopes"))));
}

}  // namespace
