#include "client/document/DocumentRouteGuess.h"

#include <algorithm>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/report/RouteCandidates.h"
#include "platform/ThreadPriority.h"

namespace {
uint64_t CurrentThreadId() { return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())); }
}  // namespace

CDocumentRouteGuess::CDocumentRouteGuess(IDocumentHost& host,
                                         std::function<AUTO::CSmartPtr<CGameDBRegistry>()> gameData,
                                         std::function<void(const S_GAMEKEY&)> guessed)
    : m_Host(host), m_GameData(std::move(gameData)), m_Guessed(std::move(guessed)) {}

CDocumentRouteGuess::~CDocumentRouteGuess() { Stop(); }

void CDocumentRouteGuess::Start() {
    if (m_Thread.joinable()) return;
    m_Thread = std::thread([this] {
        ThreadPriority::MakeCurrentIdle();
        ThreadProc();
    });
}

void CDocumentRouteGuess::Stop() {
    m_StopEvent.Set();
    if (!m_Thread.joinable()) return;
    ThreadPriority::LeaveIdle(m_Thread.native_handle());
    m_Thread.join();
}

void CDocumentRouteGuess::Queue(const S_GAMEKEY& key) {
    {
        CObjectLock lock(&m_Queue);
        m_Queue.Value().push_back(key);
    }
    m_QueueEvent.Set();
}

void CDocumentRouteGuess::ThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny({&m_Host.ShutdownEvent(), &m_StopEvent, &m_RescanEvent, &m_QueueEvent});
        if (i == 0 || i == 1) return;
        if (i == 2) {
            if (auto registry = m_GameData()) {
                std::vector<S_GAMEKEY> keys;
                registry->GetKeys(keys);
                for (const auto& key : keys) {
                    auto db = registry->Find(key);
                    if (!db) continue;
                    // In the normal class while it holds a lock (see Process).
                    const ThreadPriority::CNormalWhileHolding normal;
                    bool needs;
                    {
                        CObjectLock lock(db.Get());
                        needs = db->NeedsPostImport();
                    }
                    if (needs) {
                        CObjectLock lock(&m_Queue);
                        m_Queue.Value().push_back(key);
                    }
                }
            }
        }
        // Process the queue, newest first, until it is empty or the thread is stopped.
        for (;;) {
            if (m_StopEvent.IsSet() || m_Host.ShutdownEvent().IsSet()) return;
            S_GAMEKEY key;
            {
                // The requests for the key made so far are answered by this
                // pass: one of them stays queued while it runs.
                const ThreadPriority::CNormalWhileHolding normal;
                CObjectLock lock(&m_Queue);
                std::vector<S_GAMEKEY>& queue = m_Queue.Value();
                if (queue.empty()) break;
                key = queue.back();
                std::erase(queue, key);
                queue.push_back(key);
            }
            Process(key);
            if (m_StopEvent.IsSet()) return;  // abandoned: the key stays queued and the database still needs the guess
            const ThreadPriority::CNormalWhileHolding normal;
            {
                // Only this pass's entry goes: a request made while it ran (the
                // turn imported again, or an import that finished while a rescan
                // guessed from its half-filled database) gets a pass of its own.
                CObjectLock lock(&m_Queue);
                std::vector<S_GAMEKEY>& queue = m_Queue.Value();
                const auto it = std::find(queue.begin(), queue.end(), key);
                if (it != queue.end()) queue.erase(it);
            }
            m_Guessed(key);
        }
    }
}

int64_t CDocumentRouteGuess::ProgressMask(int64_t pairs) {
    int k = 0;
    while (pairs > 256) {
        pairs /= 2;
        ++k;
    }
    return (int64_t(1) << k) - 1;
}

void CDocumentRouteGuess::Process(const S_GAMEKEY& key) {
    auto registry = m_GameData();
    if (!registry) return;
    auto db = registry->Find(key);
    if (!db) return;
    std::vector<S_ROUTEPLANET> planets;
    std::vector<S_ROUTEPOINT> points;
    S_GAMEDBHEADER header;
    bool ok;
    // This worker runs in the idle class. Wherever it holds a lock the
    // window's thread may wait for - the turn's database, and the toolkit's
    // locks while a progress signal is posted to the window - it runs in the
    // normal class: preempted in the idle class on a busy machine, it held
    // the window's thread waiting for tens of milliseconds.
    {
        const ThreadPriority::CNormalWhileHolding normal;
        CObjectLock lock(db.Get());
        ok = CollectRouteInputs(*db, planets, points);
        if (ok) db->GetHeader(header);
    }
    if (!ok) planets.clear();
    const uint64_t tid = CurrentThreadId();
    const int64_t n = int64_t(planets.size());
    const int64_t pairs = n * (n - 1) / 2;
    {
        const ThreadPriority::CNormalWhileHolding normal;
        m_Host.RouteGuessStarted(tid, std::max<int64_t>(pairs, 0));
    }
    const int64_t mask = ProgressMask(pairs);
    const bool noWrap = (registry->GetOptions() & GO_ORIGINPOSITIONS) != 0;
    // Progress is told at the pair counts 0, mask + 1, 2 (mask + 1), ... below the pair count.
    int64_t nextProgress = 0;
    const bool done = FindRouteCandidates(planets, points, noWrap, header.mapSize, [&](int64_t tested) {
        if (mask != 0 && nextProgress <= tested && nextProgress < pairs) {
            const ThreadPriority::CNormalWhileHolding normal;
            for (; nextProgress <= tested && nextProgress < pairs; nextProgress += mask + 1)
                m_Host.RouteGuessProgress(tid, nextProgress);
        }
        return !m_StopEvent.IsSet();
    });
    if (!done) return;
    const ThreadPriority::CNormalWhileHolding normal;
    if (ok) {
        CObjectLock lock(db.Get());
        StoreRouteCandidates(*db, points);
    }
    m_Host.RouteGuessEnded(tid);
}
