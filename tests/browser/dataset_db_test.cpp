/*
 * Pins down how a local and a server view of one dataset become a single view, and what is derived
 * from it. The local() and remote() helpers force the same uuid on their input, so any views they
 * make can be merged. The merge tests then check which side supplied the fields, files and
 * attributes, and a table of cases covers the sync status. The remaining tests cover comparing,
 * grouping and copying views and ordering attribute keys. Everything runs on values in memory,
 * without the BrowserTest fixture.
 */
#include "browser/dataset_db.h"
#include "browser/attribute_ordering.h"
#include "browser/browser_fixtures.h"

namespace sondrix::browser::testing {
namespace {

// The files use group 7 and the dataset the default group, so a file id can never equal the
// dataset id.
const QString kDs = uid(1);
const QString kF1 = uid(11, 7);
const QString kF2 = uid(12, 7);

DatasetDBPtr local(BundleSpec b)
{
    // Overwrites whatever uuid the spec carries, so the tests leave it out.
    b.uuid = kDs;
    return DatasetDB::fromLocalDataset(bundle(b));
}
DatasetDBPtr remote(RecordSpec r)
{
    r.uuid = kDs;
    return DatasetDB::fromRemoteDataset(record(r));
}

TEST(DatasetMerge, EqualModifiedKeepsLocalFieldsAndJoinsBothSides)
{
    auto l = local({.modified = 100, .name = "local"});
    auto r = remote({.modified = 100, .name = "remote"});
    // The server view comes first in the list, which shows that the local one is chosen as the
    // base for what it is and not for its position.
    const auto merged = DatasetDB::mergeDatasets({r, l});
    EXPECT_EQ(merged, l);  // the local view is the base, updated in place
    EXPECT_EQ(merged->name, QStringLiteral("local"));
    EXPECT_TRUE(merged->isLocal);
    EXPECT_TRUE(merged->isRemote);
    EXPECT_TRUE(merged->remoteDataset.has_value());
}

TEST(DatasetMerge, TheSideModifiedLaterGivesTheDescriptiveFields)
{
    auto l = local({.collected = 1, .modified = 100, .name = "local"});
    auto r = remote({.collected = 2, .modified = 200, .name = "remote"});
    // The server side is later, 200 against 100, so name and collected come from it, yet the
    // object returned is still the local view.
    const auto merged = DatasetDB::mergeDatasets({l, r});
    EXPECT_EQ(merged, l);
    EXPECT_EQ(merged->name, QStringLiteral("remote"));
    EXPECT_EQ(merged->collected, at(2));
    EXPECT_EQ(merged->synchronized, true);
    // The same record re-merged after the local row became newer takes the row's fields again.
    auto newer = local({.modified = 300, .name = "renamed"});
    // The merged view still carries the server record modified at 200, and the new row at 300 is
    // later than that.
    EXPECT_EQ(DatasetDB::mergeDatasets({merged, newer})->name, QStringLiteral("renamed"));
}

TEST(DatasetMerge, OnlyServerViewsPickTheNewestAndOnTiesTheLaterOne)
{
    auto a = remote({.modified = 100, .name = "a"});
    auto b = remote({.modified = 100, .name = "b"});
    auto old = remote({.modified = 50, .name = "old"});
    // The views a and b tie at 100 and b stands later in the list, so b wins. The older view sits
    // between them and loses on its time.
    const auto merged = DatasetDB::mergeDatasets({a, old, b});
    EXPECT_EQ(merged, b);
    EXPECT_TRUE(merged->isRemote);
    EXPECT_FALSE(merged->isLocal);
    EXPECT_EQ(merged->localDataset, nullptr);
    // A single view comes back as the same object, not as a copy.
    EXPECT_EQ(DatasetDB::mergeDatasets({a}), a);
}

TEST(DatasetMerge, RefusesListsWithoutAnySide)
{
    EXPECT_THROW(DatasetDB::mergeDatasets({}), std::invalid_argument);
    // A default-constructed view has neither a local nor a server source, so a list of such views
    // is refused just like an empty one.
    EXPECT_THROW(DatasetDB::mergeDatasets({std::make_shared<DatasetDB>(), std::make_shared<DatasetDB>()}),
                 std::invalid_argument);
}

TEST(DatasetMerge, FileListGroupsVersionsByFileLocalFirstEachOnce)
{
    // The local order puts kF2 before kF1 and is kept. The server adds only version 2 of kF1,
    // which joins its file's group, and the two versions known to both sides appear once.
    auto l = local({.files = {{kF2, 1, localdb::FileStatus::complete, localdb::FileType::HDF5, true, 5}, {kF1, 1}}});
    auto r = remote({.files = {{kF1, 2}, {kF2, 1, 9}, {kF1, 1}}});
    const auto merged = DatasetDB::mergeDatasets({l, r});
    EXPECT_EQ(fileKeys(*merged),
              (QStringList{kF2 + QStringLiteral("_1"), kF1 + QStringLiteral("_1"), kF1 + QStringLiteral("_2")}));
    // Per version the side modified later wins and carries the other side's source.
    const auto& f2 = merged->files[0];
    // For kF2 the local row was modified at 5 and the server file at 9, so the server's time is
    // taken while both sources stay attached.
    EXPECT_TRUE(f2->remoteFile && f2->localFile);
    EXPECT_EQ(f2->modified, at(9));
    // Files point back to their dataset weakly; after a merge that link has to lead to the merged
    // view, or a file would lose its dataset once the input views go.
    EXPECT_EQ(f2->dataset.lock(), merged);
    // Version 2 of kF1 exists on the server alone, so it has no local source.
    EXPECT_FALSE(merged->files[2]->localFile);
    EXPECT_THROW(FileDB::mergeLocalRemoteFile(nullptr, nullptr), std::invalid_argument);
}

TEST(DatasetMerge, ServerAttributeValueWinsAndLocalKeyOrderStays)
{
    auto l = local({.attributes = {{"b", "1"}, {"a", "2"}}});
    auto r = remote({.attributes = {{"c", "3"}, {"a", "server"}}});
    // Both sides have the same modified time, a tie that gives the local side the descriptive
    // fields, but for attributes the server's value still wins. Key a changes in place and c is
    // appended: b, a, c.
    const auto merged = DatasetDB::mergeDatasets({l, r});
    QStringList keys, values;
    for (const auto& [k, v] : merged->attributes) {
        keys << k;
        values << v;
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(values, (QStringList{QStringLiteral("1"), QStringLiteral("server"), QStringLiteral("3")}));
    // A record without the attributes key gives an empty set and no error.
    EXPECT_TRUE(remote({.withAttributes = false})->attributes.empty());
}

// An absent side means that no view exists there. An empty BundleSpec is something else: a local
// dataset without file rows.
struct SyncCase {
    const char* name;
    std::optional<BundleSpec> local;
    std::optional<RecordSpec> remote;
    SyncStatus expected;
};

class SyncStatusRules : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncStatusRules, FirstMatchingRuleDecides)
{
    const SyncCase& c = GetParam();
    // A case needs at least one side, because merging an empty list throws.
    std::vector<DatasetDBPtr> views;
    if (c.local) {
        views.push_back(local(*c.local));
    }
    if (c.remote) {
        views.push_back(remote(*c.remote));
    }
    // Compared as printed names, so that a failure shows the statuses in readable form.
    EXPECT_EQ(printEnum(DatasetDB::mergeDatasets(views)->getFilesSyncStatus()), printEnum(c.expected));
}

using localdb::FileStatus;
using localdb::FileType;
// Several cases fit more than one rule, so they fix the precedence. A file being written gives
// uploadPending even though the server holds a version that is missing locally. An unsynchronised
// HDF5 file gives uploadPending, but an unsynchronised cache file does not. A dataset held only
// locally is uploadPending although its rows are marked synchronized. The lambda turns the case
// names into test name suffixes, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncStatusRules,
    ::testing::Values(
        SyncCase{"server_only", std::nullopt, RecordSpec{.files = {{kF1, 1}}}, SyncStatus::remote},
        SyncCase{"local_only_all_synchronized", BundleSpec{.files = {{kF1, 1}}}, std::nullopt,
                 SyncStatus::uploadPending},
        SyncCase{"no_rows_server_has_files", BundleSpec{}, RecordSpec{.files = {{kF1, 1}}}, SyncStatus::remote},
        SyncCase{"same_versions", BundleSpec{.files = {{kF1, 1}}}, RecordSpec{.files = {{kF1, 1}}},
                 SyncStatus::synchronized},
        SyncCase{"cache_file_unknown_to_server_and_server_version_missing",
                 BundleSpec{.files = {{kF1, 1}, {kF2, 1, FileStatus::complete, FileType::HDF5_CACHE, false}}},
                 RecordSpec{.files = {{kF1, 1}, {kF1, 2}}}, SyncStatus::synchronized},
        SyncCase{"server_has_more_but_a_file_is_written", BundleSpec{.files = {{kF1, 1, FileStatus::writing}}},
                 RecordSpec{.files = {{kF1, 1}, {kF1, 2}}}, SyncStatus::uploadPending},
        SyncCase{"unsynchronized_file", BundleSpec{.files = {{kF1, 1, FileStatus::complete, FileType::HDF5, false}}},
                 RecordSpec{.files = {{kF1, 1}}}, SyncStatus::uploadPending},
        SyncCase{"unsynchronized_dataset_row", BundleSpec{.files = {{kF1, 1}}, .synchronized = false},
                 RecordSpec{.files = {{kF1, 1}}}, SyncStatus::uploadPending},
        SyncCase{"local_has_a_version_the_server_lacks", BundleSpec{.files = {{kF1, 1}, {kF2, 1}}},
                 RecordSpec{.files = {{kF1, 1}, {kF1, 2}}}, SyncStatus::synchronized}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DatasetViews, EquivalenceIgnoresFileOrderButNotFileTimes)
{
    // b holds the files of a in reverse order and is equivalent. c differs by one second in the
    // time of kF2, and d by one second in the time of the dataset itself.
    auto a = remote({.modified = 5, .files = {{kF1, 1, 1}, {kF2, 1, 2}}});
    auto b = remote({.modified = 5, .files = {{kF2, 1, 2}, {kF1, 1, 1}}});
    auto c = remote({.modified = 5, .files = {{kF2, 1, 3}, {kF1, 1, 1}}});
    auto d = remote({.modified = 6, .files = {{kF1, 1, 1}, {kF2, 1, 2}}});
    EXPECT_TRUE(DatasetDB::areDatasetsEquivalent(*a, *b));
    EXPECT_FALSE(DatasetDB::areDatasetsEquivalent(*a, *c));
    EXPECT_FALSE(DatasetDB::areDatasetsEquivalent(*a, *d));
}

TEST(DatasetViews, GroupsDataFilesAndMissingVersions)
{
    // The versions of kF1 are given as 3 then 1, with another file between them, so grouping and
    // sorting both have something to do.
    auto r = remote({.files = {{kF1, 3, 0, "HDF5_NETCDF"}, {kF2, 1, 0, "JSON"}, {kF1, 1, 0, "HDF5_NETCDF"}}});
    const auto groups = DatasetDB::groupFilesByUuid(r->files);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.begin()->first, kF1);
    EXPECT_EQ(groups.find(kF1)->size(), 2u);
    const auto data = r->getNetcdfFiles();
    ASSERT_EQ(data.size(), 2u);
    // The JSON file is left out, and the two data files come back by ascending version although
    // version 3 was listed first.
    EXPECT_EQ(data[0]->versionId, 1);
    // Files are matched by uuid and version together: holding kF1 version 3 leaves version 1 of it
    // missing. The result follows the server's order, so kF2 comes first.
    const auto missing =
        DatasetDB::getMissingRemoteFiles((*r->remoteDataset)->files, bundle({.files = {{kF1, 3}}}).files);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0]->uuid, kF2);
}

TEST(DatasetViews, CopySharesSourcesAndFiles)
{
    auto l = local({.files = {{kF1, 1}}});
    // The copy is shallow: a new view object that refers to the same row, record and file objects,
    // so a change made to a file through one view shows in the other.
    const auto copy = l->copyWith();
    EXPECT_NE(copy, l);
    EXPECT_EQ(copy->localDataset, l->localDataset);
    EXPECT_EQ(copy->files[0], l->files[0]);
}

TEST(AttributeOrdering, PriorityKeysFirstOnceThenOrdinal)
{
    const QStringList keys{QStringLiteral("b"), QStringLiteral("Z"), QStringLiteral("a"), QStringLiteral("p")};
    // The repeated p appears once, and the priority key that is not among the given keys is not
    // added. The rest is sorted by character code, which puts the capital Z before a.
    EXPECT_EQ(orderAttributeKeys(keys, {QStringLiteral("p"), QStringLiteral("missing"), QStringLiteral("p")}),
              (QStringList{QStringLiteral("p"), QStringLiteral("Z"), QStringLiteral("a"), QStringLiteral("b")}));
}

}  // namespace
}  // namespace sondrix::browser::testing
