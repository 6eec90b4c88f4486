/*
 * Ties a named lock to an object's life: the destructor unlocks through the owner, which must
 * outlive it; a null owner skips both steps.
 */
#include "client/script/statements/CommonLocker.h"

#include "client/script/CommonVarAccess.h"

CCommonLocker::CCommonLocker(const std::u16string& name, ICommonVarAccess* owner) : m_name(name), m_owner(owner) {
    if (m_owner) m_owner->Lock(m_name);
}

CCommonLocker::CCommonLocker(const std::u16string& name, ICommonVarAccess* owner, AlreadyLocked)
    : m_name(name), m_owner(owner) {}

CCommonLocker::~CCommonLocker() {
    if (m_owner) m_owner->Unlock(m_name);
}
