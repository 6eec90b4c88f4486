/*
 * Turns requests from views and windows into refresh passes that one thread runs in the
 * background. A request leaves an id in a locked set or a job in a queue and sets an event; the
 * thread loop wakes on it, builds the work of one pass, runs it view by view and posts the results
 * to the UI thread. Subscribers sit in a registry shared with the views' handles, whose lock
 * guards the back pointer to the scheduler as well. Work is built from copies, so no subscriber
 * function is called under that lock.
 */
#include "client/document/DocumentRefresh.h"

#include <utility>

#include "platform/ThreadPriority.h"

CDocumentRefresh::CDocumentRefresh(S_SOURCE source) : m_Source(std::move(source)) { m_Subscriptions->refresh = this; }

// The thread is joined before the members it uses go. Clearing the back pointer under the registry
// lock waits for a handle that is just passing on a request; handles that outlive this object then
// find null and do nothing.
CDocumentRefresh::~CDocumentRefresh() {
    Stop();
    std::lock_guard lock(m_Subscriptions->lock);
    m_Subscriptions->refresh = nullptr;
}

void CDocumentRefresh::Start(bool idle) {
    // The stop event is manual-reset and is not reset here, so once stopped the object cannot be
    // started again.
    if (m_Thread.joinable() || m_Stop.IsSet()) return;
    m_Thread = std::thread([this, idle] {
        // Below the user-interface thread either way: a new game's first refills of a large
        // turn otherwise take the processors from it and from the painter's helper threads.
        if (idle)
            ThreadPriority::MakeCurrentIdle();
        else
            ThreadPriority::LowerCurrent(ThreadPriority::kBelowNormal);
        ThreadProc();
    });
}

// Both events are set before the join: the abort event reaches the running task or job, the stop
// event ends the loop. A second call finds the thread no longer joinable and returns.
void CDocumentRefresh::Stop() {
    m_Abort.Set();
    m_Stop.Set();
    if (!m_Thread.joinable()) return;
    // Must come before the join, which invalidates the handle; a thread left at idle priority
    // could be kept from running to its end on a busy machine.
    ThreadPriority::LeaveIdle(m_Thread.native_handle());
    m_Thread.join();
}

// ---- subscriptions -------------------------------------------------------------------------

CDocumentRefresh::CSubscription::CSubscription(CSubscription&& other) noexcept
    : m_registry(std::move(other.m_registry)), m_id(std::exchange(other.m_id, 0)) {}

CDocumentRefresh::CSubscription& CDocumentRefresh::CSubscription::operator=(CSubscription&& other) noexcept {
    // Without this test a self-assignment would end the subscription it is meant to keep.
    if (this != &other) {
        End();
        m_registry = std::move(other.m_registry);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CDocumentRefresh::CSubscription::End() {
    // The registry may already be gone, in which case only the handle's own fields are cleared. A
    // moved-from handle holds no registry, so ending it does nothing.
    if (auto registry = m_registry.lock()) {
        std::lock_guard lock(registry->lock);
        registry->subscribers.erase(m_id);
    }
    m_registry.reset();
    m_id = 0;
}

void CDocumentRefresh::CSubscription::RequestUpdate() const {
    if (auto registry = m_registry.lock()) {
        // Held across the call so the scheduler cannot be destroyed meanwhile. The order is
        // registry lock first, then the set's lock; code that takes a set's lock must not ask for
        // the registry lock inside it.
        std::lock_guard lock(registry->lock);
        if (registry->refresh) registry->refresh->RequestViewUpdate(m_id);
    }
}

void CDocumentRefresh::CSubscription::RequestReload() const {
    if (auto registry = m_registry.lock()) {
        std::lock_guard lock(registry->lock);
        if (registry->refresh) registry->refresh->RequestTableReload(m_id);
    }
}

CDocumentRefresh::CSubscription CDocumentRefresh::Subscribe(S_SUBSCRIBER subscriber) {
    std::lock_guard lock(m_Subscriptions->lock);
    // Counting starts at 1, which leaves 0 for a handle without a subscription. Rising ids also
    // make the map's order the order of subscribing.
    const SubscriptionId id = ++m_Subscriptions->last;
    m_Subscriptions->subscribers.emplace(id, std::move(subscriber));
    return CSubscription(m_Subscriptions, id);
}

void CDocumentRefresh::SetOrder(std::vector<SubscriptionId> frontFirst) {
    std::lock_guard lock(m_Subscriptions->lock);
    m_Subscriptions->order = std::move(frontFirst);
}

std::vector<std::pair<SubscriptionId, CDocumentRefresh::S_SUBSCRIBER>> CDocumentRefresh::OrderedSubscribers() const {
    std::vector<std::pair<SubscriptionId, S_SUBSCRIBER>> out;
    std::lock_guard lock(m_Subscriptions->lock);
    const auto& subscribers = m_Subscriptions->subscribers;
    std::set<SubscriptionId> placed;
    // Ids without a subscriber and repeated ids are skipped. With subscribers 1, 2, 3, 5 and the
    // order 5, 2, 5, 9 the result is 5, 2, 1, 3.
    for (SubscriptionId id : m_Subscriptions->order)
        if (auto it = subscribers.find(id); it != subscribers.end() && placed.insert(id).second)
            out.emplace_back(id, it->second);
    for (const auto& [id, subscriber] : subscribers)
        if (!placed.count(id)) out.emplace_back(id, subscriber);
    return out;
}

bool CDocumentRefresh::FindSubscriber(SubscriptionId subscription, S_SUBSCRIBER& out) const {
    std::lock_guard lock(m_Subscriptions->lock);
    auto it = m_Subscriptions->subscribers.find(subscription);
    if (it == m_Subscriptions->subscribers.end()) return false;
    out = it->second;
    return true;
}

// ---- requests --------------------------------------------------------------------------------

void CDocumentRefresh::RequestViewUpdate(SubscriptionId subscription) {
    {
        CObjectLock lock(&m_ViewsToUpdate);
        // Inserted before the event is set; the other way round the thread could wake, find the
        // set empty and leave this id waiting. Repeated requests for one view collapse into one
        // entry.
        m_ViewsToUpdate.Value().insert(subscription);
    }
    m_ViewUpdate.Set();
}

void CDocumentRefresh::RequestTableReload(SubscriptionId subscription) {
    {
        CObjectLock lock(&m_TablesToReload);
        m_TablesToReload.Value().insert(subscription);
    }
    m_TableReload.Set();
}

void CDocumentRefresh::RequestFullRefresh() {
    // Abort has to come first. Set after the refresh event, it could hit the new full pass just
    // after that pass had reset it, and no further full pass would be pending.
    m_Abort.Set();
    m_FullRefresh.Set();
}

void CDocumentRefresh::QueueFullRefresh() { m_FullRefresh.Set(); }

namespace {

// Takes the subscription out of the set; true when it was in it.
bool TakeOut(CLockedValue<std::set<SubscriptionId>>& set, SubscriptionId subscription) {
    CObjectLock lock(&set);
    return set.Value().erase(subscription) != 0;
}

template <class T>
AUTO::CSmartPtr<T> Make(const std::function<AUTO::CSmartPtr<T>()>& make) {
    return make ? make() : AUTO::CSmartPtr<T>();
}

// Delivers a result to its view on the UI thread, while the view is subscribed.
template <class T>
std::function<void(IDocumentUi&)> Delivery(
    std::weak_ptr<CDocumentRefresh::S_SUBSCRIPTIONS> registry, SubscriptionId subscription, AUTO::CSmartPtr<T> result,
    std::function<void(const AUTO::CSmartPtr<T>&)> CDocumentRefresh::S_SUBSCRIBER::*take) {
    // The weak reference keeps a queued delivery from prolonging the registry's life, and the
    // lookup happens on delivery, so a subscription ended in the meantime gets nothing.
    return [registry = std::move(registry), subscription, result = std::move(result), take](IDocumentUi&) {
        std::function<void(const AUTO::CSmartPtr<T>&)> taker;
        if (auto shared = registry.lock()) {
            std::lock_guard lock(shared->lock);
            auto it = shared->subscribers.find(subscription);
            if (it != shared->subscribers.end()) taker = it->second.*take;
        }
        // Called outside the lock: the view may subscribe, or close windows that end theirs.
        if (taker) taker(result);
    };
}

}  // namespace

// ---- passes ----------------------------------------------------------------------------------

CDocumentRefresh::PassWork CDocumentRefresh::BuildPass(EPass kind) {
    PassWork work;
    switch (kind) {
        case EPass::Full:
            for (const auto& [id, subscriber] : OrderedSubscribers()) {
                S_VIEWWORK view;
                view.subscription = id;
                view.task = Make(subscriber.makeTask);
                // A view that makes no task has no part in a full pass, and its waiting requests
                // stay in the sets.
                if (!view.task) continue;
                view.waitedForUpdate = TakeOut(m_ViewsToUpdate, id);
                view.waitedForReload = TakeOut(m_TablesToReload, id);
                view.job = Make(subscriber.makeJob);
                work.push_back(std::move(view));
            }
            break;
        case EPass::Update: {
            std::set<SubscriptionId> waiting;
            {
                CObjectLock lock(&m_ViewsToUpdate);
                // The whole set is taken before any task is made, so a request arriving during the
                // pass lands in the emptied set and brings another pass.
                waiting.swap(m_ViewsToUpdate.Value());
            }
            for (SubscriptionId id : waiting) {
                S_SUBSCRIBER subscriber;
                if (!FindSubscriber(id, subscriber)) continue;  // the view went
                S_VIEWWORK view;
                view.subscription = id;
                view.task = Make(subscriber.makeTask);
                if (!view.task) continue;
                view.waitedForUpdate = true;
                // The job made below serves a waiting reload too: a view that asked for both is
                // done in this pass, and the later reload pass no longer finds it.
                view.waitedForReload = TakeOut(m_TablesToReload, id);
                view.job = Make(subscriber.makeJob);
                work.push_back(std::move(view));
            }
            break;
        }
        case EPass::Reload: {
            std::set<SubscriptionId> waiting;
            {
                CObjectLock lock(&m_TablesToReload);
                waiting.swap(m_TablesToReload.Value());
            }
            for (SubscriptionId id : waiting) {
                S_SUBSCRIBER subscriber;
                if (!FindSubscriber(id, subscriber)) continue;
                S_VIEWWORK view;
                view.subscription = id;
                view.waitedForReload = true;
                view.job = Make(subscriber.makeJob);
                if (view.job) work.push_back(std::move(view));
            }
            break;
        }
    }
    return work;
}

// Only the sets are refilled, no event is set. After an abort the ids wait for the next full pass,
// which takes them out again; views that were not waiting have both flags false and are not added.
void CDocumentRefresh::PutBackUnserved(PassWork::const_iterator from, PassWork::const_iterator to) {
    for (auto it = from; it != to; ++it) {
        if (it->waitedForUpdate) {
            CObjectLock lock(&m_ViewsToUpdate);
            m_ViewsToUpdate.Value().insert(it->subscription);
        }
        if (it->waitedForReload) {
            CObjectLock lock(&m_TablesToReload);
            m_TablesToReload.Value().insert(it->subscription);
        }
    }
}

void CDocumentRefresh::RunPass(EPass kind, PassWork& work) {
    S_REFRESHCONTEXT ctx;
    if (kind == EPass::Reload) {
        // A reload pass has no tasks, so the turn data is all it fills in besides the abort event.
        ctx.gameData = m_Source.gameData();
    } else {
        ctx = m_Source.makeContext();
    }
    ctx.abort = &m_Abort;
    const std::weak_ptr<S_SUBSCRIPTIONS> registry = m_Subscriptions;
    for (auto it = work.begin(); it != work.end(); ++it) {
        // A window's question (a menu waiting for its data) does not wait for the whole pass.
        RunWorkerJobs();
        if (m_Abort.IsSet() || Stopping()) {
            // The view at the iterator has not run yet and goes back too: an abort during the
            // first of three views returns the second and third, as far as they had been waiting.
            PutBackUnserved(it, work.end());
            return;
        }
        if (AUTO::CSmartPtr<CTableTask> task = it->task) {
            task->Run(ctx, m_Source.descriptions);
            m_Source.postToUi(Delivery(registry, it->subscription, task, &S_SUBSCRIBER::takeTask));
            // Comes after the task's run and before the job's, so the job follows the table just
            // refilled. In a reload pass there is no task and this is skipped.
            if (it->job) it->job->FollowTask(*task);
        }
        if (AUTO::CSmartPtr<CReloadJob> job = it->job) {
            job->Run(ctx.gameData, &m_Abort, m_Source.descriptions);
            m_Source.postToUi(Delivery(registry, it->subscription, job, &S_SUBSCRIBER::takeJob));
        }
    }
}

bool CDocumentRefresh::RunOnWorker(std::function<std::function<void()>()> job) {
    if (!job || !m_Source.hasWindows()) return false;
    {
        std::lock_guard lock(m_JobsLock);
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
            // Released before the job runs, so windows, or the job itself, can queue more work
            // meanwhile.
            std::lock_guard lock(m_JobsLock);
            if (m_WorkerJobs.empty()) return;
            job = std::move(m_WorkerJobs.front());
            m_WorkerJobs.pop_front();
        }
        std::function<void()> done;
        // An exception leaving the thread's function would end the program. After a failure the
        // completion stays empty and nothing is posted.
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
        // The result is an index into this list, and the tests below depend on its order.
        const int i = CEvent::WaitForAny(
            {m_Source.shutdown, &m_Stop, &m_FullRefresh, &m_ViewUpdate, &m_TableReload, &m_WorkerJob});
        if (i == 0 || i == 1) return;
        if (i == 5) {
            // Jobs may already have been run between the views of a pass; the queue is then empty
            // and this returns at once.
            RunWorkerJobs();
            continue;
        }
        const EPass kind = i == 2 ? EPass::Full : i == 3 ? EPass::Update : EPass::Reload;
        // Without windows nothing is served: what waits stays waiting.
        if (!m_Source.hasWindows()) continue;
        // Only a full pass clears the abort event, and does so before building its work. Until
        // then update and reload wake-ups are used up without touching the sets, so the ids in
        // them are still there for the full pass.
        if (kind == EPass::Full)
            m_Abort.Reset();  // a refresh asked for later aborts this one again
        else if (m_Abort.IsSet())
            continue;  // the views wait for the next full refresh
        PassWork work = BuildPass(kind);
        RunPass(kind, work);
    }
}
