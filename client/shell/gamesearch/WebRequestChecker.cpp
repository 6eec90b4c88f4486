/*
 * Checks stored web join requests on a background thread and writes the answers into the accounts
 * store. A pass first asks about the requests due for a check, then withdraws those due for
 * removal. Requests are copied out under the store's lock and the web calls run without it, so the
 * store stays usable during a slow call.
 */
#include "client/shell/gamesearch/WebRequestChecker.h"

#include <mutex>
#include <vector>

#include "platform/ThreadPriority.h"

CWebRequestChecker::CWebRequestChecker(CAccountsStorage& store, IWebRequestAccess& access,
                                       std::function<void()> accepted, uint32_t intervalMs)
    : m_Store(store), m_Access(access), m_Accepted(std::move(accepted)), m_IntervalMs(intervalMs) {}

CWebRequestChecker::~CWebRequestChecker() { Stop(); }

void CWebRequestChecker::Start() {
    if (m_Thread.joinable()) return;
    m_Stop.Reset();
    // Set in advance so the first pass runs at once instead of after a full interval.
    m_Wake.Set();
    m_Thread = std::thread([this] { Run(); });
}

void CWebRequestChecker::Stop() {
    // The event must be set before the join, or the thread would keep looping. A web call under
    // way finishes first.
    m_Stop.Set();
    if (m_Thread.joinable()) m_Thread.join();
}

void CWebRequestChecker::Run() {
    ThreadPriority::MakeCurrentIdle();
    for (;;) {
        // Index 0 is the stop event; a wake or a timeout leads to a pass.
        const int i = CEvent::WaitForAny({&m_Stop, &m_Wake}, m_IntervalMs);
        if (i == 0) return;
        RunPass();
    }
}

void CWebRequestChecker::RunPass() {
    if (!m_Access.WebModeActive()) return;
    auto keyOf = [](const S_WEBJOINREQUEST& r) {
        return CRequestKey(r.Signature.toStdU16String(), r.Game.toStdU16String());
    };
    std::vector<S_WEBJOINREQUEST> toCheck;
    {
        std::lock_guard lock(m_Store.m_cs);
        for (const auto& [key, item] : m_Store.requests) CollectRequestsToCheck(key, item, toCheck);
    }
    for (const S_WEBJOINREQUEST& request : toCheck) {
        if (m_Stop.IsSet()) return;
        const QString answer = m_Access.CheckRequest(request);
        // An access point that does not answer ends the checks of this pass.
        if (answer.isEmpty()) break;
        bool accepted = false;
        {
            std::lock_guard lock(m_Store.m_cs);
            const CRequestKey key = keyOf(request);
            if (answer == QLatin1String("signed")) {
                CRequestItem& item = m_Store.requests[key];
                // Only a sent request moves to signed, so one already further along keeps its
                // state and time.
                if (item.state == CRequestItem::Sent) {
                    item.state = CRequestItem::Signed;
                    item.changed = AccountsNow();
                }
            } else if (answer == QLatin1String("rejected")) {
                m_Store.requests.erase(key);
            } else if (answer == QLatin1String("ok")) {
                CRequestItem& item = m_Store.requests[key];
                item.state = CRequestItem::Accepted;
                item.changed = AccountsNow();
                accepted = true;
            }
        }
        // Called on the worker thread after the lock is released, so the callback may lock the
        // store, but it must not call Stop, which would join its own thread.
        if (accepted && m_Accepted) m_Accepted();
    }
    std::vector<S_WEBJOINREQUEST> toWithdraw;
    {
        std::lock_guard lock(m_Store.m_cs);
        const int64_t now = AccountsNow();
        for (const auto& [key, item] : m_Store.requests) CollectRequestsToWithdraw(key, item, toWithdraw, now);
    }
    for (const S_WEBJOINREQUEST& request : toWithdraw) {
        if (m_Stop.IsSet()) return;
        const QString answer = m_Access.RemoveRequest(request);
        std::lock_guard lock(m_Store.m_cs);
        // The store may have changed meanwhile; a key no longer there comes back as a new record.
        m_Store.requests[keyOf(request)];
        if (!answer.isEmpty()) m_Store.requests.erase(keyOf(request));
    }
}
