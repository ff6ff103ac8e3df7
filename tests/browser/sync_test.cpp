/*
 * Drives dataset views through lookup, refresh, ranking changes and search, against the local
 * database and a test server whose state, request log and failures the tests control. A view is
 * built from one side or looked up on both, an update runs, and the tests then compare local rows,
 * server state, request counts and log lines. The order matters in places: a failure is queued
 * just before the call it should hit, as it is used up by one matching request, and request counts
 * are cumulative within a test, so some are compared with an earlier count.
 */
#include "browser/browser_fixtures.h"
#include "browser/local_remote_queries.h"
#include "localdb/dataset_dao.h"
#include "localdb/small_daos.h"

namespace sondrix::browser::testing {
namespace {

class SyncTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        withServer();
    }
    // The floor -1 lets hidden datasets count as well. A dataset that is not stored gives 0, the
    // same as one without files.
    std::size_t localRows(const QString& uuid)
    {
        const auto b = run(db().getDatasetsLocalFromUuid(uuid, -1));
        return b ? b->files.size() : 0;
    }
    // Stores a made-up server record that the test server does not have. The row therefore still
    // counts as having a server copy, which makes later refreshes ask for it.
    DatasetDBPtr localOnly(int n, qint64 ranking = 0)
    {
        return DatasetDB::fromLocalDataset(
            run(db().addRemoteDataset(record({.uuid = uid(n), .modified = 0, .ranking = ranking}))));
    }
};

// Goes through the cases in turn: only on the server, only stored here, on neither, on both, and
// on both while the server fails.
TEST_F(SyncTest, LookupByUuidMergesWhatEachSideHas)
{
    const auto serverOnly = run(getDatasetDBFromUuid(seed::kCooldown1));
    ASSERT_TRUE(serverOnly);
    EXPECT_TRUE(serverOnly->isRemote);
    EXPECT_FALSE(serverOnly->isLocal);
    EXPECT_EQ(serverOnly->name, QStringLiteral("Cooldown run 1"));

    localOnly(1);
    const auto local = run(getDatasetDBFromUuid(uid(1)));  // the server answers 404
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isLocal);
    EXPECT_FALSE(local->isRemote);

    EXPECT_FALSE(run(getDatasetDBFromUuid(uid(2))));

    // Storing the server's own record puts the same uuid on both sides.
    run(db().addRemoteDataset(*run(client::ApiClient::instance().getDataset(seed::kCooldown2))));
    const auto both = run(getDatasetDBFromUuid(seed::kCooldown2));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->isLocal && both->isRemote);

    // The next read gets a 500. The lookup must then give the local half alone, rather than fail
    // or report the dataset as not found.
    server().faults().failNext("GET", QStringLiteral("/api/v2/dataset/"), 500, R"({"detail":"down"})");
    const auto whileDown = run(getDatasetDBFromUuid(seed::kCooldown2));
    ASSERT_TRUE(whileDown);
    EXPECT_TRUE(whileDown->isLocal);
    EXPECT_FALSE(whileDown->isRemote);
}

// Counts rows after every refresh, so a version inserted twice or left out would show at once.
TEST_F(SyncTest, OpeningAServerDatasetStoresItAndLaterVersionsOnce)
{
    const auto ds = DatasetDB::fromRemoteDataset(*run(client::ApiClient::instance().getDataset(seed::kCooldown1)));
    const std::size_t versions = ds->files.size();
    ASSERT_GT(versions, 0u);
    run(ds->updateRemoteDsAndSyncToLocalDb());
    EXPECT_TRUE(ds->isLocal && ds->isRemote);
    EXPECT_EQ(printEnum(ds->getFilesSyncStatus()), printEnum(SyncStatus::synchronized));
    ASSERT_TRUE(ds->localDataset);
    for (const auto& row : ds->localDataset->files) {
        // Opening a dataset copies the records, not the contents: the rows count as synchronized
        // although no file is on the disk yet.
        EXPECT_EQ(row.status, localdb::FileStatus::unavailable);
        EXPECT_TRUE(row.synchronized);
    }
    EXPECT_EQ(localRows(seed::kCooldown1), versions);

    // The server gains a version: one refresh inserts exactly it, the next inserts nothing.
    devserver::FileVersion next = *server().state().file(seed::kNotesFile, 2);
    // The new entry is a copy of version 2, so the number alone makes it new. A comparison by file
    // uuid only would miss it.
    next.versionId = 3;
    server().state().files.push_back(next);
    run(ds->updateRemoteDsAndSyncToLocalDb());
    EXPECT_EQ(localRows(seed::kCooldown1), versions + 1);
    EXPECT_TRUE(run(db().fileDao().getFileFromUUIDandVersionId(seed::kNotesFile, 3)));
    run(ds->updateRemoteDsAndSyncToLocalDb());
    EXPECT_EQ(localRows(seed::kCooldown1), versions + 1);
    // The view must not list a version twice either, once for the row and once for the server
    // record.
    EXPECT_EQ(ds->files.size(), versions + 1);
}

// Checks three views in turn: stored here only, on the server only, and then that second one again
// after it was stored.
TEST_F(SyncTest, RankingReachesOnlyTheSidesTheDatasetIsOn)
{
    const auto local = localOnly(1);
    run(DatasetUpdater::updateSingleDataset(local, -1));
    EXPECT_EQ(requests("/api/v2/dataset/", "PATCH"), 0);

    // Re-read with the floor 0, the hidden dataset is not found and the view keeps its old ranking;
    // after a ranking change it is re-read with the floor -1.
    run(local->updateLocalDs());
    EXPECT_EQ(local->ranking, 0);
    run(local->updateLocalDs(kRankingRereadFloor));
    EXPECT_EQ(local->ranking, -1);

    const auto remote = DatasetDB::fromRemoteDataset(*run(client::ApiClient::instance().getDataset(seed::kCooldown1)));
    // One dataset on the server means exactly one PATCH, the first of this test, since the
    // local-only change above sent none.
    run(DatasetUpdater::updateMultipleDatasets({remote}, 1));
    EXPECT_EQ(requests("/api/v2/dataset/", "PATCH"), 1);
    EXPECT_EQ(server().state().dataset(seed::kCooldown1)->ranking, 1);
    // Read with the floor -1, so an empty answer means that no row was made and not merely that
    // one is hidden.
    EXPECT_FALSE(run(db().getDatasetsLocalFromUuid(seed::kCooldown1, -1)));

    // On both sides: the local row becomes newer, so the re-merged view takes the local fields.
    run(remote->updateRemoteDsAndSyncToLocalDb());
    ASSERT_TRUE(remote->isLocal);
    run(DatasetUpdater::updateSingleDataset(remote, -1));
    EXPECT_EQ(server().state().dataset(seed::kCooldown1)->ranking, -1);
    run(remote->updateLocalDs(kRankingRereadFloor));
    EXPECT_EQ(remote->ranking, -1);
    // The two times are kept in different forms, so the server's is converted before the
    // comparison.
    EXPECT_GT(remote->localDataset->dataset.modified, toLocalDbTime((*remote->remoteDataset)->modified));
}

// The local side keeps its change when the server refuses, and the caller still gets the
// exception. The two sides may then differ until the ranking is set again.
TEST_F(SyncTest, AFailingSideDoesNotUndoTheOther)
{
    run(db().addRemoteDataset(*run(client::ApiClient::instance().getDataset(seed::kCooldown1))));
    const auto ds = run(getDatasetDBFromUuid(seed::kCooldown1));
    server().faults().failNext("PATCH", QStringLiteral("/api/v2/dataset/"), 500, R"({"detail":"no"})");
    EXPECT_THROW(run(DatasetUpdater::updateSingleDataset(ds, 1)), std::exception);
    // The default floor is enough here, as the new ranking is 1 and the dataset is not hidden.
    EXPECT_EQ(run(db().getDatasetsLocalFromUuid(seed::kCooldown1))->dataset.ranking, 1);

    const auto file = ds->files.front();
    server().faults().failNext("PATCH", QStringLiteral("/api/v2/file/"), 500, R"({"detail":"no"})");
    EXPECT_THROW(run(FileUpdater::updateSingleFile(file, 1)), std::exception);
    EXPECT_EQ(run(db().fileDao().getFileFromUUIDandVersionId(file->uuid, file->versionId))->ranking, 1);
    EXPECT_TRUE(appLog().contains(QStringLiteral("Error updating file: ")));
    // The queued failure is used up by now, so the same call goes through and the server receives
    // the new value.
    run(FileUpdater::updateSingleFile(file, -1));
    EXPECT_EQ(server().state().file(file->uuid, file->versionId)->ranking, -1);
}

TEST_F(SyncTest, ReReadsOnlyLogWhenTheServerIsGone)
{
    const auto ds = DatasetDB::fromRemoteDataset(*run(client::ApiClient::instance().getDataset(seed::kCooldown1)));
    const QString name = ds->name;
    // The name is changed before the server closes, so the old name at the end proves that nothing
    // was read from it.
    server().state().dataset(seed::kCooldown1)->name = QStringLiteral("renamed");
    server().close();
    run(ds->updateRemoteDs());
    run(ds->updateRemoteDsAndSyncToLocalDb());
    EXPECT_EQ(ds->name, name);
    // A failed read stores nothing: the view stays on the server side only.
    EXPECT_FALSE(ds->isLocal);
    const QString log = appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("error when updateRemoteDs: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("error when updateRemoteDsAndSyncToLocalDb: ")));
}

// A dataset recorded here and not uploaded is never asked for; a failure that repeats unchanged is logged once,
// a different one again.
TEST_F(SyncTest, ADatasetRecordedHereIsNotAskedForAndARepeatedFailureIsLoggedOnce)
{
    // The helper's row counts as stored from the server; the companion below turns that one flag
    // off to make it a dataset recorded here.
    localOnly(1);
    localdb::DatasetsCompanion notUploaded;
    notUploaded.synchronized = false;
    run(db().datasetDao().updateDataset(uid(1), notUploaded));
    const auto recorded = DatasetDB::fromLocalDataset(*run(db().getDatasetsLocalFromUuid(uid(1))));
    ASSERT_FALSE(recorded->hasServerCopy());
    // The requests made so far are the base for both halves of the test.
    const int before = requests("/api/v2/dataset/", "GET");
    run(recorded->updateRemoteDsAndSyncToLocalDb());
    run(recorded->updateRemoteDs());
    EXPECT_EQ(requests("/api/v2/dataset/", "GET"), before);
    EXPECT_FALSE(appLog().contains(QStringLiteral("error when updateRemoteDs")));

    // Stored from a server record the server no longer has: asked every time, logged once.
    const auto gone = localOnly(2);
    ASSERT_TRUE(gone->hasServerCopy());
    const auto logged = [] { return appLog().count(QStringLiteral("error when updateRemoteDsAndSyncToLocalDb: ")); };
    for (int i = 0; i < 3; ++i) {
        run(gone->updateRemoteDsAndSyncToLocalDb());
    }
    // Logging once must not mean asking once: three refreshes send three requests, and only the
    // log line is held back.
    EXPECT_EQ(requests("/api/v2/dataset/", "GET"), before + 3);
    EXPECT_EQ(logged(), 1);
    // A 500 in place of the usual 404, for one request only. The log count goes from 1 to 2 with
    // it, and to 3 when the 404 returns, since only the most recent failure is compared.
    server().faults().failNext("GET", QStringLiteral("/api/v2/dataset/"), 500, R"({"detail":"down"})");
    run(gone->updateRemoteDsAndSyncToLocalDb());
    EXPECT_EQ(logged(), 2) << "another failure is logged";
    run(gone->updateRemoteDsAndSyncToLocalDb());
    EXPECT_EQ(logged(), 3) << "the first failure again, after the other one";
}

TEST_F(SyncTest, FileInsertsNeedSomeSide)
{
    // A default view has neither a local nor a server record, so there is no dataset the files
    // could be added to and none to store first.
    const auto none = std::make_shared<DatasetDB>();
    none->uuid = uid(1);
    const auto records = (*run(client::ApiClient::instance().getDataset(seed::kCooldown1)))->files.items();
    try {
        run(none->insertLocalFilesInLocalDbFromRemoteFilesBatch(records));
        // Reached only if nothing was thrown; without it, a missing exception would let the test
        // pass.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Local dataset is null, cannot insert files");
    }
    // An empty batch returns without an error even on this view, so it is handled before the
    // missing dataset matters.
    run(none->insertLocalFilesInLocalDbFromRemoteFilesBatch({}));  // nothing to do

    // A server-only view is stored first, then the version is added.
    const auto ds = DatasetDB::fromRemoteDataset(*run(client::ApiClient::instance().getDataset(seed::kCooldown2)));
    // The record comes from the other seed dataset, which is not stored in this test, so the row
    // found below can only be the work of this insert.
    run(ds->insertLocalFileInLocalDbFromRemoteFile(records.front()));
    ASSERT_TRUE(ds->localDataset);
    EXPECT_TRUE(run(db().fileDao().getFileFromUUIDandVersionId(records.front()->uuid, records.front()->versionId)));
}

// The search sends a day as a window from local midnight to the next local midnight, written in
// UTC.
TEST_F(SyncTest, ServerSearchWindowEndsAtTheNextLocalMidnightAndYieldsViews)
{
    // The expected times hold for this zone only, so it is set for the test and does not depend on
    // the machine.
    const ScopedTimeZone zone("Europe/Berlin");
    auto& q = QuerySelectionNotifier::instance();
    q.updateScope(seed::kLabScope);
    // Clocks go forward that day. Midnight on the 29th is UTC+1, so 23:00 on the 28th in UTC; the
    // next midnight is UTC+2, so 22:00. Adding 24 hours to the start would give 23:00 and take in
    // an hour of the next day.
    q.updateDate(QDateTime(QDate(2026, 3, 29), QTime(9, 0), Qt::LocalTime));  // 23 hours long there
    const auto views = run(getMeasurementsList(std::nullopt, 20, 0));
    for (const auto& v : views) {
        EXPECT_TRUE(v->isRemote);
    }
    const auto* sent = server().requestLog().last("/api/v2/datasets/search/", "POST");
    ASSERT_NE(sent, nullptr);
    const rest::Json body = rest::Json::parse(sent->body.toStdString());
    // The first 19 characters are the date and the time to the second, so a fraction or a zone
    // suffix does not matter here.
    EXPECT_EQ(body["start_date"].get<std::string>().substr(0, 19), "2026-03-28T23:00:00");
    EXPECT_EQ(body["end_date"].get<std::string>().substr(0, 19), "2026-03-29T22:00:00");

    // Clears the day from the shared selection; the search then runs without one and has to find
    // datasets.
    q.updateDate(std::nullopt);
    const auto all = run(getMeasurementsList());
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all.front()->isRemote);
}

}  // namespace
}  // namespace sondrix::browser::testing
