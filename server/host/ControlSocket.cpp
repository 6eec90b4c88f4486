/*
 * Carries one command from a client process to a running host over a local socket and brings one
 * answer back. Send connects, writes the words in the framing made by Encode and reads until the
 * host closes. On the host, Start binds the socket and launches AcceptLoop, which gives each
 * connection a thread running Serve; that thread reads the words back, calls the handler and
 * writes "OK" or "NO" with the text. The acceptor, the connection threads and Stop share the
 * thread lists under m_lock, and a pipe lets Stop wake the acceptor.
 */
#include "server/host/ControlSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/Sock.h"

namespace KORBAST_HOST {

namespace {

constexpr const char* kMagic = "KORBASTCTL1\n";
constexpr int kReadTimeoutMs = 30000;

// Connects to the socket at the path; -1 with errno set when nobody listens there.
int ConnectTo(const std::string& path) {
    sockaddr_un address;
    int folderFd = -1;
    if (!net::LocalSocketAddress(path, address, folderFd)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int saved = 0;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, and callers turn the errno of the failed connect into the
        // message shown.
        saved = errno;
        ::close(fd);
        if (folderFd >= 0) ::close(folderFd);
        errno = saved;
        return -1;
    }
    if (folderFd >= 0) ::close(folderFd);
    return fd;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a peer that has
        // gone an ordinary error here, where SIGPIPE would by default end the process.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly n bytes, each read waiting at most timeoutMs (-1: for ever).
bool ReadExactly(int fd, char* to, size_t n, int timeoutMs) {
    size_t done = 0;
    // With n of 0 nothing is read and the result is true, which is how an empty word passes. A
    // timeout and the end of the stream both count as failure.
    while (done < n) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::recv(fd, to + done, n - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// A decimal number ended by a line feed, at most max.
bool ReadNumber(int fd, size_t max, size_t& value) {
    value = 0;
    for (int digits = 0;; ++digits) {
        char c = 0;
        if (!ReadExactly(fd, &c, 1, kReadTimeoutMs)) return false;
        if (c == '\n') return digits > 0;
        // At most ten digits are taken, so a run of leading zeros ends too. The limit is tested
        // after each digit, long before value could overflow: with max 64, "65" is refused at the
        // 5. A line feed with no digit before it is refused as well.
        if (c < '0' || c > '9' || digits >= 10) return false;
        value = value * 10 + static_cast<size_t>(c - '0');
        if (value > max) return false;
    }
}

// Each word goes after its length, so it may hold blanks, line feeds or nothing without escaping.
// The words "turn" and "ab" become the magic, then "2\n4\nturn2\nab". Serve must read exactly this
// order.
std::string Encode(const std::vector<std::string>& words) {
    std::string out = kMagic + std::to_string(words.size()) + "\n";
    for (const std::string& w : words) out += std::to_string(w.size()) + "\n" + w;
    return out;
}

}  // namespace

ControlSocket::ControlSocket(std::string path, Handler handler, LogSink log)
    : m_path(std::move(path)), m_handler(std::move(handler)), m_log(std::move(log)) {}

ControlSocket::~ControlSocket() { Stop(); }

std::string ControlSocket::PathForRoot(const std::string& root) { return root + "/.host/korbast.ctl"; }

bool ControlSocket::Start(std::string& error) {
    if (m_listen >= 0) return true;
    // A host that answers there runs over the same root: two would make the same turns.
    const int other = ConnectTo(m_path);
    if (other >= 0) {
        ::close(other);
        error = "another korbast already runs over this root (its control socket \"" + m_path + "\" answers)";
        return false;
    }
    // Reached only when nobody answered at the path. lstat does not follow links, so a symbolic
    // link or an ordinary file is refused and left in place; only a socket is removed.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = "\"" + m_path + "\" is in the way of the control socket";
            return false;
        }
        ::unlink(m_path.c_str());  // left by a host that died
    }
    sockaddr_un address;
    int folderFd = -1;
    if (!net::LocalSocketAddress(m_path, address, folderFd)) {
        error = "the control socket's path \"" + m_path + "\" is too long";
        return false;
    }
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // The folder is the owner's alone already; the socket itself is too.
    ok = ok && ::chmod(m_path.c_str(), S_IRUSR | S_IWUSR) == 0;
    // The pipe is made last, so a failure anywhere in this chain leaves no pipe ends to close.
    // Each step runs only if those before it succeeded, which keeps errno that of the first
    // failure.
    ok = ok && ::listen(m_listen, 16) == 0 && ::pipe2(m_wake, O_CLOEXEC) == 0;
    const int saved = errno;
    if (folderFd >= 0) ::close(folderFd);
    if (!ok) {
        error = "can't make the control socket \"" + m_path + "\": " + std::strerror(saved);
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
        ::unlink(m_path.c_str());
        return false;
    }
    // Started last, because the loop uses m_listen and m_wake from its first step.
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void ControlSocket::Stop() {
    // Does nothing before a successful Start or on a second call, so the destructor can call it in
    // any state.
    if (m_listen < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t woken = ::write(m_wake[1], &byte, 1);
    // The acceptor goes first: once it has ended, no new thread can enter m_connections.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::list<std::thread> connections;
    {
        std::lock_guard lock(m_lock);
        // The threads are moved out and joined without the lock, since each takes m_lock as its
        // last act and would otherwise wait for ever.
        connections.swap(m_connections);
        m_finished.clear();
    }
    for (std::thread& t : connections)
        if (t.joinable()) t.join();
    ::close(m_listen);
    m_listen = -1;
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
    ::unlink(m_path.c_str());
}

void ControlSocket::AcceptLoop() {
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the listener, so a stop wins over a waiting client. The byte is never read
        // from the pipe.
        if (p[1].revents) return;
        {
            // Connections that ended are joined here, so their threads do not pile up.
            std::lock_guard lock(m_lock);
            for (const std::thread::id& id : m_finished)
                for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
                    if (it->get_id() == id) {
                        // Joining under the lock cannot block for long: a thread files its id as
                        // its last use of m_lock and has nothing left to do.
                        it->join();
                        m_connections.erase(it);
                        break;
                    }
            m_finished.clear();
        }
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Only this thread raises the count, so the limit holds: with eight being served, the
        // ninth gets a "NO" answer that Send reports as a refusal.
        if (m_active.load() >= kMaxConnections) {
            WriteAll(fd, "NO\nthe host is busy with other commands; try again when they are done\n");
            ::close(fd);
            continue;
        }
        ++m_active;
        // Held while the thread is created, so its entry is in m_connections before it can file
        // its id in m_finished.
        std::lock_guard lock(m_lock);
        m_connections.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
            --m_active;
            std::lock_guard done(m_lock);
            m_finished.push_back(std::this_thread::get_id());
        });
    }
}

void ControlSocket::Serve(int fd) {
    // Only the host's own user: the socket's mode says so, the peer's credentials confirm it.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        if (m_log) m_log("! A process of another user was refused at the control socket.\n");
        return;
    }
    const std::string magic = kMagic;
    std::string head(magic.size(), '\0');
    size_t count = 0;
    std::vector<std::string> words;
    bool whole =
        ReadExactly(fd, head.data(), head.size(), kReadTimeoutMs) && head == magic && ReadNumber(fd, 64, count);
    size_t total = 0;
    for (size_t i = 0; whole && i < count; ++i) {
        size_t length = 0;
        // The sum is checked before the word's memory is taken. Words of 3 MiB and 2 MiB each pass
        // alone, but the second brings the total to 5 MiB, over the 4 MiB limit.
        whole = ReadNumber(fd, kMaxRequest, length) && (total += length) <= kMaxRequest;
        if (!whole) break;
        std::string word(length, '\0');
        whole = ReadExactly(fd, word.data(), length, kReadTimeoutMs);
        words.push_back(std::move(word));
    }
    SControlAnswer answer;
    if (!whole) {
        answer.text = "the command could not be read (too long, cut short or not from korbast ctl)";
    } else {
        // This runs on the connection's own thread, where an exception that escaped would end the
        // whole host.
        try {
            answer = m_handler(words);
        } catch (const std::exception& e) {
            answer = {false, std::string("the command failed: ") + e.what()};
            if (m_log) m_log(std::string("! Unhandled exception in the control command: ") + e.what() + "\n");
        }
    }
    std::string text = answer.text;
    if (!text.empty() && text.back() != '\n') text += '\n';
    WriteAll(fd, (answer.ok ? "OK\n" : "NO\n") + text);
}

int ControlSocket::Send(const std::string& path, const std::vector<std::string>& words, SControlAnswer& answer) {
    answer = {};
    const int fd = ConnectTo(path);
    if (fd < 0) {
        answer.text = std::strerror(errno);
        return 3;
    }
    if (!WriteAll(fd, Encode(words))) {
        ::close(fd);
        answer.text = "the host closed the connection";
        return 4;
    }
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[65536];
    // The reply has no length; the host's closing of the connection ends it. There is no timeout,
    // as a command may run long.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (reply.rfind("OK\n", 0) == 0 || reply.rfind("NO\n", 0) == 0) {
        // The first three bytes are the verdict and the rest is the text: "NO\nbusy\n" gives ok
        // false, the text "busy\n" and a return of 1.
        answer.ok = reply[0] == 'O';
        answer.text = reply.substr(3);
        return answer.ok ? 0 : 1;
    }
    answer.text = "the host ended the connection without an answer";
    return 4;
}

}  // namespace KORBAST_HOST
