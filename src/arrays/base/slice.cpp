/*
 * Resolves a slice against an axis extent, and gives it a hash and a text form. On an extent of 5,
 * Slice(-2) becomes 3 to 5, while Slice(-7) keeps a start of -2.
 */
#include "arrays/base/slice.h"

#include <functional>

namespace sondrix::arrays {

Slice Slice::getFormattedSlice(int64_t n) const
{
    const int64_t start = start_ < 0 ? start_ + n : start_;
    int64_t stop = stop_.value_or(n);
    if (stop_ && stop < 0) {
        stop += n;
    }
    return Slice(start, stop, step_);
}

std::size_t Slice::hash() const
{
    auto combine = [](std::size_t seed, std::size_t h) {
        return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    std::size_t h = std::hash<int64_t>{}(start_);
    // An absent stop hashes as a fixed number.
    h = combine(h, stop_ ? std::hash<int64_t>{}(*stop_) : 0x5bd1e995ULL);
    return combine(h, std::hash<int64_t>{}(step_));
}

std::string Slice::toString() const
{
    return "Slice of array, start : " + std::to_string(start_) +
           " | stop : " + (stop_ ? std::to_string(*stop_) : std::string("null"));
}

}  // namespace sondrix::arrays
