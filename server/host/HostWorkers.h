#pragma once
// The host's worker threads: the turn scheduler, the mail receiver, the daily
// log mailing and the maintenance worker. Start runs them over the running
// host's parts; Stop (and the destructor) ends and joins them in bounded
// time. WakeScheduler may be called from any thread at any time.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VORLAX_KERNEL {
class GamesManager;
}

namespace KORBAST_HOST {

class HostMailQueue;
class MailIntake;
class HostConfig;

class HostWorkers {
public:
    // What the workers work on; everything must outlive Stop.
    struct Work {
        const HostConfig* config = nullptr;
        VORLAX_KERNEL::GamesManager* manager = nullptr;
        HostMailQueue* mailQueue = nullptr;
        MailIntake* intake = nullptr;
        // A turn the scheduler made, by the game's handle.
        std::function<void(int32_t id)> turnMade;
        // One pass of the maintenance worker.
        std::function<void()> maintain;
        std::function<void(const std::string&)> log;
    };

    HostWorkers() = default;
    ~HostWorkers();
    HostWorkers(const HostWorkers&) = delete;
    HostWorkers& operator=(const HostWorkers&) = delete;

    void Start(Work work);
    void Stop();
    // Lets the turn scheduler look at the games again now (a game's schedule
    // changed, or its races all sent their orders).
    void WakeScheduler();

    // Seconds to wait from a local time of day until the next 00:01.
    static int64_t SecondsToDailyRun(int secondsOfDay);

private:
    void SchedulerLoop();
    void MailLoop();
    void DailyLoop();
    void MaintenanceLoop();
    bool WaitStop(int64_t seconds);
    // Waits like WaitStop but also ends early on WakeScheduler.
    bool WaitSchedulerTurn(int64_t seconds);

    Work m_work;
    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    bool m_wakeScheduler = false;
    std::vector<std::thread> m_threads;
};

}  // namespace KORBAST_HOST
