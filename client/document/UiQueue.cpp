#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <deque>
#include <mutex>

#include "client/document/DocumentServices.h"
#include "platform/Event.h"

namespace {

// One blocking call handed to the UI thread. Shared by the caller and the
// queued functor, so a caller that gives up leaves nothing dangling: the
// functor then finds the call cancelled and does not run it.
struct S_PENDINGCALL {
    std::mutex mutex;
    bool cancelled = false;
    bool started = false;
    const std::function<void()>* fn = nullptr;
    CEvent done = CEvent::ManualReset();
};

// The UI thread's end of the queue: the object the event loop wakes.
class CDispatchContext : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void RunOne() {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex);
            if (queue.empty()) return;
            fn = std::move(queue.front());
            queue.pop_front();
        }
        fn();
    }
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
};

class CQtUiDispatcher : public IUiDispatcher {
public:
    CQtUiDispatcher() : m_Context(new CDispatchContext) {}
    ~CQtUiDispatcher() override { delete m_Context; }

    bool Call(const std::function<void()>& fn, const std::vector<CEvent*>& abort) override {
        if (QThread::currentThread() == m_Context->thread()) {
            fn();
            return true;
        }
        auto call = std::make_shared<S_PENDINGCALL>();
        call->fn = &fn;
        Post([call] {
            {
                std::lock_guard lock(call->mutex);
                if (call->cancelled) return;
                call->started = true;
            }
            (*call->fn)();
            call->done.Set();
        });
        std::vector<CEvent*> events{&call->done};
        events.insert(events.end(), abort.begin(), abort.end());
        if (CEvent::WaitForAny(events) == 0) return true;
        {
            std::lock_guard lock(call->mutex);
            if (!call->started) {
                call->cancelled = true;
                return false;
            }
        }
        // Already running on the UI thread: it works on the caller's data, so wait for its end.
        call->done.Wait();
        return true;
    }

    // The work itself travels through a queue of ours under our own lock; the
    // event loop only carries the wake-up. So every hand-over between threads
    // is ordered by a lock this program owns, not only by the event queue.
    void Post(std::function<void()> fn) override {
        {
            std::lock_guard lock(m_Context->mutex);
            m_Context->queue.push_back(std::move(fn));
        }
        // Invoked by name: the wake-up carries no data of ours across the threads.
        QMetaObject::invokeMethod(m_Context, "RunOne", Qt::QueuedConnection);
    }

private:
    CDispatchContext* m_Context;
};

}  // namespace

std::unique_ptr<IUiDispatcher> CreateQtUiDispatcher() { return std::make_unique<CQtUiDispatcher>(); }

#include "UiDispatcher.moc"
