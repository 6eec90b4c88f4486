#pragma once
// CDocumentRefresh: when and how a game's views get their tables, owned by
// the game's document. Each view that shows a table subscribes what its next
// refill and view pass are made from (S_SUBSCRIBER) and holds the subscription
// while it lives; the window host tells which subscriptions are in front. A
// view asks for an update of its own table or a reload of its table's rows,
// anyone for a full refresh of every view; windows ask for one job at a time
// on the worker (RunOnWorker). One load and update thread serves all of it:
// it makes each pass's work from the subscriptions itself (front ones first),
// runs it and posts every view its result. It never calls into the windows
// and never waits on the UI thread, so a busy UI thread delays the results
// but never holds the thread, and a stop ends it at once.
//
// Any thread may ask; the thread is started and stopped by the document.
#include <deque>
#include <functional>
#include <map>
#include <memory>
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
        // The application's table settings, which outlive the refresh, for the views
        // that subscribe (their custom columns); null without an application.
        CTableSettings* tables = nullptr;
    };

    explicit CDocumentRefresh(S_SOURCE source);
    ~CDocumentRefresh();
    CDocumentRefresh(const CDocumentRefresh&) = delete;
    CDocumentRefresh& operator=(const CDocumentRefresh&) = delete;

    // Starts the load and update thread (idle or below-normal priority); once only.
    void Start(bool idle);
    // Abandons the work under way and ends the thread within bounded time.
    void Stop();

    // What a view subscribes. makeTask and makeJob run on the load thread and
    // reach nothing of the view but what it published for them (the view may
    // go while they run); a null function or result means none. takeTask and
    // takeJob run on the UI thread, only while the subscription lasts.
    struct S_SUBSCRIBER {
        std::function<AUTO::CSmartPtr<CTableTask>()> makeTask;
        std::function<AUTO::CSmartPtr<CReloadJob>()> makeJob;
        std::function<void(const AUTO::CSmartPtr<CTableTask>&)> takeTask;
        std::function<void(const AUTO::CSmartPtr<CReloadJob>&)> takeJob;
    };
    struct S_SUBSCRIPTIONS;

    // A view's hold on its subscription: it ends when the holder goes (or is
    // given another), after which no result reaches the view. It may outlive
    // the refresh. Asking goes through it; UI thread.
    class CSubscription {
    public:
        CSubscription() = default;
        CSubscription(CSubscription&& other) noexcept;
        CSubscription& operator=(CSubscription&& other) noexcept;
        ~CSubscription() { End(); }
        SubscriptionId Id() const { return m_id; }
        // The view's table is filled again, with its view pass, on the next update pass.
        void RequestUpdate() const;
        // The view's view pass alone runs on the next reload pass.
        void RequestReload() const;

    private:
        friend class CDocumentRefresh;
        CSubscription(std::weak_ptr<S_SUBSCRIPTIONS> registry, SubscriptionId id)
            : m_registry(std::move(registry)), m_id(id) {}
        void End();
        std::weak_ptr<S_SUBSCRIPTIONS> m_registry;
        SubscriptionId m_id = 0;
    };

    // Subscribes a view; its id is new (never one given before). UI thread.
    CSubscription Subscribe(S_SUBSCRIBER subscriber);
    // The table settings a subscribing view edits its custom columns in; null: none.
    CTableSettings* TableSettings() const { return m_Source.tables; }
    // The window host's order of the views, front first: a full pass serves
    // them in this order, then the subscriptions it does not name, oldest first.
    void SetOrder(std::vector<SubscriptionId> frontFirst);

    // The subscription's first table is filled again on the next update pass.
    void RequestViewUpdate(SubscriptionId subscription);
    // The subscription's reload job runs on the next reload pass.
    void RequestTableReload(SubscriptionId subscription);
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
    std::set<SubscriptionId> ViewsWaiting() const { return m_ViewsToUpdate.Get(); }
    std::set<SubscriptionId> TablesWaiting() const { return m_TablesToReload.Get(); }
    bool FullRefreshPending() const { return m_FullRefresh.IsSet(); }

    // The views subscribed now and the host's order (shared with the subscriptions).
    struct S_SUBSCRIPTIONS {
        std::mutex lock;
        CDocumentRefresh* refresh = nullptr;  // null once the refresh went
        SubscriptionId last = 0;
        std::map<SubscriptionId, S_SUBSCRIBER> subscribers;
        std::vector<SubscriptionId> order;
    };

private:
    enum class EPass { Full, Update, Reload };
    // One view's part of a pass.
    struct S_VIEWWORK {
        SubscriptionId subscription = 0;
        AUTO::CSmartPtr<CTableTask> task;  // null: a reload alone
        AUTO::CSmartPtr<CReloadJob> job;   // null: the view has none
        bool waitedForUpdate = false;      // taken out of the waiting views
        bool waitedForReload = false;      // taken out of the waiting tables
    };
    using PassWork = std::vector<S_VIEWWORK>;

    void ThreadProc();
    // Makes the work of a pass of the kind from the subscriptions.
    PassWork BuildPass(EPass kind);
    // Runs the work, posting each result to its view.
    void RunPass(EPass kind, PassWork& work);
    void RunWorkerJobs();
    // Views of a pass not served are put back into the sets they were taken from.
    void PutBackUnserved(PassWork::const_iterator from, PassWork::const_iterator to);
    bool Stopping() const { return m_Stop.IsSet() || m_Source.shutdown->IsSet(); }
    // The subscribers, front first (copies: they are called outside the lock).
    std::vector<std::pair<SubscriptionId, S_SUBSCRIBER>> OrderedSubscribers() const;
    bool FindSubscriber(SubscriptionId subscription, S_SUBSCRIBER& out) const;

    S_SOURCE m_Source;
    CEvent m_Stop = CEvent::ManualReset();
    CEvent m_FullRefresh = CEvent::AutoReset();
    CEvent m_Abort = CEvent::ManualReset();
    CEvent m_ViewUpdate = CEvent::AutoReset();
    CEvent m_TableReload = CEvent::AutoReset();
    CLockedValue<std::set<SubscriptionId>> m_ViewsToUpdate;
    CLockedValue<std::set<SubscriptionId>> m_TablesToReload;
    const std::shared_ptr<S_SUBSCRIPTIONS> m_Subscriptions = std::make_shared<S_SUBSCRIPTIONS>();
    // The windows' jobs, waiting for the load thread.
    std::mutex m_JobsLock;
    std::deque<std::function<std::function<void()>()>> m_WorkerJobs;
    CEvent m_WorkerJob = CEvent::AutoReset();
    std::thread m_Thread;
};

// A view that takes part in the document's passes: the window host subscribes
// every one it finds in the game's windows (a view with a document of its own
// may have subscribed already). UI thread.
class IRefreshSubscriber {
public:
    virtual ~IRefreshSubscriber() = default;
    // Subscribes the view to the refresh unless it already is; answers its subscription's id.
    virtual SubscriptionId SubscribeTo(CDocumentRefresh& refresh) = 0;
};
