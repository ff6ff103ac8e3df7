// The writer the kill test kills: opens the database the way the application does, then stores new
// datasets and revises stored ones, each in its own transaction, until it is killed. After each commit it
// prints "@stored <n>" or "@updated <n> <r>" so the test knows what must have survived.
// Arguments: <database path> <first dataset number> <seed>.
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QStringList>

#include "../crash_fixture.h"
#include "core/clock.h"
#include "localdb/dataset_ops.h"
#include "localdb/sql_connection.h"
#include "localdb/tamsel_db.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::crash;

namespace {

// Flushes at once, since output to a pipe is buffered and SIGKILL throws the buffer away. Call it
// only after the commit: a kill in between leaves a change unreported, which the test tolerates,
// while an early mark could count as a loss.
void mark(const QString& line)
{
    std::fprintf(stdout, "@%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Derives everything but the times from n, so the test can recompute it from the name. For n = 5
// that is crash5, the pairs n=5 and rev=rev5x0, and 1 + 5 % 3 = 3 files, part0 to part2.
DatasetScopeFileAttrCompanion bundle(qint64 n, DateTime now)
{
    DatasetScopeFileAttrCompanion b;
    // The arguments do not depend on n, so the datasets of all writer runs name one scope.
    b.scope.uuid = uuidOf(0, 0);
    b.scope.created = now;
    b.scope.modified = now;
    b.scope.name = QStringLiteral("Crash scope");
    b.scope.description = QString();
    b.scope.archived = false;

    b.dataset.uuid = uuidOf(n, 1);
    b.dataset.collected = now;
    b.dataset.created = now;
    b.dataset.modified = now;
    b.dataset.name = nameOf(n);
    b.dataset.creator = QStringLiteral("writer");
    b.dataset.description = std::optional<QString>(revisionOf(n, 0));
    b.dataset.keywords = QStringList{QStringLiteral("killed")};
    b.dataset.ranking = qint64(0);
    b.dataset.synchronized = true;

    for (const auto& [key, value] :
         {std::pair{QStringLiteral("n"), QString::number(n)}, std::pair{QStringLiteral("rev"), revisionOf(n, 0)}}) {
        DatasetAttrsCompanion a;
        a.key = key;
        a.value = value;
        b.datasetAttrs.push_back(a);
    }
    for (int i = 0; i < filesOf(n); ++i) {
        FilesCompanion f;
        f.name = QStringLiteral("part%1").arg(i);
        f.filename = QStringLiteral("part%1.h5").arg(i);
        // Ten numbers per dataset for at most three files keep the uuids apart: n = 8 gives 80, 81
        // and 82, and n = 9 starts at 90.
        f.uuid = uuidOf(n * 10 + i, 2);
        f.versionId = qint64(1);
        f.creator = QStringLiteral("writer");
        f.type = FileType::HDF5;
        f.collected = now;
        f.created = now;
        f.modified = now;
        f.size = qint64(1000 + i);
        f.status = FileStatus::complete;
        f.synchronized = true;
        b.files.push_back(f);
    }
    return b;
}

// Revises a random stored dataset: description, "rev" pair and search text move to the next revision together.
void revise(SqlConnection& conn, DateTime now)
{
    // SQLite's random() does not follow the seed argument, and the choice includes datasets of
    // earlier runs on the same file.
    const SqlResult r = conn.select(QStringLiteral("SELECT name, description FROM datasets ORDER BY random() LIMIT 1"));
    if (r.empty()) {
        return;
    }
    const qint64 n = std::get<QString>(r.at(0, 0)).mid(5).toLongLong();
    const QString uuid = uuidOf(n, 1);
    const QString current = std::get<QString>(r.at(0, 1));
    // In "rev12x3" the first x stands before the revision, so 3 is read and 4 comes next.
    const qint64 next = current.mid(current.indexOf(QLatin1Char('x')) + 1).toLongLong() + 1;

    DatasetsCompanion change;
    change.description = std::optional<QString>(revisionOf(n, next));
    AttributeMap attributes;
    // The n pair is handed over again unchanged, as the test expects exactly two pairs per
    // dataset.
    attributes.set(QStringLiteral("n"), QString::number(n));
    attributes.set(QStringLiteral("rev"), revisionOf(n, next));
    ops::updateDatasetAndAttributes(conn, attributes, change, uuid, now);
    mark(QStringLiteral("updated %1 %2").arg(n).arg(next));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: crash_writer <database> <first number> <seed>\n");
        return 2;
    }
    try {
        auto conn = SqlConnection::open(args[1], TamselDb::busyTimeoutMs);
        TamselDb::openDatabase(*conn);
        // From this mark on, the test expects the full-text index and its triggers to exist.
        mark(QStringLiteral("open"));
        std::mt19937 random(args[3].toUInt());
        const auto& clock = sondrix::core::Clock::system();
        // Has no end condition. The test starts round 2 at 200000, which keeps the numbers of the
        // rounds apart.
        for (qint64 n = args[2].toLongLong();; ++n) {
            ops::addDatasetScopeFilesDIDs(*conn, bundle(n, clock.now()), clock.now());
            mark(QStringLiteral("stored %1").arg(n));
            if (random() % 2) {
                revise(*conn, clock.now());
            }
        }
    } catch (const std::exception& e) {
        // Goes to stderr, which the test shows if the writer ends by itself; stdout carries the
        // marks.
        std::fprintf(stderr, "crash_writer: %s\n", e.what());
        return 1;
    }
}
