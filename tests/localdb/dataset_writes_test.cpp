/*
 * Tests how the dataset DAO writes to a real SQLite file: storing a scope, dataset, attributes and
 * files as one bundle, changing columns, relinking attributes and rebuilding the search text. The
 * fixture builds a bundle in memory and stores it through the DAO; results are then read back
 * through the DAO or through a separate raw connection, which sees only committed rows. Row counts
 * cover whole tables, so they rely on each test having a database of its own. A fake clock
 * installed before the first write makes modified times exactly comparable.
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
using ::testing::HasSubstr;

namespace {

class DatasetWritesTest : public DbTest {
protected:
    // The clock is set on the instance that db() creates here. After a reopen() the next db() call
    // builds a new instance, which would need setClock again.
    void SetUp() override { db().setClock(clock); }

    // Every bundle uses scope uuidN(100), so two bundles with different n give two datasets in one
    // scope and can share attribute pairs.
    DatasetScopeFileAttrCompanion bundle(int n, std::vector<std::pair<QString, QString>> attrs = {}, int files = 1)
    {
        DatasetScopeFileAttrCompanion b;
        b.scope = scopeCompanion(uuidN(100));
        b.dataset = datasetCompanion(uuidN(n), 0, QStringLiteral("Dataset %1").arg(n));
        // datasetCompanion fills both columns, so they are cleared again: the 0 passed above is no
        // real scope id, and the id is known only once the scope is stored. Without a preset
        // search text, a test cannot mistake the fixture's text for the DAO's.
        b.dataset.scopeId = ColumnValue<qint64>::absent();
        b.dataset.searchHelper = ColumnValue<QString>::absent();
        for (const auto& [k, v] : attrs) {
            DatasetAttrsCompanion a;
            a.key = k;
            a.value = v;
            b.datasetAttrs.push_back(a);
        }
        for (int i = 0; i < files; ++i) {
            // Bundle 1 numbers its files 10, 11, 12 and bundle 2 starts at 20, so more than ten
            // files in bundle 1 would collide with bundle 2. The two zeros leave the scope and
            // dataset ids absent.
            b.files.push_back(fileCompanion(uuidN(n * 10 + i), 1, 0, 0));
        }
        return b;
    }
    qint64 store(const DatasetScopeFileAttrCompanion& b)
    {
        return runTask(db().datasetDao().addDatasetScopeFilesDIDs(b));
    }
    DatasetScopeFileAttr byId(qint64 id) { return runTask(db().datasetDao().getDatasetById(id)); }
    // Opens a fresh connection for each call and returns the number as text, hence the comparisons
    // with "2" or "0". The table name goes into the SQL unquoted, so pass literals only.
    QString count(const char* table)
    {
        return RawDb(dbPath()).value(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
    }

    // Must outlive its use by the database. TearDown closes the database before this member is
    // destroyed.
    sondrix::testing::FakeClock clock{at(2030, 1, 1, 12)};
};

TEST_F(DatasetWritesTest, StoringAKnownUuidWritesNothingButTheMissingScope)
{
    const qint64 id = store(bundle(1, {{QStringLiteral("k"), QStringLiteral("v")}}));
    // Same dataset uuid, but a different attribute value, two extra files and, below, another
    // scope and name. Only the scope may leave a trace.
    DatasetScopeFileAttrCompanion again = bundle(1, {{QStringLiteral("k"), QStringLiteral("other")}}, 3);
    again.scope = scopeCompanion(uuidN(101));
    again.dataset.name = QStringLiteral("Renamed");
    EXPECT_EQ(store(again), id);
    const auto d = byId(id);
    EXPECT_EQ(d.dataset.name, QStringLiteral("Dataset 1"));
    // The second bundle brought files 10, 11 and 12. File 10 was stored already, and 11 and 12
    // must not be added to a known dataset.
    EXPECT_EQ(d.files.size(), 1u);
    EXPECT_EQ(d.datasetAttrs, (AttributeMap{{QStringLiteral("k"), QStringLiteral("v")}}));
    EXPECT_EQ(count("scopes"), QStringLiteral("2"));
    EXPECT_EQ(count("dataset_attr"), QStringLiteral("1"));
}

TEST_F(DatasetWritesTest, StoringIsAllOrNothing)
{
    // The second file lacks its creator: its check fails after scope, dataset, pair and link were written.
    DatasetScopeFileAttrCompanion b = bundle(1, {{QStringLiteral("k"), QStringLiteral("v")}}, 2);
    b.files[1].creator = ColumnValue<QString>::absent();
    EXPECT_THROW(store(b), LocalDbError);
    for (const char* t : {"scopes", "datasets", "dataset_attr", "ds_attr_link", "files"}) {
        EXPECT_EQ(count(t), QStringLiteral("0")) << t;
    }
    // So a later store of the same uuid completes it.
    b.files[1].creator = QStringLiteral("x");
    // Had the failed store left the dataset row behind, this call would find a known uuid and
    // write no files, as the test above shows.
    const qint64 id = store(b);
    EXPECT_EQ(byId(id).files.size(), 2u);
}

TEST_F(DatasetWritesTest, SkippedInsertNeverReturnsAnotherRowsId)
{
    const qint64 first = store(bundle(1));
    // No WHERE is needed, since the table holds a single dataset.
    RawDb(dbPath()).mustExec(QStringLiteral("UPDATE datasets SET alt_uid = 'taken'"));
    // A new uuid whose alt_uid is taken: the insert is skipped, and no row holds the uuid.
    DatasetsCompanion d = datasetCompanion(uuidN(2), byId(first).scope.id, QStringLiteral("clash"));
    d.altUid = QStringLiteral("taken");
    // SQLite's last insert rowid keeps its former value when an insert is skipped, so trusting it
    // could return an unrelated row. The id has to come from a lookup by uuid, which finds nothing
    // here.
    EXPECT_THROW(runTask(db().datasetDao().createDataset(d)), LocalDbError);
    EXPECT_THROW(runTask(db().datasetDao().getOrCreate(d)), LocalDbError);

    // A skipped insert of a stored key gives that row's id.
    EXPECT_EQ(runTask(db().scopeDao().create(scopeCompanion(uuidN(100)))), byId(first).scope.id);
}

TEST_F(DatasetWritesTest, UpdateDatasetSetsOnlyPresentColumnsAndModified)
{
    const qint64 id = store(bundle(1));
    DatasetsCompanion c;
    c.ranking = qint64(-1);
    c.modified = at(2000, 1, 1);  // replaced by now
    // The upper-case uuid must match too, because uuids are compared in their stored lower-case
    // form. The result is the number of rows changed.
    EXPECT_EQ(runTask(db().datasetDao().updateDataset(uuidN(1).toUpper(), c)), 1);
    const auto d = byId(id);
    EXPECT_EQ(d.dataset.ranking, -1);
    EXPECT_EQ(d.dataset.modified, clock.now());
    EXPECT_EQ(d.dataset.name, QStringLiteral("Dataset 1"));
    // An unknown uuid is no error here, unlike in updateDatasetAndAttributes; it just changes 0
    // rows.
    EXPECT_EQ(runTask(db().datasetDao().updateDataset(uuidN(9), c)), 0);
}

TEST_F(DatasetWritesTest, UpdateAttributesRelinksAndDeletesOnlyUnusedPairs)
{
    const qint64 a = store(
        bundle(1, {{QStringLiteral("sample"), QStringLiteral("S1")}, {QStringLiteral("probe"), QStringLiteral("P")}}));
    const qint64 b = store(bundle(2, {{QStringLiteral("probe"), QStringLiteral("P")}}));
    // Three pairs were given but probe=P is shared within the scope, so two rows exist. The
    // deletion checks below mean nothing without this sharing.
    ASSERT_EQ(count("dataset_attr"), QStringLiteral("2"));

    DatasetsCompanion rename;
    rename.name = QStringLiteral("Renamed");
    ::testing::internal::CaptureStdout();
    // The map is the complete new set, not a patch: probe is missing from it and is therefore
    // unlinked from this dataset.
    runTask(db().datasetDao().updateDatasetAndAttributes(AttributeMap{{QStringLiteral("sample"), QStringLiteral("S2")}},
                                                         rename, uuidN(1)));
    // The printed attributes are those from before the change.
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("currentDs attrs: {sample: S1, probe: P}"));

    const auto da = byId(a);
    EXPECT_EQ(da.datasetAttrs, (AttributeMap{{QStringLiteral("sample"), QStringLiteral("S2")}}));
    EXPECT_EQ(da.dataset.name, QStringLiteral("Renamed"));
    // The text is built from the new name, then attribute keys and values, then the filename split
    // at its dot. The file's name "data" is not added again after "data h5".
    EXPECT_EQ(da.dataset.searchHelper, QStringLiteral("Renamed sample S2 data h5"));
    EXPECT_EQ(da.dataset.modified, clock.now());
    // S1 had no other user and is gone; P is still used by dataset b.
    RawDb raw(dbPath());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT key || '=' || value FROM dataset_attr ORDER BY id")),
              (QStringList{QStringLiteral("probe=P"), QStringLiteral("sample=S2")}));
    EXPECT_EQ(byId(b).datasetAttrs, (AttributeMap{{QStringLiteral("probe"), QStringLiteral("P")}}));

    // The same map again changes no pair but still refreshes modified and the search text.
    clock.advance(std::chrono::seconds(5));
    runTask(db().datasetDao().updateDatasetAndAttributes(AttributeMap{{QStringLiteral("sample"), QStringLiteral("S2")}},
                                                         DatasetsCompanion{}, uuidN(1)));
    EXPECT_EQ(byId(a).dataset.modified, clock.now());
    // One link for sample=S2 and one for probe=P; repeating the map must not add a second link.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM ds_attr_link")), QStringLiteral("2"));

    // An empty map unlinks everything of the dataset.
    runTask(db().datasetDao().updateDatasetAndAttributes({}, DatasetsCompanion{}, uuidN(1)));
    EXPECT_TRUE(byId(a).datasetAttrs.empty());
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT key FROM dataset_attr")), QStringList{QStringLiteral("probe")});
}

TEST_F(DatasetWritesTest, UpdateAttributesFailsWholeForHiddenOrMissingDatasets)
{
    const qint64 id = store(bundle(1, {{QStringLiteral("k"), QStringLiteral("v")}}));
    DatasetsCompanion hide;
    // A ranking of -1 hides the dataset from updateDatasetAndAttributes, while getDatasetById and
    // updateDataset still reach it.
    hide.ranking = qint64(-1);
    runTask(db().datasetDao().updateDataset(uuidN(1), hide));
    try {
        runTask(db().datasetDao().updateDatasetAndAttributes(AttributeMap{{QStringLiteral("k"), QStringLiteral("w")}},
                                                             DatasetsCompanion{}, uuidN(1)));
        FAIL() << "updated";
    } catch (const LocalDbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dataset with uuid ") + uuidN(1) + QStringLiteral(" not found"));
    }
    EXPECT_EQ(byId(id).datasetAttrs, (AttributeMap{{QStringLiteral("k"), QStringLiteral("v")}}));

    // A failure after the first statements rolls back all of them: neither the name nor the new pair stays.
    DatasetsCompanion show;
    // The dataset must be visible again, or the next call would stop at "not found" before it
    // writes anything.
    show.ranking = qint64(0);
    runTask(db().datasetDao().updateDataset(uuidN(1), show));
    RawDb raw(dbPath());
    // The trigger is stored in the database file, so it also fires on the DAO's connection.
    // RAISE(ABORT) undoes only the failing statement; the earlier rename disappears only if the
    // surrounding transaction rolls back.
    raw.mustExec(QStringLiteral(
        "CREATE TRIGGER test_refuse_link BEFORE INSERT ON ds_attr_link BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    DatasetsCompanion rename;
    rename.name = QStringLiteral("not kept");
    EXPECT_THROW(runTask(db().datasetDao().updateDatasetAndAttributes(
                     AttributeMap{{QStringLiteral("k"), QStringLiteral("w")}}, rename, uuidN(1))),
                 SqliteError);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT name FROM datasets")), QStringLiteral("Dataset 1"));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT value FROM dataset_attr")), QStringList{QStringLiteral("v")});
}

TEST_F(DatasetWritesTest, SearchTextPicksUpFilesOfOtherPrograms)
{
    // Without files of its own, the dataset gets file words only from the row inserted below.
    const qint64 id = store(bundle(1, {}, 0));
    RawDb(dbPath()).mustExec(
        QStringLiteral(
            "INSERT INTO files (name, filename, uuid, version_id, creator, type, scope_id, dataset_id, collected, "
            "created, modified, size, status, synchronized) SELECT 'agent', 'spectrum.nc', '%1', 1, 'c', 'HDF5', "
            "scope_id, id, collected, created, modified, 1, 'writing', 0 FROM datasets")
            .arg(uuidToStored(uuidN(50))));
    // The raw insert bypasses the DAO, so the text has to be rebuilt explicitly. The filename
    // gives "spectrum nc", and the differing name "agent" follows it.
    runTask(db().datasetDao().updateSearchHelper(id));
    EXPECT_EQ(byId(id).dataset.searchHelper, QStringLiteral("Dataset 1 spectrum nc agent"));
    EXPECT_THROW(runTask(db().datasetDao().updateSearchHelper(999)), LocalDbError);
}

}  // namespace
