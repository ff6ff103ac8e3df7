// The local database survives its writer being killed at any moment: a child process stores and revises
// datasets, is killed with SIGKILL at a random time, and the file must then be sound, its full-text index
// must agree with the datasets, every dataset must be wholly there or wholly absent, and nothing the child
// had committed may be missing. Rounds: SONDRIX_CRASH_ROUNDS (default 200); seed: SONDRIX_CRASH_SEED.
#include <sqlite3.h>

#include <map>
#include <random>
#include <set>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include "crash_fixture.h"
#include "localdb/dataset_ops.h"
#include "localdb/sql_connection.h"
#include "localdb/tamsel_db.h"
#include "support/qt_print.h"
#include "support/temp_home.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::crash;

namespace {

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// A read-only look at the file after the kill, like a second program opening it.
class Inspector {
public:
    explicit Inspector(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db_);
        }
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Inspector() { sqlite3_close(db_); }
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // Cells of each row joined by "|"; a failing statement is a test failure.
    QStringList rows(const QString& sql, const QString& bind = {})
    {
        QStringList out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql.toStdString();
            return out;
        }
        const QByteArray b = bind.toUtf8();
        if (!bind.isNull()) {
            sqlite3_bind_text(stmt, 1, b.constData(), int(b.size()), SQLITE_STATIC);
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                cells << (t ? QString::fromUtf8(t) : QStringLiteral("NULL"));
            }
            out << cells.join(QLatin1Char('|'));
        }
        if (rc != SQLITE_DONE) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql.toStdString();
        }
        sqlite3_finalize(stmt);
        return out;
    }
    QString exec(const QString& sql)
    {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
        const QString msg = rc == SQLITE_OK ? QString() : QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        return msg;
    }

private:
    sqlite3* db_ = nullptr;
};

// What the child reported as committed before it died.
struct Committed {
    std::set<qint64> stored;
    std::map<qint64, qint64> revision;  // highest revision per dataset
    bool opened = false;
};

Committed parseMarks(const QByteArray& output)
{
    Committed c;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> w = line.split(' ');
        if (w[0] == "@open") {
            c.opened = true;
        } else if (w[0] == "@stored" && w.size() == 2) {
            c.stored.insert(w[1].toLongLong());
        } else if (w[0] == "@updated" && w.size() == 3) {
            qint64& r = c.revision[w[1].toLongLong()];
            r = std::max(r, w[2].toLongLong());
        }
    }
    return c;
}

// Checks the whole file; returns how many datasets it holds.
qsizetype checkDatabase(const QString& path, const Committed& committed)
{
    Inspector db(path);
    EXPECT_EQ(db.rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    if (!committed.opened) {
        return 0;  // killed while opening: the next writer's opening must cope
    }

    // The index and its triggers exist, and the index agrees with the content table.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name IN ('datasets_fts', 'datasets_ai', "
                                     "'datasets_au', 'datasets_ad') ORDER BY name")),
              (QStringList{QStringLiteral("datasets_ad"), QStringLiteral("datasets_ai"), QStringLiteral("datasets_au"),
                           QStringLiteral("datasets_fts")}));
    EXPECT_EQ(db.exec(QStringLiteral("INSERT INTO datasets_fts(datasets_fts) VALUES('integrity-check')")), QString());
    // That check leaves out the content table, so the index's own terms are counted against it: every dataset
    // has the keyword "killed", its own name and exactly one revision word.
    EXPECT_EQ(db.exec(QStringLiteral(
                  "CREATE VIRTUAL TABLE IF NOT EXISTS temp.terms USING fts5vocab(main, datasets_fts, 'row')")),
              QString());
    const QString count = db.rows(QStringLiteral("SELECT count(*) FROM datasets")).value(0);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT coalesce(sum(doc), 0) FROM temp.terms WHERE term = 'killed'")),
              QStringList{count});
    EXPECT_EQ(
        db.rows(QStringLiteral("SELECT count(*), coalesce(sum(doc), 0) FROM temp.terms WHERE term GLOB 'crash*'")),
        QStringList{count + QLatin1Char('|') + count});
    EXPECT_EQ(db.rows(QStringLiteral("SELECT coalesce(sum(doc), 0) FROM temp.terms WHERE term GLOB 'rev*x*'")),
              QStringList{count});

    // Nothing is left over from a dataset that is not there.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT count(*) FROM files WHERE dataset_id NOT IN (SELECT id FROM datasets)")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(
        db.rows(QStringLiteral("SELECT count(*) FROM ds_attr_link WHERE dataset_id NOT IN (SELECT id FROM datasets) "
                               "OR dataset_attr_id NOT IN (SELECT id FROM dataset_attr)")),
        QStringList{QStringLiteral("0")});

    // Each dataset is whole: all its files, exactly its two pairs, the "rev" pair matching the description.
    EXPECT_EQ(
        db.rows(QStringLiteral(
            "WITH fc AS (SELECT dataset_id, count(*) AS c FROM files GROUP BY dataset_id), "
            "lc AS (SELECT l.dataset_id, count(*) AS c, max(CASE WHEN a.key = 'rev' THEN a.value END) AS rev, "
            "  max(CASE WHEN a.key = 'n' THEN a.value END) AS n "
            "  FROM ds_attr_link l JOIN dataset_attr a ON a.id = l.dataset_attr_id GROUP BY l.dataset_id) "
            "SELECT d.name FROM datasets d LEFT JOIN fc ON fc.dataset_id = d.id LEFT JOIN lc ON lc.dataset_id = d.id "
            "WHERE coalesce(fc.c, 0) != 1 + CAST(substr(d.name, 6) AS INTEGER) % 3 OR coalesce(lc.c, 0) != 2 "
            "OR lc.rev IS NOT d.description OR lc.n IS NOT substr(d.name, 6)")),
        QStringList{});

    // The index finds what this writer touched (and a sample of the rest) by name and current revision, and no
    // longer by the revision before.
    const QStringList datasets = db.rows(QStringLiteral("SELECT id, name, description FROM datasets ORDER BY id"));
    std::set<qint64> present;
    for (qsizetype i = 0; i < datasets.size(); ++i) {
        const QStringList cells = datasets[i].split(QLatin1Char('|'));
        const QString& id = cells[0];
        const qint64 n = cells[1].mid(5).toLongLong();
        const QString& revision = cells[2];
        const qint64 r = revision.mid(revision.indexOf(QLatin1Char('x')) + 1).toLongLong();
        present.insert(n);
        const auto logged = committed.revision.find(n);
        if (logged != committed.revision.end()) {
            EXPECT_GE(r, logged->second) << "a committed revision of dataset " << n << " was lost";
        }
        if (!committed.stored.count(n) && logged == committed.revision.end() && i % 50 != 0) {
            continue;
        }
        SCOPED_TRACE(datasets[i].toStdString());
        const QString match = QStringLiteral("SELECT rowid FROM datasets_fts WHERE datasets_fts MATCH ?");
        EXPECT_EQ(db.rows(match, nameOf(n)), QStringList{id});
        EXPECT_EQ(db.rows(match, revision), QStringList{id});
        if (r > 0) {
            EXPECT_EQ(db.rows(match, revisionOf(n, r - 1)), QStringList{});
        }
    }
    for (qint64 n : committed.stored) {
        EXPECT_TRUE(present.count(n)) << "committed dataset " << n << " was lost";
    }
    return datasets.size();
}

class LocalDbKillTest : public sondrix::testing::TempHomeTest {};

TEST_F(LocalDbKillTest, SurvivesSigkillAtRandomPoints)
{
    const QString path = home.path() + QStringLiteral("/sql/corvane_db.sql");
    const int rounds = envInt("SONDRIX_CRASH_ROUNDS", 200);
    const unsigned seed = unsigned(envInt("SONDRIX_CRASH_SEED", int(std::random_device{}() & 0x7fffffff)));
    SCOPED_TRACE("SONDRIX_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // Up to 150 ms: early kills land in the start and the opening, later ones among the writes.
    std::uniform_int_distribution<int> delayMs(0, 150);

    qsizetype datasets = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(SONDRIX_CRASH_WRITER),
                    {path, QString::number(qint64(round) * 100000), QString::number(random())});
        ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
        QThread::msleep(unsigned(delayMs(random)));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the writer stopped by itself: " << child.readAllStandardError().toStdString();

        if (!QFile::exists(path)) {
            continue;
        }
        datasets = std::max(datasets, checkDatabase(path, parseMarks(child.readAllStandardOutput())));
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    EXPECT_GT(datasets, 0) << "no kill landed after a write; the writer never got going";

    // The application's own opening still accepts the file and reads a dataset back.
    auto conn = SqlConnection::open(path, TamselDb::busyTimeoutMs);
    ASSERT_NO_THROW(TamselDb::openDatabase(*conn));
    const SqlResult first = conn->select(QStringLiteral("SELECT id FROM datasets ORDER BY id LIMIT 1"));
    if (!first.empty()) {
        const DatasetScopeFileAttr d = ops::getDatasetById(*conn, std::get<qint64>(first.at(0, 0)));
        EXPECT_EQ(qsizetype(d.files.size()), filesOf(d.dataset.name.mid(5).toLongLong()));
    }
}

}  // namespace
