// A dataset's re-reads over faked sides: the calls each refresh makes in order (local bundle, server record,
// copy of what the mirror lacks, local bundle again), what a failing side leaves, and the tile click on a list
// entry from end to end: a page from both sides, then the two refresh steps, with no database file and no
// server.
#include "browser/ds_list_controller.h"
#include "browser/ds_list_notifier.h"
#include "browser/fake_sides_fixture.h"
#include "browser/local_remote_queries.h"
#include "browser/remote_local_mapping.h"

namespace sondrix::browser::testing {
namespace {

// The dataset most of these tests refresh; the expected call lists write it as U.
const QString kDs = uid(1);
const QString kFile = uid(1, 2);
const QString kLink = QStringLiteral("https://store.test/a");

class RepositoryRefresh : public FakeSidesTest {
protected:
    // Versions differ only in their number: they share the file uuid and the link, which is valid
    // for an hour on the fake clock.
    rest::FileRead version(qint64 v) { return signedVersion(kFile, v, kLink, clockSeconds(3600)); }
    // Puts the record on the faked server and leaves the mirror without it. The repository is set
    // by hand, because the view is built straight from the record and its refreshes must reach the
    // faked sides.
    DatasetDBPtr serverOnlyView(const rest::DatasetRead& record)
    {
        sides.server->datasets.insert_or_assign(record->uuid, record);
        auto view = DatasetDB::fromRemoteDataset(record);
        view->repository = sides.repository;
        return view;
    }
    // The space before U limits the replacement to the argument. An entry without it, such as
    // "mirror.insertFiles 1", passes unchanged.
    QStringList expand(QStringList calls) const
    {
        for (QString& c : calls) {
            c.replace(QStringLiteral(" U"), QLatin1Char(' ') + kDs);
        }
        return calls;
    }
};

// The first local read finds nothing, so the server step stores the whole dataset in one call and
// reads the bundle back. That second read is what gives the view its local half.
TEST_F(RepositoryRefresh, AServerOnlyDatasetIsStoredOnceAndReadBack)
{
    const auto view = serverOnlyView(datasetWith(kDs, {version(1)}));
    const auto before = mark();

    run(view->updateLocalDs());
    run(view->updateRemoteDsAndSyncToLocalDb());

    EXPECT_EQ(callsSince(before), expand({"mirror.datasetBundle U", "server.dataset U", "mirror.addServerDataset U",
                                          "mirror.datasetBundle U"}));
    ASSERT_TRUE(view->localDataset);
    ASSERT_EQ(view->files.size(), 1u);
    // After the merge one entry carries both records; the same version must not show up twice,
    // once per side.
    EXPECT_TRUE(view->files.front()->localFile && view->files.front()->remoteFile);

    // A second refresh finds nothing missing: nothing is stored again.
    const auto again = mark();
    run(view->updateRemoteDsAndSyncToLocalDb());
    EXPECT_EQ(callsSince(again), expand({"server.dataset U", "mirror.datasetBundle U"}));
}

// The mirror has version 1 and the server has 1 and 2, so only version 2 is lacking. The dataset
// is already stored, and so the copy adds files and does not store the dataset again.
TEST_F(RepositoryRefresh, ANewServerVersionIsCopiedInOneBatch)
{
    const auto view = storedView(datasetWith(kDs, {version(1)}));
    sides.server->datasets.insert_or_assign(kDs, datasetWith(kDs, {version(1), version(2)}, 0, 5));
    const auto before = mark();

    run(view->updateRemoteDsAndSyncToLocalDb());

    // The argument of insertFiles is the number of records in the batch, here 1, not a version
    // number.
    EXPECT_EQ(callsSince(before), expand({"server.dataset U", "mirror.insertFiles 1", "mirror.datasetBundle U"}));
    EXPECT_EQ(fileKeys(*view), QStringList({FileDB::versionKeyOf(kFile, 1), FileDB::versionKeyOf(kFile, 2)}));
    for (const auto& f : view->files) {
        EXPECT_TRUE(f->localFile) << f->versionKey().toStdString();
    }
}

// A bundle with synchronized set to false was not stored from a server record. Both refreshes
// leave the server out, and the single call that remains is the local re-read.
TEST_F(RepositoryRefresh, ADatasetRecordedHereIsNeverAskedOfTheServer)
{
    localdb::DatasetScopeFileAttr recorded = bundle({.uuid = kDs, .synchronized = false});
    sides.mirror->bundles.emplace(kDs, recorded);
    const auto view = DatasetDB::fromLocalDataset(recorded);
    view->repository = sides.repository;
    const auto before = mark();

    run(view->updateRemoteDs());
    run(view->updateRemoteDsAndSyncToLocalDb());

    EXPECT_EQ(callsSince(before), expand({"mirror.datasetBundle U"}));
}

struct FailureCase {
    const char* name;
    // The operation whose next call fails. One reply is queued, so a later call of the same
    // operation works again.
    const char* failingOp;
    QStringList calls;
    bool stored;  // the mirror holds the dataset afterwards
};

class RepositoryRefreshFailure : public RepositoryRefresh, public ::testing::WithParamInterface<FailureCase> {};

// Both steps run even if the first one fails, as on a tile click, so an exception from either
// would stop the click half way.
TEST_P(RepositoryRefreshFailure, IsLoggedNotRaisedAndLeavesTheViewAsItWas)
{
    const FailureCase& c = GetParam();
    const auto view = serverOnlyView(datasetWith(kDs, {version(1)}));
    sides.schedule.script(QString::fromLatin1(c.failingOp), FakeReply::fails("side away"));
    const auto before = mark();

    EXPECT_NO_THROW(run(view->updateLocalDs()));
    EXPECT_NO_THROW(run(view->updateRemoteDsAndSyncToLocalDb()));

    EXPECT_EQ(callsSince(before), expand(c.calls));
    EXPECT_EQ(sides.mirror->bundles.contains(kDs), c.stored);
    // The view was built from the server record with one file. A failure on either side must not
    // empty it, as the user still has it on screen.
    EXPECT_TRUE(view->remoteDataset.has_value());
    EXPECT_EQ(view->files.size(), 1u);
}

// A failed server read or a failed store ends the second step there, so no closing bundle read
// follows. A failed first local read stops nothing: the second step still asks the server, stores
// the dataset and reads it back, which is why only that row expects it to be stored.
INSTANTIATE_TEST_SUITE_P(Cases, RepositoryRefreshFailure,
                         ::testing::Values(
                             FailureCase{
                                 "ServerAway", "server.dataset", {"mirror.datasetBundle U", "server.dataset U"}, false},
                             FailureCase{"StoreFails",
                                         "mirror.addServerDataset",
                                         {"mirror.datasetBundle U", "server.dataset U", "mirror.addServerDataset U"},
                                         false},
                             FailureCase{"FirstLocalReadFails",
                                         "mirror.datasetBundle",
                                         {"mirror.datasetBundle U", "server.dataset U", "mirror.addServerDataset U",
                                          "mirror.datasetBundle U"},
                                         true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The view is on both sides, so each ranking has to arrive twice: 3 for the dataset and 4 for the
// file version.
TEST_F(RepositoryRefresh, RankingsReachTheSidesTheViewIsOnAndTheLookupMergesBoth)
{
    const auto view = storedView(datasetWith(kDs, {version(1)}));
    run(DatasetUpdater::updateSingleDataset(view, 3));
    run(FileUpdater::updateSingleFile(view->files.front(), 4));
    EXPECT_EQ(sides.server->rankings.at(kDs), 3);
    EXPECT_EQ(sides.mirror->bundles.at(kDs).dataset.ranking, 3);
    // The faked server keeps both kinds of ranking in one map, datasets under their uuid and files
    // under their version key.
    EXPECT_EQ(sides.server->rankings.at(FileDB::versionKeyOf(kFile, 1)), 4);
    EXPECT_EQ(sides.mirror->row(kFile, 1)->ranking, 4);

    const auto found = run(sides.repository->lookup(kDs));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isLocal && found->isRemote);
    EXPECT_EQ(found->repository, sides.repository);
    // A uuid that neither side knows gives a null view, not an exception.
    EXPECT_FALSE(run(sides.repository->lookup(uid(9))));
    // The deep-link lookup over a given repository reaches only its sides.
    const auto linked = run(getDatasetDBFromUuid(sides.repository, kDs));
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->repository, sides.repository);
    EXPECT_FALSE(run(getDatasetDBFromUuid(sides.repository, uid(9))));
}

// What a click on a list tile runs: the local re-read, then the server re-read with the copy of what the
// mirror lacks; the list then shows the same shared view.
QCoro::Task<> clickTile(DatasetDBPtr dataset, DsListNotifier* list)
{
    // The order matters: the local read costs no request and can fill the view before the server
    // answers. The list is told last, when both halves are in place. The view is held by value, so
    // it lives through both waits.
    co_await dataset->updateLocalDs();
    co_await dataset->updateRemoteDsAndSyncToLocalDb();
    list->replaceDataset(dataset);
}

// Joins the parts tested above: the list is fetched through the controller, its first tile is
// clicked, and the same view must then have both sides.
TEST_F(RepositoryRefresh, ATileClickOpensAServerDatasetEndToEnd)
{
    // The mirror holds an older dataset; the server holds that one and a newer one with two versions.
    storedView(datasetWith(uid(2), {}, -60));
    sides.server->datasets.insert_or_assign(kDs, datasetWith(kDs, {version(1), version(2)}, 0));
    // Declared before the controller, which keeps a pointer to it, so the list is destroyed after
    // it.
    DsListNotifier list;
    DsListController controller(&list,
                                repositoryDsListSources(
                                    sides.repository, [] { return true; }, [] { return true; }),
                                true, nullptr);
    run(controller.fetch());
    // One dataset comes from each side. The mirror's is 60 seconds older, so the server's stands
    // first.
    ASSERT_EQ(list.datasets().size(), 2u);
    const DatasetDBPtr tile = list.datasets().front();
    ASSERT_EQ(tile->uuid, kDs);
    EXPECT_FALSE(tile->isLocal);
    const auto before = mark();

    run(clickTile(tile, &list));

    // A click makes the same four calls as a refresh of a dataset known only to the server; being
    // in a list adds none.
    EXPECT_EQ(callsSince(before), expand({"mirror.datasetBundle U", "server.dataset U", "mirror.addServerDataset U",
                                          "mirror.datasetBundle U"}));
    // Compares pointers: the click fills the view in place, so anything that holds the tile sees
    // the new state.
    EXPECT_EQ(list.datasets().front(), tile);
    ASSERT_TRUE(tile->localDataset);
    EXPECT_EQ(fileKeys(*tile), QStringList({FileDB::versionKeyOf(kFile, 1), FileDB::versionKeyOf(kFile, 2)}));
    for (const auto& f : tile->files) {
        EXPECT_TRUE(f->localFile && f->remoteFile) << f->versionKey().toStdString();
        EXPECT_TRUE(DatasetUtils::isUnderDataDir(f->localFile->localPath.value_or(QString())));
    }
    // Both versions came with the one call that stored the dataset; no separate file insert is in
    // the list above.
    EXPECT_EQ(sides.mirror->bundles.at(kDs).files.size(), 2u);
}

}  // namespace
}  // namespace sondrix::browser::testing
