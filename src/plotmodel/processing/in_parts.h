#pragma once
// Work over [0, n) cut into contiguous parts, each but the first on a short-lived thread of its own.
// THREADING: `part` runs on several threads at once; each call must touch only what its part owns, and must
// not throw (an exception on a worker ends the process).
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace sondrix::plotmodel {

// How many parts `n` items are worth: one per `perPart` items, at most `maxParts` and the machine's cores.
inline std::size_t partsFor(std::size_t n, std::size_t perPart, std::size_t maxParts)
{
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min({maxParts, cores, n / perPart}));
}

// Calls part(index, begin, end) for `parts` parts; the calling thread takes part 0, and any part whose
// thread cannot start, after the others were started. Returns once every part is done.
template <class Part>
void runInParts(std::size_t n, std::size_t parts, const Part& part)
{
    std::vector<std::thread> workers;
    std::size_t started = parts;  // parts from here on run on the calling thread
    for (std::size_t t = 1; t < parts; ++t) {
        try {
            workers.emplace_back([&part, t, n, parts] { part(t, n * t / parts, n * (t + 1) / parts); });
        } catch (const std::system_error&) {
            started = t;
            break;
        }
    }
    part(std::size_t{0}, std::size_t{0}, n / parts);
    for (std::size_t t = started; t < parts; ++t) {
        part(t, n * t / parts, n * (t + 1) / parts);
    }
    for (std::thread& w : workers) {
        w.join();
    }
}

}  // namespace sondrix::plotmodel
