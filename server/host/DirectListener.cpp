#include "server/host/DirectListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/Sock.h"

namespace KORBAST_HOST {

struct DirectListener::Connection {
    net::Sock sock{0};
    std::thread thread;
    std::string address;
    std::chrono::steady_clock::time_point accepted;
    std::atomic<bool> done{false};
    std::atomic<bool> loggedIn{false};
    // Aborted to make room or for want of a login: no longer counted.
    bool dropped = false;

    bool Waiting() const { return !done && !dropped && !loggedIn; }
    void Drop() {
        dropped = true;
        sock.Abort();
    }
};

DirectListener::DirectListener(IDirectGameService& service, DirectSession::LogSink log)
    : m_service(service), m_log(std::move(log)) {}

DirectListener::~DirectListener() { Stop(); }

bool DirectListener::Start(const Settings& settings) {
    Stop();
    m_settings = settings;
    m_stop = false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(settings.port);
    if (::inet_pton(AF_INET, settings.address.c_str(), &sa.sin_addr) != 1) {
        if (m_log) m_log("! Invalid listener address \"" + settings.address + "\".\n");
        return false;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(m_listen, kAcceptBacklog) != 0) {
        if (m_log)
            m_log("! Can't listen on " + settings.address + ":" + std::to_string(settings.port) + ": " +
                  std::strerror(errno) + ".\n");
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
        return false;
    }
    socklen_t length = sizeof sa;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &length);
    m_port = ntohs(sa.sin_port);
    if (m_log)
        m_log("* Listening for direct connections on " + settings.address + ":" + std::to_string(m_port.load()) +
              ".\n");
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void DirectListener::Stop() {
    m_stop = true;
    if (m_acceptor.joinable()) m_acceptor.join();
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
    Reap(true);
    m_port = 0;
}

int DirectListener::ActiveSessions() {
    Reap(false);
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_connections.size());
}

void DirectListener::Reap(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all) (*it)->sock.Abort();
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        if (c->thread.joinable()) c->thread.join();
}

void DirectListener::DropLateLogins() {
    const auto now = std::chrono::steady_clock::now();
    for (auto& c : m_connections)
        if (c->Waiting() && now - c->accepted > std::chrono::milliseconds(m_settings.loginTimeoutMs)) c->Drop();
}

bool DirectListener::MakeRoom(const std::string& address) {
    // Connections are kept oldest first.
    auto oldestWaiting = [this](const std::string* of) -> Connection* {
        for (auto& c : m_connections)
            if (c->Waiting() && (!of || c->address == *of)) return c.get();
        return nullptr;
    };
    int ofAddress = 0;
    for (auto& c : m_connections)
        if (c->Waiting() && c->address == address) ++ofAddress;
    if (ofAddress >= m_settings.maxWaitingPerAddress) oldestWaiting(&address)->Drop();
    int counted = 0;
    for (auto& c : m_connections)
        if (!c->done && !c->dropped) ++counted;
    if (counted < m_settings.maxConnections) return true;
    Connection* oldest = oldestWaiting(nullptr);
    if (!oldest) return false;
    oldest->Drop();
    return true;
}

void DirectListener::AcceptLoop() {
    while (!m_stop) {
        {
            std::lock_guard lock(m_lock);
            DropLateLogins();
        }
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Reap(false);
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        auto connection = std::make_unique<Connection>();
        connection->sock.Attach(fd);
        connection->sock.SetTimeout(std::min(m_settings.loginTimeoutMs, m_settings.idleTimeoutMs));
        connection->address = address;
        connection->accepted = std::chrono::steady_clock::now();
        std::lock_guard lock(m_lock);
        if (!MakeRoom(address)) {
            connection->sock.Send(std::string("Too many connections; try again later.\r\n"));
            if (m_log) m_log(std::string("! Direct connection from ") + address + " refused: too many connections.\n");
            continue;  // the socket closes with the connection object
        }
        Connection* c = connection.get();
        const std::string peerText = address;
        const int idle = m_settings.idleTimeoutMs;
        c->thread = std::thread([this, c, peerText, idle] {
            DirectSession session(c->sock, m_service, m_limiter, peerText, m_log);
            session.OnLogin([c, idle] {
                c->sock.SetTimeout(idle);
                c->loggedIn = true;
            });
            session.Run();
            c->sock.Close();
            c->done = true;
        });
        m_connections.push_back(std::move(connection));
    }
}

}  // namespace KORBAST_HOST
