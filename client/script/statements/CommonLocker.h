#pragma once
// One named lock held by a script run: taken when created (unless handed over
// already taken), released when destroyed, on the thread that took it.
#include <string>

class ICommonVarAccess;

class CCommonLocker {
public:
    // Takes the owner's named lock; may block.
    CCommonLocker(const std::u16string& name, ICommonVarAccess* owner);
    struct AlreadyLocked {};
    // Adopts a lock this thread has already taken.
    CCommonLocker(const std::u16string& name, ICommonVarAccess* owner, AlreadyLocked);
    ~CCommonLocker();
    CCommonLocker(const CCommonLocker&) = delete;
    CCommonLocker& operator=(const CCommonLocker&) = delete;

    const std::u16string& Name() const { return m_name; }

private:
    std::u16string m_name;
    ICommonVarAccess* m_owner;  // not owned
};
