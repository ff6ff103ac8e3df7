/*
 * Sends log messages to an installed sink, or to stderr when there is none. One non-recursive
 * mutex is held during the sink call, so a sink must not log or replace itself.
 */
#include <cstdio>
#include <mutex>

#include "arrays/bindings/vexa_bindings.h"

namespace sondrix::arrays::devlog {

namespace {
std::mutex& mutex()
{
    static std::mutex m;
    return m;
}
Sink& sink()
{
    static Sink s;
    return s;
}
}  // namespace

void write(const std::string& name, int level, const std::string& message)
{
    std::lock_guard lock(mutex());
    if (sink()) {
        sink()(name, level, message);
        return;
    }
    std::fprintf(stderr, "[%s] (%d) %s\n", name.c_str(), level, message.c_str());
}

void setSinkForTesting(Sink s)
{
    std::lock_guard lock(mutex());
    sink() = std::move(s);
}

}  // namespace sondrix::arrays::devlog
