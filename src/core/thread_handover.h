#pragma once
// Marks a hand-over between threads that goes through Qt's event queue or its futures: Debian's Qt is not
// built with the thread sanitizer, so the locks that order such a hand-over are invisible to it. The sender
// calls handOver(token) after its last write the receiver reads; the receiver calls takeOver(token) before
// its first read. The token is any address both sides know (the handed-over object). No-ops in other builds.
// THREADING: callable from any thread.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace sondrix::core {

inline void handOver(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

inline void takeOver(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

}  // namespace sondrix::core
