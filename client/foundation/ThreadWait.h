#pragma once
// Worker threads owned by the object that started them.
//
// CThreadHandle owns one std::thread and knows when its function has ended.
// Its owner stops the worker (its stop event) and joins it with Join(), or the
// destructor joins it. No worker ever waits for the user-interface thread
// (results are queued to it), so the UI thread joins a worker plainly.
//
//     m_stopEvent.Set();
//     m_worker.Join();   // m_worker is now empty
//
// Threads: a handle is started, joined and destroyed on one thread (the
// owner's); the worker itself only runs its function. Exceptions that escape
// the function are caught and written to the program log.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Event.h"

class CThreadHandle {
public:
    enum class Priority { Normal, Idle };

    CThreadHandle() = default;
    // Joins a thread that is still running.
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
    // Waits for the thread to end and joins it; the handle becomes empty.
    void Join();

private:
    std::shared_ptr<std::atomic<bool>> m_ended;
    std::thread m_thread;
};
