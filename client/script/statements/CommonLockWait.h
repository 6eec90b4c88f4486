#pragma once
// A named-lock wait that a script run can give up: it ends when the lock is
// taken, when the run's stop event is set, when the time limit passes, or at
// once when waiting would close a cycle of threads that wait for each other.
// Stores that offer it beside ICommonVarAccess let runs fail with an error
// instead of hanging; a store without it is waited for without limit.
#include <cstdint>
#include <string>

class CEvent;

enum class ELockWait { Locked, Stopped, TimedOut, Deadlock };

class ICommonLockWait {
public:
    virtual ~ICommonLockWait() = default;
    // timeoutMs: INFINITE_WAIT (platform/Event.h) for no limit; stop may be null.
    virtual ELockWait LockWait(const std::u16string& name, CEvent* stop, uint32_t timeoutMs) = 0;
};
