#pragma once
// Base of every receiving container: one thread that waits on a stop event
// and a trigger event with the container's own poll interval, and calls
// OnTrigger or OnTimer. A derived class calls Stop() in its destructor (the
// thread must not run its work on a half-destroyed object); the base
// destructor stops too, for classes that forget.
#include <cstdint>
#include <thread>

#include "platform/Event.h"

class CThreadWrapper {
public:
    CThreadWrapper() = default;
    virtual ~CThreadWrapper();
    CThreadWrapper(const CThreadWrapper&) = delete;
    CThreadWrapper& operator=(const CThreadWrapper&) = delete;

    // Milliseconds to wait for a trigger before OnTimer; asked before every wait.
    virtual uint32_t GetPollInterval() { return INFINITE_WAIT; }
    virtual void OnTimer() = 0;
    virtual void OnTrigger() = 0;

    // Starts the thread once; false when it runs already.
    bool Start();
    bool IsRunning() const { return m_thread.joinable(); }
    void Trigger() { m_trigger.Set(); }
    // Sets the stop event and waits up to timeoutMs for the thread. False when
    // the thread did not end in time: it is then left running, and the object
    // must not be destroyed (its owner keeps it for the rest of the process).
    bool Stop(uint32_t timeoutMs = 30000);
    // Called by Stop right after the stop event is set, on the stopping
    // thread: a container ends blocking calls of its worker here.
    virtual void OnStopRequested() {}
    // Set while the container is asked to stop: long work checks it between steps.
    CEvent& StopEvent() { return m_stop; }

private:
    void ThreadProc();
    CEvent m_stop = CEvent::ManualReset();
    CEvent m_trigger = CEvent::AutoReset();
    CEvent m_done = CEvent::ManualReset();
    std::thread m_thread;
};
