/*
 * Runs a function on a worker thread and lets the owner poll or wait for its end. Start shares a
 * flag with the worker, which sets it as its last step; HasEnded reads that flag until Join
 * empties the handle.
 */
#include "client/foundation/ThreadWait.h"

#include "client/foundation/Log.h"
#include "platform/ThreadPriority.h"

CThreadHandle::~CThreadHandle() { Join(); }

void CThreadHandle::Start(std::function<void()> function, const QString& name, Priority priority) {
    Join();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The worker keeps its own reference to the flag, so it never has to touch the handle.
    m_ended = ended;
    m_thread = std::thread([ended, fn = std::move(function), name, priority] {
        if (priority == Priority::Idle) ThreadPriority::MakeCurrentIdle();
        try {
            fn();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("! Unhandled exception in %1: %2").arg(name, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            WriteLog(QStringLiteral("! Unhandled exception in %1").arg(name));
        }
        ended->store(true);
    });
}

bool CThreadHandle::HasEnded() const { return !m_ended || m_ended->load(); }

void CThreadHandle::Join() {
    if (m_thread.joinable()) m_thread.join();
    m_thread = std::thread();
    m_ended.reset();
}
