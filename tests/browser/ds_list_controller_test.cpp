// The list's paging, poll and retry against fake sources: what is asked of each side, what is shown, and
// that answers of an older selection never reach the list.
#include <gtest/gtest.h>

#include "browser/ds_list_controller.h"
#include "fake_list_sources.h"
#include "support/fake_timers.h"

namespace sondrix::browser::testing {
namespace {

QStringList uuidsOf(const std::vector<DatasetDBPtr>& list)
{
    QStringList out;
    for (const auto& d : list) {
        out << d->uuid;
    }
    return out;
}

class DsListControllerTest : public ::testing::Test {
protected:
    // A poll period far beyond any test unless asked for: steps are driven by hand.
    void make(int intervalMs = 3'600'000, bool pickMode = false)
    {
        controller = std::make_unique<DsListController>(&list, sources, pickMode, nullptr, intervalMs);
    }
    void loadPage() { runTask(controller->fetch()); }
    // Loads still under way end (and drop their answers) before the fakes go.
    void TearDown() override
    {
        controller.reset();
        EXPECT_TRUE(waitUntil([&] { return sources->allAnswered(); }));
    }

    DsListNotifier list;
    std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();
    std::unique_ptr<DsListController> controller;
};

TEST_F(DsListControllerTest, WithoutScopeNothingIsAskedAndThePollRetriesTheFirstPage)
{
    sources->scope = false;
    sources->localSide = numbered(3, 1, 100);
    make();
    loadPage();
    runTask(controller->fetchLatestDatasets());
    EXPECT_TRUE(sources->calls.empty());
    EXPECT_FALSE(controller->initialised());
    EXPECT_EQ(controller->currentPage(), 0);

    sources->scope = true;
    runTask(controller->fetchLatestDatasets());
    ASSERT_TRUE(waitUntil([&] { return controller->initialised(); }));
    EXPECT_EQ(list.datasets().size(), 3u);
}

TEST_F(DsListControllerTest, BothSidesEmptyExhaustBothAfterTheFirstPage)
{
    make();
    loadPage();
    EXPECT_TRUE(controller->initialised());
    EXPECT_TRUE(controller->bothExhausted());
    EXPECT_EQ(controller->currentPage(), 1);
    EXPECT_TRUE(controller->datasetsToDisplay().empty());
}

TEST_F(DsListControllerTest, PagesOfTwentyFromBothSidesUntilBothAreExhausted)
{
    sources->localSide = numbered(25, 1, 1000);
    sources->remoteSide = numbered(3, 2, 2000);
    make();
    loadPage();
    EXPECT_EQ(controller->currentPage(), 1);
    EXPECT_FALSE(controller->localExhausted());
    EXPECT_TRUE(controller->remoteExhausted());
    EXPECT_EQ(list.datasets().size(), 23u);
    EXPECT_EQ(controller->datasetsToDisplay().size(), 20u);

    // Rows far from the end ask for nothing; one of the last nine asks for the next page.
    controller->rowShown(5, 20);
    EXPECT_FALSE(controller->isFetching());
    controller->rowShown(11, 20);
    EXPECT_TRUE(controller->isFetching());
    ASSERT_TRUE(waitUntil([&] { return !controller->isFetching(); }));

    EXPECT_TRUE(controller->bothExhausted());
    EXPECT_EQ(controller->datasetsToDisplay().size(), 28u);
    const Call& second = sources->calls[2];
    EXPECT_TRUE(second.local);
    EXPECT_EQ(second.offset, 20);
    EXPECT_EQ(second.limit, 20);
    // The exhausted server is not asked again.
    EXPECT_EQ(sources->count(false), 1);
}

TEST_F(DsListControllerTest, ADatasetOnBothSidesCountsOnce)
{
    sources->localSide = {{uid(1), 10}, {uid(2), 9}};
    sources->remoteSide = {{uid(1), 10}};
    make();
    loadPage();
    ASSERT_EQ(list.datasets().size(), 2u);
    EXPECT_TRUE(list.datasets()[0]->isLocal && list.datasets()[0]->isRemote);
}

TEST_F(DsListControllerTest, PollAddsANewerLocalDatasetOnlyWhileConnected)
{
    sources->localSide = numbered(3, 1, 100);
    make();
    loadPage();
    sources->localSide.emplace_back(uid(9, 3), 500);

    sources->connected = false;
    runTask(controller->fetchLatestDatasets());
    EXPECT_EQ(list.datasets().size(), 3u);
    EXPECT_TRUE(sources->calls.size() == 2u) << "a disconnected poll asks nothing";

    sources->connected = true;
    runTask(controller->fetchLatestDatasets());
    ASSERT_EQ(list.datasets().size(), 4u);
    EXPECT_EQ(list.datasets().front()->uuid, uid(9, 3));
    // The local side is asked from just after its newest entry, the server (holding none) from the start.
    const Call& localPoll = sources->calls[3];
    ASSERT_TRUE(localPoll.local);
    ASSERT_TRUE(localPoll.from.has_value());
    EXPECT_GT(*localPoll.from, at(100).toQDateTime());
    EXPECT_FALSE(sources->calls[2].from.has_value());
}

TEST_F(DsListControllerTest, PollDoesNotAskForTheNewestEntryAgain)
{
    sources->localSide = numbered(2, 1, 100);
    make();
    loadPage();
    const DatasetDB* newest = list.datasets().front().get();
    runTask(controller->fetchLatestDatasets());
    // The entry keeps its object, so its tile keeps its state.
    EXPECT_EQ(list.datasets().front().get(), newest);
}

TEST_F(DsListControllerTest, ProbeFindsAnOlderDatasetAndRefreshesTheLastPage)
{
    sources->localSide = numbered(3, 1, 100);
    sources->remoteSide = numbered(2, 2, 200);
    make();
    loadPage();
    ASSERT_TRUE(controller->bothExhausted());

    // Stored later, collected before every held entry: the newer-than poll cannot see it.
    sources->localSide.emplace_back(uid(7, 3), 1);
    runTask(controller->fetchLatestDatasets());
    ASSERT_TRUE(waitUntil([&] { return list.datasets().size() == 6u; }));
    EXPECT_EQ(list.datasets().back()->uuid, uid(7, 3));
    // k = 1 × 20 − 3 + 1 = 18 asked, 1 answered: the side stays exhausted.
    const auto refresh = std::find_if(sources->calls.rbegin(), sources->calls.rend(),
                                      [](const Call& c) { return c.local && c.limit == 18; });
    ASSERT_NE(refresh, sources->calls.rend());
    EXPECT_EQ(refresh->offset, 3);
    EXPECT_TRUE(controller->localExhausted());
    EXPECT_EQ(controller->datasetsToDisplay().size(), 6u);
}

TEST_F(DsListControllerTest, RefreshLastPageClearsExhaustedWhenTheAnswerIsFull)
{
    sources->localSide = numbered(20, 1, 100);
    make();
    loadPage();
    // 20 answered: not exhausted. The next page answers 0 and exhausts the side.
    loadPage();
    ASSERT_TRUE(controller->localExhausted());
    ASSERT_EQ(controller->currentPage(), 2);
    // k = 2 × 20 − 20 + 1 = 21; a full answer clears the flag and paging goes on.
    sources->localSide = numbered(45, 1, 100);
    runTask(controller->refreshLastPage());
    EXPECT_FALSE(controller->localExhausted());
    EXPECT_EQ(list.datasets().size(), 41u);
}

TEST_F(DsListControllerTest, AFailingServerKeepsOneRetryChainAndAResetStillStartsOver)
{
    sources->localSide = numbered(3, 1, 100);
    sources->remoteFails = true;
    sondrix::testing::FakeTimers timers;
    // The fake time moves in 5 ms steps; each step lets the answers (a millisecond of real time) arrive.
    const auto run = [&](std::chrono::milliseconds total) {
        for (auto t = 0ms; t < total; t += 5ms) {
            timers.advance(5ms);
            ASSERT_TRUE(waitUntil([&] { return sources->allAnswered(); }));
        }
    };
    make(40);
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return sources->allAnswered(); }));
    run(40ms);
    ASSERT_GE(sources->count(false), 2);
    // Loads asked for by scrolling and by the poll while the retry waits do not add chains.
    for (int i = 0; i < 10; ++i) {
        controller->rowShown(0, 1);
        run(5ms);
    }
    // The retry and the poll each start at most one load per period; more chains would show as a growing rate.
    const int before = sources->count(false);
    run(400ms);
    const int first = sources->count(false) - before;
    run(400ms);
    const int second = sources->count(false) - before - first;
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 22);
    EXPECT_LE(second, first + 3);
    EXPECT_FALSE(controller->initialised());
    EXPECT_EQ(controller->currentPage(), 0);
    // The local datasets are held, but no page counts: nothing is shown yet.
    EXPECT_EQ(list.datasets().size(), 3u);
    EXPECT_TRUE(controller->datasetsToDisplay().empty());

    sources->remoteFails = false;
    sources->remoteSide = numbered(1, 2, 300);
    const quint64 generation = controller->generation();
    controller->refresh();
    EXPECT_GT(controller->generation(), generation);
    ASSERT_TRUE(waitUntil([&] { return controller->initialised(); }));
    EXPECT_EQ(controller->currentPage(), 1);
    EXPECT_EQ(list.datasets().size(), 4u);
    EXPECT_FALSE(controller->isRetryPending());
}

TEST_F(DsListControllerTest, AResetDropsLateAnswersOfTheOldSelection)
{
    sources->localSide = numbered(2, 1, 100);
    sources->remoteSide = numbered(2, 2, 200);
    // The server's answer for the old selection is held until the new selection shows its first page.
    sources->sides.schedule.script(QStringLiteral("server.search"), FakeReply::held());
    make();
    controller->start();
    ASSERT_TRUE(waitUntil([&] { return sources->count(false) == 1; }));

    // The new selection has other datasets.
    sources->localSide = numbered(1, 5, 50);
    sources->remoteSide = {};
    controller->refresh();
    EXPECT_TRUE(list.datasets().empty());
    ASSERT_TRUE(waitUntil([&] { return controller->initialised(); }));
    EXPECT_EQ(uuidsOf(list.datasets()), QStringList{uid(1, 5)});

    // The old selection's two datasets arrive late and are dropped.
    ASSERT_TRUE(sources->sides.schedule.release(QStringLiteral("server.search")));
    ASSERT_TRUE(waitUntil([&] { return sources->allAnswered(); }));
    EXPECT_EQ(uuidsOf(list.datasets()), QStringList{uid(1, 5)});
    EXPECT_EQ(controller->currentPage(), 1);
}

TEST_F(DsListControllerTest, PickModeHasNoPoll)
{
    make(20, true);
    controller->start();
    EXPECT_FALSE(controller->pollTimer().isActive());
    make(20, false);
    controller->start();
    EXPECT_TRUE(controller->pollTimer().isActive());
}

}  // namespace
}  // namespace sondrix::browser::testing
