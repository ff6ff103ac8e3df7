#include "core/home_bound.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace sondrix::core::home_bound {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<Rank, void (*)()>> resets;
};

// Made on first use: the services register from their own static initialisers, in no given order.
Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

bool registerReset(Rank rank, void (*reset)())
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.resets.emplace_back(rank, reset);
    return true;
}

void forgetAll()
{
    std::vector<std::pair<Rank, void (*)()>> resets;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        resets = r.resets;
    }
    std::stable_sort(resets.begin(), resets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, reset] : resets) {
        reset();
    }
}

}  // namespace sondrix::core::home_bound
