// The LAN game search of CTransport: one thread that probes the local
// networks, asks every server that answers for its games and hands them on.
#include <deque>
#include <exception>

#include "transport/core/IServerFinder.h"
#include "transport/core/Transport.h"

namespace {

std::atomic<uint32_t> g_probeIntervalMs{60000};
// Tries a server that cannot be queried gets before it is dropped until it answers again.
constexpr int kQueryTries = 3;

}  // namespace

void CTransport::SetProbeIntervalMs(uint32_t ms) { g_probeIntervalMs = ms; }

void CTransport::BeginSearchForNewGames(SearchCallback callback) { GetInstance()->RunSearch(std::move(callback)); }

void CTransport::EndSearchForNewGames() { GetInstance()->StopSearch(); }

void CTransport::RunSearch(SearchCallback callback) {
    std::lock_guard lock(m_searchMutex);
    if (m_search.joinable()) return;
    m_searchStop.Reset();
    m_searchDone.Reset();
    m_search = std::thread([this, callback = std::move(callback)] {
        try {
            SearchServerProc(callback);
        } catch (const std::exception& e) {
            SendTransportNotifyMessage(QStringLiteral("! Unhandled exception in SearchServerProcThread: %1\n")
                                           .arg(QString::fromUtf8(e.what())));
        }
        m_searchDone.Set();
    });
}

void CTransport::StopSearch() {
    std::lock_guard lock(m_searchMutex);
    if (!m_search.joinable()) return;
    m_searchStop.Set();
    // Keeps the caller's events flowing while it waits, so a result being
    // handed to the caller's thread cannot hold the stop.
    StopThread(m_search, m_searchDone, "search");
}

void CTransport::SearchServerProc(SearchCallback callback) {
    const CTransportChannels channels = Channels();
    std::unique_ptr<IServerFinder> finder = channels.finder ? channels.finder() : nullptr;
    if (!finder) return;
    CEvent start = CEvent::AutoReset();
    start.Set();
    // The search goes on without a listening endpoint: probes still leave.
    finder->Bind();
    struct Pending {
        S_TRANSPORT_DIRECT server;
        int tries = 0;
    };
    std::deque<Pending> pending;
    std::vector<S_GAME_DESCRIPTION> results;
    for (;;) {
        const int which =
            CEvent::WaitForAny({&m_shutdown, &m_searchStop, &finder->FoundEvent(), &start}, g_probeIntervalMs.load());
        if (which == 0 || which == 1) break;
        if (which == 3 || which == WAIT_TIMEOUT_INDEX) {
            finder->SendProbes();
            continue;
        }
        for (S_TRANSPORT_DIRECT& s : finder->TakeFound()) {
            bool queued = false;
            for (const Pending& p : pending)
                queued = queued || (p.server.Server == s.Server && p.server.Port == s.Port);
            if (!queued) pending.push_back({std::move(s), 0});
        }
        results.clear();
        // Each pending server is asked once per batch; one that fails goes to
        // the back, so it never hides the servers behind it.
        for (size_t n = pending.size(); n > 0 && !pending.empty(); --n) {
            if (m_searchStop.IsSet() || m_shutdown.IsSet()) break;
            Pending p = std::move(pending.front());
            pending.pop_front();
            if (!QueryGameInfo(p.server, results) && ++p.tries < kQueryTries) pending.push_back(std::move(p));
        }
        if (!results.empty() && callback) callback(results);
    }
}
