/*
 * Runs queued archive and delete jobs one at a time on a single background thread. Request files a
 * job under its game name and SetReady releases it; both change the map under m_Lock and then set
 * m_Wake. Run takes a ready job out of the map and hands it to Serve, which calls CGameArchive and
 * reports to the frame. Start must be called before anything is served.
 */
#include "client/shell/archives/GameArchiveWorker.h"

#include <algorithm>
#include <mutex>

#include "client/shell/archives/GameArchive.h"
#include "platform/ThreadPriority.h"

CGameArchiveWorker::CGameArchiveWorker(IArchiveFrame& frame, CServerRequestQueue& serverRequests,
                                       QString transportFolder, QString archiveFolder)
    : m_Frame(frame),
      m_ServerRequests(serverRequests),
      m_TransportFolder(std::move(transportFolder)),
      m_ArchiveFolder(std::move(archiveFolder)) {}

CGameArchiveWorker::~CGameArchiveWorker() { Stop(); }

void CGameArchiveWorker::Start() {
    if (m_Thread.joinable()) return;
    m_Stop.Reset();
    m_Thread = std::thread([this] { Run(); });
}

void CGameArchiveWorker::Stop() {
    m_Stop.Set();
    if (m_Thread.joinable()) m_Thread.join();
}

// A second request for the same game replaces the first, ready flag included, so a replacement
// that is not ready needs its own SetReady.
void CGameArchiveWorker::Request(const S_GAMEREQUEST& request) {
    {
        std::lock_guard lock(m_Lock);
        m_Requests[request.game] = request;
    }
    m_Wake.Set();
}

void CGameArchiveWorker::SetReady(const QString& game) {
    {
        std::lock_guard lock(m_Lock);
        auto it = m_Requests.find(game);
        // Without a waiting request the call has no lasting effect, so Request has to come first.
        if (it == m_Requests.end()) return;
        it->second.ready = true;
    }
    m_Wake.Set();
}

size_t CGameArchiveWorker::Pending() const {
    std::lock_guard lock(m_Lock);
    return m_Requests.size();
}

void CGameArchiveWorker::Run() {
    ThreadPriority::MakeCurrentIdle();
    for (;;) {
        // Index 0 is m_Stop; requests still waiting then stay in the map unserved.
        if (CEvent::WaitForAny({&m_Stop, &m_Wake}) == 0) return;
        S_GAMEREQUEST request;
        {
            std::lock_guard lock(m_Lock);
            auto it = std::find_if(m_Requests.begin(), m_Requests.end(), [](auto& r) { return r.second.ready; });
            if (it == m_Requests.end()) continue;
            request = it->second;
            m_Requests.erase(it);
            // m_Wake resets itself and several Set calls can merge into one wake. If A and B
            // became ready during a job, this pass takes A and wakes the loop again for B.
            if (std::any_of(m_Requests.begin(), m_Requests.end(), [](auto& r) { return r.second.ready; })) m_Wake.Set();
        }
        // Runs outside the lock, so Request and SetReady need not wait for a long job.
        Serve(request);
    }
}

void CGameArchiveWorker::Serve(const S_GAMEREQUEST& request) {
    m_Frame.ProgressBegin(10);
    auto step = [this](int n) { m_Frame.ProgressStep(n); };
    if (!request.game.isEmpty()) {
        if (request.kind == S_GAMEREQUEST::Delete) {
            CGameArchive::DeleteGame(request.documentPath, m_TransportFolder, step);
            m_ServerRequests.Push(SR_ERASE, request.game);
        } else {
            QString archive, error;
            if (CGameArchive::ArchiveGame(request.documentPath, m_TransportFolder, m_ArchiveFolder, archive, error,
                                          step))
                m_Frame.AddRecentArchive(archive);
            else
                m_Frame.WriteLog(error + QStringLiteral("\r\n"));
        }
    }
    m_Frame.ProgressEnd();
}
