#pragma once
// Scope guard over a Locked pair: the pair's section is held while the guard
// lives, also when an exception unwinds the scope.
#include "server/kernel/Locked.h"

namespace VORLAX_KERNEL {

template <class T>
class CriticalSectionGuard {
public:
    // A null pair holds nothing; Get then gives null.
    explicit CriticalSectionGuard(Locked<T>* pair) : m_pair(pair) {
        if (m_pair) m_pair->Lock();
    }
    ~CriticalSectionGuard() {
        if (m_pair) m_pair->Unlock();
    }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

    T* Get() const { return m_pair ? &m_pair->Value() : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

private:
    Locked<T>* m_pair;
};

}  // namespace VORLAX_KERNEL
