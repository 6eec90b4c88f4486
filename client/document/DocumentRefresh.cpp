#include "client/document/DocumentRefresh.h"

#include <algorithm>

#include "platform/ThreadPriority.h"

CDocumentRefresh::CDocumentRefresh(S_SOURCE source) : m_Source(std::move(source)) {}

CDocumentRefresh::~CDocumentRefresh() { Stop(); }

void CDocumentRefresh::Start(bool idle) {
    if (m_Thread.joinable() || m_Stop.IsSet()) return;
    m_Thread = std::thread([this, idle] {
        if (idle) ThreadPriority::MakeCurrentIdle();
        ThreadProc();
    });
}

void CDocumentRefresh::Stop() {
    m_Abort.Set();
    m_Stop.Set();
    if (!m_Thread.joinable()) return;
    ThreadPriority::LeaveIdle(m_Thread.native_handle());
    m_Thread.join();
}

void CDocumentRefresh::RequestViewUpdate(WindowId window) {
    {
        CObjectLock lock(&m_ViewsToUpdate);
        m_ViewsToUpdate.Value().insert(window);
    }
    m_ViewUpdate.Set();
}

void CDocumentRefresh::RequestTableReload(WindowId window) {
    {
        CObjectLock lock(&m_TablesToReload);
        m_TablesToReload.Value().insert(window);
    }
    m_TableReload.Set();
}

void CDocumentRefresh::RequestFullRefresh() {
    m_Abort.Set();
    m_FullRefresh.Set();
}

void CDocumentRefresh::QueueFullRefresh() { m_FullRefresh.Set(); }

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

void CDocumentRefresh::AskForPass(EPass kind) {
    if (m_PassAsked[int(kind)].exchange(true)) return;  // one request builds the newest state
    // No windows: nothing to serve.
    if (!m_Source.postToUi([this, kind](IDocumentUi& ui) { BuildPass(kind, ui); })) m_PassAsked[int(kind)].store(false);
}

void CDocumentRefresh::BuildPass(EPass kind, IDocumentUi& ui) {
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
            if (m_Abort.IsSet()) return;  // the windows wait for the next full refresh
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
            if (m_Abort.IsSet()) return;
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
    m_PassReady.Set();
}

void CDocumentRefresh::PutBackUnserved(std::vector<S_WINDOWWORK>::const_iterator from,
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

void CDocumentRefresh::RunPass(S_PASSWORK& pass) {
    auto& windows = pass.windows;
    if (pass.kind == EPass::Full) {
        // A newer full refresh that abandons older work was asked for after this one was
        // built: its own pass follows. (One that only adds to it lets this one run first.)
        if (pass.ticket != m_FullRefreshTicket.load()) {
            if (m_Abort.IsSet()) {
                PutBackUnserved(windows.begin(), windows.end());
                return;
            }
        } else {
            m_Abort.Reset();
        }
    } else if (m_Abort.IsSet()) {
        PutBackUnserved(windows.begin(), windows.end());
        return;
    }
    S_REFRESHCONTEXT ctx;
    if (pass.kind == EPass::Reload) {
        ctx.gameData = m_Source.gameData();
        ctx.abort = &m_Abort;
    } else {
        ctx = m_Source.makeContext();
        ctx.abort = &m_Abort;
    }
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        // A window's question (a menu waiting for its data) does not wait for the whole pass.
        RunWorkerJobs();
        if (m_Abort.IsSet() || Stopping()) {
            PutBackUnserved(it, windows.end());
            return;
        }
        const WindowId window = it->window;
        if (AUTO::CSmartPtr<CTableTask> task = it->task) {
            task->Run(ctx, m_Source.descriptions);
            m_Source.postToUi([window, task](IDocumentUi& ui) { ui.TakeTaskOutput(window, task); });
            if (it->job) it->job->FollowTask(*task);
        }
        if (AUTO::CSmartPtr<CReloadJob> job = it->job) {
            job->Run(ctx.gameData, &m_Abort, m_Source.descriptions);
            m_Source.postToUi([window, job](IDocumentUi& ui) { ui.TakeReloadOutput(window, job); });
        }
    }
}

void CDocumentRefresh::RunReadyPasses() {
    for (;;) {
        if (Stopping()) return;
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

bool CDocumentRefresh::RunOnWorker(std::function<std::function<void()>()> job) {
    if (!job || !m_Source.hasWindows()) return false;
    {
        std::lock_guard lock(m_PassesLock);
        m_WorkerJobs.push_back(std::move(job));
    }
    m_WorkerJob.Set();
    return true;
}

void CDocumentRefresh::RunWorkerJobs() {
    for (;;) {
        if (Stopping()) return;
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
            m_Source.jobFailed(e.what());
        }
        if (done) m_Source.postToUi([done = std::move(done)](IDocumentUi&) { done(); });
    }
}

void CDocumentRefresh::ThreadProc() {
    for (;;) {
        const int i = CEvent::WaitForAny(
            {m_Source.shutdown, &m_Stop, &m_FullRefresh, &m_ViewUpdate, &m_TableReload, &m_WorkerJob, &m_PassReady});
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
                if (!m_Abort.IsSet()) AskForPass(EPass::Update);
                break;
            case 4:
                if (!m_Abort.IsSet()) AskForPass(EPass::Reload);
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
