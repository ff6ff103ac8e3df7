// The page's files come from a dataset -> file rows index kept with the connection: whatever another program
// or this one changes in the files table, a page shows exactly the rows the table holds.
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/dataset_dao.h"
#include "localdb/file_row_index.h"
#include "localdb/sql_connection.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;

namespace {

// Two datasets of one scope: the first with 150 files (more than one lookup batch), the second with one.
class FileRowIndexTest : public DbTest {
protected:
    void SetUp() override
    {
        first_ = store(1, 150);
        second_ = store(2, 1);
    }

    qint64 store(int n, int files)
    {
        DatasetScopeFileAttrCompanion b;
        b.scope = scopeCompanion(uuidN(100));
        b.dataset = datasetCompanion(uuidN(n), 0, QStringLiteral("run %1").arg(n), at(2024, 3, n, 10));
        b.dataset.scopeId = ColumnValue<qint64>::absent();
        b.dataset.searchHelper = ColumnValue<QString>::absent();
        for (int i = 0; i < files; ++i) {
            b.files.push_back(fileCompanion(uuidN(n * 1000 + i), 1, 0, 0, QStringLiteral("f%1").arg(i),
                                            QStringLiteral("f%1.h5").arg(i)));
        }
        return runTask(db().datasetDao().addDatasetScopeFilesDIDs(b));
    }

    // dataset id -> its file ids in the page, in page order.
    std::map<qint64, QStringList> page()
    {
        DatasetQuery q;
        q.scopeUuids = QStringList{uuidN(100)};
        std::map<qint64, QStringList> out;
        for (const auto& d : runTask(db().datasetDao().getDatasetScopeFileAttrs(q))) {
            QStringList& ids = out[d.dataset.id];
            for (const File& f : d.files) {
                ids << QString::number(f.id);
            }
        }
        return out;
    }
    // The same straight from the table.
    std::map<qint64, QStringList> truth()
    {
        RawDb raw(dbPath());
        std::map<qint64, QStringList> out{{first_, {}}, {second_, {}}};
        for (const QString& row : raw.rows(QStringLiteral("SELECT dataset_id, id FROM files ORDER BY id"))) {
            const QStringList cells = row.split(QLatin1Char('|'));
            out[cells[0].toLongLong()] << cells[1];
        }
        return out;
    }

    qint64 first_ = 0, second_ = 0;
};

struct FileChange {
    const char* name;
    QString sql;  // %1: the first dataset, %2: the second
};

TEST_F(FileRowIndexTest, PagesShowTheFilesTheTableHoldsAfterEveryChange)
{
    const FileChange changes[] = {
        {"another program adds a file",
         QStringLiteral("INSERT INTO files (name, filename, uuid, version_id, creator, type, scope_id, dataset_id, "
                        "collected, created, modified, size, status, synchronized) SELECT 'new', 'new.h5', "
                        "'%3', 1, 'agent', 'HDF5', scope_id, %2, collected, created, modified, 1, "
                        "'complete', 1 FROM datasets WHERE id = %2")},
        {"another program deletes one", QStringLiteral("DELETE FROM files WHERE id = (SELECT MIN(id) FROM files)")},
        {"another program moves one to the other dataset",
         QStringLiteral(
             "UPDATE files SET dataset_id = %2 WHERE id = (SELECT MAX(id) FROM files WHERE dataset_id = %1)")},
        {"another program moves every file of a dataset",
         QStringLiteral("UPDATE files SET dataset_id = %1 WHERE dataset_id = %2")},
    };
    // A few pages first, so that the index is built and in use when the table changes.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(page(), truth());
    }
    int n = 0;
    for (const FileChange& c : changes) {
        SCOPED_TRACE(c.name);
        RawDb agent(dbPath());
        agent.mustExec(c.sql.arg(first_).arg(second_).arg(uuidToStored(uuidN(9000 + n++))));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(page(), truth()) << "page " << i << " after the change";
        }
    }
}

TEST_F(FileRowIndexTest, ReadsTheTableOnlyWhenItIsSteadyAndChanged)
{
    open();
    auto conn = SqlConnection::open(dbPath(), 1000);
    FileRowIndex index;
    const std::vector<qint64> both{first_, second_};
    // The first call scans (the file might be changing); the next one reads the index and keeps it.
    EXPECT_FALSE(index.fileIds(*conn, both));
    const auto all = index.fileIds(*conn, both);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 151u);
    EXPECT_TRUE(std::is_sorted(all->begin(), all->end()));
    EXPECT_EQ(index.fileIds(*conn, {second_})->size(), 1u);
    EXPECT_EQ(index.reads(), 1);

    // A commit of another connection, then one of this connection's own.
    RawDb agent(dbPath());
    agent.mustExec(QStringLiteral("DELETE FROM files WHERE dataset_id = %1").arg(second_));
    EXPECT_FALSE(index.fileIds(*conn, both));
    EXPECT_EQ(index.fileIds(*conn, both)->size(), 150u);
    conn->execute(QStringLiteral("DELETE FROM files WHERE id = (SELECT MIN(id) FROM files)"));
    EXPECT_FALSE(index.fileIds(*conn, both));
    EXPECT_EQ(index.fileIds(*conn, both)->size(), 149u);
    EXPECT_EQ(index.reads(), 3);

    // Writes under way: neither read nor used.
    Transaction tx(*conn);
    EXPECT_FALSE(index.fileIds(*conn, both));
    EXPECT_FALSE(index.fileIds(*conn, both));
    EXPECT_EQ(index.reads(), 3);
}

}  // namespace
