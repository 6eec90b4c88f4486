#include "client/script/statements/CommonVariables.h"

#include "client/script/statements/LockersMap.h"
#include "client/script/statements/NamedLock.h"

namespace {
const std::u16string kLockersName = u"@common_lockers";
}

CCommonVariables::CCommonVariables() = default;
CCommonVariables::~CCommonVariables() = default;

void CCommonVariables::BindCommon(const std::vector<std::u16string>& names, const std::u16string& groupName,
                                  VARIABLE_SCOPE& scope) {
    CLockersMap* lockers = nullptr;
    auto held = scope.find(kLockersName);
    if (held != scope.end()) lockers = dynamic_cast<CLockersMap*>(held->second.GetObject());

    CSingleLock lock(m_groupsLock);
    GROUP_PTR& group = m_groups[groupName];
    if (!group) group = std::make_shared<S_GROUP>();
    for (const auto& name : names) {
        S_VARIABLE& shared = group->variables[name];  // a new one is the number 0
        group->published.try_emplace(name, shared);
        S_VARIABLE& local = scope[name];
        if (&local == &shared) continue;
        local.SetReference(&shared);
    }
    if (lockers)
        lockers->KeepAlive(group);
    else
        group->boundUnguarded = true;
}

std::shared_ptr<CNamedLock> CCommonVariables::FindLock(const std::u16string& name, bool create) {
    CObjectLock<CLockedMap<std::u16string, std::shared_ptr<CNamedLock>>> lock(&m_locks);
    auto& locks = m_locks.Value();
    auto it = locks.find(name);
    if (it != locks.end()) return it->second;
    if (!create) return nullptr;
    auto created = std::make_shared<CNamedLock>();
    locks.emplace(name, created);
    return created;
}

void CCommonVariables::Lock(const std::u16string& name) { FindLock(name, true)->Lock(nullptr, INFINITE_WAIT, false); }

ELockWait CCommonVariables::LockWait(const std::u16string& name, CEvent* stop, uint32_t timeoutMs) {
    // The shared pointer keeps the lock alive should Clear run meanwhile.
    return FindLock(name, true)->Lock(stop, timeoutMs, true);
}

void CCommonVariables::Unlock(const std::u16string& name) {
    auto lock = FindLock(name, false);
    if (!lock || !lock->IsHeldByThisThread()) return;
    {
        // The holder publishes what its run wrote before another thread may write.
        CSingleLock groups(m_groupsLock);
        auto it = m_groups.find(name);
        if (it != m_groups.end()) it->second->published = it->second->variables;
    }
    lock->Unlock();
}

void CCommonVariables::Refresh(const std::u16string& name) {
    {
        CSingleLock groups(m_groupsLock);
        if (m_groups.count(name) == 0) return;
    }
    // Runs bind a group only under its named lock, so holding that lock keeps
    // every run's writes out while the live values are copied. A busy lock is
    // tried, never waited for.
    auto lock = FindLock(name, true);
    if (lock->Lock(nullptr, 0, false) != ELockWait::Locked) return;
    {
        CSingleLock groups(m_groupsLock);
        auto it = m_groups.find(name);
        if (it != m_groups.end()) it->second->published = it->second->variables;
    }
    lock->Unlock();
}

void CCommonVariables::EnumCommon(const Collector& collector, std::vector<std::u16string>& list) {
    std::vector<std::u16string> names;
    {
        CSingleLock lock(m_groupsLock);
        for (const auto& entry : m_groups) names.push_back(entry.first);
    }
    for (const auto& name : names) Refresh(name);
    CSingleLock lock(m_groupsLock);
    for (const auto& [name, group] : m_groups) collector(name, group->published, list);
}

void CCommonVariables::GetGroup(const std::u16string& groupName, VARIABLE_SCOPE& scope) {
    Refresh(groupName);
    CSingleLock lock(m_groupsLock);
    auto it = m_groups.find(groupName);
    if (it == m_groups.end() || &it->second->variables == &scope) return;
    scope = it->second->published;
}

void CCommonVariables::Retire(const GROUP_PTR& group) {
    // Runs with a lockers map hold their own reference; only scopes that could
    // not say how long they use the group make the store keep it.
    if (group->boundUnguarded) m_retired.push_back(group);
}

void CCommonVariables::Clear() {
    {
        CSingleLock lock(m_groupsLock);
        for (const auto& [name, group] : m_groups) Retire(group);
        m_groups.clear();
    }
    CObjectLock<CLockedMap<std::u16string, std::shared_ptr<CNamedLock>>> lock(&m_locks);
    auto& locks = m_locks.Value();
    for (auto it = locks.begin(); it != locks.end();) {
        // A lock held or waited for stays, so its holder's release still finds it.
        if (it->second->IsBusy())
            ++it;
        else
            it = locks.erase(it);
    }
}

void CCommonVariables::Remove(const std::u16string& name) {
    Unlock(name);
    CSingleLock lock(m_groupsLock);
    auto it = m_groups.find(name);
    if (it == m_groups.end()) return;
    Retire(it->second);
    m_groups.erase(it);
}

bool CCommonVariables::HasGroup(const std::u16string& name) {
    CSingleLock lock(m_groupsLock);
    return m_groups.count(name) != 0;
}

size_t CCommonVariables::LockCount() {
    CObjectLock<CLockedMap<std::u16string, std::shared_ptr<CNamedLock>>> lock(&m_locks);
    return m_locks.Value().size();
}
