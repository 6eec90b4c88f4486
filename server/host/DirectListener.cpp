#include "server/host/DirectListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/net/Sock.h"

namespace KORBAST_HOST {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One race of one game, whatever the case its names were typed in.
std::string RaceKey(const std::string& game, const std::string& race) {
    std::string key = game + '\n' + race;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

constexpr const char* kTooMany = "Too many connections; try again later.\r\n";

}  // namespace

struct DirectListener::Connection {
    net::Sock sock{0};
    std::thread thread;
    std::string address;
    bool local = false;  // the owner's own program, through the local socket
    int64_t acceptedMs = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> loggedIn{false};
    std::string race;  // the race's key once logged in (m_lock)
    // Aborted to make room or for want of a login: no longer counted.
    bool dropped = false;

    bool Live() const { return !done && !dropped; }
    bool Waiting() const { return Live() && !loggedIn; }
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
    bool ok = true;
    if (!settings.localPath.empty()) {
        std::string why;
        m_local = net::ListenLocal(settings.localPath, kAcceptBacklog, why);
        if (m_local < 0) {
            if (m_log) m_log("! Can't listen for direct connections of this user: " + why + ".\n");
            ok = false;
        }
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(settings.port);
    if (::inet_pton(AF_INET, settings.address.c_str(), &sa.sin_addr) != 1) {
        if (m_log) m_log("! Invalid listener address \"" + settings.address + "\".\n");
        ok = false;
    } else {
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
            ok = false;
        } else {
            socklen_t length = sizeof sa;
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &length);
            m_port = ntohs(sa.sin_port);
            if (m_log)
                m_log("* Listening for direct connections on " + settings.address + ":" +
                      std::to_string(m_port.load()) + ".\n");
        }
    }
    if (m_listen >= 0 || m_local >= 0) m_acceptor = std::thread([this] { AcceptLoop(); });
    return ok;
}

void DirectListener::Stop() {
    m_stop = true;
    if (m_acceptor.joinable()) m_acceptor.join();
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
    if (m_local >= 0) {
        ::close(m_local);
        m_local = -1;
        ::unlink(m_settings.localPath.c_str());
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
    const int64_t now = NowMs();
    for (auto& c : m_connections)
        if (c->Waiting() && now - c->acceptedMs > m_settings.loginTimeoutMs) c->Drop();
}

bool DirectListener::Silent(const Connection& c, int64_t nowMs) const {
    if (!c.Waiting()) return false;
    const int64_t last = c.sock.LastReceivedMs();
    return last == 0 || nowMs - last > m_settings.stallMs;
}

bool DirectListener::MakeRoom(const std::string& address, bool local) {
    const int64_t now = NowMs();
    // Connections are kept oldest first.
    auto oldestSilent = [&](const std::string* of) -> Connection* {
        for (auto& c : m_connections)
            if (Silent(*c, now) && (!of || c->address == *of)) return c.get();
        return nullptr;
    };
    int ofAddress = 0;
    for (auto& c : m_connections)
        if (c->Waiting() && c->address == address) ++ofAddress;
    // The owner's programs (every game he plays here) share no address with strangers.
    if (!local && ofAddress >= m_settings.maxWaitingPerAddress) {
        // Its own silent ones make room; logins under way from it are left to finish.
        Connection* oldest = oldestSilent(&address);
        if (!oldest) return false;
        oldest->Drop();
    }
    int counted = 0;
    for (auto& c : m_connections)
        if (c->Live()) ++counted;
    if (counted < m_settings.maxConnections) return true;
    Connection* oldest = oldestSilent(nullptr);
    if (!oldest) return false;
    oldest->Drop();
    return true;
}

bool DirectListener::AdmitLogin(Connection& c, const std::string& race) {
    // The race's oldest sessions give way to its newest.
    std::vector<Connection*> sameRace;
    for (auto& other : m_connections)
        if (other.get() != &c && other->Live() && other->loggedIn && other->race == race)
            sameRace.push_back(other.get());
    const size_t keep = static_cast<size_t>(std::max(0, m_settings.maxPerRace - 1));
    const size_t leaving = sameRace.size() > keep ? sameRace.size() - keep : 0;
    int ofAddress = 0;
    for (auto& other : m_connections)
        if (other.get() != &c && other->Live() && other->loggedIn && other->address == c.address) ++ofAddress;
    for (size_t i = 0; i < leaving; ++i)
        if (sameRace[i]->address == c.address) --ofAddress;
    if (!c.local && ofAddress >= m_settings.maxLoggedInPerAddress) return false;
    for (size_t i = 0; i < leaving; ++i) sameRace[i]->Drop();
    c.race = race;
    c.loggedIn = true;
    return true;
}

void DirectListener::Accept(int listenFd, bool local) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = local ? ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC)
                         : ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (local && !net::PeerIsOwnUser(fd)) {
        ::close(fd);
        return;
    }
    Reap(false);
    char text[INET_ADDRSTRLEN] = "local";
    if (!local) ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    const std::string address = text;
    auto connection = std::make_unique<Connection>();
    connection->sock.Attach(fd);
    connection->sock.SetTimeout(std::min(m_settings.loginTimeoutMs, m_settings.idleTimeoutMs));
    connection->address = address;
    connection->local = local;
    connection->acceptedMs = NowMs();
    std::lock_guard lock(m_lock);
    if (!MakeRoom(address, local)) {
        connection->sock.Send(std::string(kTooMany));
        if (m_log) m_log("! Direct connection from " + address + " refused: too many connections.\n");
        return;  // the socket closes with the connection object
    }
    Connection* c = connection.get();
    const int idle = m_settings.idleTimeoutMs;
    c->thread = std::thread([this, c, address, idle] {
        DirectSession session(c->sock, m_service, m_limiter, address, m_log);
        session.OnLogin([this, c, idle](const std::string& game, const std::string& race) {
            {
                std::lock_guard lock(m_lock);
                if (!AdmitLogin(*c, RaceKey(game, race))) return false;
            }
            c->sock.SetTimeout(idle);
            return true;
        });
        session.Run();
        c->sock.Close();
        c->done = true;
    });
    m_connections.push_back(std::move(connection));
}

void DirectListener::AcceptLoop() {
    while (!m_stop) {
        {
            std::lock_guard lock(m_lock);
            DropLateLogins();
        }
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_local.load(), POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0) continue;
        if (p[0].revents & POLLIN) Accept(m_listen, false);
        if (p[1].revents & POLLIN) Accept(m_local, true);
    }
}

}  // namespace KORBAST_HOST
