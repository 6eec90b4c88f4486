/*
 * Keeps a chat session with a server over one UDP socket and turns what arrives into calls on an
 * IChatNotify. A reader thread handles session, login and short notices itself and files the
 * chunks of larger results by task. A parser thread asks for missing chunks, joins complete tasks
 * and reports their content. In the other direction plain requests are sent once, while texts and
 * other tasks are kept until the server answers and are resent in silent periods. A session must
 * be granted before the login goes out, and the accepted login yields the key that task chunks
 * need in both directions.
 */
#include "transport/chatclient/ChatClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/ThreadPriority.h"
#include "platform/chat/ChatPayload.h"

namespace CHAT {

using namespace TRANSPORT;

// Shared by all clients in the process, so task ids do not repeat between them. It is incremented
// before use: the first id is 1, which leaves 0 free to mean that no task was made.
std::atomic<long> CChatClient::m_sequence_number{0};

namespace {

// Incoming tasks held at once, and chunk requests per task and pass: a
// peer cannot make us hold or ask for more.
constexpr size_t kMaxIncomingTasks = 64;
constexpr size_t kMaxHeldChunks = 2 * kMaxChunkCount;  // about 9 MB of chunks in all
constexpr int kMaxRequestsPerPass = 64;

// The age of chunks is measured with this clock because it never jumps. A correction of the wall
// clock would otherwise drop tasks or set off chunk requests at once.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Sends nothing: Login, or the reader's first silent period, asks for the session. The threads
// start last because they use the socket, the wake descriptor and the identity at once. If a
// descriptor cannot be made, no thread is started and every later send returns -EBADF. A host name
// is looked up on the caller's thread, which can block for a while.
CChatClient::CChatClient(const S_CHAT_RACE_BASE& race, const std::string& game, const std::string& host, unsigned port,
                         IChatNotify* notify, const S_CHAT_TIMING& timing)
    : m_timing(timing), m_notify(notify) {
    m_signature = race.Signature;
    m_game = game;
    m_race = race.Race;
    m_password = race.Password;

    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_socket < 0) return;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    // A connected socket: only the server's own datagrams reach the reader.
    // An address that does not resolve leaves the socket unconnected, so every send fails.
    if (GetHost(host, server.sin_addr)) ::connect(m_socket, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    // The reader sleeps in poll, where a condition variable cannot reach it. Disconnect writes to
    // this descriptor to wake it.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        ::close(m_socket);
        // With -1 here SendTo refuses to send and Disconnect skips the logout and the second
        // close.
        m_socket = -1;
        return;
    }
    m_reader = std::thread([this] {
        if (m_timing.IdleThreads) ThreadPriority::MakeCurrentIdle();
        ReadProc();
    });
    m_parser = std::thread([this] {
        if (m_timing.IdleThreads) ThreadPriority::MakeCurrentIdle();
        DataParser();
    });
}

CChatClient::~CChatClient() { Disconnect(); }

// Takes a dotted IPv4 address as it is and asks the resolver only for other names, using its first
// answer. The hints admit IPv4 alone, which is what makes the cast to sockaddr_in valid.
bool CChatClient::GetHost(const std::string& host, in_addr& address) {
    if (host.empty()) return false;
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return true;
}

// Wall clock seconds, for the time field of packets and the receipt time of chunks. Timeouts use
// SteadyMs instead.
int64_t CChatClient::Now() const { return int64_t(std::time(nullptr)); }

// For callers that do not hold m_sessionLock. Code that already holds it reads m_session directly.
uint32_t CChatClient::Session() const {
    std::lock_guard lock(m_sessionLock);
    return m_session;
}

// Returns the number of bytes sent or a negative errno value, and -EBADF when there is no socket.
int CChatClient::SendTo(const char* data, int length) {
    if (m_socket < 0) return -EBADF;
    const ssize_t sent = ::send(m_socket, data, size_t(length), MSG_NOSIGNAL);
    return sent < 0 ? -errno : int(sent);
}

// Drops the result on purpose: a failed send is treated like a datagram lost on the way, and the
// reader's silent periods bring keepalives and resends.
void CChatClient::Send(const Bytes& bytes) { SendTo(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())); }

std::string CChatClient::GetSignature() const {
    std::lock_guard lock(m_signatureLock);
    return m_signature;
}

std::string CChatClient::GetRace() const {
    std::lock_guard lock(m_identityLock);
    return m_race;
}

std::string CChatClient::GetGame() const {
    std::lock_guard lock(m_identityLock);
    return m_game;
}

// A null argument counts as an empty string.
bool CChatClient::Compare(const char* signature, const char* game) const {
    return GetSignature() == (signature ? signature : "") && GetGame() == (game ? game : "");
}

// Counts tasks without a final answer. A task whose chunks have all been confirmed still counts,
// with an empty chunk map, until it is delivered, refused or cancelled.
size_t CChatClient::OutgoingTaskCount() const {
    std::lock_guard lock(m_outgoingLock);
    return m_outgoing.size();
}

// ---- session ------------------------------------------------------------------------------

void CChatClient::SendLogin(uint32_t session) {
    // The identity is copied under its lock, and the packet is built and sent after that lock is
    // released. Callers hold m_sessionLock and pass the session in, so m_sessionLock is always
    // taken before m_identityLock.
    std::string game, race, password;
    {
        std::lock_guard lock(m_identityLock);
        game = m_game;
        race = m_race;
        password = m_password;
    }
    Send(BuildLogin(session, Now(), game, race, password));
}

// Without a session only a hello can go out; the login then follows from ProcessRawData when the
// session is granted. With one, the login is simply sent again.
void CChatClient::Login() {
    std::lock_guard lock(m_sessionLock);
    if (m_session == 0)
        Send(BuildRequest(CMD_HELLO, 0, Now()));
    else
        SendLogin(m_session);
}

// Stops both workers, logs out and closes the descriptors, in that order of dependence. A second
// call finds nothing left to join or close, so the destructor may follow an explicit call. It must
// not run on one of the two workers, since a thread cannot join itself.
void CChatClient::Disconnect() {
    {
        // The flag changes under the lock the parser waits with. Otherwise it could be set between
        // the parser's test and its sleep, and the wake-up would be missed.
        std::lock_guard lock(m_eventLock);
        m_stop = true;
    }
    m_event.notify_all();
    if (m_wake >= 0) {
        // Nobody reads this value back, so the descriptor stays readable and the reader sees the
        // stop even if it was busy when the write happened.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
    }
    if (m_socket >= 0) {
        std::lock_guard lock(m_sessionLock);
        // The logout needs the session number, so it goes out before the number is cleared.
        if (m_session != 0) Send(BuildRequest(CMD_LOGOUT, m_session, Now()));
        m_session = 0;
    }
    // The workers never wait for the caller (a relay queues their notices), so a plain join ends.
    if (m_reader.joinable()) m_reader.join();
    // Both threads send on the socket. It may be closed only after both joins, as a closed
    // descriptor number can be reused by something else in the process.
    if (m_parser.joinable()) m_parser.join();
    if (m_socket >= 0) {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_wake >= 0) {
        ::close(m_wake);
        m_wake = -1;
    }
}

// Runs the notice on the calling thread. Its callers release their locks first, and the identity
// lock is released here before OnStatus, so the handler may call back into the client.
void CChatClient::SendStatus(S_UPDATE_STATUS_PARAM::tagStatus status) {
    if (!m_notify) return;
    S_UPDATE_STATUS_PARAM p;
    p.Status = status;
    p.Signature = GetSignature();
    {
        std::lock_guard lock(m_identityLock);
        p.Game = m_game;
        p.Race = m_race;
    }
    m_notify->OnStatus(p);
}

// ---- reader -------------------------------------------------------------------------------

void CChatClient::ReadProc() {
    // A datagram longer than this buffer is cut to its size by recv.
    uint8_t buffer[1024];
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // The wait starts afresh after each datagram, so a timeout means that nothing came from
        // the server for a whole SilenceMs.
        const int rc = ::poll(fds, 2, m_timing.SilenceMs);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the socket, so a stop wins even when datagrams are still waiting.
        if (fds[1].revents) return;
        if (rc == 0) {
            // Silence: keep the session alive (and resend what the server has not confirmed), or ask for one.
            std::unique_lock lock(m_sessionLock);
            if (m_session != 0) {
                Send(BuildRequest(CMD_KEEPALIVE, m_session, Now()));
                // Released before the notice, so that the handler can use the session, and before
                // m_outgoingLock is taken, so the two are not nested here.
                lock.unlock();
                SendStatus(S_UPDATE_STATUS_PARAM::KeepAliveSent);
                // Held through the whole resend so that CancelTask cannot remove a chunk while it
                // is being sent. Each chunk still in the map goes out again; confirmed ones were
                // erased when the confirmation came.
                std::lock_guard out(m_outgoingLock);
                for (const auto& [id, chunks] : m_outgoing)
                    for (const auto& [index, packet] : chunks)
                        SendTo(reinterpret_cast<const char*>(packet->data()), int(packet->size()));
            } else {
                Send(BuildRequest(CMD_HELLO, 0, Now()));
                lock.unlock();
                SendStatus(S_UPDATE_STATUS_PARAM::HelloSent);
            }
            continue;
        }
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n < 0) {
            // A connected datagram socket reports the server's unreachable port here; that is no reason to stop.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNREFUSED || errno == EHOSTUNREACH ||
                errno == ENETUNREACH || errno == EHOSTDOWN || errno == ENETDOWN)
                continue;
            return;
        }
        if (n == 0) continue;  // an empty datagram carries nothing; the stop comes through m_wake
        if (!ProcessRawData(buffer, size_t(n))) return;
    }
}

// Returns false only for the stop command, which ends the reader. Datagrams with an unreadable
// header, an unknown command or too few bytes are dropped and the reader goes on.
bool CChatClient::ProcessRawData(const uint8_t* data, size_t size) {
    ChatPacketHeader h;
    if (!ReadHeader(data, size, h)) return true;
    // Under this magic only the stop command has an effect; other commands are ignored.
    if (h.magic == kStopMagic) return h.command != CMD_STOP;
    // Answers to an earlier session can still arrive after a new one was granted. They carry the
    // old number and are dropped by the cases that test this flag. Session 0 never matches, so
    // nothing is current before a grant.
    const bool current = h.session != 0 && h.session == Session();
    switch (h.command) {
        case CMD_SESSION: {
            if (h.session == 0) break;
            SendStatus(S_UPDATE_STATUS_PARAM::SessionGranted);
            {
                // The new number and its login go out under one lock, so a Login call on another
                // thread cannot send for the old session in between.
                std::lock_guard lock(m_sessionLock);
                m_session = h.session;
                SendLogin(h.session);
            }
            SendStatus(S_UPDATE_STATUS_PARAM::LoginSent);
            break;
        }
        case CMD_LOGIN_ANSWER: {
            // Only the answer for our own session may set its key.
            if (!current || size < kLoginAnswerSize) break;
            std::string game, race, password;
            {
                std::lock_guard lock(m_identityLock);
                game = m_game;
                race = m_race;
                password = m_password;
            }
            Key key{};
            if (!ReadLoginAnswer(data, size, game, race, password, key)) {
                SendStatus(S_UPDATE_STATUS_PARAM::LoginRefused);
                break;
            }
            {
                std::lock_guard lock(m_keyLock);
                // Stored before the state is requested, because that state comes back as a task
                // whose chunks are read with this key.
                m_key = key;
            }
            m_authorized = true;
            SendStatus(S_UPDATE_STATUS_PARAM::LoginAccepted);
            Send(BuildRequest(CMD_STATE, h.session, Now()));
            SendStatus(S_UPDATE_STATUS_PARAM::StateRequested);
            break;
        }
        case CMD_KEEPALIVE_UNKNOWN:
        case CMD_TASK_UNKNOWN: {
            // The server no longer holds our session (it restarted): start a new one, which logs in again.
            if (!current) break;
            {
                std::lock_guard lock(m_sessionLock);
                // From here until the next grant no datagram counts as current, so a second report
                // of the lost session does not send another hello.
                m_session = 0;
                Send(BuildRequest(CMD_HELLO, 0, Now()));
            }
            SendStatus(S_UPDATE_STATUS_PARAM::HelloSent);
            break;
        }
        case CMD_TASK_REFUSED:
        case CMD_TASK_DELIVERED: {
            // The fields start at byte 20, so a four-byte id needs 24 bytes. The other cases
            // follow the same rule, such as 28 for an id and an index.
            if (!current || size < 24) break;
            const long id = long(GetU32(data + 20));
            {
                std::lock_guard lock(m_outgoingLock);
                m_outgoing.erase(id);
            }
            // Called after the lock is released, so the handler may create or cancel tasks. A
            // repeated answer finds nothing to erase but is still passed on.
            if (m_notify) m_notify->OnTaskResult(id, h.command == CMD_TASK_DELIVERED);
            break;
        }
        case CMD_CHUNK_RECEIVED: {
            if (!current || size < 28) break;
            std::lock_guard lock(m_outgoingLock);
            auto it = m_outgoing.find(long(GetU32(data + 20)));
            // Only the chunk goes, which ends its resending. The task's own entry stays until the
            // final answer.
            if (it != m_outgoing.end()) it->second.erase(int(GetU32(data + 24)));
            break;
        }
        case CMD_GAME_MESSAGE_NOTICE:
        case CMD_GAME_USERS_NOTICE: {
            if (!current || size < 24 || !m_notify) break;
            const int value = GetI32(data + 20);
            if (h.command == CMD_GAME_MESSAGE_NOTICE)
                m_notify->OnGameMessageNotice(value);
            else
                m_notify->OnGameUsersNotice(value);
            break;
        }
        case CMD_SERVER_MESSAGE_NOTICE:
        case CMD_SERVER_USERS_NOTICE: {
            if (!current || !m_notify) break;
            const std::string signature = GetSignature();
            if (h.command == CMD_SERVER_MESSAGE_NOTICE)
                m_notify->OnServerMessageNotice(signature);
            else
                m_notify->OnServerUsersNotice(signature);
            break;
        }
        case CMD_ROOM_NOTICE: {
            if (!current || size < 25 || !m_notify) break;
            S_ROOM_NOTICE_PARAM p;
            // The room id fills bytes 20 to 23 and the flag is byte 24, hence the minimum of 25.
            p.RoomId = GetI32(data + 20);
            p.Signature = GetSignature();
            p.Game = GetGame();
            p.Race = GetRace();
            p.KeyRoomId = p.RoomId;
            p.Flag = data[24];
            m_notify->OnRoomNotice(p);
            break;
        }
        case CMD_ROOM_MESSAGE_NOTICE: {
            if (!current || size < 24 || !m_notify) break;
            S_ROOM_MESSAGE_NOTICE_PARAM p;
            p.RoomId = GetI32(data + 20);
            p.Signature = GetSignature();
            p.Game = GetGame();
            m_notify->OnRoomMessageNotice(p);
            break;
        }
        default:
            if (IsIncomingTaskCommand(h.command)) {
                // A copy, so m_keyLock is not held while the chunk is read. Chunks that
                // ReadTaskChunk does not accept are dropped.
                Key key;
                {
                    std::lock_guard lock(m_keyLock);
                    key = m_key;
                }
                S_TransferTaskElement element;
                if (!ReadTaskChunk(data, size, key, element)) break;
                element.receiptTime = Now();
                // The wall time stays with the chunk as its receipt time; the parser measures all
                // its timeouts with this steady value.
                element.receiptMs = SteadyMs();
                RegisterTask(element);
                {
                    // The flag stays set until the parser clears it, so a chunk that arrives while
                    // the parser is working is noticed at its next wait.
                    std::lock_guard lock(m_eventLock);
                    m_taskSignal = true;
                }
                m_event.notify_all();
            }
            break;
    }
    return true;
}

void CChatClient::RegisterTask(const S_TransferTaskElement& element) {
    // Held indexes therefore lie between 0 and the count less one, so a task whose chunks number
    // exactly that count has no gap.
    if (element.chunkIndex >= element.chunkCount) return;
    std::lock_guard lock(m_incomingLock);
    size_t held = 0;
    for (const auto& [id, chunks] : m_incoming) held += chunks.size();
    // The limit covers all tasks together. When it is reached, even a chunk for a known task is
    // refused, and the parser can ask for it again later.
    if (held >= kMaxHeldChunks) return;
    auto it = m_incoming.find(long(element.taskId));
    if (it == m_incoming.end()) {
        // Only new tasks are turned away here; those already known go on collecting chunks.
        if (m_incoming.size() >= kMaxIncomingTasks) return;
        it = m_incoming.emplace(long(element.taskId), Chunks()).first;
    }
    it->second.emplace(long(element.chunkIndex), element);  // a repeated index keeps the first copy
}

// ---- parser -------------------------------------------------------------------------------

void CChatClient::DataParser() {
    for (;;) {
        {
            std::unique_lock lock(m_eventLock);
            // The time limit is needed as well as the signal: missing chunks must be asked for,
            // and stale tasks dropped, exactly when nothing arrives.
            m_event.wait_for(lock, std::chrono::milliseconds(m_timing.ParserWakeMs),
                             [this] { return m_stop || m_taskSignal; });
            if (m_stop) return;
            // Cleared before the work starts, so a signal given during the work causes another
            // pass and is not lost.
            m_taskSignal = false;
        }
        // The first call moves complete tasks into m_completed and the second empties it. Both run
        // on this thread, so that list has no lock, and the notices go out after m_incomingLock is
        // released.
        CheckForComplete();
        ProcessCompletedTask();
    }
}

// One pass over all incoming tasks: stale ones are dropped, complete ones are confirmed and moved
// out, and gaps in the others are asked for.
void CChatClient::CheckForComplete() {
    std::lock_guard lock(m_incomingLock);
    const int64_t now = SteadyMs();
    for (auto it = m_incoming.begin(); it != m_incoming.end();) {
        const long id = it->first;
        Chunks& chunks = it->second;
        if (chunks.empty()) {
            it = m_incoming.erase(it);
            continue;
        }
        if (now - chunks.rbegin()->second.receiptMs > m_timing.DropAfterMs) {
            it = m_incoming.erase(it);
            continue;
        }
        const uint32_t count = chunks.begin()->second.chunkCount;
        if (chunks.size() == count) {
            // Session takes m_sessionLock while m_incomingLock is held here. Code that holds
            // m_sessionLock must therefore never take m_incomingLock.
            Send(BuildIdRequest(CMD_TASK_RECEIVED, Session(), Now(), uint32_t(id)));
            Bytes payload;
            uint16_t command = 0;
            ReassembleTask(chunks, payload, command);
            m_completed.emplace_back(std::move(payload), int(command));
            it = m_incoming.erase(it);
            continue;
        }
        int asked = 0;
        // Counts per task and pass. What goes beyond the limit is not sent now, but the gap is
        // still there in a later pass.
        auto ask = [&](long index) {
            if (asked++ < kMaxRequestsPerPass) Send(BuildChunkRequest(Session(), Now(), uint32_t(id), uint32_t(index)));
        };
        // Starts at -1 so that a missing chunk 0 is seen as a gap. With chunks 0, 1 and 4 of 6
        // held, index 4 finds previous at 1 and asks for 2 and 3; after the loop previous is 4 and
        // the tail asks for 5.
        long previous = -1;
        int64_t latest = 0;
        for (const auto& [index, chunk] : chunks) {
            // Datagrams may overtake each other, so a gap is asked for only once the chunk behind
            // it has been held longer than MissingAfterMs.
            if (index > previous + 1 && now - chunk.receiptMs > m_timing.MissingAfterMs)
                for (long k = previous + 1; k < index; ++k) ask(k);
            previous = index;
            latest = std::max(latest, chunk.receiptMs);
        }
        // No later chunk can give the age of a gap at the end, so the most recent arrival is used
        // instead.
        if (now - latest > m_timing.MissingAfterMs)
            for (long k = previous + 1; k < long(count); ++k) ask(k);
        ++it;
    }
}

// Runs with no lock held, so the handlers may call back into the client. A command not listed here
// is dropped without a notice, and each payload lives only until the list is cleared.
void CChatClient::ProcessCompletedTask() {
    for (const auto& [payload, command] : m_completed) {
        switch (command) {
            case CMD_STATE:
                ProcessDataSync(payload);
                break;
            case CMD_RACES:
                ProcessRacesResult(payload, false);
                break;
            case CMD_RACES_SHORT:
                ProcessRacesResult(payload, true);
                break;
            case CMD_GAME_MESSAGES:
                ProcessMessagesResult(payload);
                break;
            case CMD_SUPERUSERS:
                ProcessSuperusersResult(payload);
                break;
            case CMD_SERVER_MESSAGES:
                ProcessServersMessagesResult(payload);
                break;
            case CMD_ROOMS:
                ProcessChatRoomsResult(payload);
                break;
            case CMD_ROOM_MESSAGES:
                ProcessChatRoomsMessagesResult(payload);
                break;
            case CMD_ROOM_USERS:
                ProcessChatRoomsUsersResult(payload);
                break;
            default:
                break;
        }
    }
    m_completed.clear();
}

// Results whose payload does not hold together are reported empty.
void CChatClient::ProcessDataSync(const Bytes& payload) {
    // Without a receiver the payload is not even parsed; the other result methods do the same.
    if (!m_notify) return;
    S_DATA_SYNC_PARAM p;
    p.Signature = GetSignature();
    ParseDataSync(payload, p);
    m_notify->OnDataSync(p);
}

// Both list forms end in OnRaces; the flag only tells the parser which form the payload has.
void CChatClient::ProcessRacesResult(const Bytes& payload, bool shortList) {
    if (!m_notify) return;
    S_RACES_PARAM p;
    p.Signature = GetSignature();
    ParseRaces(payload, shortList, p);
    m_notify->OnRaces(p);
}

// Race and game are those of this client, filled in before the parse adds the messages.
void CChatClient::ProcessMessagesResult(const Bytes& payload) {
    if (!m_notify) return;
    S_MESSAGES_PARAM p;
    p.Signature = GetSignature();
    p.Race = GetRace();
    p.Game = GetGame();
    ParseMessages(payload, false, p);
    m_notify->OnMessages(p);
}

void CChatClient::ProcessSuperusersResult(const Bytes& payload) {
    if (!m_notify) return;
    S_SUPERUSERS_PARAM p;
    p.Signature = GetSignature();
    ParseSuperusers(payload, p);
    m_notify->OnSuperusers(p);
}

void CChatClient::ProcessServersMessagesResult(const Bytes& payload) {
    if (!m_notify) return;
    S_MESSAGES_PARAM p;
    p.Signature = GetSignature();
    p.Race = GetRace();
    p.Game = GetGame();
    ParseMessages(payload, true, p);
    // Set after the parse, so it replaces whatever key the payload left there.
    p.Key = -1;
    m_notify->OnServerMessages(p);
}

void CChatClient::ProcessChatRoomsResult(const Bytes& payload) {
    if (!m_notify) return;
    S_CHAT_ROOMS_PARAM p;
    p.Signature = GetSignature();
    p.Game = GetGame();
    p.Race = GetRace();
    ParseChatRooms(payload, p);
    m_notify->OnChatRooms(p);
}

// Parsed exactly like game messages; only the receiving callback differs.
void CChatClient::ProcessChatRoomsMessagesResult(const Bytes& payload) {
    if (!m_notify) return;
    S_MESSAGES_PARAM p;
    p.Signature = GetSignature();
    p.Race = GetRace();
    p.Game = GetGame();
    ParseMessages(payload, false, p);
    m_notify->OnRoomMessages(p);
}

void CChatClient::ProcessChatRoomsUsersResult(const Bytes& payload) {
    if (!m_notify) return;
    S_ROOM_USERS_PARAM p;
    p.Signature = GetSignature();
    p.Game = GetGame();
    p.Race = GetRace();
    ParseRoomUsers(payload, p);
    m_notify->OnRoomUsers(p);
}

// ---- requests -----------------------------------------------------------------------------

void CChatClient::QueryChatRoomsList() { Send(BuildRequest(CMD_ROOMS_QUERY, Session(), Now())); }
// Requests like this one are sent once and not kept, so unlike a task a lost one is not resent.
// Query results come back later as incoming tasks, through the reader and the parser. Before a
// session is granted the packet carries session 0.
void CChatClient::QuerySuperusersList() { Send(BuildRequest(CMD_SUPERUSERS_QUERY, Session(), Now())); }
void CChatClient::SubscribeToServer() { Send(BuildRequest(CMD_SUBSCRIBE_SERVER, Session(), Now())); }
// The turn goes out as 32 bits, as do the tags and room ids below, so larger values do not
// survive.
void CChatClient::QueryRacesForTurn(long turn, const std::string& game) {
    Send(BuildRacesQuery(Session(), Now(), int32_t(turn), game));
}
void CChatClient::SubscribeToGame(const std::string& game, long tag) {
    Send(BuildSubscribeGame(Session(), Now(), int32_t(tag), game));
}
void CChatClient::QueryMessages(int64_t since, const std::string& game, long tag) {
    Send(BuildGameMessagesQuery(Session(), Now(), int32_t(tag), since, game));
}
void CChatClient::QueryServersMessages(int64_t since) { Send(BuildServerMessagesQuery(Session(), Now(), since)); }
// The id is sent as an unsigned value with the same bits. Room notices read theirs as a signed
// one, so a room of -1 goes out as 4294967295 and the same bits read back as -1.
void CChatClient::SubscribeToChatRoom(long room) {
    Send(BuildIdRequest(CMD_SUBSCRIBE_ROOM, Session(), Now(), uint32_t(room)));
}
void CChatClient::UnsubscribeFromChatRoom(long room) {
    Send(BuildIdRequest(CMD_LEAVE_ROOM, Session(), Now(), uint32_t(room)));
}
void CChatClient::QueryChatRoomsUsers(long room) {
    Send(BuildIdRequest(CMD_ROOM_USERS_QUERY, Session(), Now(), uint32_t(room)));
}
void CChatClient::QueryChatRoomsMessages(int64_t since, long room) {
    Send(BuildRoomMessagesQuery(CMD_ROOM_MESSAGES_QUERY, Session(), Now(), since, int32_t(room)));
}
// Sends the same fields as QueryChatRoomsMessages and differs only in the command.
void CChatClient::ChatRoomCheckMessages(int64_t since, long room) {
    Send(BuildRoomMessagesQuery(CMD_ROOM_CHECK, Session(), Now(), since, int32_t(room)));
}

// ---- tasks --------------------------------------------------------------------------------

long CChatClient::CreateTask(tagMsgCommand command, const Bytes& payload) {
    // The number is used up even if no chunks can be built, which leaves a gap in the ids but
    // never a repeat.
    const long id = ++m_sequence_number;
    const uint32_t session = Session();
    Key key;
    {
        std::lock_guard lock(m_keyLock);
        key = m_key;
    }
    const std::vector<Packet> chunks = BuildTaskChunks(command, session, Now(), uint32_t(id), payload, key);
    // Nothing has been stored yet, so there is nothing to undo. The caller sees 0, which is not
    // the id of a task.
    if (chunks.empty()) return 0;
    {
        // All chunks are stored before the first one is sent. A confirmation can arrive while
        // later chunks are still going out, and it must find its chunk here to stop the resending.
        std::lock_guard lock(m_outgoingLock);
        auto& task = m_outgoing[id];
        for (size_t i = 0; i < chunks.size(); ++i) task[int(i)] = chunks[i];
    }
    // The lock is taken anew for each chunk, so the reader can handle confirmations during a long
    // task. That is why task and chunk are looked up every time: a vanished task ends the loop, a
    // confirmed chunk is skipped.
    for (size_t i = 0; i < chunks.size(); ++i) {
        std::lock_guard lock(m_outgoingLock);
        auto task = m_outgoing.find(id);
        if (task == m_outgoing.end()) break;
        auto chunk = task->second.find(int(i));
        if (chunk != task->second.end())
            SendTo(reinterpret_cast<const char*>(chunk->second->data()), int(chunk->second->size()));
    }
    return id;
}

// Returns the id that OnTaskResult later reports and CancelTask accepts, or 0 if no task was made.
long CChatClient::SendChatMessage(const S_TEXT_TO_SEND& text) {
    return CreateTask(CMD_CHAT_TEXT, BuildGameTextPayload(text.Text, text.Game));
}

// Uses the same command as a game text; the two differ only in how the payload is built.
long CChatClient::SendChatMessage(const S_TEXT_TO_SEND_ON_WALL& text) {
    return CreateTask(CMD_CHAT_TEXT, BuildWallTextPayload(text.Text));
}

long CChatClient::SendChatMessage(const S_TEXT_TO_SEND_TO_ROOM& text) {
    return CreateTask(CMD_ROOM_TEXT, BuildRoomTextPayload(text.Text, int32_t(text.RoomId)));
}

long CChatClient::RequestToPrivate(const std::vector<GameRace>& races) {
    return CreateTask(CMD_PRIVATE_REQUEST, BuildPrivateRequestPayload(races));
}

long CChatClient::CreateChatRoom(const std::vector<GameRace>& races, const std::u16string& title) {
    return CreateTask(CMD_NEW_ROOM, BuildNewRoomPayload(races, title));
}

// Only ends the resending on this side, and an unknown id does nothing. The server is not told, so
// chunks already sent may still be delivered and reported through OnTaskResult.
void CChatClient::CancelTask(long id) {
    std::lock_guard lock(m_outgoingLock);
    m_outgoing.erase(id);
}

}  // namespace CHAT
