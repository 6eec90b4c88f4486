#pragma once
// Scope guard over a bare critical section (the process-wide scenario lock).
#include "platform/CriticalSection.h"

namespace VORLAX_KERNEL {

class CSLock {
public:
    explicit CSLock(CCriticalSection* section) : m_section(section) {
        if (m_section) m_section->Lock();
    }
    ~CSLock() {
        if (m_section) m_section->Unlock();
    }
    CSLock(const CSLock&) = delete;
    CSLock& operator=(const CSLock&) = delete;

private:
    CCriticalSection* m_section;
};

}  // namespace VORLAX_KERNEL
