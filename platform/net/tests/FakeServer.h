/*
 * Runs an accept loop on its own thread: the constructor opens the port and starts the loop, which
 * serves one connection until it ends and then takes the next. The handler runs on that thread,
 * not on the test's, so whatever it shares with the test needs its own guarding. The bytes
 * received are shared too; they are kept under a lock and handed out as a copy.
 */
#pragma once
// A one-connection TCP server on 127.0.0.1 for protocol tests: it sends a
// greeting, then hands every line it receives to a handler whose answer it
// sends back. It records everything the client sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class FakeServer {
public:
    // Answer of the handler; close ends the connection after sending text.
    struct Answer {
        std::string text;
        bool close = false;
    };
    using Handler = std::function<Answer(const std::string& line)>;

    FakeServer(std::string greeting, Handler handler) : m_greeting(std::move(greeting)), m_handler(std::move(handler)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // The port was left at zero, so bind picked a free one; it is read back here for Port and
        // PortText.
        socklen_t length = sizeof sa;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &length);
        m_port = ntohs(sa.sin_port);
        ::listen(m_listen, 4);
        // Started in the body, not in the initialiser list: m_stop, m_lock and m_received are
        // declared after m_thread and would not exist yet when the loop used them.
        m_thread = std::thread([this] { Run(); });
    }
    ~FakeServer() {
        // Both loops look at the flag between polls of 50 ms, so an idle thread ends soon after;
        // the listening socket is closed only once nothing polls it.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    uint16_t Port() const { return m_port; }
    std::string PortText() const { return std::to_string(m_port); }
    std::string Received() {
        std::lock_guard lock(m_lock);
        return m_received;
    }

private:
    void Run() {
        pollfd p{m_listen, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            Serve(fd);
            ::close(fd);
        }
    }
    void Serve(int fd) {
        if (!m_greeting.empty()) ::send(fd, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL);
        std::string line;
        pollfd p{fd, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&p, 1, 50) <= 0) continue;
            char c;
            if (::recv(fd, &c, 1, 0) <= 0) return;
            {
                std::lock_guard lock(m_lock);
                m_received += c;
            }
            line += c;
            // The handler gets the line with its terminator; a tail without one is recorded but
            // not answered.
            if (c != '\n') continue;
            const Answer answer = m_handler(line);
            line.clear();
            if (!answer.text.empty()) ::send(fd, answer.text.data(), answer.text.size(), MSG_NOSIGNAL);
            if (answer.close) return;
        }
    }

    std::string m_greeting;
    Handler m_handler;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::string m_received;
};
