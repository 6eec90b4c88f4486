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
                CObjectLock lock(&m_WorkerQueue);
                if (m_WorkerQueue.Value().empty()) break;
                key = m_WorkerQueue.Value().back();
            }
            ProcessRouteGuess(key);
            if (m_WorkerStopEvent.IsSet())
                return;  // abandoned: the key stays queued and the database still needs the guess
            {
                CObjectLock lock(&m_WorkerQueue);
                std::erase(m_WorkerQueue.Value(), key);
            }
            if (IsCurrentGameKey(key) && m_Dispatcher && m_Ui) {
                std::weak_ptr<int> alive = m_LifeToken;
                IDocumentUi* ui = m_Ui;
                m_Dispatcher->Post([alive, ui] {
                    if (!alive.expired()) ui->TurnDataChanged();
                });
            }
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
    const float size = header.mapSize;
    int64_t tested = 0;
    for (size_t i = 0; i < planets.size(); ++i) {
        for (size_t j = i + 1; j < planets.size(); ++j, ++tested) {
            if (mask != 0 && (tested & mask) == 0) m_Host.RouteGuessProgress(tid, tested);
            S_MAPLINE line;
            MakeMapLine(S_MAPLINEEND(planets[i].x, planets[i].y, planets[i].link),
                        S_MAPLINEEND(planets[j].x, planets[j].y, planets[j].link), noWrap, size, line);
            if (m_WorkerStopEvent.IsSet()) return;
            for (auto& point : points) {
                S_POINT p;
                p.x = point.x;
                p.y = point.y;
                if (IsPointOnMapLine(line, p)) point.candidates.push_back(line);
            }
        }
    }
    if (ok) {
        CObjectLock lock(db.Get());
        StoreRouteCandidates(*db, points);
    }
    m_Host.RouteGuessEnded(tid);
}

// ---- load and update thread ----------------------------------------------------------------

bool CZELKDoc::UiCall(const std::function<void()>& fn) {
    if (!m_Ui || !m_Dispatcher) return false;
    return m_Dispatcher->Call(fn, {&m_LoadThreadStopEvent, &m_Host.ShutdownEvent()});
}

S_REFRESHCONTEXT CZELKDoc::MakeRefreshContext() {
    S_REFRESHCONTEXT ctx;
    ctx.gameData = GetGameDBRegistry();
    ctx.abort = &m_AbortRefreshEvent;
    ctx.key = GetSelection(ctx.selection);
    ctx.raceColors = GetRaceColorMap(ctx.key);
    return ctx;
}

void CZELKDoc::RunReloadJob(WindowId window, const S_REFRESHCONTEXT& ctx, ReloadJobMap& jobs) {
    {
        CObjectLock lock(&m_TablesToReload);
        m_TablesToReload.Value().erase(window);
    }
    if (!UiCall([&] { m_Ui->AddReloadJob(window, jobs); })) return;
    auto it = jobs.find(window);
    if (it == jobs.end() || !it->second) return;
    AUTO::CSmartPtr<CReloadJob> job = it->second;
    job->Run(ctx.gameData, &m_AbortRefreshEvent, this);
    UiCall([&] { m_Ui->TakeReloadOutput(window, job); });
}

namespace {

// Frames of the views, front to back: each view's nearest frame ancestor,
// ordered by the Z-order of the windows below their nearest common parent.
std::vector<WindowId> OrderedFrames(IDocumentUi& ui) {
    std::set<WindowId> views;
    for (WindowId w : ui.ViewWindows()) views.insert(w);
    std::set<WindowId> frameSet;
    for (WindowId v : views) {
        for (WindowId w = v; w != 0; w = ui.ParentOf(w))
            if (ui.IsFrame(w)) {
                frameSet.insert(w);
                break;
            }
    }
    std::vector<WindowId> frames(frameSet.begin(), frameSet.end());
    auto before = [&ui](WindowId a, WindowId b) {
        if (a == b) return false;
        // Climb in step until both have the same parent.
        auto depth = [&ui](WindowId w) {
            int d = 0;
            for (WindowId p = ui.ParentOf(w); p != 0; p = ui.ParentOf(p)) ++d;
            return d;
        };
        int da = depth(a), db = depth(b);
        WindowId x = a, y = b;
        while (da > db) {
            x = ui.ParentOf(x);
            --da;
        }
        while (db > da) {
            y = ui.ParentOf(y);
            --db;
        }
        while (ui.ParentOf(x) != ui.ParentOf(y)) {
            x = ui.ParentOf(x);
            y = ui.ParentOf(y);
        }
        if (x == y) return false;
        for (WindowId c : ui.ChildrenTopDown(ui.ParentOf(x))) {
            if (c == x) return true;
            if (c == y) return false;
        }
        return false;
    };
    std::stable_sort(frames.begin(), frames.end(), before);
    return frames;
}

void CollectTasksBelow(IDocumentUi& ui, WindowId window, TableTaskList& tasks) {
    ui.AddTableTasks(window, tasks);
    for (WindowId child : ui.ChildrenTopDown(window)) CollectTasksBelow(ui, child, tasks);
}

}  // namespace

void CZELKDoc::FullRefresh() {
    m_AbortRefreshEvent.Reset();
    std::vector<WindowId> frames;
    if (!UiCall([&] { frames = OrderedFrames(*m_Ui); })) return;
    if (m_AbortRefreshEvent.IsSet()) return;
    S_REFRESHCONTEXT ctx = MakeRefreshContext();
    TableTaskList tasks;
    for (WindowId frame : frames) {
        if (m_AbortRefreshEvent.IsSet()) break;
        if (!UiCall([&] { CollectTasksBelow(*m_Ui, frame, tasks); })) return;
    }
    ReloadJobMap jobs;
    for (auto& task : tasks) {
        if (m_AbortRefreshEvent.IsSet()) break;
        const WindowId window = task->Window();
        {
            CObjectLock lock(&m_ViewsToUpdate);
            m_ViewsToUpdate.Value().erase(window);
        }
        task->Run(ctx, this);
        if (!UiCall([&] { m_Ui->TakeTaskOutput(window, task); })) return;
        RunReloadJob(window, ctx, jobs);
    }
}

void CZELKDoc::UpdateWaitingViews() {
    if (m_AbortRefreshEvent.IsSet()) return;
    S_REFRESHCONTEXT ctx = MakeRefreshContext();
    ReloadJobMap jobs;
    while (!m_AbortRefreshEvent.IsSet()) {
        WindowId window;
        {
            CObjectLock lock(&m_ViewsToUpdate);
            auto& set = m_ViewsToUpdate.Value();
            if (set.empty()) break;
            window = *set.begin();
            set.erase(set.begin());
        }
        TableTaskList tasks;
        if (!UiCall([&] { m_Ui->AddTableTasks(window, tasks); })) return;
        if (tasks.empty()) continue;
        auto task = tasks.front();
        task->Run(ctx, this);
        if (!UiCall([&] { m_Ui->TakeTaskOutput(task->Window(), task); })) return;
        RunReloadJob(window, ctx, jobs);
    }
}

void CZELKDoc::ReloadWaitingTables() {
    if (m_AbortRefreshEvent.IsSet()) return;
    S_REFRESHCONTEXT ctx;
    ctx.gameData = GetGameDBRegistry();
    ctx.abort = &m_AbortRefreshEvent;
    ReloadJobMap jobs;
    for (;;) {
        WindowId window;
        {
            CObjectLock lock(&m_TablesToReload);
            auto& set = m_TablesToReload.Value();
            if (set.empty()) break;
            window = *set.begin();
        }
        RunReloadJob(window, ctx, jobs);
        if (m_AbortRefreshEvent.IsSet() || m_LoadThreadStopEvent.IsSet()) break;
    }
}

void CZELKDoc::LoadThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny({&m_Host.ShutdownEvent(), &m_LoadThreadStopEvent, &m_FullRefreshEvent,
                                          &m_ViewUpdateEvent, &m_TableReloadEvent});
        if (i == 0 || i == 1) return;
        if (i == 2)
            FullRefresh();
        else if (i == 3)
            UpdateWaitingViews();
        else if (i == 4)
            ReloadWaitingTables();
    }
}
