/*
 * Each event keeps its flag under its own mutex and wakes two kinds of sleeper: threads in Wait
 * through the event's condition variable, and threads in WaitForAny through a Waiter registered
 * with every event they watch. Being notified only tells WaitForAny to look again; TryConsume
 * decides who gets the signal.
 */
#include "platform/Event.h"

#include <algorithm>
#include <chrono>

struct CEvent::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool notified = false;
};

CEvent::CEvent(bool manualReset) : m_signalled(false), m_manual(manualReset) {}

CEvent::~CEvent() = default;

void CEvent::Set() {
    std::lock_guard lock(m_mutex);
    m_signalled = true;
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
    // Holding m_mutex here keeps each Waiter alive, since RemoveWaiter needs the same mutex before
    // WaitForAny can return. The order is event mutex, then waiter mutex; WaitForAny never holds
    // the second while taking the first.
    for (Waiter* w : m_waiters) {
        std::lock_guard wl(w->mutex);
        w->notified = true;
        w->cv.notify_all();
    }
}

void CEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool CEvent::IsSet() const { return m_signalled.load(std::memory_order_acquire); }

bool CEvent::TryConsume() {
    std::lock_guard lock(m_mutex);
    if (!m_signalled) return false;
    if (!m_manual) m_signalled = false;
    return true;
}

void CEvent::AddWaiter(Waiter* w) {
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(w);
}

void CEvent::RemoveWaiter(Waiter* w) {
    std::lock_guard lock(m_mutex);
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), w), m_waiters.end());
}

bool CEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_signalled.load(); };
    if (timeoutMs == INFINITE_WAIT) {
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    if (!m_manual) m_signalled = false;
    return true;
}

int CEvent::WaitForAny(const std::vector<CEvent*>& events, uint32_t timeoutMs) {
    if (events.empty()) return WAIT_TIMEOUT_INDEX;
    // Fixed once, so wake-ups that lose the signal to another thread do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Waiter waiter;
    // Register before the first look so a Set() between look and sleep is not lost.
    for (CEvent* e : events) e->AddWaiter(&waiter);
    int result = WAIT_TIMEOUT_INDEX;
    for (;;) {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i]->TryConsume()) {
                result = static_cast<int>(i);
                break;
            }
        }
        if (result != WAIT_TIMEOUT_INDEX) break;
        std::unique_lock wl(waiter.mutex);
        if (timeoutMs == INFINITE_WAIT) {
            waiter.cv.wait(wl, [&] { return waiter.notified; });
        } else if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.notified; })) {
            break;
        }
        // Cleared before the next look, so a Set during that look marks it again and the following
        // sleep ends at once.
        waiter.notified = false;
    }
    for (CEvent* e : events) e->RemoveWaiter(&waiter);
    return result;
}
