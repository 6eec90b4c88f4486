#include <QCoreApplication>
#include <QObject>
#include <deque>
#include <mutex>

#include "client/document/DocumentServices.h"

namespace {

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

class CQtUiQueue : public IUiQueue {
public:
    CQtUiQueue() : m_Context(new CDispatchContext) {}
    ~CQtUiQueue() override { delete m_Context; }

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

std::unique_ptr<IUiQueue> CreateQtUiQueue() { return std::make_unique<CQtUiQueue>(); }

#include "UiQueue.moc"
