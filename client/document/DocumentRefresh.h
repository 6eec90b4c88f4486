#pragma once
// CDocumentRefresh: when and how a game's windows get their tables, owned by
// the game's document. Views ask for an update of their own table, a reload of
// their table's rows or a full refresh of every window; windows ask for one
// job at a time on the worker (RunOnWorker). One load and update thread serves
// all of it and never calls into the windows: when a pass is due it posts a
// request to the UI thread, which collects the whole work of the pass (each
// window's table task and reload job, front frames first) and leaves it here;
// the thread runs the work and posts every result back. It waits only on its
// own events, so a busy UI thread delays a pass but never holds the thread,
// and a stop ends it at once.
//
// Any thread may ask; the thread is started and stopped by the document.
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/ObjectLock.h"
#include "platform/Event.h"

class CDocumentRefresh {
public:
    // What the scheduler takes from its document.
    struct S_SOURCE {
        // Set when the program goes down: every wait ends.
        CEvent* shutdown = nullptr;
        // Whether the document has windows (and a way to reach the UI thread).
        std::function<bool()> hasWindows;
        // Queues fn for the UI thread with the document's windows; false (nothing
        // queued) when the document has no windows.
        std::function<bool(std::function<void(IDocumentUi&)>)> postToUi;
        // The context of a full or update pass: the turn data, the shown key and
        // selection, the race colours (its abort event is filled in here).
        std::function<S_REFRESHCONTEXT()> makeContext;
        // The turn data alone, for a reload pass.
        std::function<AUTO::CSmartPtr<CGameDBRegistry>()> gameData;
        // Handed to every task and job.
        IDescriptionsAccess* descriptions = nullptr;
        // A job of RunOnWorker threw.
        std::function<void(const char* what)> jobFailed;
    };

    explicit CDocumentRefresh(S_SOURCE source);
    ~CDocumentRefresh();
    CDocumentRefresh(const CDocumentRefresh&) = delete;
    CDocumentRefresh& operator=(const CDocumentRefresh&) = delete;

    // Starts the load and update thread (idle or normal priority); once only.
    void Start(bool idle);
    // Abandons the work under way and ends the thread within bounded time.
    void Stop();

    // The window's first table is filled again on the next update pass.
    void RequestViewUpdate(WindowId window);
    // The window's reload job runs on the next reload pass.
    void RequestTableReload(WindowId window);
    // Abandons the pass under way; every window's tables are filled again.
    void RequestFullRefresh();
    // A full pass after the one under way, which is kept (orders were added: the
    // figures change, what the windows show stays valid until then).
    void QueueFullRefresh();
    // See CZELKDoc::RunOnWorker.
    bool RunOnWorker(std::function<std::function<void()>()> job);

    // Set while the work under way is abandoned (the tasks test it between rows).
    CEvent& AbortEvent() { return m_Abort; }

    // What is waiting (for the tests of the scheduling).
    std::set<WindowId> ViewsWaiting() const { return m_ViewsToUpdate.Get(); }
    std::set<WindowId> TablesWaiting() const { return m_TablesToReload.Get(); }
    bool FullRefreshPending() const { return m_FullRefresh.IsSet(); }

    // One window's part of a pass, made on the UI thread.
    struct S_WINDOWWORK {
        WindowId window = 0;
        AUTO::CSmartPtr<CTableTask> task;  // null: a reload alone
        AUTO::CSmartPtr<CReloadJob> job;   // null: the window put none
        bool waitedForUpdate = false;      // taken out of the waiting views
        bool waitedForReload = false;      // taken out of the waiting tables
    };

private:
    enum class EPass { Full = 0, Update = 1, Reload = 2 };
    struct S_PASSWORK {
        EPass kind = EPass::Full;
        uint64_t ticket = 0;  // a full refresh's number: an older one is dropped
        std::vector<S_WINDOWWORK> windows;
    };

    void ThreadProc();
    // Asks the UI thread (at most once until it ran) to build a pass of the kind.
    void AskForPass(EPass kind);
    // UI thread: builds the pass from the windows and leaves it for the load thread.
    void BuildPass(EPass kind, IDocumentUi& ui);
    // Load thread: runs the passes the UI thread left, posting each result back.
    void RunReadyPasses();
    void RunPass(S_PASSWORK& pass);
    void RunWorkerJobs();
    // Windows of a pass not served are put back into the sets they were taken from.
    void PutBackUnserved(std::vector<S_WINDOWWORK>::const_iterator from, std::vector<S_WINDOWWORK>::const_iterator to);
    bool Stopping() const { return m_Stop.IsSet() || m_Source.shutdown->IsSet(); }

    S_SOURCE m_Source;
    CEvent m_Stop = CEvent::ManualReset();
    CEvent m_FullRefresh = CEvent::AutoReset();
    CEvent m_Abort = CEvent::ManualReset();
    CEvent m_ViewUpdate = CEvent::AutoReset();
    CEvent m_TableReload = CEvent::AutoReset();
    CLockedValue<std::set<WindowId>> m_ViewsToUpdate;
    CLockedValue<std::set<WindowId>> m_TablesToReload;
    // Passes built by the UI thread and the windows' jobs, waiting for the load thread.
    std::mutex m_PassesLock;
    std::deque<S_PASSWORK> m_ReadyPasses;
    std::deque<std::function<std::function<void()>()>> m_WorkerJobs;
    CEvent m_PassReady = CEvent::AutoReset();
    CEvent m_WorkerJob = CEvent::AutoReset();
    std::atomic<uint64_t> m_FullRefreshTicket{0};
    std::atomic<bool> m_PassAsked[3] = {false, false, false};
    std::thread m_Thread;
};
