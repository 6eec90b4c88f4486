/*
 * Gives the mail clients and a datagram server their sockets, with waits bounded by a time-out and
 * errors returned as negative errno values. Sock keeps received bytes in m_in and hands them out
 * from m_inPos; Peek, Receive and ReadLine share that buffer and call Fill when it is used up.
 * SockClient::Connect first looks for a local route to a loopback port and otherwise opens a TCP
 * connection. SockServer binds a UDP port and runs one thread that passes datagrams to OnDatagram
 * and sends back the stored reply. Abort marks a socket and wakes its waiter, and the mark lasts
 * until the next Connect or Attach.
 */
#include "platform/net/Sock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace net {

namespace {
std::atomic<int> g_instances{0};

// Without a usable errno the result is -EIO, so a failure can't come out as 0, which Fill uses for
// a closed connection.
int Fail(int error) { return error > 0 ? -error : -EIO; }

// The steady clock does not jump when the system time is set; only differences between its values
// mean anything.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Guards g_routes, which all sockets of the process share.
std::mutex g_routeLock;
std::map<uint16_t, std::string> g_routes;

bool IsLoopbackName(const char* host) {
    if (::strcasecmp(host, "localhost") == 0) return true;
    in_addr address{};
    return ::inet_pton(AF_INET, host, &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// Connects a local stream socket to the path, waiting at most timeoutMs; the descriptor or minus the error.
int ConnectLocalPath(const std::string& path, int timeoutMs) {
    sockaddr_un address;
    int folderFd = -1;
    if (!LocalSocketAddress(path, address, folderFd)) return -ENAMETOOLONG;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        if (folderFd >= 0) ::close(folderFd);
        return Fail(error);
    }
    // A local connect waits only while the listener's queue is full; the send time-out bounds that.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (r != 0 && errno == EINTR);
    // Kept now because the close calls below may overwrite errno.
    const int error = errno;
    if (folderFd >= 0) ::close(folderFd);
    if (r != 0) {
        ::close(fd);
        // When the send time-out runs out, a local connect reports EAGAIN; it is turned into the
        // error a TCP connect gives for the same case.
        return Fail(error == EAGAIN || error == EWOULDBLOCK ? ETIMEDOUT : error);
    }
    // Zero means no time-out, so the limit set for connecting does not cut short later sends on
    // this descriptor.
    const timeval none{0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    return fd;
}
}  // namespace

// A socket address for a local socket path; a path too long for sun_path is
// reached through its folder opened as a descriptor (folderFd, which the
// caller closes once the address has been used; -1 when none was opened).
bool LocalSocketAddress(const std::string& path, sockaddr_un& address, int& folderFd) {
    folderFd = -1;
    address = {};
    address.sun_family = AF_UNIX;
    std::string target = path;
    // The comparison is >= because the terminating NUL must fit too: with the 108 bytes Linux
    // gives sun_path, the longest direct path has 107 characters.
    if (target.size() >= sizeof address.sun_path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return false;
        folderFd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) return false;
        // With the folder open as descriptor 7, a long path ending in "/mail.sock" becomes
        // "/proc/self/fd/7/mail.sock". That works only while the descriptor is open, hence the
        // caller closes it after bind or connect.
        target = "/proc/self/fd/" + std::to_string(folderFd) + path.substr(slash);
        if (target.size() >= sizeof address.sun_path) {
            ::close(folderFd);
            // Reset so that the caller does not close the same descriptor again.
            folderFd = -1;
            return false;
        }
    }
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    return true;
}

void LocalRoutes::Set(uint16_t port, const std::string& path) {
    std::lock_guard lock(g_routeLock);
    if (path.empty())
        g_routes.erase(port);
    else
        g_routes[port] = path;
}

// Gives a copy made under the lock, so a later Set can't change it in the caller's hands; an empty
// string means no route.
std::string LocalRoutes::Find(const char* host, int port) {
    if (!host || port <= 0 || port > 65535 || !IsLoopbackName(host)) return {};
    std::lock_guard lock(g_routeLock);
    const auto it = g_routes.find(static_cast<uint16_t>(port));
    return it == g_routes.end() ? std::string() : it->second;
}

int ListenLocal(const std::string& path, int backlog, std::string& error) {
    // Connecting tells a live listener from a socket file left behind. It must come before the
    // unlink below, which would otherwise take the path away from a running program.
    const int other = ConnectLocalPath(path, 1000);
    if (other >= 0) {
        ::close(other);
        error = "another program already listens at \"" + path + "\"";
        return -1;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path is reported as in the way even
    // if it points to a socket.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = "\"" + path + "\" is in the way of the local socket";
            return -1;
        }
        ::unlink(path.c_str());  // left by a listener that died
    }
    sockaddr_un address;
    int folderFd = -1;
    if (!LocalSocketAddress(path, address, folderFd)) {
        error = "the local socket's path \"" + path + "\" is too long";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The mode is set before listen: until then nobody can connect, so the first connection
    // already meets an owner-only file. The && chain stops at the first failure and leaves its
    // errno for the message.
    ok = ok && ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, backlog) == 0;
    const int saved = errno;
    if (folderFd >= 0) ::close(folderFd);
    if (!ok) {
        error = "can't make the local socket \"" + path + "\": " + std::strerror(saved);
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

// The kernel supplies the peer's user, so the other side can't claim a different one. If the query
// fails, the answer is false.
bool PeerIsOwnUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

Sock::Sock(int kind) : m_kind(kind) { ++g_instances; }

Sock::~Sock() {
    Sock::Close();
    --g_instances;
}

int Sock::InstanceCount() { return g_instances.load(); }

bool Sock::WaitFor(short events) {
    const int fd = m_handle.load();
    if (fd < 0 || m_aborted) return false;
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, m_timeoutMs.load());
        // A signal restarts the wait with the full time-out, so the total may exceed it.
        if (r < 0 && errno == EINTR) continue;
        // poll leaves errno alone when time runs out; setting it here lets callers build
        // -ETIMEDOUT from errno as for other failures.
        if (r == 0) errno = ETIMEDOUT;
        return r > 0 && !m_aborted;
    }
}

// Returns the number of bytes added, 0 when the peer closed, or a negative error. Unread bytes
// stay in front of the new ones, since the buffer is emptied only once it has been read to its
// end.
int Sock::Fill() {
    if (m_handle < 0) return -EBADF;
    if (m_inPos == m_in.size()) {
        m_in.clear();
        m_inPos = 0;
    }
    if (!WaitFor(POLLIN)) return m_aborted ? -ECONNABORTED : Fail(errno);
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(m_handle, chunk, sizeof chunk, 0);
        if (n > 0) {
            m_in.append(chunk, static_cast<size_t>(n));
            m_lastReceivedMs = NowMs();
            return static_cast<int>(n);
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        // poll may report data that recv then does not find; this waits again rather than fail.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(POLLIN)) return m_aborted ? -ECONNABORTED : Fail(errno);
            continue;
        }
        return Fail(errno);
    }
}

int Sock::Peek(char* buffer, int size) {
    if (m_inPos == m_in.size()) {
        const int r = Fill();
        // A time-out gives 0 here, the same as a closed connection, and so it does in Receive;
        // ReadLine passes -ETIMEDOUT on.
        if (r < 0) return r == -ETIMEDOUT ? 0 : r;
        if (r == 0) return 0;
    }
    const int n = static_cast<int>(std::min<size_t>(size, m_in.size() - m_inPos));
    std::memcpy(buffer, m_in.data() + m_inPos, n);
    return n;
}

int Sock::Receive(char* buffer, int size) {
    const int n = Peek(buffer, size);
    if (n > 0) m_inPos += n;
    return n;
}

// Sends everything or returns an error: if the system takes 6000 of 10000 bytes, the next round
// sends the other 4000. The time-out limits each wait, not the whole transfer.
int Sock::Send(const char* data, int length) {
    if (m_handle < 0) return -EBADF;
    int sent = 0;
    while (sent < length) {
        if (m_aborted) return -ECONNABORTED;
        // MSG_NOSIGNAL makes a send to a closed peer return EPIPE instead of raising SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(m_handle, data + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(errno);
        if (!WaitFor(POLLOUT)) return m_aborted ? -ECONNABORTED : Fail(errno);
    }
    return length;
}

int Sock::Close() {
    // The exchange hands the descriptor to one caller only, so two threads closing at once can't
    // close the same number twice.
    const int fd = m_handle.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    m_connected = 0;
    m_in.clear();
    m_inPos = 0;
    return 1;
}

// Returns the count including the terminator and adds no NUL. A longer line is cut at size and
// goes on in the next call: 600 bytes read with size 255 come as 255, 255 and 90. If the
// connection ends within a line, the result is 0 and not the bytes already copied.
int Sock::ReadLine(char* buffer, int size) {
    int count = 0;
    while (count < size) {
        if (m_inPos == m_in.size()) {
            const int r = Fill();
            if (r <= 0) return r;
        }
        const size_t available = std::min<size_t>(size - count, m_in.size() - m_inPos);
        const char* from = m_in.data() + m_inPos;
        const void* stop = std::memchr(from, m_terminator, available);
        const size_t take = stop ? static_cast<const char*>(stop) - from + 1 : available;
        std::memcpy(buffer + count, from, take);
        m_inPos += take;
        count += static_cast<int>(take);
        if (stop) break;
    }
    return count;
}

// The flags add up: 1 waits for input, 2 for room to write, 4 for urgent data, so 3 waits for
// either of the first two. 0 means a time-out or no connection.
int Sock::Wait(int flags) {
    if (!m_connected) return 0;
    short events = 0;
    if (flags & 1) events |= POLLIN;
    if (flags & 2) events |= POLLOUT;
    if (flags & 4) events |= POLLPRI;
    pollfd p{m_handle.load(), events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, m_timeoutMs.load());
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? Fail(errno) : r;
    }
}

// Takes over a connected descriptor, which Close then closes, and drops any earlier connection
// along with its unread bytes.
void Sock::Attach(int fd) {
    Close();
    m_aborted = false;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // A local socket has no such option, so for one the call fails and its result is ignored.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_handle = fd;
    m_connected = 1;
}

void Sock::Abort() {
    // Set before the shutdown, so that a thread woken in poll already sees it. The descriptor is
    // not closed here: its number could be reused while that thread still waits on it.
    m_aborted = true;
    const int fd = m_handle.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

int Sock::ResolvePort(const char* service) {
    if (!service || !*service) return -1;
    // A leading digit means a number that must be valid to its end: "110" gives 110, while "25x"
    // and "70000" give -1. Anything else is looked up as a service name.
    if (*service >= '0' && *service <= '9') {
        char* end = nullptr;
        errno = 0;
        const long port = std::strtol(service, &end, 10);
        if (errno != 0 || *end != '\0' || port < 1 || port > 65535) return -1;
        return static_cast<int>(port);
    }
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (::getservbyname_r(service, "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found) return -1;
    // The services database gives the port in network byte order.
    return ntohs(static_cast<uint16_t>(found->s_port));
}

bool Sock::ResolveHost(const char* name, in_addr* address) {
    if (!name || !*name) return false;
    // A literal address needs no lookup at all, whatever its reverse name.
    if (::inet_pton(AF_INET, name, address) == 1) return true;
    addrinfo hints{};
    // IPv4 only, since the result is read as a sockaddr_in; the first address found is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return false;
    *address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return true;
}

std::string Sock::HostName(in_addr address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the call fail when the address has no name, which leads to the dotted text
    // below.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) ==
        0)
        return host;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

SockClient::~SockClient() { Close(); }

int SockClient::Connect(const char* host, const char* service) {
    Close();
    m_aborted = false;
    const int port = ResolvePort(service);
    if (!host || !*host || port < 0) return -EINVAL;
    // With a route set for port 2525, "localhost" and "2525" lead to the local path, while any
    // other host on that port goes over TCP.
    const std::string local = LocalRoutes::Find(host, port);
    if (!local.empty()) {
        const int fd = ConnectLocal(local);
        if (fd < 0) return fd;
        m_host = host;
        m_service = service;
        return fd;
    }
    in_addr address{};
    if (!ResolveHost(host, &address)) return -EHOSTUNREACH;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Linger is on with 5 seconds, so closing may wait that long for queued data to go out.
    const linger lingerOption{1, 5};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    // Non-blocking connect so the time-out and Abort apply to it too.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr = address;
    // Stored before connect because WaitFor and Abort find the descriptor through m_handle.
    m_handle = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            const int error = errno;
            Close();
            return Fail(error);
        }
        if (!WaitFor(POLLOUT)) {
            const int error = m_aborted ? ECONNABORTED : errno;
            Close();
            return Fail(error);
        }
        // Becoming writable only says that the attempt is over; SO_ERROR tells whether it worked,
        // for example ECONNREFUSED when nothing listens there.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            Close();
            return Fail(error);
        }
    }
    // Reads and writes wait in poll with the time-out; the descriptor itself
    // stays non-blocking so no call can outlive it.
    m_host = host;
    m_service = service;
    m_connected = 1;
    return fd;
}

int SockClient::ConnectLocal(const std::string& path) {
    const int fd = ConnectLocalPath(path, m_timeoutMs.load());
    if (fd < 0) return fd;
    // The socket's folder is the owner's alone, but a stranger's listener is
    // never talked to, whatever the folder allows.
    if (!PeerIsOwnUser(fd)) {
        ::close(fd);
        return -EACCES;
    }
    Attach(fd);
    return fd;
}

SockServer::~SockServer() {
    // The receiver thread uses this object, so it must end before the members go. A derived
    // class's own members are already gone here, so if its OnDatagram uses them, its destructor
    // has to call Close itself.
    SockServer::Close();
    if (m_receiver.joinable()) m_receiver.join();
}

bool SockServer::Bind(uint16_t firstPort, in_addr_t address) {
    SetReply({});
    if (m_handle < 0) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const linger lingerOption{1, 5};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
        m_handle = fd;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    bool bound = false;
    // Tries up to 101 ports and stops at 65535: from 65500 that leaves 36. The int counter keeps
    // the step past 65535 from wrapping to 0.
    for (int port = firstPort; port <= std::min(65535, firstPort + 100); ++port) {
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
            m_boundPort = port;
            bound = true;
            break;
        }
    }
    if (!bound) return false;
    if (!m_receiver.joinable()) {
        // Cleared before the thread starts, or after an earlier Close the loop would end at once.
        m_stop = false;
        m_receiver = std::thread([this] { ReceiverLoop(); });
    }
    return true;
}

int SockServer::Close() {
    m_stop = true;
    // A thread can't join itself, so a call from OnDatagram skips this. For other callers the join
    // comes before Sock::Close, so the loop never polls a descriptor that is already closed.
    if (m_receiver.joinable() && m_receiver.get_id() != std::this_thread::get_id()) m_receiver.join();
    if (m_receiver.joinable()) return 1;  // called from OnDatagram: the loop ends and the destructor closes
    m_boundPort = -1;
    return Sock::Close();
}

bool SockServer::EnableBroadcast() {
    const int on = 1;
    return m_handle >= 0 && ::setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

// A datagram goes out whole or not at all, so unlike Send there is no remainder to loop over.
int SockServer::SendTo(const char* data, int length, const sockaddr_in& to) {
    if (m_handle < 0) return -EBADF;
    for (;;) {
        const ssize_t n =
            ::sendto(m_handle, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return Fail(errno);
    }
}

// Called on the receiver thread; this default ignores the datagram, and the stored reply is still
// sent.
void SockServer::OnDatagram(const char*, int, const sockaddr_in&) {}

void SockServer::SetReply(std::string reply) {
    std::lock_guard lock(m_replyLock);
    m_reply = std::move(reply);
}

void SockServer::ReceiverLoop() {
    // Room for 1024 bytes and the NUL added after them; a longer datagram is cut to 1024.
    char buffer[1025];
    while (!m_stop) {
        const int fd = m_handle.load();
        if (fd < 0) break;
        pollfd p{fd, POLLIN, 0};
        // A short poll so Close ends the loop promptly.
        const int r = ::poll(&p, 1, 100);
        if (r <= 0 || m_stop) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, 1024, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) continue;  // nothing for us after all; keep listening
        buffer[n] = '\0';
        OnDatagram(buffer, static_cast<int>(n), from);
        // Read after OnDatagram, so a handler can call SetReply to choose the answer to this very
        // datagram. The copy lets the lock go before the send, and an empty reply sends nothing.
        std::string reply;
        {
            std::lock_guard lock(m_replyLock);
            reply = m_reply;
        }
        if (!reply.empty()) SendTo(reply.data(), static_cast<int>(reply.size()), from);
    }
}

}  // namespace net
