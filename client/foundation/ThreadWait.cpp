#include "client/foundation/ThreadWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <mutex>

#include "client/foundation/Log.h"
#include "platform/ThreadPriority.h"

CEvent g_ShutdownEvent = CEvent::ManualReset();

struct CThreadHandle::State {
    std::mutex mutex;
    bool ended = false;
    QAbstractEventDispatcher* waiter = nullptr;  // the dispatcher to wake when the function ends
};

CThreadHandle::~CThreadHandle() { Join(); }

void CThreadHandle::Start(std::function<void()> function, const QString& name, Priority priority) {
    Join();
    auto state = std::make_shared<State>();
    m_state = state;
    m_thread = std::thread([state, fn = std::move(function), name, priority] {
        if (priority == Priority::Idle) ThreadPriority::MakeCurrentIdle();
        try {
            fn();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("! Unhandled exception in %1: %2").arg(name, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            WriteLog(QStringLiteral("! Unhandled exception in %1").arg(name));
        }
        std::lock_guard lock(state->mutex);
        state->ended = true;
        if (state->waiter) state->waiter->wakeUp();
    });
}

bool CThreadHandle::HasEnded() const {
    if (!m_state) return true;
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

void CThreadHandle::Join() {
    if (m_thread.joinable()) m_thread.join();
    m_thread = std::thread();
    m_state.reset();
}

void WaitForThreadPumpingMessages(CThreadHandle* handle) {
    if (!handle || !handle->IsValid()) return;
    CThreadHandle::State& state = *handle->m_state;
    QAbstractEventDispatcher* dispatcher =
        QCoreApplication::instance() ? QAbstractEventDispatcher::instance(QThread::currentThread()) : nullptr;
    if (dispatcher) {
        {
            std::lock_guard lock(state.mutex);
            state.waiter = state.ended ? nullptr : dispatcher;
        }
        // A wake-up given before the first wait is kept by the dispatcher, so none is missed.
        while (!handle->HasEnded())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        std::lock_guard lock(state.mutex);
        state.waiter = nullptr;
    }
    handle->Join();
}
