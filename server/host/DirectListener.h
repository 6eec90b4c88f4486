#pragma once
// The direct TCP listener: accepts connections on its address and port (and
// on a local socket only the host's user can open, when one is named) and
// runs one DirectSession per connection on a thread of its own, at most
// maxConnections at a time.
//
// Nobody holds the slots for everyone else. A connection that has not logged
// in gets loginTimeoutMs for it. One that has said nothing (or nothing for
// stallMs) is silent, and silent ones make room, oldest first: for a newcomer
// from their address when it already has maxWaitingPerAddress waiting, and
// for anyone when every slot is taken. A client that is getting on with its
// login is never pushed out by newcomers, so a flood of silent connections
// from one address or many keeps no player out. Logged in, one race of a game
// keeps at most maxPerRace sessions (its newest login replaces its oldest, as
// when a client comes back over a connection that died unseen), and one
// address at most maxLoggedInPerAddress. The owner's programs on the local
// socket have no address limits: they are every game he plays here. Only
// when no silent connection can go is a newcomer told "Too many connections"
// and closed. Stop ends every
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
        int maxPerRace = 3;
        int maxLoggedInPerAddress = 8;
        int stallMs = 2000;
        // A local stream socket to listen on too (empty: none); its peers must run as this user.
        std::string localPath;
    };

    DirectListener(IDirectGameService& service, DirectSession::LogSink log);
    ~DirectListener();

    // Binds and starts accepting; false (with a log line) when the address or
    // the local socket cannot be bound. Whichever of the two listens keeps
    // accepting until Stop.
    bool Start(const Settings& settings);
    void Stop();
    // The TCP port bound, 0 when none.
    uint16_t Port() const { return m_port; }
    // Whether the local socket listens.
    bool LocalListening() const { return m_local >= 0; }
    // Connections the system holds ready before they are accepted (it
    // lowers this to its own limit): a burst of players, or many clients
    // reconnecting after a restart, waits for no retried handshake.
    static constexpr int kAcceptBacklog = 4096;
    int ActiveSessions();

private:
    struct Connection;
    void AcceptLoop();
    void Accept(int listenFd, bool local);
    void Reap(bool all);
    // Aborts connections past their login time; makes room for a newcomer
    // from `address` (false when there is none); admits a login of a race
    // (false when its address holds its share). m_lock held.
    void DropLateLogins();
    bool MakeRoom(const std::string& address, bool local);
    bool AdmitLogin(Connection& c, const std::string& race);
    bool Silent(const Connection& c, int64_t nowMs) const;

    IDirectGameService& m_service;
    DirectSession::LogSink m_log;
    LoginLimiter m_limiter;
    Settings m_settings;
    int m_listen = -1;
    std::atomic<int> m_local{-1};
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::list<std::unique_ptr<Connection>> m_connections;
};

}  // namespace KORBAST_HOST
