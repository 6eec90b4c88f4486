#include "client/script/statements/NamedLock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/Event.h"

namespace {

// One graph of owners and waits for every named lock, so that a wait that
// closes a cycle through the application's and a document's store is seen.
std::mutex& GraphMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& GraphChanged() {
    static std::condition_variable cv;
    return cv;
}
// The lock each waiting thread waits for.
std::map<std::thread::id, const CNamedLock*>& Waits() {
    static std::map<std::thread::id, const CNamedLock*> waits;
    return waits;
}

// A stop event is polled at this interval while a wait goes on.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

CNamedLock::~CNamedLock() = default;

bool CNamedLock::WaitCloses() const {
    // Follow owner -> the lock that owner waits for -> its owner ... back to us?
    const auto self = std::this_thread::get_id();
    const CNamedLock* lock = this;
    const auto& waits = Waits();
    for (size_t steps = 0; steps <= waits.size() && lock; ++steps) {
        if (lock->m_count == 0) return false;
        if (lock->m_owner == self) return true;
        auto it = waits.find(lock->m_owner);
        if (it == waits.end()) return false;
        lock = it->second;
    }
    return false;
}

ELockWait CNamedLock::Lock(CEvent* stop, uint32_t timeoutMs, bool refuseCycles) {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(GraphMutex());
    if (m_count > 0 && m_owner == self) {
        ++m_count;
        return ELockWait::Locked;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ++m_waiters;
    Waits()[self] = this;
    ELockWait result = ELockWait::Locked;
    for (;;) {
        if (m_count == 0) {
            m_owner = self;
            m_count = 1;
            break;
        }
        if (refuseCycles && WaitCloses()) {
            result = ELockWait::Deadlock;
            break;
        }
        if (stop && stop->IsSet()) {
            result = ELockWait::Stopped;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (timeoutMs != INFINITE_WAIT && now >= deadline) {
            result = ELockWait::TimedOut;
            break;
        }
        auto until = now + kPollInterval;
        if (timeoutMs != INFINITE_WAIT && deadline < until) until = deadline;
        GraphChanged().wait_until(guard, until);
    }
    --m_waiters;
    Waits().erase(self);
    return result;
}

bool CNamedLock::Unlock() {
    std::lock_guard<std::mutex> guard(GraphMutex());
    if (m_count == 0 || m_owner != std::this_thread::get_id()) return false;
    if (--m_count == 0) {
        m_owner = std::thread::id();
        GraphChanged().notify_all();
    }
    return true;
}

bool CNamedLock::IsBusy() const {
    std::lock_guard<std::mutex> guard(GraphMutex());
    return m_count > 0 || m_waiters > 0;
}

bool CNamedLock::IsHeldByThisThread() const {
    std::lock_guard<std::mutex> guard(GraphMutex());
    return m_count > 0 && m_owner == std::this_thread::get_id();
}
