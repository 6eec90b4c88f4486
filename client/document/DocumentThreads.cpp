// The document's own threads: the periodic closer of idle turn databases,
// the route-guess worker and the load and update thread.
#include <QThread>
#include <algorithm>

#include "client/document/ZELKDoc.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/RouteCandidates.h"

namespace {
uint64_t CurrentThreadId() { return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())); }
}  // namespace

// ---- periodic thread -----------------------------------------------------------------------

void CZELKDoc::PeriodicThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny({&m_Host.ShutdownEvent(), &m_PeriodicStopEvent}, m_Timing.periodicMs);
        if (i == 0 || i == 1) return;
        if (auto registry = GetGameDBRegistry()) registry->CloseIdle();
    }
}

// ---- route-guess worker --------------------------------------------------------------------

void CZELKDoc::WorkerThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny(
            {&m_Host.ShutdownEvent(), &m_WorkerStopEvent, &m_WorkerRescanEvent, &m_WorkerQueueEvent});
        if (i == 0 || i == 1) return;
        if (i == 2) {
            if (auto registry = GetGameDBRegistry()) {
                std::vector<S_GAMEKEY> keys;
                registry->GetKeys(keys);
                for (const auto& key : keys) {
                    auto db = registry->Find(key);
                    if (!db) continue;
                    bool needs;
                    {
                        CObjectLock lock(db.Get());
                        needs = db->NeedsPostImport();
                    }
                    if (needs) {
                        CObjectLock lock(&m_WorkerQueue);
                        m_WorkerQueue.Value().push_back(key);
                    }
                }
            }
        }
        // Process the queue, newest first, until it is empty or the thread is stopped.
        for (;;) {
            if (m_WorkerStopEvent.IsSet() || m_Host.ShutdownEvent().IsSet()) return;
            S_GAMEKEY key;
            {
                // The requests for the key made so far are answered by this
                // pass: one of them stays queued while it runs.
                CObjectLock lock(&m_WorkerQueue);
                std::vector<S_GAMEKEY>& queue = m_WorkerQueue.Value();
                if (queue.empty()) break;
                key = queue.back();
                std::erase(queue, key);
                queue.push_back(key);
            }
            ProcessRouteGuess(key);
            if (m_WorkerStopEvent.IsSet())
                return;  // abandoned: the key stays queued and the database still needs the guess
            {
                // Only this pass's entry goes: a request made while it ran (the
                // turn imported again, or an import that finished while a rescan
                // guessed from its half-filled database) gets a pass of its own.
                CObjectLock lock(&m_WorkerQueue);
                std::vector<S_GAMEKEY>& queue = m_WorkerQueue.Value();
                const auto it = std::find(queue.begin(), queue.end(), key);
                if (it != queue.end()) queue.erase(it);
            }
            if (IsCurrentGameKey(key)) PostToUi([](IDocumentUi& ui) { ui.TurnDataChanged(); });
        }
    }
}

int64_t CZELKDoc::RouteProgressMask(int64_t pairs) {
    int k = 0;
    while (pairs > 256) {
        pairs /= 2;
        ++k;
    }
    return (int64_t(1) << k) - 1;
}

void CZELKDoc::ProcessRouteGuess(const S_GAMEKEY& key) {
    auto registry = GetGameDBRegistry();
    if (!registry) return;
    auto db = registry->Find(key);
    if (!db) return;
    std::vector<S_ROUTEPLANET> planets;
    std::vector<S_ROUTEPOINT> points;
    S_GAMEDBHEADER header;
    bool ok;
    {
        CObjectLock lock(db.Get());
        ok = CollectRouteInputs(*db, planets, points);
        if (ok) db->GetHeader(header);
    }
    if (!ok) planets.clear();
    const uint64_t tid = CurrentThreadId();
    const int64_t n = int64_t(planets.size());
    const int64_t pairs = n * (n - 1) / 2;
    m_Host.RouteGuessStarted(tid, std::max<int64_t>(pairs, 0));
    const int64_t mask = RouteProgressMask(pairs);
    const bool noWrap = (registry->GetOptions() & GO_ORIGINPOSITIONS) != 0;
    // Progress is told at the pair counts 0, mask + 1, 2 (mask + 1), ... below the pair count.
    int64_t nextProgress = 0;
    const bool done = FindRouteCandidates(planets, points, noWrap, header.mapSize, [&](int64_t tested) {
        if (mask != 0)
            for (; nextProgress <= tested && nextProgress < pairs; nextProgress += mask + 1)
                m_Host.RouteGuessProgress(tid, nextProgress);
        return !m_WorkerStopEvent.IsSet();
    });
    if (!done) return;
    if (ok) {
        CObjectLock lock(db.Get());
        StoreRouteCandidates(*db, points);
    }
    m_Host.RouteGuessEnded(tid);
}

// ---- load and update thread ----------------------------------------------------------------
//
// The thread never calls into the windows. When asked for a pass it posts a
// request to the UI thread, which collects the whole work of the pass (each
// window's table task and reload job) and leaves it here; the thread runs the
// work and posts every result back. It waits only on its own events, so a
// busy UI thread delays a pass but never holds the thread, and a stop ends it
// at once.

bool CZELKDoc::PostToUi(std::function<void(IDocumentUi&)> fn) {
    if (!m_Dispatcher || !m_Ui) return false;
    m_Dispatcher->Post([link = m_UiLink, fn = std::move(fn)] {
        std::lock_guard lock(link->lock);
        if (link->doc && link->doc->m_Ui) fn(*link->doc->m_Ui);
    });
    return true;
}

S_REFRESHCONTEXT CZELKDoc::MakeRefreshContext() {
    S_REFRESHCONTEXT ctx;
    ctx.gameData = GetGameDBRegistry();
    ctx.key = GetSelection(ctx.selection);
    ctx.raceColors = GetRaceColorMap(ctx.key);
    // The command rules of the UI thread read the shown turn's record kinds from here.
    if (ctx.gameData)
        if (auto db = ctx.gameData->Find(ctx.key)) {
            uint32_t kinds;
            {
                CObjectLock lock(db.Get());
                kinds = RecordKindsOf(*db);
            }
            KeepRecordKinds(ctx.key, kinds);
        }
    return ctx;
}
