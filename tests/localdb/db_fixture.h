/*
 * Lets a test write through TamselDb and check the outcome from outside it. DbTest creates one
 * TamselDb on the first db() call and keeps it until reopen() or TearDown, while each RawDb holds
 * its own handle on the same path and so sees only committed rows. Run a statement through
 * TamselDb before using a RawDb, which would otherwise find no tables. The companion functions
 * return rows with fixed dates, and a test then overwrites or clears the columns it cares about.
 */
#pragma once
// Shared helpers of the local database tests: a database on a temp file, a second raw connection that plays
// the sync agent, and small companions to write.
#include <sqlite3.h>

#include <memory>
#include <ostream>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "localdb/rows.h"
#include "localdb/tamsel_db.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

namespace sondrix::localdb {
// These overloads live in the namespace of the row types because GoogleTest finds PrintTo by
// argument-dependent lookup; elsewhere a failed comparison would not use them.
inline void PrintTo(const Dataset& r, std::ostream* os)
{
    *os << r.toString().toStdString();
}
inline void PrintTo(const File& r, std::ostream* os)
{
    *os << r.toString().toStdString();
}
inline void PrintTo(const Scope& r, std::ostream* os)
{
    *os << r.toString().toStdString();
}
}  // namespace sondrix::localdb

namespace sondrix::localdb::testing {

using sondrix::testing::runTask;

// A plain sqlite3 connection on the same file, like the sync agent's.
class RawDb {
public:
    // Reports with ADD_FAILURE because the fatal assertions return from the function, which a
    // constructor does not allow.
    explicit RawDb(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString();
        }
        // Waits up to ten seconds for a lock held by the database under test instead of failing at
        // once with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~RawDb() { sqlite3_close(db_); }
    // A copy would close the same handle twice.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs statements; returns SQLite's error text, empty on success.
    QString exec(const QString& sql)
    {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
        QString msg;
        if (rc != SQLITE_OK) {
            // The fallback word keeps the result non-empty, since mustExec takes an empty text for
            // success.
            msg = QString::fromUtf8(err ? err : "error");
        }
        sqlite3_free(err);
        return msg;
    }
    void mustExec(const QString& sql)
    {
        const QString err = exec(sql);
        // A fatal assertion leaves only mustExec; the calling test is marked as failed but carries
        // on.
        ASSERT_TRUE(err.isEmpty()) << err.toStdString() << " in " << sql.toStdString();
    }
    // Every value of every row, as text ("NULL" for null), cells joined by "|".
    QStringList rows(const QString& sql)
    {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql.toStdString();
            return out;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // SQLite owns this text and may drop it at the next step, so it is copied into a
                // QString right away. A null pointer stands for SQL NULL.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                cells << (t ? QString::fromUtf8(t) : QStringLiteral("NULL"));
            }
            out << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return out;
    }
    // Gives the first row, with its cells still joined if there are several. No row gives a null
    // QString, whereas a NULL cell gives the text "NULL".
    QString value(const QString& sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }

private:
    sqlite3* db_ = nullptr;
};

class DbTest : public sondrix::testing::TempHomeTest {
protected:
    QString dbPath() const { return home.path() + QStringLiteral("/sql/corvane_db.sql"); }
    TamselDb& db()
    {
        if (!db_) {
            db_ = std::make_unique<TamselDb>(openConnection(dbPath()));
        }
        return *db_;
    }
    // Forces the opening (any statement does).
    void open() { runTask(db().hasColumn(QStringLiteral("files"))); }
    // Waits for the close to finish before destroying the object. The file stays, so the next db()
    // call opens the same data; if nothing was opened, this does nothing.
    void reopen()
    {
        if (db_) {
            runTask(db_->close());
        }
        db_.reset();
    }
    void TearDown() override { reopen(); }

    // T cannot be deduced from a lambda, so callers name it, as in onWorker<int>(...).
    template <typename T>
    T onWorker(std::function<T(SqlConnection&)> job)
    {
        return runTask(db().run<T>(std::move(job)));
    }

private:
    std::unique_ptr<TamselDb> db_;
};

// Takes UTC parts. Time parts are added as durations and carry over: at(2021, 3, 1, 24) is
// midnight of March 2.
inline DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int micros = 0)
{
    using namespace std::chrono;
    return DateTime(sys_days(year(y) / mo / d).time_since_epoch()) + hours(h) + minutes(mi) + seconds(s) +
           microseconds(micros);
}

inline ScopesCompanion scopeCompanion(const QString& uuid, const QString& name = QStringLiteral("Scope"))
{
    ScopesCompanion c;
    c.uuid = uuid;
    c.created = at(2024, 1, 1);
    c.modified = at(2024, 1, 1);
    c.name = name;
    c.description = QString();
    c.archived = false;
    return c;
}

inline DatasetsCompanion datasetCompanion(const QString& uuid, qint64 scopeId, const QString& name,
                                          DateTime collected = at(2024, 3, 1, 12))
{
    DatasetsCompanion c;
    c.uuid = uuid;
    c.collected = collected;
    c.created = collected;
    c.modified = collected;
    c.name = name;
    c.scopeId = scopeId;
    c.creator = QStringLiteral("tester");
    c.keywords = QStringList{};
    // The search text starts as the bare name, so a test can tell whether a later write has
    // rebuilt it.
    c.searchHelper = name;
    c.ranking = qint64(0);
    c.synchronized = true;
    return c;
}

inline FilesCompanion fileCompanion(const QString& uuid, qint64 version, qint64 scopeId, qint64 datasetId,
                                    const QString& name = QStringLiteral("data"),
                                    const QString& filename = QStringLiteral("data.h5"))
{
    FilesCompanion c;
    c.name = name;
    c.filename = filename;
    c.uuid = uuid;
    c.versionId = version;
    c.creator = QStringLiteral("tester");
    c.type = FileType::HDF5;
    // 0 means "no id" and leaves the column absent, as needed when the store itself is to supply
    // the id.
    if (scopeId) {
        c.scopeId = scopeId;
    }
    if (datasetId) {
        c.datasetId = datasetId;
    }
    c.collected = at(2024, 3, 1, 12);
    c.created = at(2024, 3, 1, 12);
    c.modified = at(2024, 3, 1, 12);
    c.size = qint64(10);
    c.status = FileStatus::complete;
    c.synchronized = true;
    return c;
}

// Valid version-4 uuids for fixtures: the n-th one.
inline QString uuidN(int n)
{
    // Pads n to twelve decimal digits, which are valid hex digits too: uuidN(7) ends in
    // 000000000007. The version and variant digits sit in the fixed part, so they stay valid for
    // every n.
    return QStringLiteral("1c9e7a52-8b3d-4f60-a2e1-%1").arg(n, 12, 10, QLatin1Char('0'));
}

}  // namespace sondrix::localdb::testing
