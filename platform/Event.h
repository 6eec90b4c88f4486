#pragma once
// Manual- and auto-reset events with waits that time out, and a wait for any
// of several events. Thread-safe; an event must outlive every wait on it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;
constexpr int WAIT_TIMEOUT_INDEX = -1;

class CEvent {
public:
    // Both start unsignalled; Set() after making one that must start signalled.
    // Stays signalled until Reset(): every wait sees it (a stop or "done" flag).
    static CEvent ManualReset() { return CEvent(true); }
    // One released wait resets it: each Set() wakes one worker for one job.
    static CEvent AutoReset() { return CEvent(false); }
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when signalled within the time-out (milliseconds, INFINITE_WAIT for ever).
    bool Wait(uint32_t timeoutMs = INFINITE_WAIT);

    // Index of the first signalled event (an auto-reset one is reset by the
    // wait), or WAIT_TIMEOUT_INDEX when none was signalled in time.
    static int WaitForAny(const std::vector<CEvent*>& events, uint32_t timeoutMs = INFINITE_WAIT);

private:
    explicit CEvent(bool manualReset);
    struct Waiter;
    bool TryConsume();
    void AddWaiter(Waiter* w);
    void RemoveWaiter(Waiter* w);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    // Changed only under the mutex; read without it by IsSet, which long
    // loops call before every step to learn of a cancel.
    std::atomic<bool> m_signalled;
    const bool m_manual;
    std::vector<Waiter*> m_waiters;
};
