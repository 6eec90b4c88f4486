#pragma once
// A stamp for things kept in the order they arrived (messages and reports set
// aside for a game that is closed): the wall clock in nanoseconds, strictly
// rising within the program even when two arrive in the same tick or the clock
// steps back, so names made from it sort in the order of arrival.
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>

inline qint64 NextArrivalStamp() {
    static std::atomic<qint64> last{0};
    const qint64 now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    qint64 seen = last.load();
    qint64 stamp;
    do stamp = std::max(now, seen + 1);
    while (!last.compare_exchange_weak(seen, stamp));
    return stamp;
}
