/*
 * Gives a process-wide millisecond tick from an installed source or else the steady clock, cut to
 * 32 bits, so it wraps after about 49.7 days.
 */
#include "client/turndata/GameDBClock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<GameDBTickSource> g_tickSource{nullptr};
}

uint32_t GameDBTickCount() {
    if (GameDBTickSource source = g_tickSource.load(std::memory_order_acquire)) return source();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetGameDBTickSource(GameDBTickSource source) { g_tickSource.store(source, std::memory_order_release); }
