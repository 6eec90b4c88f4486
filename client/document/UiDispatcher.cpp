#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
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
    CEvent done{false, true};
};

class CQtUiDispatcher : public IUiDispatcher {
public:
    CQtUiDispatcher() : m_Context(new QObject) {}
    ~CQtUiDispatcher() override { delete m_Context; }

    bool Call(const std::function<void()>& fn, const std::vector<CEvent*>& abort) override {
        if (QThread::currentThread() == m_Context->thread()) {
            fn();
            return true;
        }
        auto call = std::make_shared<S_PENDINGCALL>();
        call->fn = &fn;
        QMetaObject::invokeMethod(
            m_Context,
            [call] {
                {
                    std::lock_guard lock(call->mutex);
                    if (call->cancelled) return;
                    call->started = true;
                }
                (*call->fn)();
                call->done.Set();
            },
            Qt::QueuedConnection);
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

    void Post(std::function<void()> fn) override {
        QMetaObject::invokeMethod(m_Context, std::move(fn), Qt::QueuedConnection);
    }

private:
    QObject* m_Context;
};

}  // namespace

std::unique_ptr<IUiDispatcher> CreateQtUiDispatcher() { return std::make_unique<CQtUiDispatcher>(); }
