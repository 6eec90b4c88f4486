#pragma once
// Small blocking socket classes every network channel stands on: Sock (one
// descriptor, raw reads and writes, line reading, waiting), SockClient (a TCP
// client) and SockServer (a UDP endpoint whose receiver thread hands each
// datagram to a virtual handler and can answer the sender). IPv4 only.
//
// Every result is an int; a negative value is minus the errno of the failure.
// Reads and writes are bounded by a time-out (60 s unless set) so a silent
// peer never holds a thread for ever, and Abort() may be called from another
// thread to end a blocked call at once. One thread uses a connection at a
// time; Abort is the only call meant for a second thread.
#include <netinet/in.h>
#include <sys/un.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace net {

class Sock {
public:
    explicit Sock(int kind);
    virtual ~Sock();
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;

    // recv with MSG_PEEK: count read, 0 when the peer closed or nothing came
    // within the time-out, minus the error otherwise.
    virtual int Peek(char* buffer, int size);
    virtual int Receive(char* buffer, int size);
    // Sends all of it; length, or minus the error of the first failure.
    virtual int Send(const char* data, int length);
    int Send(const std::string& text) { return Send(text.data(), static_cast<int>(text.size())); }
    // Shuts the connection down and closes it. Always 1.
    virtual int Close();
    // Reads up to and including the terminator, or up to size bytes. The count stored; 0 when the peer closed (even
    // after part of a line); minus the error (ETIMEDOUT for the time-out).
    virtual int ReadLine(char* buffer, int size);

    // Waits for readiness: bit 0 read, bit 1 write, bit 2 exception. 0 at once
    // when not connected; otherwise poll's result within the time-out.
    int Wait(int flags);

    // Takes over a connected descriptor (an accepted connection); the socket
    // closes it. Any socket held before is closed first.
    void Attach(int fd);

    // Ends whatever call another thread is blocked in; the socket stays
    // unusable until the next Connect.
    void Abort();

    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int Timeout() const { return m_timeoutMs; }
    bool IsConnected() const { return m_connected != 0; }
    int Handle() const { return m_handle; }
    void SetTerminator(char c) { m_terminator = c; }
    // When bytes last came from the peer (steady clock, milliseconds); 0
    // before the first. Read from any thread: a listener tells a peer that
    // is getting on with its dialogue from one that only holds a connection.
    int64_t LastReceivedMs() const { return m_lastReceivedMs.load(); }

    // Port of a service: a decimal number, or a TCP service name; -1 when
    // empty, out of range or unknown. Host byte order.
    static int ResolvePort(const char* service);
    // IPv4 address of a dotted address or a host name (no reverse lookup is
    // needed); false when empty or unknown. Network byte order.
    static bool ResolveHost(const char* name, in_addr* address);
    // Name of an address by reverse lookup, else its dotted text.
    static std::string HostName(in_addr address);
    // Number of Sock objects alive in the process.
    static int InstanceCount();

protected:
    bool WaitFor(short events);
    // Reads what the socket holds into the buffer (waiting up to the time-out
    // for the first byte). Count added, 0 when the peer closed, minus the error.
    int Fill();

    // Bytes read from the socket but not yet handed out: lines are served
    // from here so a long download costs one system call per block, not per byte.
    std::string m_in;
    size_t m_inPos = 0;

    int m_kind;
    std::atomic<int> m_connected{0};
    std::atomic<int> m_handle{-1};
    char m_terminator = '\n';
    std::atomic<int> m_timeoutMs{60000};
    std::atomic<bool> m_aborted{false};
    std::atomic<int64_t> m_lastReceivedMs{0};
};

// Loopback ports that stand for a local (Unix) stream socket of this user:
// a program whose own server's TCP port may be held by someone else (another
// user's copy on the same machine) still reaches that server, and never the
// stranger. SockClient::Connect to "localhost" or 127.x.x.x at a routed port
// goes to the socket instead, only when the peer runs as this user, and never
// falls back to TCP. Any thread may set, remove and look up routes.
class LocalRoutes {
public:
    // Routes the loopback port to the socket path; an empty path removes the route.
    static void Set(uint16_t port, const std::string& path);
    // The socket path for host:port, empty when no route applies.
    static std::string Find(const char* host, int port);
};

// The direct service's local socket under a server root: the host listens
// there and the owner's programs connect there. (Inline: programs that only
// name the path need not link the sockets.)
inline std::string DirectSocketPath(const std::string& root) {
    std::string folder = root;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/.host/korbast.direct";
}

// A socket address for a local socket path; a path too long for sun_path is
// reached through its folder opened as a descriptor (folderFd, which the
// caller closes once the address has been used; -1 when none was opened).
bool LocalSocketAddress(const std::string& path, sockaddr_un& address, int& folderFd);
// Listens on a local stream socket at the path (mode 600; the folder must be
// the owner's alone), non-blocking. A stale socket file is replaced; -1 with
// the reason when another listener answers there or the socket cannot be made.
int ListenLocal(const std::string& path, int backlog, std::string& error);
// Whether the peer of a local socket runs as this process's user.
bool PeerIsOwnUser(int fd);

class SockClient : public Sock {
public:
    SockClient() : Sock(0) {}
    ~SockClient() override;

    // Connects to host:service. The descriptor, or minus the error:
    // -EINVAL for an empty host or a service that is not a port or a known
    // service name, -EHOSTUNREACH for a host that does not resolve,
    // -ETIMEDOUT when the connect takes longer than the time-out. A routed
    // loopback port (LocalRoutes) connects to its local socket: -EACCES when
    // the peer there is not this user.
    int Connect(const char* host, const char* service);

    const std::string& Host() const { return m_host; }
    const std::string& Service() const { return m_service; }

private:
    int ConnectLocal(const std::string& path);

    std::string m_host;
    std::string m_service;
};

class SockServer : public Sock {
public:
    SockServer() : Sock(1) {}
    ~SockServer() override;

    // Opens the UDP endpoint on the first free port from firstPort to
    // firstPort + 100 and starts the receiver thread (once). The address is
    // in network byte order (INADDR_ANY for every interface).
    bool Bind(uint16_t firstPort = 3666, in_addr_t address = htonl(INADDR_ANY));
    // The UDP port bound, -1 before Bind.
    int Port() const { return m_boundPort; }
    int Close() override;

    // Sends a datagram from this endpoint. Count sent or minus the error.
    int SendTo(const char* data, int length, const sockaddr_in& to);
    // Allows sending to broadcast addresses.
    bool EnableBroadcast();

protected:
    // Called on the receiver thread for every datagram (count >= 0). The
    // buffer holds count bytes followed by a zero byte.
    virtual void OnDatagram(const char* data, int count, const sockaddr_in& from);
    // Sent back to the sender of each datagram when non-empty after OnDatagram.
    void SetReply(std::string reply);

private:
    void ReceiverLoop();

    std::atomic<int> m_boundPort{-1};
    std::mutex m_replyLock;
    std::string m_reply;
    std::thread m_receiver;
    std::atomic<bool> m_stop{false};
};

}  // namespace net
