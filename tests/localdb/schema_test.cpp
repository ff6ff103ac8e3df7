/*
 * Checks the local database's tables from two sides: the SQL and constraints as SQLite holds them,
 * and the column checks made in code before a write. The SchemaTest cases let the library create
 * the file, then look at it through RawDb, a second connection. The IntegrityCheck cases need no
 * file: they hand a companion's column map and printed form to checkIntegrity, whose last argument
 * selects insert rules (true) or update rules (false). The last test crosses both sides, writing
 * through one and reading through the other.
 */
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/errors.h"
#include "localdb/table_ops.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;

namespace {

// The tables as SQLite keeps them in sqlite_master of a new file: written out by hand, since the sync agent
// reads the same file and every character is an interface.
const std::pair<const char*, const char*> kExpectedTables[] = {
    {"schemas",
     R"(CREATE TABLE "schemas" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "uuid" TEXT NOT NULL UNIQUE, )"
     R"("name" TEXT NOT NULL, "description" TEXT NOT NULL, "created" TEXT NOT NULL, "modified" TEXT NOT NULL, )"
     R"("schema" TEXT NOT NULL))"},
    {"scopes",
     R"(CREATE TABLE "scopes" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "uuid" TEXT NOT NULL UNIQUE, )"
     R"("created" TEXT NOT NULL, "modified" TEXT NOT NULL, "name" TEXT NOT NULL, "description" TEXT NOT NULL, )"
     R"("archived" INTEGER NOT NULL CHECK ("archived" IN (0, 1)), "schema_id" INTEGER NULL REFERENCES schemas (id)))"},
    {"datasets",
     R"(CREATE TABLE "datasets" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "uuid" TEXT NOT NULL, )"
     R"("alt_uid" TEXT NULL UNIQUE, "collected" TEXT NOT NULL, "created" TEXT NOT NULL, "modified" TEXT NOT NULL, )"
     R"("name" TEXT NOT NULL, "scope_id" INTEGER NOT NULL REFERENCES scopes (id), "creator" TEXT NOT NULL, )"
     R"("description" TEXT NULL, "keywords" TEXT NOT NULL, "search_helper" TEXT NOT NULL, "ranking" INTEGER NOT NULL, )"
     R"("synchronized" INTEGER NOT NULL CHECK ("synchronized" IN (0, 1)), UNIQUE ("uuid", "alt_uid")))"},
    {"dataset_attr",
     R"(CREATE TABLE "dataset_attr" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "key" TEXT NOT NULL, )"
     R"("value" TEXT NOT NULL, "scope_id" INTEGER NOT NULL REFERENCES scopes (id), UNIQUE ("key", "value", "scope_id")))"},
    {"files",
     R"(CREATE TABLE "files" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, )"
     R"("filename" TEXT NOT NULL, "file_generator" TEXT NULL, "uuid" TEXT NOT NULL, "version_id" INTEGER NOT NULL, )"
     R"("creator" TEXT NOT NULL, "type" TEXT NOT NULL, "scope_id" INTEGER NOT NULL REFERENCES scopes (id), )"
     R"("dataset_id" INTEGER NOT NULL REFERENCES datasets (id), "collected" TEXT NOT NULL, "created" TEXT NOT NULL, )"
     R"("modified" TEXT NOT NULL, "etag" TEXT NULL, "size" INTEGER NOT NULL, "status" TEXT NOT NULL, )"
     R"("local_path" TEXT NULL, "S3_link" TEXT NULL, "S3_validity" TEXT NULL, "last_accessed" TEXT NULL, )"
     R"("synchronized" INTEGER NOT NULL CHECK ("synchronized" IN (0, 1)), "ranking" INTEGER NOT NULL DEFAULT 0, )"
     R"(UNIQUE ("uuid", "version_id")))"},
    {"ds_attr_link",
     R"(CREATE TABLE "ds_attr_link" ("dataset_id" INTEGER NOT NULL REFERENCES datasets (id), )"
     R"("dataset_attr_id" INTEGER NOT NULL REFERENCES dataset_attr (id), UNIQUE ("dataset_id", "dataset_attr_id")))"},
    {"users",
     R"(CREATE TABLE "users" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "username" TEXT NOT NULL UNIQUE, )"
     R"("firstname" TEXT NOT NULL, "lastname" TEXT NOT NULL, "email" TEXT NOT NULL, "created" TEXT NOT NULL, )"
     R"("modified" TEXT NOT NULL, "active" INTEGER NOT NULL DEFAULT 1 CHECK ("active" IN (0, 1)), )"
     R"("disable_on" TEXT NULL, "user_type" TEXT NOT NULL))"},
    {"tokens",
     R"(CREATE TABLE "tokens" ("session_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "token_id" INTEGER NOT NULL, )"
     R"("user_id" INTEGER NOT NULL REFERENCES users (id)))"},
    {"scope_user_link", R"(CREATE TABLE "scope_user_link" ("scope" INTEGER NOT NULL REFERENCES scopes (id), )"
                        R"("user_id" INTEGER NOT NULL REFERENCES users (id), PRIMARY KEY ("scope", "user_id")))"},
    {"alembic_version", R"(CREATE TABLE "alembic_version" ("version_num" TEXT NOT NULL, PRIMARY KEY ("version_num")))"},
    {"sync_sources",
     R"(CREATE TABLE "sync_sources" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL UNIQUE, )"
     R"("type" TEXT NOT NULL, "status" TEXT NOT NULL, "items_synchronized" INTEGER NOT NULL, )"
     R"("items_total" INTEGER NOT NULL, "last_update" TEXT NOT NULL, "config_data" TEXT NOT NULL))"},
    {"benchkit_sync_data", R"(CREATE TABLE "benchkit_sync_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, )"
                           R"("database_id" TEXT NOT NULL, "benchkit_id" INTEGER NOT NULL, "collected" TEXT NULL, )"
                           R"(UNIQUE ("database_id", "benchkit_id")))"},
    {"pelorin_app_register",
     R"(CREATE TABLE "pelorin_app_register" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "type" TEXT NOT NULL, )"
     R"("version" TEXT NOT NULL, "location" TEXT NOT NULL, "last_session" TEXT NOT NULL))"},
};

class SchemaTest : public DbTest {};

TEST_F(SchemaTest, NewFileHoldsTheSharedTablesInOrder)
{
    open();
    RawDb raw(dbPath());
    // The name filters leave out sqlite_sequence, which SQLite adds by itself for AUTOINCREMENT,
    // and datasets_fts with its helper tables. Ordering by rowid makes the order of creation part
    // of the check, so moving an entry of kExpectedTables fails even if its SQL is right.
    const QStringList tables = raw.rows(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE "
        "'datasets_fts%' ORDER BY rowid"));
    // An ASSERT rather than an EXPECT, because the loop indexes tables by position in
    // kExpectedTables and would run past the end of a shorter list.
    ASSERT_EQ(tables.size(), qsizetype(std::size(kExpectedTables)));
    for (std::size_t i = 0; i < std::size(kExpectedTables); ++i) {
        SCOPED_TRACE(kExpectedTables[i].first);
        EXPECT_EQ(tables[qsizetype(i)], QLatin1String(kExpectedTables[i].first) + QLatin1Char('|') +
                                            QString::fromUtf8(kExpectedTables[i].second));
    }
}

// Constraint behaviour of the shared tables, each case a statement run by a second connection with foreign
// keys on (like ours), after a fixture of one scope, one dataset, one pair and one user.
TEST_F(SchemaTest, ConstraintsOfTheSharedTables)
{
    open();
    RawDb raw(dbPath());
    // SQLite leaves foreign keys unenforced by default, and the setting belongs to one connection.
    // Without this line the references to schema 99 and user 99 and the deletion of scope 1 would
    // be accepted.
    raw.mustExec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // The marker %1 stands inside quotes and %2 outside them, so a case can pass either NULL or a
    // quoted text such as 'alt' for alt_uid.
    const QString ds = QStringLiteral(
        "INSERT INTO datasets (uuid, alt_uid, collected, created, modified, name, scope_id, creator, keywords, "
        "search_helper, ranking, synchronized) VALUES ('%1', %2, 't', 't', 't', 'n', 1, 'c', '[]', 'n', 0, 1)");
    // Chained arg() calls fill the lowest remaining marker: arg("f1"), arg(2), arg(1) give uuid
    // f1, version_id 2 and synchronized 1. The ranking column is not named, which leaves it to its
    // default.
    const QString file = QStringLiteral(
        "INSERT INTO files (name, filename, uuid, version_id, creator, type, scope_id, dataset_id, collected, "
        "created, modified, size, status, synchronized) VALUES ('n', 'f', '%1', %2, 'c', 'HDF5', 1, 1, 't', 't', "
        "'t', 1, 'complete', %3)");
    // The fixture rows are the first in their tables and so get id 1, the number the later
    // statements refer to. With foreign keys on, this scope has to go in before the dataset and
    // the pair that point to it.
    raw.mustExec(
        QStringLiteral("INSERT INTO scopes (uuid, created, modified, name, description, archived) "
                       "VALUES ('s1', 't', 't', 'n', '', 0)"));
    // The first case repeats this very insert and is accepted: SQLite counts NULLs in a UNIQUE
    // constraint as different from each other, so UNIQUE (uuid, alt_uid) lets ('d1', NULL) occur
    // twice.
    raw.mustExec(ds.arg(QStringLiteral("d1"), QStringLiteral("NULL")));
    raw.mustExec(QStringLiteral("INSERT INTO dataset_attr (key, value, scope_id) VALUES ('k', 'v', 1)"));
    raw.mustExec(
        QStringLiteral("INSERT INTO users (username, firstname, lastname, email, created, modified, "
                       "user_type) VALUES ('u', 'f', 'l', 'e', 't', 't', 'x')"));

    struct Case {
        const char* what;
        QString sql;
        // True if the statement must succeed, false if a constraint must refuse it.
        bool accepted;
    };
    // The cases share one file and accepted rows stay, so they build on each other and cannot be
    // reordered freely. "alt_uid taken" stores 'alt' for d2, and only then does the same value for
    // d3 break the UNIQUE on alt_uid; the "twice" cases need their first insert in the same way.
    // The refused scope s2 uses up no id, so s3 becomes scope 2, which the second statement of
    // "pair in another scope" refers to.
    const Case cases[] = {
        {"same uuid, null alt_uid twice", ds.arg(QStringLiteral("d1"), QStringLiteral("NULL")), true},
        {"alt_uid taken", ds.arg(QStringLiteral("d2"), QStringLiteral("'alt'")), true},
        {"same alt_uid, other uuid", ds.arg(QStringLiteral("d3"), QStringLiteral("'alt'")), false},
        {"file version 1", file.arg(QStringLiteral("f1")).arg(1).arg(1), true},
        {"file version 2", file.arg(QStringLiteral("f1")).arg(2).arg(1), true},
        {"file version 1 again", file.arg(QStringLiteral("f1")).arg(1).arg(1), false},
        {"synchronized 2", file.arg(QStringLiteral("f2")).arg(1).arg(2), false},
        {"archived 2",
         QStringLiteral("INSERT INTO scopes (uuid, created, modified, name, description, archived) "
                        "VALUES ('s2', 't', 't', 'n', '', 2)"),
         false},
        {"pair in another scope",
         QStringLiteral("INSERT INTO scopes (uuid, created, modified, name, description, "
                        "archived) VALUES ('s3', 't', 't', 'n', '', 0); INSERT INTO "
                        "dataset_attr (key, value, scope_id) VALUES ('k', 'v', 2)"),
         true},
        {"same pair, same scope",
         QStringLiteral("INSERT INTO dataset_attr (key, value, scope_id) VALUES ('k', 'v', 1)"), false},
        {"link", QStringLiteral("INSERT INTO ds_attr_link VALUES (1, 1)"), true},
        {"link twice", QStringLiteral("INSERT INTO ds_attr_link VALUES (1, 1)"), false},
        {"scope with missing schema",
         QStringLiteral("INSERT INTO scopes (uuid, created, modified, name, "
                        "description, archived, schema_id) VALUES ('s4', 't', 't', "
                        "'n', '', 0, 99)"),
         false},
        {"delete referenced scope", QStringLiteral("DELETE FROM scopes WHERE id = 1"), false},
        {"user active 2",
         QStringLiteral("INSERT INTO users (username, firstname, lastname, email, created, "
                        "modified, user_type, active) VALUES ('u2', 'f', 'l', 'e', 't', 't', 'x', 2)"),
         false},
        {"token of missing user", QStringLiteral("INSERT INTO tokens (token_id, user_id) VALUES (1, 99)"), false},
        {"scope link", QStringLiteral("INSERT INTO scope_user_link VALUES (1, 1)"), true},
        {"scope link twice", QStringLiteral("INSERT INTO scope_user_link VALUES (1, 1)"), false},
        {"scope link of missing user", QStringLiteral("INSERT INTO scope_user_link VALUES (1, 99)"), false},
        {"sync source",
         QStringLiteral("INSERT INTO sync_sources (name, type, status, items_synchronized, "
                        "items_total, last_update, config_data) VALUES ('a', 't', 's', 0, 0, 't', '')"),
         true},
        {"sync source same name",
         QStringLiteral("INSERT INTO sync_sources (name, type, status, items_synchronized, "
                        "items_total, last_update, config_data) VALUES ('a', 't', 's', 0, 0, 't', '')"),
         false},
        {"benchkit", QStringLiteral("INSERT INTO benchkit_sync_data (database_id, benchkit_id) VALUES ('d', 1)"), true},
        {"benchkit twice", QStringLiteral("INSERT INTO benchkit_sync_data (database_id, benchkit_id) VALUES ('d', 1)"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // exec() returns the error text, empty on success; which constraint refused a statement is
        // not compared.
        EXPECT_EQ(raw.exec(c.sql).isEmpty(), c.accepted);
    }
    // The insert named no ranking, so 0 comes from the column's DEFAULT, as does the 1 for active
    // below.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT ranking FROM files WHERE uuid = 'f1' AND version_id = 1")),
              QStringLiteral("0"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT active FROM users WHERE username = 'u'")), QStringLiteral("1"));
}

// On insert, a column that is NOT NULL without a default must be present, and the message lists
// the missing ones together. The id is filled by SQLite, altUid and description may be null, and
// keywords, though NOT NULL, is a converted column and not examined. With name and uuid set, that
// leaves the eight fields expected below.
TEST(IntegrityCheck, ListsEveryMissingRequiredFieldInColumnOrder)
{
    DatasetsCompanion c;
    c.name = QStringLiteral("x");
    c.uuid = uuidN(1);
    try {
        checkIntegrity(datasetsTable(), c.toColumns(), c.toString(), true);
        FAIL() << "no error";
    } catch (const InvalidDataError& e) {
        const QString expected =
            QStringLiteral("Sorry, ") + c.toString() + QStringLiteral(" cannot be used for that because: \n");
        const QString msg = e.message();
        // Must hold before going on, because the field lines are found by cutting off exactly this
        // prefix.
        ASSERT_TRUE(msg.startsWith(expected)) << e.what();
        // The error quotes the companion in its printed form.
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Sorry, DatasetsCompanion(id: Value.absent(), "))) << e.what();
        EXPECT_TRUE(msg.contains(QStringLiteral("name: Value(x)"))) << e.what();
        const QStringList lines = msg.mid(expected.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList fields;
        for (const QString& l : lines) {
            EXPECT_TRUE(l.endsWith(QLatin1String(": This value was required, but isn't present"))) << l.toStdString();
            // From "• scopeId: This value was required, ..." mid(2) drops the bullet and the
            // space, and section() keeps what stands before the first colon, "scopeId".
            fields << l.mid(2).section(QLatin1Char(':'), 0, 0);
        }
        // The order is that of the table's columns, and the names are the companion's: scopeId,
        // not scope_id.
        EXPECT_EQ(fields, (QStringList{"collected", "created", "modified", "scopeId", "creator", "searchHelper",
                                       "ranking", "synchronized"}));
    }
}

// On update, absent columns pass even if they are required on insert, while a null that is present
// is judged by whether its column allows it.
TEST(IntegrityCheck, UpdatesNeedNothingButRejectNullInNotNullColumns)
{
    DatasetsCompanion c;
    // An empty optional makes the column present with a null, which is not the same as absent. It
    // passes because description is nullable, as is schema_id below.
    c.description = std::optional<QString>();
    EXPECT_NO_THROW(checkIntegrity(datasetsTable(), c.toColumns(), c.toString(), false));

    ScopesCompanion s;
    s.schemaId = std::optional<qint64>();
    EXPECT_NO_THROW(checkIntegrity(scopesTable(), s.toColumns(), s.toString(), false));

    // A present null where the column is NOT NULL: no companion field can hold one, so test the column map.
    const SqlColumns nullName{{QStringLiteral("name"), SqlValue{}}};
    try {
        checkIntegrity(datasetsTable(), nullName, QStringLiteral("X"), false);
        FAIL() << "no error";
    } catch (const InvalidDataError& e) {
        EXPECT_TRUE(
            e.message().contains(QStringLiteral("• name: This column is not nullable and doesn't have a default value. "
                                                "Null fields thus can't be inserted.")));
    }
}

// Two NOT NULL columns are made absent and the insert rules still pass, for different reasons. The
// ranking of files has DEFAULT 0, whereas that of datasets has no default and is on the required
// list above. The type is a converted column, which the check passes over, so only SQLite itself
// would refuse a row without it.
TEST(IntegrityCheck, FileRankingHasADefaultAndConvertedColumnsAreNotExamined)
{
    FilesCompanion f = fileCompanion(uuidN(1), 1, 1, 1);
    f.ranking = ColumnValue<qint64>::absent();
    f.type = ColumnValue<FileType>::absent();
    EXPECT_NO_THROW(checkIntegrity(filesTable(), f.toColumns(), f.toString(), true));
}

// The table declares version_num as TEXT NOT NULL without a length, so SQLite would store 33
// characters and the limit rests on this check. Exactly 32 still passes; the untouched companion
// throws because the column is required.
TEST(IntegrityCheck, MigrationRowLengthIsCheckedBeforeWriting)
{
    AlembicVersionsCompanion ok, tooLong, missing;
    ok.versionNum = QString(32, QLatin1Char('a'));
    tooLong.versionNum = QString(33, QLatin1Char('a'));
    EXPECT_NO_THROW(checkIntegrity(alembicVersionsTable(), ok.toColumns(), ok.toString(), true));
    EXPECT_THROW(checkIntegrity(alembicVersionsTable(), tooLong.toColumns(), tooLong.toString(), true),
                 InvalidDataError);
    EXPECT_THROW(checkIntegrity(alembicVersionsTable(), missing.toColumns(), missing.toString(), true),
                 InvalidDataError);
}

TEST_F(SchemaTest, RowsReadBackThroughTheTableMachinery)
{
    const qint64 scopeId = onWorker<qint64>([](SqlConnection& conn) {
        return insertCompanion(conn, scopesTable(),
                               scopeCompanion(QStringLiteral("1C9E7A52-8B3D-4F60-A2E1-57D94C0B6E38")),
                               InsertMode::Plain)
            .rowId;
    });
    const auto scopes = onWorker<std::vector<Scope>>(
        [](SqlConnection& conn) { return readRows<Scope>(conn.select(QStringLiteral("SELECT * FROM scopes"))); });
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0].id, scopeId);
    // The uuid went in with capital letters and comes back in lower case with hyphens. The raw
    // connection below sees the stored form, 32 hex digits without hyphens, which is what
    // hand-written SQL has to use.
    EXPECT_EQ(scopes[0].uuid, QStringLiteral("1c9e7a52-8b3d-4f60-a2e1-57d94c0b6e38"));
    EXPECT_FALSE(scopes[0].schemaId.has_value());
    RawDb raw(dbPath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT uuid FROM scopes")), QStringLiteral("1c9e7a528b3d4f60a2e157d94c0b6e38"));

    // NULL in a NOT NULL column, a bad enumeration name and a bad uuid each fail the read.
    raw.mustExec(
        QStringLiteral("INSERT INTO users (username, firstname, lastname, email, created, modified, "
                       "user_type) VALUES ('u', 'f', 'l', 'e', '2024-01-01 00:00:00.000', "
                       "'2024-01-01 00:00:00.000', 'x')"));
    // This read succeeds, in contrast to those below: active comes from DEFAULT 1 as true, and the
    // NULL in disable_on becomes an empty optional because that column is nullable.
    const auto users = onWorker<std::vector<User>>(
        [](SqlConnection& conn) { return readRows<User>(conn.select(QStringLiteral("SELECT * FROM users"))); });
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(users[0].active);
    EXPECT_FALSE(users[0].disableOn.has_value());

    raw.mustExec(
        QStringLiteral("INSERT INTO pelorin_app_register (type, version, location, last_session) "
                       "VALUES ('Sondrix', '1', '/x', '2024-01-01 00:00:00.000')"));
    // The table takes any text as type, so an unknown name is noticed only on reading. It gives an
    // ArgumentError, unlike the FormatError of the two reads after it.
    EXPECT_THROW(
        onWorker<std::vector<PelorinAppRegisterData>>([](SqlConnection& conn) {
            return readRows<PelorinAppRegisterData>(conn.select(QStringLiteral("SELECT * FROM pelorin_app_register")));
        }),
        ArgumentError);
    // Still 32 hex digits: only the thirteenth changes, from 4 to f. That digit holds the version
    // of a uuid, and f is not a valid one, so the read checks more than length and characters.
    raw.mustExec(QStringLiteral("UPDATE scopes SET uuid = '1c9e7a528b3dff60a2e157d94c0b6e38'"));
    EXPECT_THROW(onWorker<std::vector<Scope>>([](SqlConnection& conn) {
                     return readRows<Scope>(conn.select(QStringLiteral("SELECT * FROM scopes")));
                 }),
                 FormatError);
    // The table itself cannot hold a NULL id, so a query of constants under the table's column
    // names supplies one.
    EXPECT_THROW(onWorker<std::vector<DatasetAttr>>([](SqlConnection& conn) {
                     return readRows<DatasetAttr>(
                         conn.select(QStringLiteral("SELECT NULL AS id, 'k' AS key, 'v' AS value, 1 AS scope_id")));
                 }),
                 FormatError);
}

}  // namespace
