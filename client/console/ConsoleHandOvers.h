#pragma once
// What the console's script thread and the user-interface thread hand each
// other, each behind its own lock.
//
// CConsoleOutbox: work the script thread leaves for the UI thread. The UI
// queue carries one wake-up per batch, so Add says whether the box was empty
// (the caller then posts the wake-up) and Take empties it in one go.
//
// CConsoleRunRequest: the simulator's optimisation request and the macro to
// run it with, set by the UI thread and read by the script thread.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "client/foundation/SmartPtr.h"

class CConsole;
class CSimulatorsOptimizationContext;

class CConsoleOutbox {
public:
    using Work = std::function<void(CConsole&)>;

    // True when the box was empty before: the first of a batch wakes the UI thread.
    bool Add(Work fn) {
        std::lock_guard lock(m_lock);
        const bool wasEmpty = m_work.empty();
        m_work.push_back(std::move(fn));
        return wasEmpty;
    }
    std::deque<Work> Take() {
        std::deque<Work> work;
        std::lock_guard lock(m_lock);
        work.swap(m_work);
        return work;
    }

private:
    std::mutex m_lock;
    std::deque<Work> m_work;
};

class CConsoleRunRequest {
public:
    void Set(AUTO::CSmartPtr<CSimulatorsOptimizationContext> request, std::u16string macro) {
        std::lock_guard lock(m_lock);
        m_request = std::move(request);
        m_macro = std::move(macro);
    }
    std::pair<AUTO::CSmartPtr<CSimulatorsOptimizationContext>, std::u16string> Get() const {
        std::lock_guard lock(m_lock);
        return {m_request, m_macro};
    }
    void Clear() {
        std::lock_guard lock(m_lock);
        m_request.Release();
        m_macro.clear();
    }

private:
    mutable std::mutex m_lock;
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> m_request;
    std::u16string m_macro;
};
