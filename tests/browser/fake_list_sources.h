#pragma once
// Fake sources of the dataset list: two sides of (uuid, collection second) put into the in-memory sides and
// paged by their repository, newest first like the real ones, with fresh views on every call (as a database
// read gives), a failing server (and, through the sides' schedule, a held or late one), and a record of every call.
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTimer>

#include "browser/dataset_repository.h"
#include "browser/ds_list_controller.h"
#include "browser_fixtures.h"
#include "support/fake_sides.h"

namespace sondrix::browser::testing {

using namespace std::chrono_literals;
using sondrix::testing::FakeReply;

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
    std::vector<std::pair<QString, qint64>> localSide;
    std::vector<std::pair<QString, qint64>> remoteSide;
    std::vector<Call> calls;
    // Calls that have answered (or failed) so far.
    int answered = 0;
    // The sides the pages come from: each call stores the two lists above there and asks the repository.
    sondrix::testing::FakeSides sides;

    bool hasScope() const override { return scope; }
    bool isConnected() const override { return connected; }

    QCoro::Task<std::vector<DatasetDBPtr>> local(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                 std::optional<qint64> offset) override
    {
        calls.push_back({true, from, limit, offset});
        sides.mirror->bundles.clear();
        for (const auto& [u, t] : localSide) {
            sides.mirror->bundles.insert_or_assign(u, bundle({.uuid = u, .collected = t}));
        }
        auto page = sides.repository->mirrorPage(from, limit.value_or(1000), offset.value_or(0));
        co_await QCoro::sleepFor(1ms);
        std::exception_ptr failure;
        std::vector<DatasetDBPtr> out;
        try {
            out = co_await std::move(page);
        } catch (...) {
            failure = std::current_exception();
        }
        ++answered;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return out;
    }

    QCoro::Task<std::vector<DatasetDBPtr>> remote(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                  std::optional<qint64> offset) override
    {
        calls.push_back({false, from, limit, offset});
        sides.server->datasets.clear();
        for (const auto& [u, t] : remoteSide) {
            sides.server->datasets.insert_or_assign(u, record({.uuid = u, .collected = t}));
        }
        if (remoteFails) {
            sides.schedule.script(QStringLiteral("server.search"), FakeReply::fails("server unreachable"));
        }
        auto page = sides.repository->serverPage(from, limit, offset);
        co_await QCoro::sleepFor(1ms);
        std::exception_ptr failure;
        std::vector<DatasetDBPtr> out;
        try {
            out = co_await std::move(page);
        } catch (...) {
            failure = std::current_exception();
        }
        ++answered;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return out;
    }

    bool allAnswered() const { return answered == int(calls.size()); }

    int count(bool localSideCalls) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.local == localSideCalls; }));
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
