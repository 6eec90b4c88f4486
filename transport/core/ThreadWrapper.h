#pragma once
// Base of every receiving container: one thread that waits on a stop event
// and a trigger event with the container's own poll interval, and calls
// OnTrigger or OnTimer. A derived class calls Stop() in its destructor (the
// thread must not run its work on a half-destroyed object); the base
// destructor stops too, for classes that forget.
#include <QString>
#include <chrono>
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

    // Makes the container look for new items by itself every everyMs (0: only
    // when triggered). The schedule starts anew after every check, a
    // triggered one too; the time of the next check is told to the transport
    // for the game. Set before Start.
    void SetPeriodicCheck(const QString& game, uint32_t everyMs);
    uint32_t PeriodicCheckMs() const { return m_checkEveryMs; }
    // The periodic check; a triggered check unless a container does more.
    virtual void OnPeriodicCheck() { OnTrigger(); }

private:
    void ThreadProc();
    void ScheduleCheck();
    QString m_game;
    uint32_t m_checkEveryMs = 0;
    std::chrono::steady_clock::time_point m_nextCheck;
    CEvent m_stop = CEvent::ManualReset();
    CEvent m_trigger = CEvent::AutoReset();
    CEvent m_done = CEvent::ManualReset();
    std::thread m_thread;
};
