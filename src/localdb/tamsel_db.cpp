/*
 * Opens the local SQLite file, brings its schema to the current version and hands out the access
 * objects. The constructor only installs two callbacks on the executor, openDatabase and
 * switchToWal, which later run on the SQL worker with its connection. The coroutines wrap the
 * static functions of the same name as jobs for that worker. The reader and the access objects are
 * made on first use without a lock, so they must be asked for on one thread.
 */
#include "localdb/tamsel_db.h"

#include "localdb/dataset_dao.h"
#include "localdb/fts.h"
#include "localdb/migrations.h"
#include "localdb/small_daos.h"
#include "localdb/table_ops.h"

namespace sondrix::localdb {

QFileInfo getFileFromPath(const QString& path)
{
    return QFileInfo(path);
}

std::shared_ptr<QueryExecutor> openConnection(const QString& path)
{
    // The path is made absolute here, so a later change of the working directory does not lead to
    // another file.
    return std::make_shared<QueryExecutor>(getFileFromPath(path).absoluteFilePath(), TamselDb::busyTimeoutMs);
}

TamselDb::TamselDb(std::shared_ptr<QueryExecutor> executor) : executor_(std::move(executor))
{
    executor_->setOpener(&TamselDb::openDatabase);
    executor_->setPendingStep(&TamselDb::switchToWal);
}

QueryExecutor& TamselDb::reader()
{
    if (!reader_) {
        // Takes the path and time-out from the writer, so both connections use the same file. No
        // opener is installed on this one: it relies on the writer having made or upgraded the
        // tables, which is why read() asks for it only once the executor is opened.
        reader_ = std::make_unique<QueryExecutor>(executor_->path(), executor_->busyTimeoutMs(), true);
    }
    return *reader_;
}

bool TamselDb::switchToWal(SqlConnection& conn)
{
    try {
        const SqlResult r = conn.select(QStringLiteral("PRAGMA journal_mode=WAL"));
        return !r.empty() && r.at(0, 0) == SqlValue(QStringLiteral("wal"));
    } catch (const SqliteError& e) {
        // An agent that made the file with a rollback journal and is writing now: the job goes on in that
        // mode, and the next one tries the switch again.
        if (SqlConnection::isBusy(e)) {
            return false;
        }
        throw;
    }
}

// Defined here because the unique_ptr members need the complete access object classes to destroy
// them, and the header only declares those.
TamselDb::~TamselDb() = default;

DatasetDao& TamselDb::datasetDao()
{
    if (!datasetDao_) {
        datasetDao_ = std::make_unique<DatasetDao>(*this);
    }
    return *datasetDao_;
}

ScopeDao& TamselDb::scopeDao()
{
    if (!scopeDao_) {
        scopeDao_ = std::make_unique<ScopeDao>(*this);
    }
    return *scopeDao_;
}

FileDao& TamselDb::fileDao()
{
    if (!fileDao_) {
        fileDao_ = std::make_unique<FileDao>(*this);
    }
    return *fileDao_;
}

DatasetDIDDao& TamselDb::datasetDIDDao()
{
    if (!datasetDIDDao_) {
        datasetDIDDao_ = std::make_unique<DatasetDIDDao>(*this);
    }
    return *datasetDIDDao_;
}

int TamselDb::storedVersion(SqlConnection& conn)
{
    const SqlResult r = conn.select(QStringLiteral("PRAGMA user_version;"));
    return r.empty() ? 0 : int(std::get<qint64>(r.at(0, 0)));
}

// With schemaVersion 4, a stored 0 creates the tables, 2 upgrades, 4 goes straight to the checks
// and 5 throws before anything is written. storeVersion comes last, so an opening that throws on
// the way does not reach it.
void TamselDb::openDatabase(SqlConnection& conn)
{
    const int stored = storedVersion(conn);
    if (stored == 0) {
        // A file the sync agent made first also reads 0: existing tables stay as they are.
        for (const TableInfo* table : localdb::allSchemaEntities()) {
            conn.execute(table->createStatement());
        }
    } else if (stored > schemaVersion) {
        throw LocalDbError(QStringLiteral("The database has schema version %1, newer than %2, which this "
                                          "program supports; it is left unchanged")
                               .arg(stored)
                               .arg(schemaVersion));
    } else if (stored != schemaVersion) {
        upgradeSchema(conn, stored, schemaVersion);
    }
    checkReadColumns(conn);
    // SQLite keeps this setting per connection, not in the file, so it is set on each opening,
    // whatever the stored version.
    conn.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    // The busy time-out is the executor's (set as the connection opened). The switch to WAL is a pending step
    // of the executor: it runs right after this and, while the file is busy, before each later job.
    addAlembicVersionNumber(conn);
    createFtsTableIfNotExists(conn);
    if (stored != schemaVersion) {
        storeVersion(conn, schemaVersion);
    }
}

void TamselDb::addAlembicVersionNumber(SqlConnection& conn)
{
    const auto rows = readRows<AlembicVersion>(conn.select(QStringLiteral("SELECT * FROM \"alembic_version\"")));
    // Any existing row stops the seeding, whatever version it holds, so this can run on each
    // opening without adding a second row.
    if (!rows.empty()) {
        return;
    }
    AlembicVersionsCompanion row;
    row.versionNum = QString::fromLatin1(migrationVersionRow);
    insertCompanion(conn, alembicVersionsTable(), row, InsertMode::Plain);
}

bool TamselDb::hasColumn(SqlConnection& conn, const QString& tableName)
{
    const SqlResult r =
        conn.select(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(tableName) + QLatin1Char(')'));
    const int nameCol = r.columnIndex(QStringLiteral("name"));
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r.at(i, nameCol) == SqlValue(QStringLiteral("ranking"))) {
            return true;
        }
    }
    return false;
}

QCoro::Task<void> TamselDb::addAlembicVersionNumber()
{
    return run<void>([](SqlConnection& conn) { addAlembicVersionNumber(conn); });
}

QCoro::Task<bool> TamselDb::hasColumn(QString tableName)
{
    return run<bool>([tableName](SqlConnection& conn) { return hasColumn(conn, tableName); });
}

QCoro::Task<void> TamselDb::close()
{
    // The reader goes first. SQLite checkpoints the WAL when the last connection closes, and that
    // needs a connection that can write.
    if (reader_) {
        co_await reader_->close();
    }
    co_await executor_->close();
}

}  // namespace sondrix::localdb
