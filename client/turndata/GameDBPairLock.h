#pragma once
#include "client/turndata/GameDB.h"

// Locks two databases in one global order (by key, then by address), whatever
// their roles, so two threads locking the same pair never deadlock.
class CGameDBPairLock {
public:
    CGameDBPairLock(CGameDB& a, CGameDB& b);
    ~CGameDBPairLock();
    CGameDBPairLock(const CGameDBPairLock&) = delete;
    CGameDBPairLock& operator=(const CGameDBPairLock&) = delete;

private:
    CGameDB* m_first;
    CGameDB* m_second;
};
