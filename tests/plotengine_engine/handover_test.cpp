// Replies and plot data made on another thread reach the asking thread through Qt's queue, whose locks the
// thread sanitizer does not see: under it, a hand-over left unmarked is reported here. The other thread is
// joined only after the asking side has read what it sent, so the join orders nothing that is checked.
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include "plotengine/engine/messages.h"
#include "plotengine/engine/plot_reply_channel.h"
#include "support/run_task.h"

namespace sondrix::plotengine {
namespace {

using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

TEST(HandOverTest, AReplyReachesTheAskingThreadAnsweredOrDropped)
{
    const struct {
        const char* name;
        std::optional<QString> answer;  // none: the other thread drops the request unanswered
        QString expected;
    } cases[] = {
        {"answered", QStringLiteral("items of the file"), QStringLiteral("items of the file")},
        {"dropped", std::nullopt, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_shared<Reply<QString>>();
        QCoro::Task<QString> received = reply->received();
        std::thread other([reply = std::move(reply), answer = c.answer]() mutable {
            if (answer) {
                reply->answer(*answer);
            }
            reply.reset();
        });
        EXPECT_EQ(runTask(std::move(received)), c.expected);
        other.join();
    }
}

PlotData numbered(std::int64_t stateCode)
{
    PlotData data = PlotData::failure(QStringLiteral("render ") + QString::number(stateCode));
    data.stateCode = stateCode;
    return data;
}

TEST(HandOverTest, PlotDataArriveInSendOrderAndDieWithTheirChannel)
{
    std::shared_ptr<PlotReplyChannel> channel = PlotReplyChannel::create();
    std::vector<QString> seen;
    QObject::connect(channel.get(), &PlotReplyChannel::received,
                     [&](const PlotData& d) { seen.push_back(d.payload<PlotError>()->message); });
    // The other threads hold no reference, whose counting would order the channel's end.
    PlotReplyChannel* target = channel.get();
    const QPointer<PlotReplyChannel> alive(target);
    std::thread other([target] {
        for (std::int64_t code = 1; code <= 3; ++code) {
            target->send(numbered(code));
        }
    });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("render 1"), QStringLiteral("render 2"),
                                          QStringLiteral("render 3")}));
    other.join();

    // Data still on their way when the channel goes are released with it, never delivered.
    seen.clear();
    std::atomic<bool> sent{false};
    std::thread late([target, &sent] {
        target->send(numbered(4));
        sent.store(true, std::memory_order_relaxed);
    });
    while (!sent.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    channel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(seen.empty());
    late.join();
}

}  // namespace
}  // namespace sondrix::plotengine
