#pragma once
// CLockersMap: the named locks one script run holds, by name, each taken once
// and all released when the map is destroyed (the run ends). It also keeps
// alive the shared groups the run has bound, so their variables outlive a
// Remove or Clear of the store while the run still refers to them.
// Threads: used by the run's own thread only (nested function runs share it).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/CommonLockersAccess.h"
#include "client/script/statements/CommonLockWait.h"
#include "client/script/statements/CommonLocker.h"
#include "platform/Event.h"

class CLockersMap : public ICommonLockersAccess, public std::map<std::u16string, AUTO::CSmartPtr<CCommonLocker>> {
public:
    // Waits of AddLocker give up when stop is set or after waitLimitMs; a wait
    // that would close a cycle of waiting runs is refused.
    explicit CLockersMap(CEvent* stop = nullptr, uint32_t waitLimitMs = INFINITE_WAIT);
    ~CLockersMap() override;

    // Takes the lock unless already held; the result is not reported.
    void AddLocker(const std::u16string& name, ICommonVarAccess* owner) override;
    // As AddLocker, with the outcome: anything but Locked means the lock is not held.
    ELockWait Acquire(const std::u16string& name, ICommonVarAccess* owner, CEvent* stop, uint32_t waitLimitMs);
    ELockWait Acquire(const std::u16string& name, ICommonVarAccess* owner) {
        return Acquire(name, owner, m_stop, m_waitLimitMs);
    }

    void KeepAlive(std::shared_ptr<void> object);

private:
    CEvent* m_stop;
    uint32_t m_waitLimitMs;
    std::vector<std::shared_ptr<void>> m_keepAlive;
};
