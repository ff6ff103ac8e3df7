/*
 * Fills a DsListNotifier by hand with local and remote views and checks what it reports back.
 * Views are matched by uuid, so the number given to uid() ties the local and remote side of one
 * dataset together, while the collection second decides its place in the list. Most tests add
 * pages first and then read the order, the per-side lists, the neighbours or the changed signal.
 * The selection tests replay clicks on a filled list, because a shift range is worked out from
 * list order and from the anchor left by earlier clicks.
 */
#include <QSignalSpy>

#include "browser/browser_fixtures.h"
#include "browser/ds_list_notifier.h"

namespace sondrix::browser::testing {
namespace {

// Each call builds a new view, so two calls with the same n give different objects with one uuid.
// The merge and replace tests depend on that.
DatasetDBPtr localDs(int n, qint64 collected, qint64 modified = 0)
{
    return DatasetDB::fromLocalDataset(bundle({.uuid = uid(n), .collected = collected, .modified = modified}));
}
DatasetDBPtr remoteDs(int n, qint64 collected, qint64 modified = 0)
{
    return DatasetDB::fromRemoteDataset(record({.uuid = uid(n), .collected = collected, .modified = modified}));
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
QStringList uuids(const std::vector<DatasetDBPtr>& list)
{
    QStringList out;
    for (const auto& d : list) {
        out << d->uuid;
    }
    return out;
}

TEST(DsListNotifier, PagesOfBothSidesMergeByUuidNewestFirst)
{
    DsListNotifier list;
    QSignalSpy spy(&list, &DsListNotifier::changed);
    const auto l1 = localDs(1, 30);
    list.addDatasets({l1, localDs(2, 10)});
    list.addDatasets({remoteDs(3, 20), remoteDs(1, 30)});
    EXPECT_EQ(spy.count(), 2);
    // Dataset 3 arrived in the second page but, with second 20, lands between 30 and 10.
    EXPECT_EQ(uuids(list.datasets()), (QStringList{uid(1), uid(3), uid(2)}));
    EXPECT_EQ(list.datasets()[0], l1);  // joined into the local view, not copied
    EXPECT_TRUE(l1->isLocal && l1->isRemote);
    EXPECT_EQ(uuids(list.getLocalDs()), (QStringList{uid(1), uid(2)}));
    EXPECT_EQ(uuids(list.getRemoteDs()), (QStringList{uid(1), uid(3)}));
    // The local side holds seconds 30 and 10 and the remote side 30 and 20, so the date reported
    // is the newest of each side.
    EXPECT_EQ(list.getLastDateLocal()->microsSinceEpoch(), at(30).microsSinceEpoch());
    EXPECT_EQ(list.getLastDateRemote()->microsSinceEpoch(), at(30).microsSinceEpoch());

    // The same local page again changes nothing.
    list.addDatasets({localDs(1, 30), localDs(2, 10)});
    EXPECT_EQ(uuids(list.datasets()), (QStringList{uid(1), uid(3), uid(2)}));
}

TEST(DsListNotifier, DisplayCountsAndNeighbours)
{
    DsListNotifier list;
    EXPECT_FALSE(list.getLastDateLocal());
    list.addDatasets({remoteDs(1, 30), remoteDs(2, 20), remoteDs(3, 10)});
    EXPECT_EQ(list.getDatasetsToDisplay(2, false).size(), 2u);
    EXPECT_EQ(list.getDatasetsToDisplay(20, false).size(), 3u);
    // With the flag set the count no longer limits the result: 1 is asked for and all three come
    // back.
    EXPECT_EQ(list.getDatasetsToDisplay(1, true).size(), 3u);
    EXPECT_FALSE(list.getLastDateLocal());
    const auto& first = *list.datasets().front();
    const auto& last = *list.datasets().back();
    EXPECT_EQ(list.getNextNewerDataset(first), nullptr);
    EXPECT_EQ(list.getNextOlderDataset(last), nullptr);
    EXPECT_EQ(list.getNextOlderDataset(first)->uuid, uid(2));
    EXPECT_EQ(list.getNextNewerDataset(last)->uuid, uid(2));
    // For the newest entry this is the one after it; for the oldest it is the head of the list,
    // not its neighbour 2.
    EXPECT_EQ(list.getMostRecentOtherDataset(first)->uuid, uid(2));
    EXPECT_EQ(list.getMostRecentOtherDataset(last)->uuid, uid(1));
    // A dataset that is not in the list has no neighbour, and asking gives null instead of an
    // exception.
    EXPECT_EQ(list.getNextOlderDataset(*remoteDs(9, 0)), nullptr);

    DsListNotifier one;
    one.addDatasets({remoteDs(1, 30)});
    EXPECT_EQ(one.getMostRecentOtherDataset(*one.datasets().front()), nullptr);
}

TEST(DsListNotifier, UnsyncedEntriesAreTheUploadPendingOnes)
{
    DsListNotifier list;
    list.addDatasets({localDs(1, 3), remoteDs(2, 2)});
    EXPECT_EQ(uuids(list.getUnsyncedDatasets()), (QStringList{uid(1)}));
}

TEST(DsListNotifier, UpdateAndReplaceSwapTheEntry)
{
    DsListNotifier list;
    list.addDatasets({remoteDs(1, 30), remoteDs(2, 20)});
    // Created after the list is filled, so only the calls below are counted.
    QSignalSpy spy(&list, &DsListNotifier::changed);
    const auto fresh = remoteDs(2, 20);
    list.replaceDataset(fresh);
    EXPECT_EQ(list.datasets()[1], fresh);
    // An unknown uuid is not added and does not throw here, unlike in replaceDataset below.
    list.updateDataset(remoteDs(9, 1));
    EXPECT_EQ(list.datasets().size(), 2u);
    EXPECT_EQ(spy.count(), 2);
    // Caught by hand so that the message, which must name the missing uuid, can be compared too.
    try {
        list.replaceDataset(remoteDs(9, 1));
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("cannot replace dataset bc uuid is not in list: ") + uid(9));
    }
    EXPECT_EQ(spy.count(), 2);
}

struct Click {
    int n;
    bool control = false;
    bool shift = false;
};
// The expected numbers stand in the order of selection, not in list order.
struct SelectionCase {
    const char* name;
    std::vector<Click> clicks;
    std::vector<int> expected;
    int anchor;
};

class SelectionSequences : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionSequences, LeaveTheExpectedSelectionAndAnchor)
{
    const SelectionCase& c = GetParam();
    DsListNotifier list;
    std::vector<DatasetDBPtr> page;
    for (int n = 1; n <= 5; ++n) {
        page.push_back(remoteDs(n, 100 - n));  // list order 1..5
    }
    list.addDatasets(page);
    for (const Click& k : c.clicks) {
        list.toggleDatasetSelection(uid(k.n), k.control, k.shift);
    }
    QStringList expected;
    for (int n : c.expected) {
        expected << uid(n);
    }
    EXPECT_EQ(list.selectedUuids(), expected);
    EXPECT_EQ(list.selectionAnchor(), uid(c.anchor));
}

// A plain click replaces the selection but leaves an existing anchor alone: clicks on 2 and 4
// select 4 with anchor 2. A shift click adds the range from the anchor, skipping what is already
// selected. In range_up_adds, 4 and 2 are selected with anchor 4, so shift on 1 covers 1 to 4 and
// appends 1 and 3. A control click that deselects the anchor's entry does not move the anchor
// either.
INSTANTIATE_TEST_SUITE_P(Cases, SelectionSequences,
                         ::testing::Values(SelectionCase{"plain_clicks", {{2}, {4}}, {4}, 2},
                                           SelectionCase{"range_down", {{2}, {4, false, true}}, {2, 3, 4}, 2},
                                           SelectionCase{
                                               "range_up_adds", {{4}, {2, true}, {1, false, true}}, {4, 2, 1, 3}, 4},
                                           SelectionCase{"plain_after_range_keeps_old_anchor",
                                                         {{2}, {4, false, true}, {5}, {3, false, true}},
                                                         {5, 2, 3},
                                                         2},
                                           SelectionCase{"shift_on_anchor", {{3}, {3, false, true}}, {3}, 3},
                                           SelectionCase{"shift_without_anchor", {{3, false, true}}, {3}, 3},
                                           SelectionCase{"control_toggles", {{2, true}, {3, true}, {2, true}}, {3}, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DsListNotifier, RangeFromAnAnchorThatLeftTheListActsAsAPlainClick)
{
    DsListNotifier list;
    list.addDatasets({remoteDs(1, 3), remoteDs(2, 2)});
    list.toggleDatasetSelection(uid(1), false, false);
    list.clear();
    EXPECT_FALSE(list.selectionAnchor());
    list.toggleDatasetSelection(uid(1), false, false);  // anchor, then the list is refreshed without it
    // Dataset 1 is the anchor but is missing from this page, so the shift click on 3 has no range
    // start and selects 3 alone.
    list.addDatasets({remoteDs(2, 2), remoteDs(3, 1)});
    list.toggleDatasetSelection(uid(3), false, true);
    EXPECT_EQ(list.selectedUuids(), (QStringList{uid(3)}));
    EXPECT_EQ(list.getSelectedDatasets().size(), 1u);
    list.clearSelection();
    EXPECT_TRUE(list.selectedUuids().isEmpty());
    EXPECT_FALSE(list.selectionAnchor());
}

}  // namespace
}  // namespace sondrix::browser::testing
