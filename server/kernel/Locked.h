#pragma once
// A value kept together with the critical section that guards it. The value is
// touched only with the section held (through CriticalSectionGuard), except
// while the pair is built or destroyed. The section is recursive: a thread that
// holds it may enter again.
#include "platform/CriticalSection.h"

namespace VORLAX_KERNEL {

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(const T& value) : m_value(value) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // A copy of the value taken under the lock.
    T Get() const {
        CSingleLock lock(m_section);
        return m_value;
    }

    void Lock() const { m_section.Lock(); }
    void Unlock() const { m_section.Unlock(); }
    // The value itself; the caller holds the section.
    T& Value() { return m_value; }
    const T& Value() const { return m_value; }
    CCriticalSection& Section() const { return m_section; }

private:
    T m_value{};
    mutable CCriticalSection m_section;
};

}  // namespace VORLAX_KERNEL
