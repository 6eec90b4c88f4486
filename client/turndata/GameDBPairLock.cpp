/*
 * Holds the locks of two databases from construction to destruction and releases them in reverse
 * order.
 */
#include "client/turndata/GameDBPairLock.h"

CGameDBPairLock::CGameDBPairLock(CGameDB& a, CGameDB& b) : m_first(&a), m_second(&b) {
    const bool swap = (b.GetKey() < a.GetKey()) || (!(a.GetKey() < b.GetKey()) && &b < &a);
    if (swap) std::swap(m_first, m_second);
    m_first->m_cs.Lock();
    // One database passed as both arguments is locked once, so the destructor unlocks it once.
    if (m_second != m_first) m_second->m_cs.Lock();
}

CGameDBPairLock::~CGameDBPairLock() {
    if (m_second != m_first) m_second->m_cs.Unlock();
    m_first->m_cs.Unlock();
}
