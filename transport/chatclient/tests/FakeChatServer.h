/*
 * A worker thread receives datagrams, remembers who sent the last readable one and answers by
 * command, while the test thread asks what came in and triggers sends. Both share the session, the
 * accounts and the task maps under m_lock, and no method holds it while calling another that
 * locks. Incoming chunks are counted, acknowledged and gathered per task until the set is full.
 * Outgoing chunks are stored before they are sent, so that a chunk request can fetch one again.
 * The destination is learned from the client's datagrams, so the client has to speak first.
 */
#pragma once
// A small chat server for the client's tests: one UDP endpoint on
// 127.0.0.1 (a free port) speaking the packet format with the client's own
// packet code. It grants sessions, checks login proofs against its accounts,
// takes tasks (acknowledging chunks, dropping one on purpose when asked) and
// sends tasks and notices on the test's command. Every datagram it receives
// is recorded. Stops and joins in its destructor.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/chat/ChatPacket.h"
#include "testsupport/Wait.h"

namespace chattest {

using namespace CHAT::TRANSPORT;

class FakeChatServer {
public:
    struct Account {
        std::string game, race, password;
    };
    struct Received {
        ChatPacketHeader header;
        Bytes bytes;
    };

    FakeChatServer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        for (int i = 0; i < 16; ++i) m_sessionKey[size_t(i)] = uint8_t(0xA0 + i);
        m_thread = std::thread([this] { Loop(); });
    }
    ~FakeChatServer() {
        // The order matters: the thread is stopped and joined before the descriptor is closed, so
        // Loop never polls a closed one.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }

    uint16_t Port() const { return m_port; }
    void AddAccount(const Account& a) {
        std::lock_guard lock(m_lock);
        m_accounts.push_back(a);
    }

    // Behaviour.
    std::atomic<bool> refuseTasks{false};
    // Holds for each task separately: with the value 2, chunk 2 of a task is ignored once and
    // accepted when it comes again.
    std::atomic<int> dropChunkOnce{-1};         // an incoming chunk index ignored the first time
    std::atomic<bool> keepAliveUnknown{false};  // answer keep-alives with "unknown session"
    std::atomic<bool> silent{false};            // answer nothing at all
    std::atomic<bool> ignoreChunkRequests{false};
    // Goes out as the text of a CMD_STATE task. The server thread reads this and stateCount
    // without the lock, so set both before the client asks for the state.
    std::string stateText = "Gal 1700000000 1";  // the state sent after login
    int16_t stateCount = 1;

    // What came in.
    int Count(uint16_t command) {
        std::lock_guard lock(m_lock);
        int n = 0;
        for (const Received& r : m_received) n += r.header.command == command;
        return n;
    }
    std::vector<Received> ReceivedOf(uint16_t command) {
        std::lock_guard lock(m_lock);
        std::vector<Received> out;
        for (const Received& r : m_received)
            if (r.header.command == command) out.push_back(r);
        return out;
    }
    // Counts a chunk each time it could be read, dropped ones included: 2 for a chunk that was
    // dropped once and then sent again. A pair never seen gives 0.
    int ChunkReceipts(uint32_t task, uint32_t index) {
        std::lock_guard lock(m_lock);
        return m_chunkReceipts[{task, index}];
    }
    // False until the task's chunks are all in; payload and command are then left as they were. A
    // refused task can be read here too, because refusal changes only the answer.
    bool TaskPayload(uint32_t task, Bytes& payload, uint16_t& command) {
        std::lock_guard lock(m_lock);
        auto it = m_done.find(task);
        if (it == m_done.end()) return false;
        payload = it->second.first;
        command = it->second.second;
        return true;
    }
    uint32_t Session() {
        std::lock_guard lock(m_lock);
        return m_session;
    }
    bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
        return PollUntil(done, std::chrono::milliseconds(ms));
    }

    // What goes out.
    void SendRaw(const Bytes& b) {
        sockaddr_in to;
        {
            // Only the address is copied under the lock; the send runs outside it. Before the
            // first readable datagram there is no address to send to.
            std::lock_guard lock(m_lock);
            to = m_client;
        }
        ::sendto(m_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // A notice with the current session (or another one) and extra bytes after the header.
    void SendNotice(uint16_t command, const Bytes& extra, int64_t session = -1) {
        Bytes b(20 + extra.size(), 0);
        WriteHeader(b.data(), ChatPacketHeader{kMagic, command, session < 0 ? Session() : uint32_t(session), 0,
                                               uint16_t(b.size())});
        std::memcpy(b.data() + 20, extra.data(), extra.size());
        SendRaw(b);
    }
    // A task to the client; the chunks listed in skip are held back (sent only on request).
    uint32_t SendTask(uint16_t command, const Bytes& payload, const std::set<uint32_t>& skip = {}) {
        const uint32_t id = ++m_taskIds;
        Key key;
        {
            std::lock_guard lock(m_lock);
            key = m_sessionKey;
        }
        const std::vector<Packet> chunks = BuildTaskChunks(command, Session(), std::time(nullptr), id, payload, key);
        {
            // Stored before the first send, since the client may ask for a chunk at once. Skipped
            // chunks are stored as well and count in ChunkCount.
            std::lock_guard lock(m_lock);
            m_outgoing[id] = chunks;
        }
        for (uint32_t i = 0; i < chunks.size(); ++i)
            if (!skip.count(i)) SendRaw(Bytes(chunks[i]->begin(), chunks[i]->end()));
        return id;
    }
    // One chunk whose data is sent as given, not compressed: a task that cannot be inflated.
    uint32_t SendUnpackedChunk(uint16_t command, const Bytes& data) {
        const uint32_t id = ++m_taskIds;
        std::array<uint8_t, kTaskPacketSize> raw{};
        WriteHeader(raw.data(), ChatPacketHeader{kMagic, command, Session(), 0, uint16_t(kTaskPacketSize)});
        // The packet is built by hand: marker at 20, task id at 30, a chunk count of 1 at 38, data
        // length at 42, data from 44 on. Bytes not written stay 0, and the data must fit into
        // kTaskPacketSize - 44 bytes. The task is not put into m_outgoing, so a request for its
        // chunk gets no answer.
        PutU16(raw.data() + 20, kTaskMarker);
        PutU32(raw.data() + 30, id);
        PutU32(raw.data() + 38, 1);
        PutU16(raw.data() + 42, uint16_t(data.size()));
        std::memcpy(raw.data() + 44, data.data(), data.size());
        Key key;
        {
            std::lock_guard lock(m_lock);
            key = m_sessionKey;
        }
        XxteaBytes(raw.data() + 20, int((kTaskPacketSize - kHeaderSize) / 4), key);
        SendRaw(Bytes(raw.begin(), raw.end()));
        return id;
    }
    size_t ChunkCount(uint32_t task) {
        std::lock_guard lock(m_lock);
        return m_outgoing[task].size();
    }

private:
    void Loop() {
        uint8_t buffer[2048];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The timeout lets the loop look at m_stop every 20 ms even when no datagram comes; a
            // blocking receive would keep the destructor waiting in join.
            if (::poll(&p, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            ChatPacketHeader h;
            if (!ReadHeader(buffer, size_t(n), h)) continue;
            {
                // Recorded before Handle runs, so once the client has an answer, its request is
                // already counted. A datagram whose header cannot be read reaches neither the
                // record nor m_client.
                std::lock_guard lock(m_lock);
                m_client = from;
                m_received.push_back(Received{h, Bytes(buffer, buffer + n)});
            }
            if (!silent) Handle(h, buffer, size_t(n));
        }
    }

    void Reply(uint16_t command, uint32_t session, const Bytes& extra = {}) {
        Bytes b(20 + extra.size(), 0);
        WriteHeader(b.data(),
                    ChatPacketHeader{kMagic, command, session, int64_t(std::time(nullptr)), uint16_t(b.size())});
        if (!extra.empty()) std::memcpy(b.data() + 20, extra.data(), extra.size());
        SendRaw(b);
    }

    void Handle(const ChatPacketHeader& h, const uint8_t* data, size_t size) {
        switch (h.command) {
            case CMD_HELLO: {
                uint32_t session;
                {
                    std::lock_guard lock(m_lock);
                    session = m_session = m_nextSession++;
                }
                Reply(CMD_SESSION, session);
                break;
            }
            case CMD_LOGIN: {
                const uint16_t n = GetU16(data + 32);
                Bytes identity;
                // The compressed identity must fill the datagram exactly: with n = 40 the size has
                // to be 76. Otherwise the login gets no answer at all, not even a refusal.
                if (36u + n != size || !Uncompress(data + 36, n, identity)) break;
                const std::string text(identity.begin(), identity.end());
                const size_t lf = text.find('\n');
                const std::string game = text.substr(0, lf), race = text.substr(lf + 1);
                Bytes answer(17, 0);
                std::vector<Account> accounts;
                Key sessionKey;
                {
                    std::lock_guard lock(m_lock);
                    accounts = m_accounts;
                    sessionKey = m_sessionKey;
                }
                for (const Account& a : accounts) {
                    if (a.game != game || a.race != race) continue;
                    uint8_t proof[8];
                    // The proof is the time from the packet's header, encrypted with a key made
                    // from the account and the session. Decrypting a copy with the key built from
                    // our own password must give h.time back; if not, the answer goes out as 17
                    // zero bytes.
                    std::memcpy(proof, data + 20, 8);
                    const Key k = LoginKey(a.game, a.race, a.password, h.session);
                    XxteaBytes(proof, -2, k);
                    if (GetI64(proof) != h.time) break;
                    answer[0] = 1;
                    std::memcpy(answer.data() + 1, sessionKey.data(), 16);
                    // The session key travels encrypted with the login key, 4 words for its 16
                    // bytes; the result byte before it stays in the clear.
                    XxteaBytes(answer.data() + 1, 4, k);
                }
                Reply(CMD_LOGIN_ANSWER, h.session, answer);
                break;
            }
            case CMD_STATE: {
                // Layout, low byte first: a 2-byte count, 4 zero bytes, a 4-byte text length, then
                // the text. The default text has 16 characters, so its length is 10 00 00 00 and
                // the payload is 26 bytes.
                Bytes b;
                b.push_back(uint8_t(stateCount));
                b.push_back(uint8_t(uint16_t(stateCount) >> 8));
                for (uint32_t v : {0u, uint32_t(stateText.size())})
                    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
                b.insert(b.end(), stateText.begin(), stateText.end());
                SendTask(CMD_STATE, b);
                break;
            }
            case CMD_KEEPALIVE:
                if (keepAliveUnknown) Reply(CMD_KEEPALIVE_UNKNOWN, h.session);
                break;
            case CMD_CHUNK_REQUEST: {
                if (ignoreChunkRequests) break;
                const uint32_t task = GetU32(data + 20), index = GetU32(data + 24);
                Packet chunk;
                {
                    std::lock_guard lock(m_lock);
                    auto it = m_outgoing.find(task);
                    if (it != m_outgoing.end() && index < it->second.size()) chunk = it->second[index];
                }
                if (chunk) SendRaw(Bytes(chunk->begin(), chunk->end()));
                break;
            }
            case CMD_CHAT_TEXT:
            case CMD_PRIVATE_REQUEST:
            case CMD_NEW_ROOM:
            case CMD_ROOM_TEXT:
                TakeChunk(data, size);
                break;
            default:
                break;
        }
    }

    void TakeChunk(const uint8_t* data, size_t size) {
        Key key;
        {
            std::lock_guard lock(m_lock);
            key = m_sessionKey;
        }
        S_TransferTaskElement e;
        if (!ReadTaskChunk(data, size, key, e)) return;
        {
            std::lock_guard lock(m_lock);
            ++m_chunkReceipts[{e.taskId, e.chunkIndex}];
            // Leaving before the acknowledgement makes this look like a lost datagram to the
            // client. m_dropped remembers the task, so the repeat goes through.
            if (int(e.chunkIndex) == dropChunkOnce.load() && !m_dropped.count(e.taskId)) {
                m_dropped.insert(e.taskId);
                return;
            }
        }
        Bytes ack(8);
        PutU32(ack.data(), e.taskId);
        PutU32(ack.data() + 4, e.chunkIndex);
        // Sent after the lock is released, because Session and SendRaw take it themselves and
        // m_lock is not recursive. A repeated chunk is acknowledged again.
        Reply(CMD_CHUNK_RECEIVED, Session(), ack);
        bool complete = false;
        {
            std::lock_guard lock(m_lock);
            auto& chunks = m_incoming[e.taskId];
            // emplace keeps the first copy of a chunk, so repeats do not raise the size. The set
            // stays after completion, so a late repeat sends the final answer once more.
            chunks.emplace(long(e.chunkIndex), e);
            if (chunks.size() == chunks.begin()->second.chunkCount) {
                Bytes payload;
                uint16_t command = 0;
                ReassembleTask(chunks, payload, command);
                m_done[e.taskId] = {payload, command};
                complete = true;
            }
        }
        if (complete) {
            Bytes id(4);
            PutU32(id.data(), e.taskId);
            Reply(refuseTasks ? CMD_TASK_REFUSED : CMD_TASK_DELIVERED, Session(), id);
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    sockaddr_in m_client{};
    std::vector<Account> m_accounts;
    std::vector<Received> m_received;
    uint32_t m_nextSession = 1000;
    uint32_t m_session = 0;
    Key m_sessionKey{};
    std::atomic<uint32_t> m_taskIds{500};
    std::map<uint32_t, std::vector<Packet>> m_outgoing;
    std::map<uint32_t, std::map<long, S_TransferTaskElement>> m_incoming;
    std::map<uint32_t, std::pair<Bytes, uint16_t>> m_done;
    std::map<std::pair<uint32_t, uint32_t>, int> m_chunkReceipts;
    std::set<uint32_t> m_dropped;
};

}  // namespace chattest
