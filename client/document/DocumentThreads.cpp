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

void CZELKDoc::PostToUi(std::function<void(IDocumentUi&)> fn) {
    if (!m_Dispatcher || !m_Ui) return;
    m_Dispatcher->Post([link = m_UiLink, fn = std::move(fn)] {
        std::lock_guard lock(link->lock);
        if (link->doc && link->doc->m_Ui) fn(*link->doc->m_Ui);
    });
}

S_REFRESHCONTEXT CZELKDoc::MakeRefreshContext() {
    S_REFRESHCONTEXT ctx;
    ctx.gameData = GetGameDBRegistry();
    ctx.abort = &m_AbortRefreshEvent;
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

// Takes the window out of the set; true when it was in it.
bool TakeOut(CLockedValue<std::set<WindowId>>& set, WindowId window) {
    CObjectLock lock(&set);
    return set.Value().erase(window) != 0;
}

AUTO::CSmartPtr<CReloadJob> ReloadJobOf(IDocumentUi& ui, WindowId window) {
    ReloadJobMap jobs;
    ui.AddReloadJob(window, jobs);
    auto it = jobs.find(window);
    return it == jobs.end() ? AUTO::CSmartPtr<CReloadJob>() : it->second;
}

}  // namespace

void CZELKDoc::AskForPass(EPass kind) {
    if (!m_Dispatcher || !m_Ui) return;                 // no windows: nothing to serve
    if (m_PassAsked[int(kind)].exchange(true)) return;  // one request builds the newest state
    PostToUi([this, kind](IDocumentUi& ui) { BuildPass(kind, ui); });
}

void CZELKDoc::BuildPass(EPass kind, IDocumentUi& ui) {
    // Cleared first: a request made while this one builds asks for a pass of its own.
    m_PassAsked[int(kind)].store(false);
    S_PASSWORK pass;
    pass.kind = kind;
    switch (kind) {
        case EPass::Full: {
            pass.ticket = m_FullRefreshTicket.load();
            TableTaskList tasks;
            for (WindowId frame : OrderedFrames(ui)) CollectTasksBelow(ui, frame, tasks);
            for (auto& task : tasks) {
                S_WINDOWWORK work;
                work.window = task->Window();
                work.task = task;
                work.waitedForUpdate = TakeOut(m_ViewsToUpdate, work.window);
                work.waitedForReload = TakeOut(m_TablesToReload, work.window);
                work.job = ReloadJobOf(ui, work.window);
                pass.windows.push_back(std::move(work));
            }
            break;
        }
        case EPass::Update: {
            if (m_AbortRefreshEvent.IsSet()) return;  // the windows wait for the next full refresh
            std::set<WindowId> waiting;
            {
                CObjectLock lock(&m_ViewsToUpdate);
                waiting.swap(m_ViewsToUpdate.Value());
            }
            for (WindowId window : waiting) {
                // An update serves the window's first table, not the windows below it.
                TableTaskList tasks;
                ui.AddTableTasks(window, tasks);
                if (tasks.empty()) continue;
                S_WINDOWWORK work;
                work.window = window;
                work.task = tasks.front();
                work.waitedForUpdate = true;
                work.waitedForReload = TakeOut(m_TablesToReload, window);
                work.job = ReloadJobOf(ui, window);
                pass.windows.push_back(std::move(work));
            }
            break;
        }
        case EPass::Reload: {
            if (m_AbortRefreshEvent.IsSet()) return;
            std::set<WindowId> waiting;
            {
                CObjectLock lock(&m_TablesToReload);
                waiting.swap(m_TablesToReload.Value());
            }
            for (WindowId window : waiting) {
                S_WINDOWWORK work;
                work.window = window;
                work.waitedForReload = true;
                work.job = ReloadJobOf(ui, window);
                if (work.job) pass.windows.push_back(std::move(work));
            }
            break;
        }
    }
    {
        std::lock_guard lock(m_PassesLock);
        m_ReadyPasses.push_back(std::move(pass));
    }
    m_PassReadyEvent.Set();
}

void CZELKDoc::PutBackUnserved(std::vector<S_WINDOWWORK>::const_iterator from,
                               std::vector<S_WINDOWWORK>::const_iterator to) {
    for (auto it = from; it != to; ++it) {
        if (it->waitedForUpdate) {
            CObjectLock lock(&m_ViewsToUpdate);
            m_ViewsToUpdate.Value().insert(it->window);
        }
        if (it->waitedForReload) {
            CObjectLock lock(&m_TablesToReload);
            m_TablesToReload.Value().insert(it->window);
        }
    }
}

void CZELKDoc::RunPass(S_PASSWORK& pass) {
    auto& windows = pass.windows;
    if (pass.kind == EPass::Full) {
        // A newer full refresh that abandons older work was asked for after this one was
        // built: its own pass follows. (One that only adds to it lets this one run first.)
        if (pass.ticket != m_FullRefreshTicket.load()) {
            if (m_AbortRefreshEvent.IsSet()) {
                PutBackUnserved(windows.begin(), windows.end());
                return;
            }
        } else {
            m_AbortRefreshEvent.Reset();
        }
    } else if (m_AbortRefreshEvent.IsSet()) {
        PutBackUnserved(windows.begin(), windows.end());
        return;
    }
    S_REFRESHCONTEXT ctx;
    if (pass.kind == EPass::Reload) {
        ctx.gameData = GetGameDBRegistry();
        ctx.abort = &m_AbortRefreshEvent;
    } else {
        ctx = MakeRefreshContext();
    }
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        // A window's question (a menu waiting for its data) does not wait for the whole pass.
        RunWorkerJobs();
        if (m_AbortRefreshEvent.IsSet() || m_LoadThreadStopEvent.IsSet() || m_Host.ShutdownEvent().IsSet()) {
            PutBackUnserved(it, windows.end());
            return;
        }
        const WindowId window = it->window;
        if (AUTO::CSmartPtr<CTableTask> task = it->task) {
            task->Run(ctx, this);
            PostToUi([window, task](IDocumentUi& ui) { ui.TakeTaskOutput(window, task); });
            if (it->job) it->job->FollowTask(*task);
        }
        if (AUTO::CSmartPtr<CReloadJob> job = it->job) {
            job->Run(ctx.gameData, &m_AbortRefreshEvent, this);
            PostToUi([window, job](IDocumentUi& ui) { ui.TakeReloadOutput(window, job); });
        }
    }
}

void CZELKDoc::RunReadyPasses() {
    for (;;) {
        if (m_LoadThreadStopEvent.IsSet() || m_Host.ShutdownEvent().IsSet()) return;
        S_PASSWORK pass;
        {
            std::lock_guard lock(m_PassesLock);
            if (m_ReadyPasses.empty()) return;
            pass = std::move(m_ReadyPasses.front());
            m_ReadyPasses.pop_front();
        }
        RunPass(pass);
    }
}

void CZELKDoc::RunOnWorker(std::function<std::function<void()>()> job) {
    if (!job || !m_Dispatcher || !m_Ui) return;
    {
        std::lock_guard lock(m_PassesLock);
        m_WorkerJobs.push_back(std::move(job));
    }
    m_WorkerJobEvent.Set();
}

void CZELKDoc::RunWorkerJobs() {
    for (;;) {
        if (m_LoadThreadStopEvent.IsSet() || m_Host.ShutdownEvent().IsSet()) return;
        std::function<std::function<void()>()> job;
        {
            std::lock_guard lock(m_PassesLock);
            if (m_WorkerJobs.empty()) return;
            job = std::move(m_WorkerJobs.front());
            m_WorkerJobs.pop_front();
        }
        std::function<void()> done;
        try {
            done = job();
        } catch (const std::exception& e) {
            m_Host.WriteLog(QStringLiteral("! Unhandled exception in the load and update thread of %1: %2")
                                .arg(QString::fromStdU16String(GetGameName()), QString::fromLocal8Bit(e.what())));
        }
        if (done) PostToUi([done = std::move(done)](IDocumentUi&) { done(); });
    }
}

void CZELKDoc::LoadThreadProc() {
    for (;;) {
        const int i =
            CEvent::WaitForAny({&m_Host.ShutdownEvent(), &m_LoadThreadStopEvent, &m_FullRefreshEvent,
                                &m_ViewUpdateEvent, &m_TableReloadEvent, &m_WorkerJobEvent, &m_PassReadyEvent});
        switch (i) {
            case 0:
            case 1:
                return;
            case 2:
                // Passes of older refreshes still waiting are dropped when their turn comes.
                ++m_FullRefreshTicket;
                AskForPass(EPass::Full);
                break;
            case 3:
                if (!m_AbortRefreshEvent.IsSet()) AskForPass(EPass::Update);
                break;
            case 4:
                if (!m_AbortRefreshEvent.IsSet()) AskForPass(EPass::Reload);
                break;
            case 5:
                RunWorkerJobs();
                break;
            case 6:
                RunReadyPasses();
                break;
            default:
                break;
        }
    }
}
