// Delay timers over the fake source fire at their own time and in due order, repeat, restart and stop like
// QTimer; a single shot dies with its context; a timer that outlives its source stays quiet; and over Qt's
// timers a delay runs out in real time.
#include <chrono>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include "core/delay_timer.h"
#include "support/fake_timers.h"
#include "support/run_task.h"

namespace sondrix::core {
namespace {

using namespace std::chrono_literals;

// One row of the table: how the timer is set, how far the clock moves, and what must be true
// afterwards.
struct FireCase {
    const char* name;
    bool singleShot;
    int intervalMs;
    int advanceMs;
    int expectedFires;
    bool activeAfter;
};

class DelayTimerFires : public ::testing::TestWithParam<FireCase> {};

TEST_P(DelayTimerFires, CountsTimeoutsOverTheAdvance)
{
    const FireCase& c = GetParam();
    // Made before the timer, because a timer takes the source that is current when it is created.
    // It is also destroyed after it.
    testing::FakeTimers timers;
    DelayTimer timer;
    timer.setSingleShot(c.singleShot);
    timer.setInterval(c.intervalMs);
    int fires = 0;
    QObject::connect(&timer, &DelayTimer::timeout, [&] { ++fires; });
    timer.start();
    timers.advance(std::chrono::milliseconds(c.advanceMs));
    EXPECT_EQ(fires, c.expectedFires);
    EXPECT_EQ(timer.isActive(), c.activeAfter);
}

// A due moment counts as reached: 299 of 300 ms gives no fire and 300 gives one. Repeating every
// 100 ms, 350 covers 100, 200 and 300, while 400 adds a fourth. The zero delay fires on an advance
// of 0 ms.
INSTANTIATE_TEST_SUITE_P(Cases, DelayTimerFires,
                         ::testing::Values(FireCase{"singleBeforeDue", true, 300, 299, 0, true},
                                           FireCase{"singleAtDue", true, 300, 300, 1, false},
                                           FireCase{"singleLongAfter", true, 300, 5000, 1, false},
                                           FireCase{"repeatingThreeTimes", false, 100, 350, 3, true},
                                           FireCase{"repeatingAtEnd", false, 100, 400, 4, true},
                                           FireCase{"zeroDelayNeedsAFlush", true, 0, 0, 1, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DelayTimer, RestartReplacesTheDueTimeAndStopCancels)
{
    testing::FakeTimers timers;
    DelayTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(300);
    int fires = 0;
    QObject::connect(&timer, &DelayTimer::timeout, [&] { ++fires; });
    timer.start();
    timers.advance(200ms);
    EXPECT_EQ(timer.remainingTime(), 100);
    timer.start();  // a debounce: typing again restarts the wait
    EXPECT_EQ(timer.remainingTime(), 300);
    // The restart replaced the waiting entry and did not add a second one.
    EXPECT_EQ(timers.pending(), 1U);
    // This reaches 400 ms, past the first due time of 300. The restart at 200 moved it to 500, so
    // nothing may fire yet.
    timers.advance(200ms);
    EXPECT_EQ(fires, 0);
    timers.advance(100ms);
    EXPECT_EQ(fires, 1);
    // A timer that is not running reports -1.
    EXPECT_EQ(timer.remainingTime(), -1);

    // Starting with a delay also changes the stored interval.
    timer.start(50);
    EXPECT_EQ(timer.interval(), 50);
    timer.stop();
    timers.advance(1s);
    EXPECT_EQ(fires, 1);
    EXPECT_EQ(timers.pending(), 0U);
}

TEST(DelayTimer, FiresInDueOrderEachAtItsOwnTime)
{
    testing::FakeTimers timers;
    const TimePoint start = timers.clock().now();
    std::vector<std::pair<int, std::chrono::microseconds>> seen;
    DelayTimer late;
    DelayTimer early;
    DelayTimer tie;
    for (auto [timer, ms] : {std::pair{&late, 500}, std::pair{&early, 100}, std::pair{&tie, 500}}) {
        timer->setSingleShot(true);
        // The delay is copied into the handler because the loop variable is gone by the time the
        // timer fires.
        QObject::connect(timer, &DelayTimer::timeout,
                         [&seen, &timers, start, ms = ms] { seen.emplace_back(ms, timers.clock().now() - start); });
        timer->start(ms);
    }
    // A timer armed while another fires counts from that moment.
    DelayTimer chained;
    chained.setSingleShot(true);
    // Armed at 100 ms for another 50, this falls due at 150, inside the same advance. The clock
    // must therefore stand at each due time while handlers run, not jump to the end at once.
    QObject::connect(&early, &DelayTimer::timeout, [&] { chained.start(50); });
    QObject::connect(&chained, &DelayTimer::timeout, [&] { seen.emplace_back(150, timers.clock().now() - start); });
    timers.advance(1s);
    const std::vector<std::pair<int, std::chrono::microseconds>> expected{
        {100, 100ms}, {150, 150ms}, {500, 500ms}, {500, 500ms}};
    EXPECT_EQ(seen, expected);
    // After the last timer at 500 ms the clock still moves on to the full second.
    EXPECT_EQ(timers.clock().now() - start, std::chrono::microseconds(1s));
}

TEST(DelayTimer, SingleShotGoesWithItsContext)
{
    testing::FakeTimers timers;
    int fires = 0;
    auto context = std::make_unique<QObject>();
    DelayTimer::singleShot(100ms, context.get(), [&] { ++fires; });
    auto kept = std::make_unique<QObject>();
    // Adds 10 where the other adds 1, so the total shows which of the two ran.
    DelayTimer::singleShot(100, kept.get(), [&] { fires += 10; });
    EXPECT_EQ(timers.pending(), 2U);
    // Destroying the context takes the waiting entry out at once, before its due time.
    context.reset();
    EXPECT_EQ(timers.pending(), 1U);
    timers.advance(100ms);
    EXPECT_EQ(fires, 10);
    timers.advance(1s);
    EXPECT_EQ(fires, 10);
}

TEST(DelayTimer, TimerThatOutlivesItsSourceStaysQuiet)
{
    // A plain pointer, so that the timer can live on after the block that holds its source.
    DelayTimer* timer = nullptr;
    {
        testing::FakeTimers timers;
        timer = new DelayTimer;
        timer->start(100);
        EXPECT_TRUE(timer->isActive());
    }
    // The source made its timers inactive when it went away, although this one was never stopped.
    EXPECT_FALSE(timer->isActive());
    timer->start(10);  // must not reach the gone source
    EXPECT_FALSE(timer->isActive());
    delete timer;
    // Timers made now are Qt's again.
    EXPECT_EQ(&TimerSource::current(), &TimerSource::qt());
}

TEST(DelayTimer, SleepForResumesOnlyWhenTimeIsAdvanced)
{
    testing::FakeTimers timers;
    bool resumed = false;
    // The flag is a parameter and not a capture: captures live in the lambda object, while a
    // suspended coroutine may need the reference later.
    auto wait = [](bool& flag) -> QCoro::Task<> {
        co_await sleepFor(std::chrono::milliseconds(250));
        flag = true;
    };
    QCoro::Task<> task = wait(resumed);
    timers.advance(249ms);
    EXPECT_FALSE(resumed);
    timers.advance(1ms);
    EXPECT_TRUE(resumed);
}

TEST(DelayTimer, QtSourceRunsOutInRealTime)
{
    ASSERT_EQ(&TimerSource::current(), &TimerSource::qt());
    DelayTimer timer;
    timer.setSingleShot(true);
    bool fired = false;
    QObject::connect(&timer, &DelayTimer::timeout, [&] { fired = true; });
    timer.start(20ms);
    EXPECT_TRUE(timer.isActive());
    // Some of the 20 ms may already have passed, so only an upper bound can be checked.
    EXPECT_LE(timer.remainingTime(), 20);
    EXPECT_TRUE(testing::waitUntil([&] { return fired; }));
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace sondrix::core
