/*
 * Tests storing, updating and finding file rows, singly and in batches, and the get-or-create
 * calls for scopes and attributes. A file is identified by its uuid together with its version, and
 * storing a known pair returns the existing id without changing the row. SetUp first stores a
 * scope and then a dataset in it, because file rows refer to both by id. Adding a batch also
 * rebuilds the dataset's search text, which the tests read over a raw connection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "localdb/dataset_dao.h"
#include "localdb/errors.h"
#include "localdb/small_daos.h"
#include "support/fake_clock.h"

using namespace sondrix::localdb;
using namespace sondrix::localdb::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class FileDaoTest : public DbTest {
protected:
    void SetUp() override
    {
        db().setClock(clock);
        scopeId = runTask(db().scopeDao().getOrCreate(scopeCompanion(uuidN(100))));
        // Needs the scope id from the line above, so the order matters.
        datasetId = runTask(db().datasetDao().getOrCreate(datasetCompanion(uuidN(1), scopeId, QStringLiteral("D"))));
    }
    FilesCompanion file(int n, qint64 version, const QString& name = QStringLiteral("data"))
    {
        return fileCompanion(uuidN(n), version, scopeId, datasetId, name, name + QStringLiteral(".h5"));
    }
    FileDao& files() { return db().fileDao(); }
    // Reads without a WHERE clause, which works as long as a test keeps to the one dataset from
    // SetUp.
    QString helper() { return RawDb(dbPath()).value(QStringLiteral("SELECT search_helper FROM datasets")); }

    // Lies years after the fixture's 2024 dates, so a time filled in by the DAO cannot be confused
    // with one from a companion.
    sondrix::testing::FakeClock clock{at(2030, 1, 1, 12)};
    qint64 scopeId = 0;
    qint64 datasetId = 0;
};

TEST_F(FileDaoTest, BatchReturnsStoredIdsFirstAndStoresNewVersionsOnce)
{
    const qint64 stored = runTask(files().insertFile(file(1, 1)));
    FilesCompanion fresh = file(2, 1, QStringLiteral("fresh"));
    // With both times absent, the batch has to fill them from the clock.
    fresh.created = ColumnValue<DateTime>::absent();
    fresh.modified = ColumnValue<DateTime>::absent();
    // The input order is new, stored, new, but the ids of stored versions come first, so results
    // do not line up with the input. The repeated new file is stored once and its id is returned
    // twice.
    const auto ids = runTask(files().addFilesBatch({fresh, file(1, 1), fresh}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], stored);
    EXPECT_NE(ids[1], stored);
    EXPECT_EQ(ids[1], ids[2]);
    const auto row = runTask(files().getFileFromUUIDandVersionId(uuidN(2).toUpper(), 1));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->created, clock.now());
    EXPECT_EQ(row->modified, clock.now());
    // The companion sets no ranking, so this is the value a row gets by default.
    EXPECT_EQ(row->ranking, 0);
    // Includes the file stored earlier by insertFile, and lists the repeated one only once.
    EXPECT_EQ(helper(), QStringLiteral("D data h5 fresh h5"));
}

TEST_F(FileDaoTest, BatchOfStoredVersionsStillRefreshesTheSearchText)
{
    runTask(files().insertFile(file(1, 1)));
    // insertFile leaves the search text alone; it is still the dataset name that the fixture
    // wrote.
    EXPECT_EQ(helper(), QStringLiteral("D"));
    // No row is added, yet the text must be rebuilt. The matcher asks for exactly one id, whatever
    // its value.
    EXPECT_THAT(runTask(files().addFilesBatch({file(1, 1)})), ElementsAre(::testing::_));
    EXPECT_EQ(helper(), QStringLiteral("D data h5"));
    // An empty batch is allowed and gives an empty list.
    EXPECT_TRUE(runTask(files().addFilesBatch({})).empty());
}

TEST_F(FileDaoTest, FailingBatchStoresNothing)
{
    struct Case {
        const char* what;
        FilesCompanion bad;
    };
    FilesCompanion noDataset = file(3, 1);
    noDataset.datasetId = qint64(999);  // foreign key
    FilesCompanion noCreator = file(3, 1);
    noCreator.creator = ColumnValue<QString>::absent();  // integrity check
    FilesCompanion noType = file(3, 1);
    noType.type = ColumnValue<FileType>::absent();  // skipped by SQLite (NOT NULL), not examined by the check
    FilesCompanion noKey = file(3, 1);
    // The version is half of the key, so without it the file cannot be looked up at all.
    noKey.versionId = ColumnValue<qint64>::absent();
    const Case cases[] = {
        {"foreign key", noDataset}, {"integrity", noCreator}, {"not null", noType}, {"no key", noKey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The valid file comes first in the batch, so a count of 0 shows that it was not kept when
        // the second one failed.
        EXPECT_THROW(runTask(files().addFilesBatch({file(2, 1), c.bad})), LocalDbError);
        EXPECT_EQ(RawDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM files")), QStringLiteral("0"));
    }
}

TEST_F(FileDaoTest, IntegrityErrorNeverCarriesTheSignedLink)
{
    FilesCompanion f = file(2, 1);
    f.S3Link = QStringLiteral("https://store.example/obj?X-Amz-Signature=topsecret");
    // The missing size triggers the integrity error on a row that also holds a link. A message
    // that printed the whole row would leak the link's signature, so it may name the column at
    // fault but not show the link.
    f.size = ColumnValue<qint64>::absent();
    try {
        runTask(files().addFile(f));
        FAIL() << "stored";
    } catch (const InvalidDataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("size: This value was required"));
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("topsecret")));
    }
}

TEST_F(FileDaoTest, AddFileFillsTimesAndKeepsStoredVersions)
{
    FilesCompanion f = file(2, 7);
    f.created = ColumnValue<DateTime>::absent();
    f.modified = ColumnValue<DateTime>::absent();
    const qint64 id = runTask(files().addFile(f));
    auto row = runTask(files().getFileFromUUIDandVersionId(uuidN(2), 7));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->id, id);
    EXPECT_EQ(row->created, clock.now());
    EXPECT_EQ(row->modified, row->created);

    FilesCompanion renamed = file(2, 7, QStringLiteral("renamed"));
    // Same uuid and version under another name: the old id comes back, and the stored name stays.
    EXPECT_EQ(runTask(files().addFile(renamed)), id);
    EXPECT_EQ(runTask(files().getFileFromUUIDandVersionId(uuidN(2), 7))->name, QStringLiteral("data"));
    // Version 8 of the same uuid is a different file, and a miss gives an empty optional instead
    // of an error.
    EXPECT_FALSE(runTask(files().getFileFromUUIDandVersionId(uuidN(2), 8)).has_value());
}

TEST_F(FileDaoTest, UpdateFileSetsPresentColumnsAndReportsTheCount)
{
    runTask(files().insertFile(file(2, 1)));
    FilesCompanion change;
    change.ranking = qint64(-1);
    // A present value that holds nothing writes NULL, whereas an absent column would be left as it
    // is.
    change.etag = std::optional<QString>();
    ::testing::internal::CaptureStdout();
    runTask(files().updateFile(change, uuidN(2), 1));
    // Version 2 does not exist. The call does not throw, and the printed number is the count of
    // changed rows, so it reads 0 here and 1 for the call before.
    runTask(files().updateFile(change, uuidN(2), 2));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("file updated with id: 1\n"));
    EXPECT_THAT(out, HasSubstr("file updated with id: 0\n"));
    const auto row = runTask(files().getFileFromUUIDandVersionId(uuidN(2), 1));
    EXPECT_EQ(row->ranking, -1);
    EXPECT_EQ(row->modified, clock.now());
    EXPECT_FALSE(row->etag.has_value());
    EXPECT_EQ(row->name, QStringLiteral("data"));
}

TEST_F(FileDaoTest, ScopeAndAttributeGetOrCreate)
{
    ::testing::internal::CaptureStdout();
    // The message appears when the lookup misses, just before the scope is created. The call below
    // finds the row again even with an upper-case uuid.
    const qint64 other = runTask(db().scopeDao().getOrCreate(scopeCompanion(uuidN(101))));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("did not find scope with uuid: " + uuidN(101).toStdString()));
    EXPECT_EQ(runTask(db().scopeDao().getOrCreate(scopeCompanion(uuidN(101).toUpper()))), other);

    DatasetAttrsCompanion a;
    a.key = QStringLiteral("k");
    a.value = QStringLiteral("v");
    a.scopeId = scopeId;
    const qint64 first = runTask(db().datasetDIDDao().getOrCreate(a));
    EXPECT_EQ(runTask(db().datasetDIDDao().getOrCreate(a)), first);
    // create also returns the stored row's id for a known pair instead of failing or adding a
    // duplicate.
    EXPECT_EQ(runTask(db().datasetDIDDao().create(a)), first);
    // The scope is part of a pair's identity, so the same key and value in another scope make a
    // new row.
    a.scopeId = other;
    EXPECT_NE(runTask(db().datasetDIDDao().getOrCreate(a)), first);
}

}  // namespace
