/*
 * Passes server requests between threads and counts running imports. Pushers append under the lock
 * and set the event; the taker empties the deque with one swap. Import scopes raise and lower the
 * shared count in pairs.
 */
#include "client/shell/base/MainFrameQueues.h"

void CServerRequestQueue::Push(int32_t code, const QString& game) {
    {
        CSingleLock lock(m_cs);
        m_value.push_back({code, game});
    }
    // Set after the lock is given back, so the woken thread need not wait for it.
    m_event.Set();
}

void CServerRequestQueue::PushAll(int32_t code, const QStringList& games) {
    {
        CSingleLock lock(m_cs);
        for (const QString& game : games) m_value.push_back({code, game});
    }
    m_event.Set();
}

std::deque<S_SERVERREQUEST> CServerRequestQueue::TakeAll() {
    CSingleLock lock(m_cs);
    std::deque<S_SERVERREQUEST> out;
    out.swap(m_value);
    return out;
}

void CActiveImports::Raise() {
    CSingleLock lock(m_cs);
    ++m_count;
}

void CActiveImports::Lower() {
    CSingleLock lock(m_cs);
    if (m_count > 0) --m_count;
}

int CActiveImports::Count() const {
    CSingleLock lock(m_cs);
    return m_count;
}

void CActiveImportScope::Acquire() {
    if (m_held) return;
    m_imports.Raise();
    m_held = true;
}

void CActiveImportScope::Release() {
    // A second Release, such as the destructor's, lowers nothing.
    if (!m_held) return;
    m_held = false;
    m_imports.Lower();
}
