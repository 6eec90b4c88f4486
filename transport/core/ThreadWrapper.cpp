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
    if (!m_done.Wait(timeoutMs)) return false;
    m_thread.join();
    return true;
}

void CThreadWrapper::ThreadProc() {
    for (;;) {
        const int which = CEvent::WaitForAny({&m_stop, &m_trigger}, GetPollInterval());
        if (which == 0) break;
        try {
            if (which == 1)
                OnTrigger();
            else
                OnTimer();
        } catch (const std::exception& e) {
            CTransport::SendTransportNotifyMessage(
                QStringLiteral("! Unhandled exception in a receiving channel: %1\n").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            CTransport::SendTransportNotifyMessage(QStringLiteral("! Unhandled exception in a receiving channel.\n"));
        }
    }
    m_done.Set();
}
