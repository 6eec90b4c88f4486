/*
 * Acquire takes a named lock through its owner, with a limited wait where the owner offers one,
 * and stores a locker whose destruction releases it.
 */
#include "client/script/statements/LockersMap.h"

#include "client/script/CommonVarAccess.h"

CLockersMap::CLockersMap(CEvent* stop, uint32_t waitLimitMs) : m_stop(stop), m_waitLimitMs(waitLimitMs) {}

CLockersMap::~CLockersMap() {
    // Locks first, then the groups they guard.
    clear();
    m_keepAlive.clear();
}

void CLockersMap::AddLocker(const std::u16string& name, ICommonVarAccess* owner) { Acquire(name, owner); }

ELockWait CLockersMap::Acquire(const std::u16string& name, ICommonVarAccess* owner, CEvent* stop,
                               uint32_t waitLimitMs) {
    // A null owner also answers Locked, though nothing is taken or stored.
    if (!owner || find(name) != end()) return ELockWait::Locked;
    ELockWait result = ELockWait::Locked;
    if (auto* waitable = dynamic_cast<ICommonLockWait*>(owner))
        result = waitable->LockWait(name, stop, waitLimitMs);
    else
        owner->Lock(name);
    if (result == ELockWait::Locked) {
        AUTO::CSmartPtr<CCommonLocker> locker;
        // The lock is adopted, not taken again: a second Lock would count as re-entry, and the
        // locker's single Unlock would leave it held.
        locker.Attach(new CCommonLocker(name, owner, CCommonLocker::AlreadyLocked{}));
        emplace(name, std::move(locker));
    }
    return result;
}

void CLockersMap::KeepAlive(std::shared_ptr<void> object) {
    for (const auto& kept : m_keepAlive)
        if (kept == object) return;
    m_keepAlive.push_back(std::move(object));
}
