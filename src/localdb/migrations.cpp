/*
 * Brings a database from one schema version to another and checks that the tables have the columns
 * the program reads. upgradeSchema loops over migrationStep, which makes the change for a single
 * version and returns the number reached; storeVersion then writes that number into SQLite's
 * user_version. checkReadColumns stands apart from the loop and looks at the real tables, whatever
 * version is stored.
 */
#include "localdb/migrations.h"

#include "localdb/console.h"
#include "localdb/errors.h"
#include "localdb/fts.h"
#include "localdb/tamsel_db.h"

namespace sondrix::localdb {

const ColumnInfo& TableShape::column(const QString& columnName) const
{
    for (const ColumnInfo& c : columns) {
        if (c.name == columnName) {
            return c;
        }
    }
    throw LocalDbError(QStringLiteral("The table %1 has no column %2").arg(name, columnName));
}

const TableShape& SchemaSnapshot::table(const QString& name) const
{
    for (const TableShape& t : entities) {
        if (t.name == name) {
            return t;
        }
    }
    throw LocalDbError(QStringLiteral("Schema version %1 has no table %2").arg(version).arg(name));
}

// The version only labels the result: any number is accepted and gets the same tables.
SchemaSnapshot schemaSnapshot(int version)
{
    // Every snapshot declares the tables exactly as they are today (no value converters).
    const std::pair<const TableInfo*, const char*> tables[] = {
        {&schemasTable(), ""},
        {&scopesTable(), ""},
        {&datasetsTable(), "UNIQUE(uuid, alt_uid)"},
        {&datasetAttrsTable(), "UNIQUE(\"key\", value, scope_id)"},
        {&filesTable(), "UNIQUE(uuid, version_id)"},
        {&dsAttrLinksTable(), "UNIQUE(dataset_id, dataset_attr_id)"},
        {&usersTable(), ""},
        {&tokensTable(), ""},
        {&scopeUserLinksTable(), "PRIMARY KEY(scope, user_id)"},
        {&alembicVersionsTable(), "PRIMARY KEY(version_num)"},
        {&syncSourcesTable(), ""},
        {&benchkitSyncDatasTable(), "UNIQUE(database_id, benchkit_id)"},
        {&pelorinAppRegisterTable(), ""},
    };
    SchemaSnapshot s;
    s.version = version;
    for (const auto& [table, constraint] : tables) {
        TableShape shape{table->name, table->columns, {}};
        // The shape holds its own copy of the columns, so clearing the flag leaves the shared
        // table descriptions untouched.
        for (ColumnInfo& c : shape.columns) {
            c.converted = false;
        }
        if (*constraint) {
            shape.constraints << QString::fromLatin1(constraint);
        }
        s.entities.push_back(std::move(shape));
    }
    return s;
}

void storeVersion(SqlConnection& conn, int version)
{
    conn.execute(QStringLiteral("pragma user_version = %1").arg(version));
}

namespace {

void from1To2(SqlConnection& conn, const SchemaSnapshot& schema)
{
    const TableShape& files = schema.table(QStringLiteral("files"));
    if (TamselDb::hasColumn(conn, files.name)) {
        printLine(QStringLiteral("Column ranking already exists"));
        return;
    }
    conn.execute(QStringLiteral("ALTER TABLE ") + quoteIdentifier(files.name) + QStringLiteral(" ADD COLUMN ") +
                 files.column(QStringLiteral("ranking")).definition() + QLatin1Char(';'));
}

void from3To4(SqlConnection& conn, const SchemaSnapshot&)
{
    printLine(QStringLiteral("Migrating from version 3 to 4"));
    // This also works on a file without an index: the drop is skipped and the index is simply
    // created.
    migrateToFst2(conn);
}

}  // namespace

int migrationStep(SqlConnection& conn, int current)
{
    switch (current) {
        case 1:
            from1To2(conn, schemaSnapshot(2));
            return 2;
        case 2:
            // Nothing is run, but returning 3 still lets upgradeSchema store that version and go
            // on to the next step.
            return 3;  // version 3 changed nothing
        case 3:
            from3To4(conn, schemaSnapshot(4));
            return 4;
        default:
            // Version 0 and versions from 4 up have no step, so asking to climb beyond 4 ends
            // here.
            throw ArgumentError(QStringLiteral("Unknown migration from %1").arg(current));
    }
}

void upgradeSchema(SqlConnection& conn, int from, int to)
{
    if (from > to) {
        throw LocalDbError(
            QStringLiteral("Refusing to downgrade the database from version %1 to %2").arg(from).arg(to));
    }
    int current = from;
    while (current < to) {
        // Going from 1 to 4 reaches 2, 3 and 4 in turn. An exception from a step leaves the loop
        // before its version is stored, so the file keeps the last number written.
        const int reached = migrationStep(conn, current);
        try {
            storeVersion(conn, reached);
        } catch (const LocalDbError&) {
            // Not fatal: the next start repeats the step, which every step tolerates.
        }
        // The climb goes by this variable, not by the file, so it continues even when storing
        // failed; the next successful store writes the higher number.
        current = reached;
    }
}

void checkReadColumns(SqlConnection& conn)
{
    const TableInfo* read[] = {&scopesTable(), &datasetsTable(),    &datasetAttrsTable(),
                               &filesTable(),  &dsAttrLinksTable(), &alembicVersionsTable()};
    for (const TableInfo* table : read) {
        const SqlResult info =
            conn.select(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table->name) + QLatin1Char(')'));
        const int nameCol = info.columnIndex(QStringLiteral("name"));
        QStringList present;
        for (std::size_t i = 0; i < info.size(); ++i) {
            present << std::get<QString>(info.at(i, nameCol));
        }
        for (const ColumnInfo& c : table->columns) {
            // Only missing columns count; extra ones in the file are ignored. The names must agree
            // in letter case.
            if (!present.contains(c.name)) {
                throw LocalDbError(
                    QStringLiteral("The table %1 of the local database lacks the column %2").arg(table->name, c.name));
            }
        }
    }
}

}  // namespace sondrix::localdb
