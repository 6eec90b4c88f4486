/*
 * Runs four loops, each on its own thread: making due turns, receiving mail, mailing the daily
 * logs and calling the maintenance function. Start stores the parts before it launches the loops,
 * which read them without a lock; Stop raises one flag, wakes the loops, joins them and only then
 * drops the parts. The loops sleep on one shared condition variable, so a stop cuts a sleep short,
 * while a pass already under way is finished first. A standard exception from a pass is logged and
 * its loop goes on.
 */
#include "server/host/HostWorkers.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>

#include "server/host/HostConfig.h"
#include "server/host/HostMailQueue.h"
#include "server/host/MailIntake.h"
#include "server/manager/GamesManager.h"

namespace KORBAST_HOST {

namespace {
int SecondsOfDayNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}
}  // namespace

HostWorkers::~HostWorkers() { Stop(); }

void HostWorkers::Start(Work work) {
    m_work = std::move(work);
    {
        std::lock_guard lock(m_stopLock);
        m_stopping = false;
    }
    m_threads.emplace_back([this] { SchedulerLoop(); });
    m_threads.emplace_back([this] { MailLoop(); });
    m_threads.emplace_back([this] { DailyLoop(); });
    m_threads.emplace_back([this] { MaintenanceLoop(); });
}

void HostWorkers::Stop() {
    {
        std::lock_guard lock(m_stopLock);
        // Set under the lock the waiters hold while they test it, so no loop can test the flag,
        // miss the signal and sleep on.
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
    m_work = Work{};
}

// Before 00:01 the run is still today's, from 00:01:00 on it is tomorrow's: 59 gives 1, 60 gives
// 86400, and 86399 gives 61.
int64_t HostWorkers::SecondsToDailyRun(int secondsOfDay) {
    constexpr int kRunAt = 60;  // 00:01
    return secondsOfDay < kRunAt ? kRunAt - secondsOfDay : 86400 - secondsOfDay + kRunAt;
}

// True means the loop must end. A wait of 0 seconds just tests the flag.
bool HostWorkers::WaitStop(int64_t seconds) {
    std::unique_lock lock(m_stopLock);
    return m_stopSignal.wait_for(lock, std::chrono::seconds(std::max<int64_t>(seconds, 0)),
                                 [this] { return m_stopping; });
}

bool HostWorkers::WaitSchedulerTurn(int64_t seconds) {
    std::unique_lock lock(m_stopLock);
    m_stopSignal.wait_for(lock, std::chrono::seconds(std::max<int64_t>(seconds, 0)),
                          [this] { return m_stopping || m_wakeScheduler; });
    // The flag stays set until a wait consumes it here, so a wake that arrives during a pass
    // shortens the next wait instead of being lost.
    m_wakeScheduler = false;
    return m_stopping;
}

void HostWorkers::WakeScheduler() {
    {
        std::lock_guard lock(m_stopLock);
        m_wakeScheduler = true;
    }
    m_stopSignal.notify_all();
}

void HostWorkers::SchedulerLoop() {
    while (!WaitStop(0)) {
        std::string name;
        uint32_t seconds = 60;
        try {
            seconds = m_work.manager->Turns().NextDueGame(name);
            if (!name.empty() && seconds == 0 && m_work.mailQueue && m_work.mailQueue->DeliveryFailed()) {
                // The turn's reports could not reach the players: the turn
                // waits until mail goes out again (the queue wakes the
                // scheduler then), and the queue tries again now.
                m_work.log("Turns making in game \"" + name +
                           "\" is cancelled owning to failure in delivering system.\n");
                // If mail goes out again, the host's callback wakes the scheduler before the 60
                // seconds are over.
                m_work.mailQueue->Retry();
                seconds = 60;
            } else if (!name.empty() && seconds == 0) {
                if (m_work.manager->Turns().PrepareDueTurn(name)) {
                    int32_t turn = 0;
                    const int32_t id = m_work.manager->Table().OpenGame(name);
                    m_work.manager->Turns().MakeTurn(id, turn);
                    // The owner learns of the turn without asking.
                    m_work.turnMade(id);
                }
                // A game that stays due after a failed turn is tried again a little later.
                seconds = 1;
            }
        } catch (const std::exception& e) {
            m_work.log(std::string("! Unhandled exception in the turn scheduler: ") + e.what() + "\n");
        }
        if (WaitSchedulerTurn(std::clamp<int64_t>(seconds, 1, 60))) return;
    }
}

void HostWorkers::MailLoop() {
    for (;;) {
        try {
            m_work.intake->ScanDropFolderOnce();
            m_work.intake->PollMailboxOnce();
        } catch (const std::exception& e) {
            m_work.log(std::string("! Unhandled exception in the mail receiver: ") + e.what() + "\n");
        }
        // The pause is 5 seconds at most: a mailbox interval of 2 gives 2, one of 60 gives 5.
        if (WaitStop(m_work.config->pop3.server.empty() ? 5 : std::min(5, m_work.config->pop3.intervalSeconds))) return;
    }
}

void HostWorkers::DailyLoop() {
    // The wait is worked out from the clock each round, so the length of a run does not shift the
    // next one.
    while (!WaitStop(SecondsToDailyRun(SecondsOfDayNow()))) {
        try {
            m_work.manager->Queries().MailTurnsLog(m_work.config->reportsAddress.c_str());
            m_work.manager->Queries().MailZombiesLog();
        } catch (const std::exception& e) {
            m_work.log(std::string("! Unhandled exception in the daily logs: ") + e.what() + "\n");
        }
    }
}

void HostWorkers::MaintenanceLoop() {
    while (!WaitStop(60)) {
        try {
            m_work.maintain();
        } catch (const std::exception& e) {
            m_work.log(std::string("! Unhandled exception in the maintenance worker: ") + e.what() + "\n");
        }
    }
}

}  // namespace KORBAST_HOST
