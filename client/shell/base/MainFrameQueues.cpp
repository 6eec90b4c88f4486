#include "client/shell/base/MainFrameQueues.h"

CServerRequestQueue g_ServerRequests;
CEvent g_ServerRequestEvent = CEvent::AutoReset();
CEvent g_ServerCreateEvent = CEvent::AutoReset();
CEvent g_ServerBrowseEvent = CEvent::AutoReset();
CEvent g_ServerScenarioEvent = CEvent::AutoReset();
CActiveImports g_ActiveImports;

void CServerRequestQueue::Push(int32_t code, const QString& game) {
    {
        CSingleLock lock(m_cs);
        m_value.push_back({code, game});
    }
    g_ServerRequestEvent.Set();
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
    g_ActiveImports.Raise();
    m_held = true;
}

void CActiveImportScope::Release() {
    if (!m_held) return;
    m_held = false;
    g_ActiveImports.Lower();
}
