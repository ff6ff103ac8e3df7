#pragma once
// The local dataset database: the 13 tables of the shared file "corvane_db.sql", schema version 4, the
// opening sequence (create or upgrade, then the before-open steps) and the access objects.
// THREADING: main thread. Every operation is a coroutine that runs its statements as one job on an SQL
// worker (see QueryExecutor) and resumes on the calling thread with the result. Writes (and every job until
// the file has been opened) go to the read-write connection; reads then go to a second, read-only one, so
// that they never queue behind a write waiting for the sync agent's lock (WAL lets readers run beside a
// writer).
#include <functional>
#include <memory>

#include <QFileInfo>
#include <QString>

#include <QCoro/QCoroTask>

#include "localdb/agent_rows.h"
#include "localdb/query_executor.h"
#include "localdb/schema.h"

namespace sondrix::localdb {

class DatasetDao;
class ScopeDao;
class FileDao;
class DatasetDIDDao;

// The database module's own path utility: touches no disk.
QFileInfo getFileFromPath(const QString& path);

// A lazily opened database on that file: nothing happens until the first statement.
std::shared_ptr<QueryExecutor> openConnection(const QString& path);

class TamselDb {
public:
    static constexpr int schemaVersion = 4;
    static constexpr int busyTimeoutMs = 10000;
    static constexpr const char* fileName = "corvane_db.sql";
    static constexpr const char* migrationVersionRow = "4000a8b9703a";

    // Installs the opening sequence on the executor; opens nothing.
    explicit TamselDb(std::shared_ptr<QueryExecutor> executor);
    virtual ~TamselDb();
    TamselDb(const TamselDb&) = delete;
    TamselDb& operator=(const TamselDb&) = delete;

    const TableInfo& schemas() const { return schemasTable(); }
    const TableInfo& scopes() const { return scopesTable(); }
    const TableInfo& datasets() const { return datasetsTable(); }
    const TableInfo& datasetAttrs() const { return datasetAttrsTable(); }
    const TableInfo& files() const { return filesTable(); }
    const TableInfo& dsAttrLinks() const { return dsAttrLinksTable(); }
    const TableInfo& users() const { return usersTable(); }
    const TableInfo& tokens() const { return tokensTable(); }
    const TableInfo& scopeUserLinks() const { return scopeUserLinksTable(); }
    const TableInfo& alembicVersions() const { return alembicVersionsTable(); }
    const TableInfo& syncSources() const { return syncSourcesTable(); }
    const TableInfo& benchkitSyncDatas() const { return benchkitSyncDatasTable(); }
    const TableInfo& pelorinAppRegister() const { return pelorinAppRegisterTable(); }
    const std::vector<const TableInfo*>& allSchemaEntities() const { return localdb::allSchemaEntities(); }

    // Access objects, created on first use.
    DatasetDao& datasetDao();
    ScopeDao& scopeDao();
    FileDao& fileDao();
    DatasetDIDDao& datasetDIDDao();

    // "now" of the writes that set created or modified; the system clock unless a test sets another.
    DateTime now() const { return clock_->now(); }
    void setClock(const core::Clock& clock) { clock_ = &clock; }

    // Seeds alembic_version with the migration-version row when it is empty.
    QCoro::Task<void> addAlembicVersionNumber();
    // Whether the table has a column named "ranking".
    QCoro::Task<bool> hasColumn(QString tableName);
    // Ends the connection; completes at once when it was never opened. No later operation succeeds.
    QCoro::Task<void> close();

    // Runs `job` on the SQL worker (after the opening) and resumes here with its result.
    template <typename T>
    QCoro::Task<T> run(std::function<T(SqlConnection&)> job)
    {
        return executor_->run<T>(std::move(job));
    }
    // Runs a job that only reads: on the read-only connection once the file has been opened, before that
    // on the writer (which makes or upgrades the file first).
    template <typename T>
    QCoro::Task<T> read(std::function<T(SqlConnection&)> job)
    {
        return (executor_->isOpened() ? reader() : *executor_).run<T>(std::move(job));
    }
    QueryExecutor& executor() { return *executor_; }

    // --- worker side ---
    // The whole opening sequence on a fresh connection.
    static void openDatabase(SqlConnection& conn);
    static void addAlembicVersionNumber(SqlConnection& conn);
    static bool hasColumn(SqlConnection& conn, const QString& tableName);
    static int storedVersion(SqlConnection& conn);
    // Switches the file to WAL; false (the mode left as it is) while another program holds it busy, so
    // that the next job tries again.
    static bool switchToWal(SqlConnection& conn);

private:
    QueryExecutor& reader();

    std::shared_ptr<QueryExecutor> executor_;
    std::unique_ptr<QueryExecutor> reader_;
    const core::Clock* clock_ = &core::Clock::system();
    std::unique_ptr<DatasetDao> datasetDao_;
    std::unique_ptr<ScopeDao> scopeDao_;
    std::unique_ptr<FileDao> fileDao_;
    std::unique_ptr<DatasetDIDDao> datasetDIDDao_;
};

}  // namespace sondrix::localdb
