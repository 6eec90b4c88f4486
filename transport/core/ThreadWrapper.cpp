/*
 * Runs a container's work on one thread that sleeps until it is stopped, triggered or out of time.
 * Each round of ThreadProc picks the shorter of the poll interval and the time left to the
 * periodic check, then makes one call into the derived class. Exceptions from that call become log
 * messages, so the loop goes on. Stop waits for the done event that the loop sets as its last act.
 */
#include "transport/core/ThreadWrapper.h"

#include <exception>

#include "transport/core/Transport.h"

// The derived part is gone by now, so the thread cannot be left running: it is
// joined however long its work takes.
CThreadWrapper::~CThreadWrapper() {
    m_stop.Set();
    if (m_thread.joinable()) m_thread.join();
}

bool CThreadWrapper::Start() {
    if (m_thread.joinable()) return false;
    m_done.Reset();
    m_thread = std::thread([this] { ThreadProc(); });
    return true;
}

bool CThreadWrapper::Stop(uint32_t timeoutMs) {
    m_stop.Set();
    if (!m_thread.joinable()) return true;
    OnStopRequested();
    // Waiting on the event gives a time limit that join lacks. After a false the thread is still
    // joinable, so Stop can be called again.
    if (!m_done.Wait(timeoutMs)) return false;
    m_thread.join();
    return true;
}

void CThreadWrapper::SetPeriodicCheck(const QString& game, uint32_t everyMs) {
    m_game = game;
    m_checkEveryMs = everyMs;
}

void CThreadWrapper::ScheduleCheck() {
    if (m_checkEveryMs == 0) return;
    m_nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_checkEveryMs);
    CTransport::GetInstance()->NoteNextCheck(m_game, QDateTime::currentDateTime().addMSecs(qint64(m_checkEveryMs)));
}

void CThreadWrapper::ThreadProc() {
    ScheduleCheck();
    for (;;) {
        uint32_t wait = GetPollInterval();
        bool periodic = false;
        if (m_checkEveryMs != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_nextCheck - std::chrono::steady_clock::now());
            const uint32_t leftMs = left.count() <= 0 ? 0u : uint32_t(left.count());
            // With a poll interval of 5000 and 20000 ms left, OnTimer comes first and the check
            // stays due in 15000. On a tie the periodic check wins.
            if (wait == INFINITE_WAIT || leftMs <= wait) {
                wait = leftMs;
                periodic = true;
            }
        }
        const int which = CEvent::WaitForAny({&m_stop, &m_trigger}, wait);
        if (which == 0) break;
        try {
            if (which == 1)
                OnTrigger();
            else if (periodic)
                OnPeriodicCheck();
            else
                OnTimer();
        } catch (const std::exception& e) {
            CTransport::SendTransportNotifyMessage(
                QStringLiteral("! Unhandled exception in a receiving channel: %1\n").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            CTransport::SendTransportNotifyMessage(QStringLiteral("! Unhandled exception in a receiving channel.\n"));
        }
        // Scheduled after the work, so the period runs from the end of a check. OnTimer leaves the
        // schedule alone.
        if (which == 1 || periodic) ScheduleCheck();
    }
    m_done.Set();
}
