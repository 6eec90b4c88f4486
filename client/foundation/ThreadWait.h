#pragma once
// Worker threads that a window can stop without freezing the user interface.
//
// CThreadHandle owns one std::thread and knows when its function has ended.
// WaitForThreadPumpingMessages is how every window (and the application)
// joins a worker on the user-interface thread: it keeps handling that thread's
// events while it waits, so a worker that makes blocking calls into the UI
// thread (Qt::BlockingQueuedConnection, a queued call it waits for) finishes
// instead of deadlocking. A quit requested meanwhile (QCoreApplication::exit)
// is not lost: it ends the application's loop once control returns there.
//
//     m_stopEvent.Set();
//     WaitForThreadPumpingMessages(&m_worker);   // m_worker is now empty
//
// Threads: a handle is started, waited for and destroyed on one thread (the
// owner's); the worker itself only runs its function. Exceptions that escape
// the function are caught and written to the program log.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Event.h"

// The program-wide shutdown event (manual reset): set when the main window
// closes. Long-running workers wait on it first, beside their own stop event.
extern CEvent g_ShutdownEvent;

class CThreadHandle {
public:
    enum class Priority { Normal, Idle };

    CThreadHandle() = default;
    // Joins a thread that is still running (without handling events): owners
    // wait with WaitForThreadPumpingMessages before they let a handle go.
    ~CThreadHandle();
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;

    // Starts the function on a new thread; a handle that holds a thread joins it first.
    // name: used in the log line of an escaped exception.
    void Start(std::function<void()> function, const QString& name = {}, Priority priority = Priority::Normal);
    // True while the handle holds a thread (running or ended, not yet joined).
    bool IsValid() const { return m_thread.joinable(); }
    // True once the thread's function has returned (also true for an empty handle).
    bool HasEnded() const;
    // Joins without handling events; the handle becomes empty.
    void Join();

private:
    friend void WaitForThreadPumpingMessages(CThreadHandle* handle);
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Nothing for a null or empty handle. Otherwise handles the calling thread's
// events until the thread has ended, then joins it and empties the handle.
// Without an event loop on the calling thread (no application object) it
// simply joins.
void WaitForThreadPumpingMessages(CThreadHandle* handle);
