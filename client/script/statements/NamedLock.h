#pragma once
// A recursive lock that knows its owning thread, so that a thread that does
// not hold it cannot release it, and whose waits can be given up (stop event,
// time limit) or refused when they would close a cycle of waiting threads.
// Cycles are found across every named lock of the process. Any thread.
#include <cstdint>
#include <thread>

#include "client/script/statements/CommonLockWait.h"

class CEvent;

class CNamedLock {
public:
    CNamedLock() = default;
    ~CNamedLock();
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    // Enters the lock (again, when this thread holds it). timeoutMs is
    // INFINITE_WAIT for no limit; a cycle is refused only with refuseCycles.
    ELockWait Lock(CEvent* stop, uint32_t timeoutMs, bool refuseCycles);
    // Leaves one entry; false (nothing changed) when this thread does not hold it.
    bool Unlock();
    // Held by some thread or waited for.
    bool IsBusy() const;
    bool IsHeldByThisThread() const;

private:
    bool WaitCloses() const;

    std::thread::id m_owner;
    int m_count = 0;
    int m_waiters = 0;
};
