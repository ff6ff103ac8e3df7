#pragma once
// Fake sources of the dataset list: two sides of (uuid, collection second), answered newest first like the
// real ones, with fresh views on every call (as a database read gives), a failing or slow server, and a
// record of every call.
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTimer>

#include "browser/ds_list_controller.h"
#include "browser_fixtures.h"

namespace sondrix::browser::testing {

using namespace std::chrono_literals;

struct Call {
    bool local;
    std::optional<QDateTime> from;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

class FakeSources : public DsListSources {
public:
    bool scope = true;
    bool connected = true;
    bool remoteFails = false;
    std::chrono::milliseconds remoteDelay = 0ms;
    std::vector<std::pair<QString, qint64>> localSide;
    std::vector<std::pair<QString, qint64>> remoteSide;
    std::vector<Call> calls;
    // Calls that have answered (or failed) so far.
    int answered = 0;

    bool hasScope() const override { return scope; }
    bool isConnected() const override { return connected; }

    QCoro::Task<std::vector<DatasetDBPtr>> local(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                 std::optional<qint64> offset) override
    {
        calls.push_back({true, from, limit, offset});
        const auto side = sorted(localSide, from, limit.value_or(1000), offset.value_or(0));
        co_await QCoro::sleepFor(1ms);
        ++answered;
        std::vector<DatasetDBPtr> out;
        for (const auto& [u, t] : side) {
            out.push_back(DatasetDB::fromLocalDataset(bundle({.uuid = u, .collected = t})));
        }
        co_return out;
    }

    QCoro::Task<std::vector<DatasetDBPtr>> remote(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                  std::optional<qint64> offset) override
    {
        calls.push_back({false, from, limit, offset});
        const bool fails = remoteFails;
        const auto side = sorted(remoteSide, from, limit.value_or(1'000'000), offset.value_or(0));
        co_await QCoro::sleepFor(std::max(remoteDelay, 1ms));
        ++answered;
        if (fails) {
            throw std::runtime_error("server unreachable");
        }
        std::vector<DatasetDBPtr> out;
        for (const auto& [u, t] : side) {
            out.push_back(DatasetDB::fromRemoteDataset(record({.uuid = u, .collected = t})));
        }
        co_return out;
    }

    bool allAnswered() const { return answered == int(calls.size()); }

    int count(bool localSideCalls) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.local == localSideCalls; }));
    }

private:
    static std::vector<std::pair<QString, qint64>> sorted(std::vector<std::pair<QString, qint64>> side,
                                                          const std::optional<QDateTime>& from, qint64 limit,
                                                          qint64 offset)
    {
        std::stable_sort(side.begin(), side.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (from) {
            std::erase_if(side, [&](const auto& e) { return at(e.second).toQDateTime() < *from; });
        }
        std::vector<std::pair<QString, qint64>> out;
        for (qint64 i = offset; i < qint64(side.size()) && i < offset + limit; ++i) {
            out.push_back(side[std::size_t(i)]);
        }
        return out;
    }
};

inline std::vector<std::pair<QString, qint64>> numbered(int count, int group, qint64 firstSecond)
{
    std::vector<std::pair<QString, qint64>> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(uid(i + 1, group), firstSecond - i);
    }
    return out;
}

}  // namespace sondrix::browser::testing
