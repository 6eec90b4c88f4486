#pragma once
// A bare chat client for the server's tests, over the protocol library only:
// one UDP socket connected to the server, and helpers for the hello, the
// login, tasks both ways and the notices. Every wait is bounded.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/chat/ChatPacket.h"
#include "platform/chat/ChatPayload.h"

namespace chatservertest {

using namespace CHAT::TRANSPORT;

class RawChatClient {
public:
    explicit RawChatClient(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~RawChatClient() { ::close(m_fd); }

    void Send(const Bytes& b) { ::send(m_fd, b.data(), b.size(), 0); }

    // The next datagram, or empty after the time-out.
    Bytes Next(int ms = 2000) {
        if (!m_queue.empty()) {
            Bytes b = std::move(m_queue.front());
            m_queue.pop_front();
            return b;
        }
        return Read(ms);
    }
    // The next datagram of a command (others are kept for later), or empty.
    Bytes Expect(uint16_t command, int ms = 2000) {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
            if (GetU16(it->data() + 4) == command) {
                Bytes b = std::move(*it);
                m_queue.erase(it);
                return b;
            }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Bytes b = Read(10);
            if (b.empty()) continue;
            if (GetU16(b.data() + 4) == command) return b;
            m_queue.push_back(std::move(b));
        }
        return {};
    }
    // True when no datagram of the command arrives within ms.
    bool Quiet(uint16_t command, int ms = 300) { return Expect(command, ms).empty(); }

    uint32_t Hello() {
        Send(BuildRequest(CMD_HELLO, 0, std::time(nullptr)));
        const Bytes b = Expect(CMD_SESSION);
        session = b.empty() ? 0 : GetU32(b.data() + 6);
        return session;
    }
    // The login datagram (kept so that a test can replay it).
    Bytes LoginBytes(const std::string& game, const std::string& race, const std::string& password, int64_t time = 0) {
        return BuildLogin(session, time ? time : std::time(nullptr), game, race, password);
    }
    bool Login(const std::string& game, const std::string& race, const std::string& password) {
        if (!session && !Hello()) return false;
        m_game = game;
        m_race = race;
        m_password = password;
        Send(LoginBytes(game, race, password));
        return Answer();
    }
    // Reads the login answer: true (and the key) when accepted.
    bool Answer() {
        const Bytes b = Expect(CMD_LOGIN_ANSWER);
        return !b.empty() && ReadLoginAnswer(b.data(), b.size(), m_game, m_race, m_password, key);
    }

    // Sends a task and gives the server's verdict: 18 delivered, 17 refused, 0 none.
    int Task(uint16_t command, const Bytes& payload, uint32_t* taskId = nullptr) {
        const uint32_t id = ++m_taskIds;
        if (taskId) *taskId = id;
        for (const Packet& p : BuildTaskChunks(command, session, std::time(nullptr), id, payload, key))
            ::send(m_fd, p->data(), p->size(), 0);
        return Verdict(id);
    }
    int Verdict(uint32_t id, int ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            for (uint16_t c : {uint16_t(CMD_TASK_DELIVERED), uint16_t(CMD_TASK_REFUSED)}) {
                for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
                    if (GetU16(it->data() + 4) == c && GetU32(it->data() + 20) == id) {
                        m_queue.erase(it);
                        return c;
                    }
            }
            Bytes b = Read(10);
            if (!b.empty()) m_queue.push_back(std::move(b));
        }
        return 0;
    }
    // The next whole task of a command from the server (confirmed with 12), or false.
    bool ReceiveTask(uint16_t command, Bytes& payload, int ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Bytes b = Expect(command, 50);
            if (b.empty()) continue;
            S_TransferTaskElement e;
            if (!ReadTaskChunk(b.data(), b.size(), key, e)) continue;
            auto& chunks = m_tasks[e.taskId];
            chunks.emplace(long(e.chunkIndex), e);
            if (chunks.size() != chunks.begin()->second.chunkCount) continue;
            uint16_t got = 0;
            const bool ok = ReassembleTask(chunks, payload, got);
            m_tasks.erase(e.taskId);
            Send(BuildIdRequest(CMD_TASK_RECEIVED, session, std::time(nullptr), e.taskId));
            return ok;
        }
        return false;
    }

    uint32_t session = 0;
    Key key{};

private:
    Bytes Read(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return {};
        uint8_t buffer[2048];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
    }

    int m_fd = -1;
    std::deque<Bytes> m_queue;
    std::map<uint32_t, std::map<long, S_TransferTaskElement>> m_tasks;
    std::string m_game, m_race, m_password;
    uint32_t m_taskIds = 100;
};

}  // namespace chatservertest
