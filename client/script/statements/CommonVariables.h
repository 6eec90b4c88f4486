#pragma once
// CCommonVariables: named groups of shared script variables and named locks;
// one store in the application (for all games) and one in each game document.
//
// Threads: any. The groups and the lock table each have their own lock, never
// held together, and a thread waiting for a named lock holds neither.
// A group's values belong to the run that holds the group's named lock: it
// reads and writes them through references without the groups lock. Readers
// outside the run (GetGroup, EnumCommon: the console's listing, a window)
// never wait for such a run: while the named lock is free they copy the live
// values under it, otherwise they get the values the last holder published
// when it let the lock go.
// Lifetime: a group bound into a run's scope (one that holds the run's
// "@common_lockers") is kept alive by that run even when Remove or Clear drops
// it from the store, so a run never reads freed memory; a group bound into a
// scope without one is kept until the store ends. A named lock that some
// thread holds or waits for survives Clear.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/ObjectLock.h"
#include "client/script/CommonVarAccess.h"
#include "client/script/statements/CommonLockWait.h"

class CNamedLock;

class CCommonVariables : public ICommonVarAccess, public ICommonLockWait {
public:
    CCommonVariables();
    ~CCommonVariables() override;
    CCommonVariables(const CCommonVariables&) = delete;
    CCommonVariables& operator=(const CCommonVariables&) = delete;

    void BindCommon(const std::vector<std::u16string>& names, const std::u16string& groupName,
                    VARIABLE_SCOPE& scope) override;
    // Waits without limit; re-entering from the holding thread counts.
    void Lock(const std::u16string& name) override;
    // Leaves the lock when this thread holds it; otherwise nothing happens.
    void Unlock(const std::u16string& name) override;
    void EnumCommon(const Collector& collector, std::vector<std::u16string>& list) override;
    void GetGroup(const std::u16string& groupName, VARIABLE_SCOPE& scope) override;
    void Clear() override;
    void Remove(const std::u16string& name) override;

    ELockWait LockWait(const std::u16string& name, CEvent* stop, uint32_t timeoutMs) override;

    // Tests and diagnostics.
    bool HasGroup(const std::u16string& name);
    size_t LockCount();

private:
    struct S_GROUP {
        // Live values, owned by the holder of the group's named lock.
        VARIABLE_SCOPE variables;
        // Their copy as of the last release of the named lock (or the last
        // reading while it was free); under the groups lock.
        VARIABLE_SCOPE published;
        bool boundUnguarded = false;
    };
    using GROUP_PTR = std::shared_ptr<S_GROUP>;

    std::shared_ptr<CNamedLock> FindLock(const std::u16string& name, bool create);
    void Retire(const GROUP_PTR& group);
    // Copies the live values of the group into its published copy when no
    // other thread holds the group's named lock; never waits for one.
    void Refresh(const std::u16string& name);

    CCriticalSection m_groupsLock;
    std::map<std::u16string, GROUP_PTR> m_groups;
    std::vector<GROUP_PTR> m_retired;
    CLockedMap<std::u16string, std::shared_ptr<CNamedLock>> m_locks;
};
