#pragma once
// The direct TCP listener: accepts connections on its address and port and
// runs one DirectSession per connection on a thread of its own, at most
// maxConnections at a time. A connection that has not logged in gets
// loginTimeoutMs for it, and one address keeps at most maxWaitingPerAddress
// such connections: a newer one from it pushes out its oldest. When every
// slot is taken, the oldest connection not logged in makes room; only when
// all have logged in is a newcomer told so and closed. Stop ends every
// session (their sockets are aborted) and joins all threads.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "server/host/DirectSession.h"

namespace KORBAST_HOST {

class DirectListener {
public:
    struct Settings {
        std::string address = "127.0.0.1";
        uint16_t port = 3666;  // 0: any free port (tests)
        int maxConnections = 32;
        int idleTimeoutMs = 300000;
        int loginTimeoutMs = 10000;
        int maxWaitingPerAddress = 4;
    };

    DirectListener(IDirectGameService& service, DirectSession::LogSink log);
    ~DirectListener();

    // Binds and starts accepting; false (with a log line) when the address
    // cannot be bound.
    bool Start(const Settings& settings);
    void Stop();
    // The port bound, 0 before Start.
    uint16_t Port() const { return m_port; }
    // Connections the system holds ready before they are accepted (it
    // lowers this to its own limit): a burst of players, or many clients
    // reconnecting after a restart, waits for no retried handshake.
    static constexpr int kAcceptBacklog = 4096;
    int ActiveSessions();

private:
    struct Connection;
    void AcceptLoop();
    void Reap(bool all);
    // Aborts connections past their login time; makes room for a newcomer
    // from `address` (false when there is none). m_lock held.
    void DropLateLogins();
    bool MakeRoom(const std::string& address);

    IDirectGameService& m_service;
    DirectSession::LogSink m_log;
    LoginLimiter m_limiter;
    Settings m_settings;
    int m_listen = -1;
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::list<std::unique_ptr<Connection>> m_connections;
};

}  // namespace KORBAST_HOST
