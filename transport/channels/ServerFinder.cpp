/*
 * Finds game servers on the local network by sending a UDP text probe and collecting the answers.
 * SendProbes writes the listening port into the probe, so Bind should come first; the answers
 * arrive through OnDatagram, are parsed and join a locked list that TakeFound empties. Addresses
 * stay in network byte order throughout, while ports are converted when sent.
 */
#include "transport/channels/ServerFinder.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

std::vector<S_LOCAL_INTERFACE> GetLocalInterfaces() {
    std::vector<S_LOCAL_INTERFACE> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    for (ifaddrs* i = all; i; i = i->ifa_next) {
        // An interface may come without an address, so that is tested before its family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_BROADCAST)) continue;
        const uint32_t a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t m = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        if (a == htonl(INADDR_LOOPBACK)) continue;
        list.push_back({a, m});
    }
    ::freeifaddrs(all);
    return list;
}

// Keeps the network bits and sets all host bits. An address byte of 20 under a mask byte of 240
// gives 16 | 15 = 31. It works on each byte alone, so byte order does not matter.
uint32_t BroadcastAddress(const S_LOCAL_INTERFACE& e) { return (e.Address & e.Mask) | ~e.Mask; }

CServerFinder::CServerFinder() = default;

// Closed here, while the list, lock and event that OnDatagram uses still exist; the base
// destructor runs after they are gone.
CServerFinder::~CServerFinder() { SockServer::Close(); }

bool CServerFinder::Bind() { return SockServer::Bind(m_firstPort); }

// A non-empty list replaces the broadcast; an empty one brings it back.
void CServerFinder::SetProbeTargets(std::vector<uint32_t> addresses, uint16_t port) {
    m_targets = std::move(addresses);
    m_probePort = port;
}

std::string CServerFinder::ProbeText(int port) { return "ZELKTransport1.00\nWPB " + std::to_string(port); }

bool CServerFinder::ParseAnswer(const char* data, int count, int& port) {
    if (count <= 0 || count > 1024) return false;
    // The datagram is copied and ended, so the format reads within it alone.
    char text[1025];
    std::memcpy(text, data, size_t(count));
    text[count] = '\0';
    float game = 0, server = 0;
    int p = 0;
    // The suppressed words don't count, so a full match gives 3: two versions and the port. The
    // line breaks in the format match any white space, even none.
    if (std::sscanf(text, "%*s ZANDO version %f - Ferund Vorlax %*s %f\n\n%d", &game, &server, &p) != 3) return false;
    // Values such as 0 or 70000 are refused, and the caller's port is written only on success.
    if (p < 1 || p > 65535) return false;
    port = p;
    return true;
}

void CServerFinder::SendProbes() {
    // The port named is where answers come back: the last port tried when
    // the endpoint could not be bound.
    const int listening = Port() > 0 ? Port() : m_firstPort + 100;
    const std::string probe = ProbeText(listening);
    // Each probe has its own short-lived socket. A "from" of 0 leaves the source address to the
    // system. Failures are ignored, so one bad interface doesn't stop the others.
    const auto send = [&](uint32_t from, uint32_t to) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (from != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = from;
            ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        }
        sockaddr_in dest{};
        dest.sin_family = AF_INET;
        dest.sin_port = htons(m_probePort);
        dest.sin_addr.s_addr = to;
        ::sendto(fd, probe.data(), probe.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
        ::close(fd);
    };
    if (!m_targets.empty()) {
        for (uint32_t to : m_targets) send(0, to);
        return;
    }
    const std::vector<S_LOCAL_INTERFACE> interfaces = GetLocalInterfaces();
    for (const S_LOCAL_INTERFACE& e : interfaces) send(e.Address, BroadcastAddress(e));
    // With no interface known, the limited broadcast reaches the local link.
    if (interfaces.empty()) send(0, htonl(INADDR_BROADCAST));
}

void CServerFinder::OnDatagram(const char* data, int count, const sockaddr_in& from) {
    int port = 0;
    if (!ParseAnswer(data, count, port)) return;
    S_TRANSPORT_DIRECT server;
    server.ProxyMode = 0;
    server.ProxyPort = 1080;
    // The host comes from the datagram's sender, the port from its text, because the answer may be
    // sent from another port than the game uses.
    server.Server =
        QString::fromStdU16String(CodePage::ToUtf16(net::Sock::HostName(from.sin_addr), CodePage::AnsiCodePage()));
    server.Port = port;
    server.Timeout = 3;
    {
        std::lock_guard lock(m_lock);
        // A server that answers again before it was taken is listed once.
        for (const S_TRANSPORT_DIRECT& s : m_list)
            if (s.Server == server.Server && s.Port == server.Port) return;
        // A repeated answer returns before this, so m_found is set only for a new entry, and after
        // the lock is released.
        m_list.push_back(server);
    }
    m_found.Set();
}

std::vector<S_TRANSPORT_DIRECT> CServerFinder::TakeFound() {
    std::lock_guard lock(m_lock);
    // Leaves the list empty, so a server that answers a later probe is reported again.
    return std::exchange(m_list, {});
}
