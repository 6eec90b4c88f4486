#pragma once
// The operator's way into a running host: a local (Unix) stream socket in
// the root's host folder, mode 600 inside a folder of mode 700, that only
// processes of the host's own user may open (checked again by the peer's
// credentials). Each connection carries one command (a list of words) and
// gets one answer (accepted or refused, and a text), then closes.
//
// Threads: Start and Stop from one thread; each connection is served on its
// own thread, at most kMaxConnections at once (more are told the host is
// busy). The handler may be called from several threads at once and may
// take as long as it needs (a turn); Stop waits for the commands in hand.
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KORBAST_HOST {

struct SControlAnswer {
    bool ok = false;
    std::string text;
};

class ControlSocket {
public:
    using Handler = std::function<SControlAnswer(const std::vector<std::string>& words)>;
    using LogSink = std::function<void(const std::string&)>;
    static constexpr int kMaxConnections = 8;
    // The largest request taken (the words together).
    static constexpr size_t kMaxRequest = 4u << 20;

    ControlSocket(std::string path, Handler handler, LogSink log);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Listens at the path; false with the reason when another host already
    // answers there or the socket cannot be made. A stale socket file left by
    // a host that died is replaced.
    bool Start(std::string& error);
    // Stops listening, waits for the commands in hand and removes the socket file.
    void Stop();
    const std::string& Path() const { return m_path; }

    // The socket's path for a root folder.
    static std::string PathForRoot(const std::string& root);

    // The client's side: sends the words and waits for the answer (as long
    // as the command takes). Returns 0 accepted, 1 refused, 3 when no host
    // listens at the path (the reason in answer.text), 4 when the connection failed midway.
    static int Send(const std::string& path, const std::vector<std::string>& words, SControlAnswer& answer);

private:
    void AcceptLoop();
    void Serve(int fd);

    std::string m_path;
    Handler m_handler;
    LogSink m_log;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::list<std::thread> m_connections;
    std::list<std::thread::id> m_finished;
    std::atomic<int> m_active{0};
};

}  // namespace KORBAST_HOST
