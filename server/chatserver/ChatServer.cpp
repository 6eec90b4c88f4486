/*
 * Runs a chat service over one UDP socket: a single worker thread polls it, passes each datagram
 * to Handle and cleans up at intervals. A peer says hello and gets a random session id, proves a
 * password in OnLogin, and from then on its short requests go to OnRequest, while texts and new
 * rooms arrive in chunks through OnChunk and OnTask. Longer answers leave through SendTask, which
 * keeps their chunks for resending. Sessions, counters and the database have no lock here, so they
 * belong to the worker while it runs; without a worker, OpenDetached, Admit and Feed let the
 * caller drive the same code.
 */
#include "server/chatserver/ChatServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/chat/ChatPayload.h"

namespace CHAT {

using namespace TRANSPORT;

namespace {

// Milliseconds for timeouts, rate windows and ages. The steady clock does not jump when the system
// time is set, so the values compare with each other but not with Now().
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Unix time in seconds, for what leaves the process or is stored: datagram time stamps, message
// times and the clock check of a login.
int64_t Now() { return int64_t(std::time(nullptr)); }

// Fills the buffer completely: getrandom may return fewer bytes than asked, so the loop moves on
// by what it got and asks for the rest. Session ids and session keys come from here.
void RandomBytes(void* out, size_t size) {
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = ::getrandom(p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // No kernel randomness: the C++ library's source stands in.
            std::random_device device;
            for (; size > 0; --size) *p++ = uint8_t(device());
            return;
        }
        p += n;
        size -= size_t(n);
    }
}

// Folds ASCII letters and leaves other bytes alone. Game names are folded with it before they are
// compared or stored in a session; race names are not, so those stay case-sensitive.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// True for a space or one of the control characters 9 to 13 (tab, line feed, vertical tab, form
// feed, carriage return).
bool HasBlank(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string PeerText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// Both sides are in network byte order, so they compare without conversion.
bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// A text of a fixed request: (length at lengthAt, bytes after it) inside the datagram.
bool TextField(const uint8_t* data, size_t size, size_t lengthAt, std::string& out) {
    // Must come before the subtraction below, which is unsigned and would wrap for a shorter
    // datagram.
    if (size < lengthAt + 4) return false;
    const int32_t length = GetI32(data + lengthAt);
    // The sign is tested before the cast, since a negative length would become a huge size_t. With
    // lengthAt 24 and a datagram of 33 bytes, 33 - 24 - 4 leaves 5 bytes: a length of 5 passes and
    // 6 is refused.
    if (length < 0 || size_t(length) > size - lengthAt - 4) return false;
    out.assign(reinterpret_cast<const char*>(data + lengthAt + 4), size_t(length));
    return true;
}

// Subscriptions one session may hold, counted as (game, tag) pairs and not as games.
constexpr size_t kMaxGameTags = 64;
// Finished tasks remembered per session, so that a resend gets its old answer.
constexpr size_t kMaxDone = 256;
constexpr size_t kMaxTriedTimes = 16;
constexpr int64_t kMadeWayReportMs = 60000;
// How long MayUseGame relies on its copy of the list of open games.
constexpr int64_t kGamesListMs = 5000;
// In UTF-16 units, not bytes.
constexpr size_t kMaxTitle = 256;

}  // namespace

// A task still arriving. Chunks are keyed by their index, so a chunk received twice is held once,
// and lastMs moves with each chunk, so Housekeeping gives up on tasks that stall rather than on
// long ones.
struct CChatServer::Incoming {
    std::map<long, S_TransferTaskElement> chunks;
    int64_t lastMs = 0;
};

// An answer already sent, kept so that CMD_CHUNK_REQUEST can repeat single chunks. It goes when
// the client confirms it with CMD_TASK_RECEIVED, when it grows too old, or when newer answers need
// the place.
struct CChatServer::Outgoing {
    std::vector<Packet> chunks;
    int64_t createdMs = 0;
};

// One peer's state. It passes through three stages: granted by a hello, Answered once a datagram
// comes back from the same address and port, and Authorized after a login. In the first two it is
// listed in m_waiting and m_waitingAt; in the last it is counted in m_loggedIn and m_perAddress
// instead.
struct CChatServer::Session {
    uint32_t Id = 0;
    sockaddr_in Peer{};
    int64_t LastMs = 0;
    uint64_t Serial = 0;    // order of the hellos
    bool Answered = false;  // the peer used the granted id: it hears our answers
    bool Authorized = false;
    bool Superuser = false;
    std::string Game;  // lower-case; empty for a superuser
    std::string Race;
    Key SessionKey{};
    int LoginFailures = 0;
    // Time stamps of the readable logins tried in this session, right or wrong; a login that
    // carries one of them again is refused.
    std::set<int64_t> TriedTimes;
    // Lower-case game name to the number the client chose for it, which the notices carry back.
    // One game may have several numbers, hence the multimap.
    std::multimap<std::string, int32_t> GameTags;
    bool ServerSub = false;
    std::set<int32_t> Rooms;
    std::map<uint32_t, Incoming> In;
    std::map<uint32_t, std::pair<int64_t, bool>> Done;  // task id -> (when, delivered)
    std::map<uint32_t, Outgoing> Out;
    uint32_t NextTask = 1;
    // Start of the current one-second window and the datagrams counted in it.
    int64_t WindowMs = 0;
    size_t WindowCount = 0;

    // The identity under which rooms list this session. A superuser has an empty game here, which
    // keeps him apart from a race of the same name.
    S_CHAT_MEMBER Member() const { return S_CHAT_MEMBER{Superuser ? std::string() : Game, Race}; }
};

// Sessions that have not logged in, ordered by the serial of their hello, so the first entry of a
// set is its oldest. One object covers the whole server and one more exists per address; both must
// change together, through Wait and Unwait.
struct CChatServer::Waiting {
    std::set<std::pair<uint64_t, uint32_t>> unanswered, answered;  // (serial, id)
    size_t Size() const { return unanswered.size() + answered.size(); }
    // Takes a session that never used its id before one that did, whatever their age: with serial
    // 9 unanswered and serial 3 answered, 9 goes first. Must not be called when both sets are
    // empty.
    uint32_t Oldest() const { return (unanswered.empty() ? *answered.begin() : *unanswered.begin()).second; }
    // Clears both sets, so the caller need not know in which stage the session was entered.
    void Erase(uint64_t serial, uint32_t id) {
        unanswered.erase({serial, id});
        answered.erase({serial, id});
    }
};

CChatServer::CChatServer(S_CHAT_SERVER_SETTINGS settings, IChatGames& games, Logger log)
    : m_settings(std::move(settings)), m_games(games), m_log(std::move(log)), m_waiting(std::make_unique<Waiting>()) {
    m_db.SetLog(m_log);
}

CChatServer::~CChatServer() { Stop(); }

// Opens the database, then the socket, and starts the thread last, when all it reads is in place.
// On failure it returns false with the reason in error, and the thread has not been started.
bool CChatServer::Start(std::string& error) {
    if (m_worker.joinable()) {
        error = "the chat server is already running";
        return false;
    }
    if (!m_db.Open(m_settings.Folder, error)) return false;
    if (!m_db.Warning().empty() && m_log) m_log(m_db.Warning());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_settings.Port);
    if (::inet_pton(AF_INET, m_settings.Address.c_str(), &address.sin_addr) != 1) {
        error = "the chat server's address \"" + m_settings.Address + "\" is not an IPv4 address";
        return false;
    }
    // Non-blocking, because Receive reads until recvfrom has nothing left and must then return
    // instead of waiting.
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (m_socket < 0) {
        error = std::string("can't create the chat server's socket: ") + std::strerror(errno);
        return false;
    }
    // Room for a burst of chunks from many clients at once.
    const int buffer = 4 << 20;
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "can't bind the chat server to " + m_settings.Address + ":" + std::to_string(m_settings.Port) + ": " +
                std::strerror(errno);
        ::close(m_socket);
        m_socket = -1;
        return false;
    }
    // Reads the bound address back: with port 0 in the settings the system picks one, and m_port
    // then holds the real number.
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Stop writes to this descriptor to wake the worker out of poll.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Has to be cleared before the thread starts; after an earlier Stop it is still true and Run
    // would end at once.
    m_stop = false;
    m_worker = std::thread([this] { Run(); });
    if (m_log) m_log("* Chat server listening on " + m_settings.Address + ":" + std::to_string(m_port) + ".");
    return true;
}

// Can be called without a running worker, as the destructor may do: joining is then skipped and
// just the state is reset. After it the object holds no sessions and can be started again.
void CChatServer::Stop() {
    if (m_worker.joinable()) {
        m_stop = true;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
        m_worker.join();
        if (m_log) m_log("* Chat server stopped.");
    }
    // Closed after the join, as the worker uses both descriptors until it ends.
    if (m_socket >= 0) ::close(m_socket);
    if (m_wake >= 0) ::close(m_wake);
    m_socket = m_wake = -1;
    m_sessions.clear();
    m_perAddress.clear();
    m_loggedIn = 0;
    *m_waiting = Waiting();
    m_waitingAt.clear();
    m_madeWay = 0;
    m_sessionCount = 0;
    m_db.Sync();
}

// Opens the database without a socket or thread, so that the caller can pass datagrams in through
// Feed on its own thread.
bool CChatServer::OpenDetached(std::string& error) {
    if (m_worker.joinable()) {
        error = "the chat server is running";
        return false;
    }
    return m_db.Open(m_settings.Folder, error);
}

// Handles one datagram as if it had been received from the given peer. Does nothing while the
// worker runs, since both would then change the sessions at the same time.
void CChatServer::Feed(const uint8_t* data, size_t size, const sockaddr_in& from) {
    if (m_worker.joinable()) return;
    try {
        Handle(data, size, from);
    } catch (const std::exception& e) {
        if (m_log) m_log(std::string("! Unhandled exception in the chat server: ") + e.what());
    }
}

// Puts in a session that is already logged in, without hello or password; an empty game makes it a
// superuser. Ignored while the worker runs, for id 0 (which means "no session" in a hello) and for
// an id in use.
void CChatServer::Admit(uint32_t id, const sockaddr_in& peer, const std::string& game, const std::string& race,
                        const Key& key) {
    if (m_worker.joinable() || id == 0 || m_sessions.count(id)) return;
    auto s = std::make_unique<Session>();
    s->Id = id;
    s->Peer = peer;
    s->LastMs = SteadyMs();
    s->Answered = true;
    s->Authorized = true;
    s->Superuser = game.empty();
    s->Game = Lower(game);
    s->Race = race;
    s->SessionKey = key;
    // The same counters a login raises. DropSession lowers them for an authorized session, so
    // leaving them out here would put the counts wrong.
    ++m_perAddress[peer.sin_addr.s_addr];
    ++m_loggedIn;
    m_sessions.emplace(id, std::move(s));
    m_sessionCount = m_sessions.size();
}

// ---- the worker ---------------------------------------------------------------------------

void CChatServer::Run() {
    m_nextHousekeepingMs = SteadyMs() + m_settings.HousekeepingMs;
    while (!m_stop) {
        // Never negative, because poll takes a negative timeout as "wait without end" when
        // housekeeping is overdue.
        const int64_t wait = std::max<int64_t>(0, m_nextHousekeepingMs - SteadyMs());
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // Sleeps at most a second at a time: with housekeeping due in 2500 ms it waits 1000 ms,
        // then works out the rest anew.
        const int rc = ::poll(fds, 2, int(std::min<int64_t>(wait, 1000)));
        if (rc < 0 && errno != EINTR) break;
        if (m_stop) break;
        if (rc > 0 && (fds[0].revents & POLLIN)) Receive();
        const int64_t now = SteadyMs();
        // Checked after every wake, not just after a timeout, so steady traffic can't put
        // housekeeping off.
        if (now >= m_nextHousekeepingMs) {
            Housekeeping(now);
            m_nextHousekeepingMs = now + m_settings.HousekeepingMs;
        }
    }
}

void CChatServer::Receive() {
    uint8_t buffer[2048];
    // At most 512 datagrams in one go, so that a flood leaves room for housekeeping and the stop
    // flag. What is left stays in the socket and makes the next poll return at once.
    for (int i = 0; i < 512; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(m_socket, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nothing more now (or an error report from a client's closed port)
        }
        // MSG_TRUNC makes recvfrom return the datagram's full length, so one over 2048 bytes shows
        // here and is skipped instead of being read cut off.
        if (size_t(n) > sizeof buffer || from.sin_family != AF_INET) continue;
        // Caught per datagram: an exception leaving the thread's function would end the whole
        // process.
        try {
            Handle(buffer, size_t(n), from);
        } catch (const std::exception& e) {
            if (m_log) m_log(std::string("! Unhandled exception in the chat server: ") + e.what());
        }
    }
}

void CChatServer::SendTo(const sockaddr_in& to, const Bytes& bytes) {
    ::sendto(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void CChatServer::Send(Session& s, const Bytes& bytes) { SendTo(s.Peer, bytes); }

// Sends a bare command, or one with a number the client can match, such as its game tag or a room
// id. Notices are not kept or repeated.
void CChatServer::Notice(Session& s, uint16_t command, int32_t value, bool withValue) {
    Send(s, withValue ? BuildIdRequest(command, s.Id, Now(), uint32_t(value)) : BuildRequest(command, s.Id, Now()));
}

// Cuts the payload into chunks made with the session's key, keeps them in Out and sends them all
// at once. Chunks lost on the way are asked for singly with CMD_CHUNK_REQUEST. An empty result
// means the payload is too large, and the client then gets nothing.
void CChatServer::SendTask(Session& s, uint16_t command, const Bytes& payload) {
    const uint32_t id = s.NextTask++;
    std::vector<Packet> chunks = BuildTaskChunks(command, s.Id, Now(), id, payload, s.SessionKey);
    if (chunks.empty()) {
        if (m_log) m_log("! Chat answer " + std::to_string(command) + " too large to send; dropped.");
        return;
    }
    while (s.Out.size() >= m_settings.MaxOutgoingTasks) s.Out.erase(s.Out.begin());
    Outgoing& out = s.Out[id];
    out.chunks = std::move(chunks);
    out.createdMs = SteadyMs();
    for (const Packet& p : out.chunks)
        ::sendto(m_socket, p->data(), p->size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s.Peer),
                 sizeof s.Peer);
}

// Applies a changed superusers file, reports dropped hellos, ends silent sessions, forgets old
// tasks and pushes the histories to disk.
void CChatServer::Housekeeping(int64_t nowMs) {
    if (m_db.ReloadSuperusers()) {
        if (m_log) {
            m_log("* Chat superusers read: " + std::to_string(m_db.SuperuserNames().size()) + ".");
            if (!m_db.Warning().empty()) m_log(m_db.Warning());
        }
        ServerUsersChanged();
    }
    // Hellos are summed up in one line a minute at most, so a flood of them does not flood the log
    // as well.
    if (m_madeWay > 0 && nowMs - m_madeWayReportMs >= kMadeWayReportMs) {
        if (m_log)
            m_log("! Chat: " + std::to_string(m_madeWay) +
                  " sessions that never logged in were dropped to make room for new hellos (a flood of hellos, "
                  "perhaps from forged addresses).");
        m_madeWay = 0;
        m_madeWayReportMs = nowMs;
    }
    // Collected first and dropped after the loop, because DropSession erases from m_sessions,
    // which would invalidate the iterator in use. The timeout depends on the stage: a session that
    // is not logged in gets its own limit, but never a longer one than SessionTimeoutMs.
    std::vector<uint32_t> expired;
    for (auto& [id, s] : m_sessions) {
        const int64_t timeout = s->Authorized ? m_settings.SessionTimeoutMs
                                : s->Answered ? std::min(m_settings.SessionTimeoutMs, m_settings.WaitingSessionMs)
                                              : std::min(m_settings.SessionTimeoutMs, m_settings.UnansweredSessionMs);
        if (nowMs - s->LastMs > timeout) {
            expired.push_back(id);
            continue;
        }
        for (auto it = s->Out.begin(); it != s->Out.end();)
            it = nowMs - it->second.createdMs > m_settings.OutgoingTaskMs ? s->Out.erase(it) : std::next(it);
        for (auto it = s->In.begin(); it != s->In.end();)
            it = nowMs - it->second.lastMs > m_settings.IncomingTaskMs ? s->In.erase(it) : std::next(it);
        for (auto it = s->Done.begin(); it != s->Done.end();)
            it = nowMs - it->second.first > m_settings.CompletedTaskMs ? s->Done.erase(it) : std::next(it);
    }
    for (uint32_t id : expired) DropSession(id, "expired");
    m_db.Sync();
}

// The one way a single session ends. An unknown id is ignored. Any reference to the session is
// dead afterwards, so callers return at once or touch it no more.
void CChatServer::DropSession(uint32_t id, const char* why) {
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return;
    // Taken out of the map but kept alive to the end of the function. The notices below go to the
    // sessions still in the map, and a client that then asks who is online no longer finds this
    // one.
    std::unique_ptr<Session> s = std::move(it->second);
    m_sessions.erase(it);
    m_sessionCount = m_sessions.size();
    // Not logged in: it is in the waiting lists and not in the counters, and nobody was told of
    // it, so nobody is told that it left.
    if (!s->Authorized) {
        Unwait(*s);
        return;
    }
    --m_loggedIn;
    auto count = m_perAddress.find(s->Peer.sin_addr.s_addr);
    // Addresses without logged-in sessions are removed, so the map does not grow with every
    // address ever seen.
    if (count != m_perAddress.end() && --count->second == 0) m_perAddress.erase(count);
    if (m_log)
        m_log(
            "* Chat: " +
            (s->Superuser ? "superuser \"" + s->Race + "\"" : "race \"" + s->Race + "\" of game \"" + s->Game + "\"") +
            " left (" + why + ").");
    if (s->Superuser)
        ServerUsersChanged();
    else
        GameUsersChanged(s->Game);
}

// Sorts one datagram: a hello makes a session, an unknown session id gets at most a short
// "unknown" reply, and the rest must come from the session's own peer and within its rate before
// it is acted on. Before login, only logout, keepalive and login have an effect.
void CChatServer::Handle(const uint8_t* data, size_t size, const sockaddr_in& from) {
    ChatPacketHeader h;
    // A stop datagram is for clients only: a server never acts on one.
    if (!ReadHeader(data, size, h) || h.magic != kMagic) return;
    if (h.command == CMD_HELLO) {
        OnHello(h, from);
        return;
    }
    auto it = m_sessions.find(h.session);
    if (it == m_sessions.end()) {
        // A session we do not hold (a restart, an expiry): the client starts a new one when told.
        switch (h.command) {
            // No reply to these: a logout for a session that is gone needs none, and answering the
            // replies a server itself sends could set two sides answering each other without end.
            case CMD_LOGOUT:
            case CMD_HELLO_REFUSED:
            case CMD_SESSION:
            case CMD_KEEPALIVE_UNKNOWN:
            case CMD_LOGIN_ANSWER:
            case CMD_TASK_UNKNOWN:
                return;
            case CMD_CHAT_TEXT:
            case CMD_PRIVATE_REQUEST:
            case CMD_NEW_ROOM:
            case CMD_ROOM_TEXT:
                // Only a datagram of full task size gets the reply, which is much smaller than
                // what came in.
                if (size == kTaskPacketSize) SendTo(from, BuildIdRequest(CMD_TASK_UNKNOWN, h.session, Now(), 0));
                return;
            default:
                if (h.command <= CMD_ROOM_CHECK && !IsIncomingTaskCommand(h.command))
                    SendTo(from, BuildRequest(CMD_KEEPALIVE_UNKNOWN, h.session, Now()));
                return;
        }
    }
    Session& s = *it->second;
    // The session belongs to the address and port it was granted to.
    if (!SamePeer(s.Peer, from)) return;
    // A datagram from the granted address and port shows that the peer received its id, so the
    // session moves to the group that is displaced last.
    if (!s.Answered) Answered(s);
    const int64_t nowMs = SteadyMs();
    // A fixed window of one second. With a limit of 200, datagrams 1 to 200 of a window are
    // handled and the 201st is dropped, until one arrives 1000 ms or more after the window began.
    // Dropped ones do not refresh LastMs either.
    if (nowMs - s.WindowMs >= 1000) {
        s.WindowMs = nowMs;
        s.WindowCount = 0;
    }
    if (++s.WindowCount > m_settings.MaxDatagramsPerSecondPerSession) return;
    s.LastMs = nowMs;
    switch (h.command) {
        case CMD_LOGOUT:
            DropSession(s.Id, "logged out");
            return;
        case CMD_KEEPALIVE:
            return;
        case CMD_LOGIN:
            OnLogin(s, data, size, h);
            return;
        case CMD_CHAT_TEXT:
        case CMD_PRIVATE_REQUEST:
        case CMD_NEW_ROOM:
        case CMD_ROOM_TEXT:
            if (s.Authorized) OnChunk(s, data, size);
            return;
        default:
            if (s.Authorized) OnRequest(s, h, data, size);
            return;
    }
}

// ---- sessions and login -------------------------------------------------------------------

void CChatServer::Wait(const Session& s) {
    // Enters a session that has not logged in into both waiting lists, in the set that fits its
    // Answered flag. The per-address entry is made on first use.
    auto& at = m_waitingAt[s.Peer.sin_addr.s_addr];
    if (!at) at = std::make_unique<Waiting>();
    (s.Answered ? at->answered : at->unanswered).emplace(s.Serial, s.Id);
    (s.Answered ? m_waiting->answered : m_waiting->unanswered).emplace(s.Serial, s.Id);
}

// Undoes Wait. An address with no waiting session left loses its entry, so m_waitingAt holds no
// empty ones.
void CChatServer::Unwait(const Session& s) {
    m_waiting->Erase(s.Serial, s.Id);
    auto at = m_waitingAt.find(s.Peer.sin_addr.s_addr);
    if (at == m_waitingAt.end()) return;
    at->second->Erase(s.Serial, s.Id);
    if (at->second->Size() == 0) m_waitingAt.erase(at);
}

// Moves a waiting session from one set to the other. It is taken out first and entered again after
// the flag has changed; otherwise it would stand in both sets and be counted twice.
void CChatServer::Answered(Session& s) {
    if (!s.Authorized) Unwait(s);
    s.Answered = true;
    if (!s.Authorized) Wait(s);
}

// Makes place for one more waiting session by dropping old ones, first for this address and then
// for the server. The limits count as at least 1, so Oldest is not asked of an empty list.
void CChatServer::MakeWaitingRoom(uint32_t address) {
    auto at = m_waitingAt.find(address);
    // One drop is enough here, as each hello adds a single session. DropSession may erase the
    // entry behind this iterator, so it is not used again.
    if (at != m_waitingAt.end() && at->second->Size() >= std::max<size_t>(1, m_settings.MaxWaitingPerAddress)) {
        DropSession(at->second->Oldest(), "made way");
        ++m_madeWay;
    }
    // Ends because every id in the lists is also in m_sessions: dropping an id unknown there would
    // leave the size as it is and the loop would not finish.
    while (m_waiting->Size() >= std::max<size_t>(1, m_settings.MaxWaitingSessions)) {
        DropSession(m_waiting->Oldest(), "made way");
        ++m_madeWay;
    }
}

// Grants a new session id. A hello must carry session 0. Sessions are not looked up by peer, so a
// repeated hello from the same port makes another session, and the earlier one is left to expire
// or make way.
void CChatServer::OnHello(const ChatPacketHeader& h, const sockaddr_in& from) {
    if (h.session != 0) return;
    // Only logged-in sessions, which took a password, can keep a new peer out.
    const auto logged = m_perAddress.find(from.sin_addr.s_addr);
    if (m_loggedIn >= m_settings.MaxSessions ||
        (logged != m_perAddress.end() && logged->second >= m_settings.MaxSessionsPerAddress)) {
        SendTo(from, BuildRequest(CMD_HELLO_REFUSED, 0, Now()));
        return;
    }
    MakeWaitingRoom(from.sin_addr.s_addr);
    uint32_t id = 0;
    while (id == 0 || m_sessions.count(id)) RandomBytes(&id, sizeof id);
    // The id was drawn until it was neither 0 nor in use, so it can serve as the map's key.
    auto s = std::make_unique<Session>();
    s->Id = id;
    s->Peer = from;
    s->LastMs = SteadyMs();
    // Serials rise with each hello and give the waiting lists their order; the ids are random and
    // could not.
    s->Serial = ++m_serial;
    Wait(*s);
    m_sessions.emplace(id, std::move(s));
    m_sessionCount = m_sessions.size();
    SendTo(from, BuildRequest(CMD_SESSION, id, Now()));
}

// Checks a login in steps: readable, time near the server's clock, time not tried before, password
// found, proof right. Any failure gets the same negative answer, and the reason goes to the log
// alone. A session may log in again, even as someone else.
void CChatServer::OnLogin(Session& s, const uint8_t* data, size_t size, const ChatPacketHeader& h) {
    S_LOGIN_REQUEST request;
    const bool readable = ReadLogin(data, size, request);
    const int64_t now = Now();
    std::string password;
    std::string why;
    bool known = false;
    if (!readable) {
        why = "a damaged login";
    } else if (h.time < now - m_settings.LoginSkewSeconds || h.time > now + m_settings.LoginSkewSeconds) {
        // With a skew of 300 and a clock of 10000, stamps from 9700 to 10300 pass, both ends
        // included.
        why = "a time stamp too far from the server's clock";
    } else if (s.TriedTimes.count(h.time)) {
        why = "a login repeated";
    } else if (request.emptyGame || request.game.empty()) {
        known = m_db.SuperuserPassword(request.race, password);
    } else {
        const std::string game = Lower(request.game);
        const std::vector<std::string> games = m_games.ListGames();
        // The password is asked for only when the game is open, compared without regard to case. A
        // race with an empty password counts as unknown, so it can't log in.
        if (std::any_of(games.begin(), games.end(), [&](const std::string& g) { return Lower(g) == game; }))
            known = m_games.GetRacePassword(game, request.race, password) && !password.empty();
    }
    if (readable) {
        // Noted before the proof is checked, so failed attempts use up their time stamp too.
        s.TriedTimes.insert(h.time);
        while (s.TriedTimes.size() > kMaxTriedTimes) s.TriedTimes.erase(s.TriedTimes.begin());
    }
    const Key k = known ? LoginKey(request.game, request.race, password, s.Id) : Key{};
    if (known && CheckLoginProof(request, h.time, k)) {
        // The old state is saved before it is overwritten: it decides whether the counters rise
        // and whether another game's users must hear of a change.
        const bool wasAuthorized = s.Authorized;
        const bool wasSuperuser = s.Superuser;
        const std::string oldGame = s.Game;
        // A fresh key for every successful login. The client learns it from the login answer, and
        // the chunks of later tasks are built and read with it.
        RandomBytes(s.SessionKey.data(), s.SessionKey.size());
        // A first login leaves the waiting lists and enters the counters. A repeated one is
        // already counted, and counting it twice would use up the limits for good.
        if (!wasAuthorized) {
            Unwait(s);
            ++m_perAddress[s.Peer.sin_addr.s_addr];
            ++m_loggedIn;
        }
        s.Authorized = true;
        s.Superuser = request.game.empty();
        s.Game = Lower(request.game);
        s.Race = request.race;
        s.LoginFailures = 0;
        // The log has the login before the peer hears of it, so whoever acts on the answer finds it there.
        if (m_log)
            m_log(
                "* Chat: " +
                (s.Superuser ? "superuser \"" + s.Race + "\"" : "race \"" + s.Race + "\" of game \"" + s.Game + "\"") +
                " logged in from " + PeerText(s.Peer) + ".");
        Send(s, BuildLoginAnswer(s.Id, now, true, s.SessionKey, k));
        // When a race moves to another game, the old game's subscribers are told too, as their
        // list of who is online has changed.
        if (wasAuthorized && !wasSuperuser && oldGame != s.Game) GameUsersChanged(oldGame);
        if (s.Superuser)
            ServerUsersChanged();
        else
            GameUsersChanged(s.Game);
        return;
    }
    // An unknown name and a wrong password share this text, so the log does not tell which it was.
    if (why.empty()) why = "an unknown race or a wrong password";
    if (m_log)
        m_log("! Chat login refused for " +
              (readable ? (request.game.empty() ? "superuser \"" + request.race + "\""
                                                : "race \"" + request.race + "\" of game \"" + request.game + "\"")
                        : std::string("a session")) +
              " from " + PeerText(s.Peer) + ": " + why + ".");
    Send(s, BuildLoginAnswer(s.Id, now, false, Key{}, Key{}));
    // Must stay the last statement, since DropSession destroys s. The answer goes out before it,
    // and a successful login sets the count back to 0.
    if (++s.LoginFailures >= m_settings.MaxLoginFailures) DropSession(s.Id, "too many failed logins");
}

// ---- tasks from clients -------------------------------------------------------------------

void CChatServer::OnChunk(Session& s, const uint8_t* data, size_t size) {
    S_TransferTaskElement e;
    // A chunk that can't be read with this session's key is dropped without an answer.
    if (!ReadTaskChunk(data, size, s.SessionKey, e)) return;
    const uint32_t id = e.taskId;
    auto answer = [&](bool delivered) {
        Send(s, BuildIdRequest(delivered ? CMD_TASK_DELIVERED : CMD_TASK_REFUSED, s.Id, Now(), id));
    };
    // Confirms one chunk. The request is lengthened to 28 bytes to hold the chunk's index at
    // offset 24, and the new size is written at offset 18 to match.
    auto ack = [&] {
        Bytes b = BuildIdRequest(CMD_CHUNK_RECEIVED, s.Id, Now(), id);
        b.resize(28);
        PutU16(b.data() + 18, 28);
        PutU32(b.data() + 24, e.chunkIndex);
        Send(s, b);
    };
    const int64_t nowMs = SteadyMs();
    if (auto done = s.Done.find(id); done != s.Done.end()) {
        // A resend of a finished task: the client missed our answer.
        ack();
        answer(done->second.second);
        return;
    }
    // Keeps a task's outcome so that a resend is answered from Done and not carried out again;
    // without it a lost answer could post the same text twice. When 256 are held, the one finished
    // earliest goes.
    auto remember = [&](bool delivered) {
        while (s.Done.size() >= kMaxDone) {
            auto oldest = std::min_element(s.Done.begin(), s.Done.end(), [](const auto& a, const auto& b) {
                return a.second.first < b.second.first;
            });
            s.Done.erase(oldest);
        }
        s.Done[id] = {nowMs, delivered};
    };
    // Refused on its first chunk, before anything is stored. The refusal is remembered, so the
    // task's other chunks meet it in Done.
    if (e.chunkCount > m_settings.MaxIncomingChunks) {
        remember(false);
        answer(false);
        return;
    }
    auto it = s.In.find(id);
    if (it == s.In.end()) {
        if (s.In.size() >= m_settings.MaxIncomingTasks) return;  // the client sends it again later
        it = s.In.emplace(id, Incoming()).first;
    }
    Incoming& in = it->second;
    // A chunk that gives another total than those already held does not belong to the same task,
    // so it is ignored and not confirmed.
    if (!in.chunks.empty() && in.chunks.begin()->second.chunkCount != e.chunkCount) return;
    in.chunks.emplace(long(e.chunkIndex), e);
    in.lastMs = nowMs;
    ack();
    // Chunks may come in any order. For a task of 3, the first two to arrive return here and the
    // third goes on, whatever their indexes.
    if (in.chunks.size() != in.chunks.begin()->second.chunkCount) return;
    Bytes payload;
    uint16_t command = 0;
    const bool whole = ReassembleTask(in.chunks, payload, command);
    // Ends the life of in and it, so payload and command were copied out before. The task is gone
    // from In whether or not it turns out well.
    s.In.erase(it);
    // Room notices made while the task runs are collected here and sent after its answer, so the
    // client that asked for a room is sent the result first. Each target is looked up again by id.
    std::vector<std::pair<uint32_t, Bytes>> after;
    m_after = &after;
    const bool delivered = whole && OnTask(s, command, payload);
    m_after = nullptr;
    remember(delivered);
    answer(delivered);
    for (auto& [session, bytes] : after)
        if (auto target = m_sessions.find(session); target != m_sessions.end()) Send(*target->second, bytes);
}

// Parses a complete payload by its command and carries it out. False, for a damaged payload or a
// refused action, reaches the client as CMD_TASK_REFUSED.
bool CChatServer::OnTask(Session& s, uint16_t command, const Bytes& payload) {
    S_RECEIVED_TEXT text;
    std::vector<GameRace> races;
    std::u16string title;
    switch (command) {
        case CMD_CHAT_TEXT:
            return ParseGameOrWallText(payload, text) && PostText(s, text);
        case CMD_ROOM_TEXT:
            return ParseRoomText(payload, text) && PostRoomText(s, text);
        case CMD_PRIVATE_REQUEST:
            return ParsePrivateRequest(payload, races) && MakeRoom(s, 1, races, {});
        case CMD_NEW_ROOM:
            return ParseNewRoom(payload, races, title) && MakeRoom(s, 2, races, title);
        default:
            return false;
    }
}

// Stores a text for the wall or a game and tells the subscribers. The notice does not carry the
// text; clients fetch it by asking for what is newer. The author is told too when subscribed.
bool CChatServer::PostText(Session& s, const S_RECEIVED_TEXT& text) {
    if (text.Text.empty() || text.Text.size() > m_settings.MaxTextBytes) return false;
    const std::string tip = s.Game;
    if (text.Wall) {
        // Written before anyone is notified, so a client that asks at once finds the message.
        // Append gives 0 on failure, and then no notice goes out.
        if (!m_db.Append(CChatDatabase::WallName(), Now(), tip, s.Race, text.Text)) return false;
        for (auto& [id, other] : m_sessions)
            if (other->Authorized && other->ServerSub) Notice(*other, CMD_SERVER_MESSAGE_NOTICE, 0, false);
        return true;
    }
    // Folded before the check and the file name, so "Alpha" and "alpha" share one history.
    const std::string game = Lower(text.Game);
    if (!MayUseGame(s, game)) return false;
    if (!m_db.Append(CChatDatabase::GameName(game), Now(), tip, s.Race, text.Text)) return false;
    for (auto& [id, other] : m_sessions) {
        if (!other->Authorized) continue;
        auto range = other->GameTags.equal_range(game);
        for (auto t = range.first; t != range.second; ++t) Notice(*other, CMD_GAME_MESSAGE_NOTICE, t->second);
    }
    return true;
}

// As PostText, for a room: the sender must be a member, whether or not the session is subscribed
// to it.
bool CChatServer::PostRoomText(Session& s, const S_RECEIVED_TEXT& text) {
    if (text.Text.empty() || text.Text.size() > m_settings.MaxTextBytes || !IsMember(s, text.RoomId)) return false;
    if (!m_db.Append(CChatDatabase::RoomName(text.RoomId), Now(), s.Game, s.Race, text.Text)) return false;
    // Membership is tested again besides the subscription: a session that logged in as someone
    // else keeps its Rooms, but the new identity may not belong to them.
    for (auto& [id, other] : m_sessions)
        if (other->Authorized && other->Rooms.count(text.RoomId) && IsMember(*other, text.RoomId))
            Notice(*other, CMD_ROOM_MESSAGE_NOTICE, text.RoomId);
    return true;
}

// Kind 1 finds or makes the private room of exactly these members; kind 2 makes a new room each
// time, even with the same title and members. The one who asks becomes a member in any case.
bool CChatServer::MakeRoom(Session& s, uint8_t kind, const std::vector<GameRace>& races, const std::u16string& title) {
    // The list is counted as sent, plus the one who asks, before duplicates fall together in the
    // set. With a limit of 10, nine names pass and ten are refused.
    if (races.size() + 1 > m_settings.MaxRoomMembers || title.size() > kMaxTitle) return false;
    std::set<S_CHAT_MEMBER> members;
    for (const GameRace& r : races) {
        const S_CHAT_MEMBER m{Lower(r.Game), r.Race};
        // One unknown name refuses the whole room. The asker may name himself without a lookup,
        // since he has logged in.
        if (!(m == s.Member()) && !IsKnownMember(m)) return false;
        members.insert(m);
    }
    members.insert(s.Member());
    // Naming nobody but oneself leaves one member after duplicates merge: not enough for a private
    // conversation, but accepted for a named room.
    if (members.size() < 2 && kind == 1) return false;
    const S_CHAT_SERVER_ROOM* room = kind == 1 ? m_db.FindPrivateRoom(members) : nullptr;
    if (!room) {
        // The limit applies to new rooms; an existing private room is still found when it is
        // reached.
        if (m_db.Rooms().size() >= m_settings.MaxRooms) return false;
        room = m_db.AddRoom(kind, title, members);
        if (!room) {
            if (m_log) m_log("! Chat: can't save the new room in \"" + m_settings.Folder + "\".");
            return false;
        }
    }
    // Every session of a member hears of the room; the one that asked opens it at once.
    for (auto& [id, other] : m_sessions)
        if (other->Authorized && room->Members.count(other->Member()) && m_after)
            m_after->emplace_back(id, BuildRoomNotice(id, Now(), room->Id, other.get() == &s ? 1 : 0));
    return true;
}

// ---- requests -----------------------------------------------------------------------------

void CChatServer::OnRequest(Session& s, const ChatPacketHeader& h, const uint8_t* data, size_t size) {
    std::string game;
    switch (h.command) {
        case CMD_STATE:
            SendState(s);
            break;
        case CMD_CHUNK_REQUEST: {
            // Fixed fields are read after a size check that covers them: here a task id at offset
            // 20 and a chunk index at 24, together 28 bytes. A shorter request is ignored.
            if (size < 28) break;
            auto it = s.Out.find(GetU32(data + 20));
            const uint32_t index = GetU32(data + 24);
            if (it != s.Out.end() && index < it->second.chunks.size()) {
                const Packet& p = it->second.chunks[index];
                ::sendto(m_socket, p->data(), p->size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s.Peer),
                         sizeof s.Peer);
            }
            break;
        }
        case CMD_TASK_RECEIVED:
            if (size >= 24) s.Out.erase(GetU32(data + 20));
            break;
        case CMD_RACES_QUERY:
            if (TextField(data, size, 24, game)) SendRaces(s, GetI32(data + 20), game);
            break;
        case CMD_SUBSCRIBE_GAME:
            // Both conditions fail silently: a client that may not use the game gets no answer.
            if (TextField(data, size, 24, game) && MayUseGame(s, Lower(game))) {
                const int32_t tag = GetI32(data + 20);
                const std::string lower = Lower(game);
                auto range = s.GameTags.equal_range(lower);
                const bool held =
                    std::any_of(range.first, range.second, [&](const auto& t) { return t.second == tag; });
                // Repeating a subscription with the same tag changes nothing; otherwise each
                // notice would be sent twice. At 64 pairs further ones are ignored.
                if (!held && s.GameTags.size() < kMaxGameTags) s.GameTags.emplace(lower, tag);
            }
            break;
        case CMD_GAME_MESSAGES_QUERY:
            if (TextField(data, size, 32, game)) SendGameMessages(s, GetI32(data + 20), GetI64(data + 24), game);
            break;
        case CMD_SUPERUSERS_QUERY:
            SendTask(s, CMD_SUPERUSERS, BuildSuperusersPayload(m_db.SuperuserNames()));
            break;
        case CMD_SERVER_MESSAGES_QUERY:
            if (size >= 28) SendWallMessages(s, GetI64(data + 20));
            break;
        case CMD_SUBSCRIBE_SERVER:
            s.ServerSub = true;
            break;
        case CMD_ROOMS_QUERY:
            SendRooms(s);
            break;
        case CMD_ROOM_MESSAGES_QUERY:
            if (size >= 32) SendRoomMessages(s, GetI32(data + 28), GetI64(data + 20));
            break;
        case CMD_ROOM_CHECK:
            if (size >= 32) {
                const int32_t room = GetI32(data + 28);
                if (!IsMember(s, room)) break;
                // With the newest message at 120, a client that has 100 gets the short notice and
                // fetches the rest itself; one that has 120 gets a message list, which is empty as
                // nothing is newer.
                if (m_db.NewestTime(CChatDatabase::RoomName(room)) > GetI64(data + 20))
                    Notice(s, CMD_ROOM_MESSAGE_NOTICE, room);
                else
                    SendRoomMessages(s, room, GetI64(data + 20));
            }
            break;
        case CMD_SUBSCRIBE_ROOM:
            if (size >= 24 && IsMember(s, GetI32(data + 20)) && s.Rooms.size() < m_settings.MaxRooms)
                s.Rooms.insert(GetI32(data + 20));
            break;
        case CMD_LEAVE_ROOM:
            if (size >= 24) s.Rooms.erase(GetI32(data + 20));
            break;
        case CMD_ROOM_USERS_QUERY:
            if (size >= 24) SendRoomUsers(s, GetI32(data + 20));
            break;
        default:
            break;
    }
}

// Lists the newest message time per game so that the client can see where it is behind: a race
// gets its own game, a superuser every open one in sorted order.
void CChatServer::SendState(Session& s) {
    std::vector<S_DATA_SYNC_ITEM> items;
    std::vector<std::string> games;
    if (s.Superuser) {
        for (const std::string& g : m_games.ListGames()) games.push_back(Lower(g));
        std::sort(games.begin(), games.end());
    } else {
        games.push_back(s.Game);
    }
    for (const std::string& g : games) {
        // A name with blanks would break the client's word list: such games are left out.
        if (g.empty() || HasBlank(g)) continue;
        const int64_t newest = m_db.NewestTime(CChatDatabase::GameName(g));
        // NewestTime is 0 for a game without messages, so the flag then says that there is nothing
        // to fetch.
        items.push_back(S_DATA_SYNC_ITEM{g, newest, newest > 0, 0});
    }
    SendTask(s, CMD_STATE, BuildDataSyncPayload(items));
}

// Answers with the game's roster and who is online. Nothing is sent when the session may not use
// the game or the game is not open.
void CChatServer::SendRaces(Session& s, int32_t knownTurn, const std::string& game) {
    const std::string lower = Lower(game);
    S_CHAT_ROSTER roster;
    if (!MayUseGame(s, lower) || !m_games.GetRoster(lower, roster)) return;
    // The client names the turn whose roster it already has; if that is still the current one, the
    // answer goes out in its short form under its own command.
    const bool shortList = roster.Turn == knownTurn;
    std::vector<S_CHAT_RACE_ITEM> races;
    for (const S_CHAT_ROSTER_RACE& r : roster.Races) {
        S_CHAT_RACE_ITEM item;
        item.Name = r.Name;
        item.Number = r.Number;
        item.State1 = r.IsOut ? 1 : 0;
        item.State2 = IsOnline(lower, r.Name) ? 1 : 0;
        races.push_back(std::move(item));
    }
    SendTask(s, shortList ? CMD_RACES_SHORT : CMD_RACES,
             BuildRacesPayload(game, roster.Turn, races, roster.Teams, shortList));
}

// The tag is handed back so that the client can tell which of its games the messages belong to.
// How much is sent is bounded by MaxHistoryMessages and MaxHistoryBytes; Since then prefers the
// newest.
void CChatServer::SendGameMessages(Session& s, int32_t tag, int64_t since, const std::string& game) {
    const std::string lower = Lower(game);
    if (!MayUseGame(s, lower)) return;
    SendTask(s, CMD_GAME_MESSAGES,
             BuildMessagesPayload(m_db.Since(CChatDatabase::GameName(lower), since, m_settings.MaxHistoryMessages,
                                             m_settings.MaxHistoryBytes),
                                  tag, false));
}

void CChatServer::SendWallMessages(Session& s, int64_t since) {
    SendTask(s, CMD_SERVER_MESSAGES,
             BuildMessagesPayload(m_db.Since(CChatDatabase::WallName(), since, m_settings.MaxHistoryMessages,
                                             m_settings.MaxHistoryBytes),
                                  -1, true));
}

// Sends the rooms this identity belongs to, lowest id first, and stops at MaxHistoryMessages of
// them.
void CChatServer::SendRooms(Session& s) {
    std::vector<S_CHAT_ROOM_ITEM> rooms;
    const S_CHAT_MEMBER me = s.Member();
    for (const auto& [id, room] : m_db.Rooms()) {
        if (!room.Members.count(me)) continue;
        S_CHAT_ROOM_ITEM item;
        item.Id = id;
        item.Title = room.Title;
        item.Kind = room.Kind;
        item.Value3 = int(room.Members.size());
        rooms.push_back(std::move(item));
        if (rooms.size() >= m_settings.MaxHistoryMessages) break;
    }
    SendTask(s, CMD_ROOMS, BuildChatRoomsPayload(rooms, 0, 0));
}

void CChatServer::SendRoomMessages(Session& s, int32_t room, int64_t since) {
    if (!IsMember(s, room)) return;
    SendTask(s, CMD_ROOM_MESSAGES,
             BuildMessagesPayload(m_db.Since(CChatDatabase::RoomName(room), since, m_settings.MaxHistoryMessages,
                                             m_settings.MaxHistoryBytes),
                                  room, false));
}

void CChatServer::SendRoomUsers(Session& s, int32_t room) {
    if (!IsMember(s, room)) return;
    // at() can't throw here, because IsMember has just found the room.
    const S_CHAT_SERVER_ROOM& r = m_db.Rooms().at(room);
    // Superusers are left out, as they have no game to ask about; their State1 is not set below.
    // The results are matched back by race and game, not by position.
    std::vector<S_CHAT_RACE_STATE> states;
    for (const S_CHAT_MEMBER& m : r.Members)
        if (!m.Game.empty()) states.push_back(S_CHAT_RACE_STATE{m.Race, m.Game});
    m_games.FillChatRaceStates(states);
    std::vector<S_ROOM_USER_ITEM> users;
    for (const S_CHAT_MEMBER& m : r.Members) {
        S_ROOM_USER_ITEM u;
        u.Race = m.Race;
        u.Game = m.Game;
        for (const S_CHAT_RACE_STATE& st : states)
            if (st.RaceName == m.Race && st.GameName == m.Game) u.State1 = st.IsOut ? 1 : 0;
        u.State2 = IsOnline(m.Game, m.Race) ? 1 : 0;
        users.push_back(std::move(u));
    }
    SendTask(s, CMD_ROOM_USERS, BuildRoomUsersPayload(0, room, users));
}

// ---- who may do what ----------------------------------------------------------------------

bool CChatServer::MayUseGame(const Session& s, const std::string& game) const {
    // Expects a name that is already folded to lower case, as the comparisons are exact. A race
    // may use its own game and no other.
    if (game.empty()) return false;
    if (!s.Superuser) return s.Game == game;
    // A superuser may speak in every open game.
    auto* self = const_cast<CChatServer*>(this);
    const int64_t now = SteadyMs();
    // The list is fetched again after 5 seconds at the earliest, so a superuser may be refused in
    // a game opened a moment ago, or still be let into one just closed, for that long. A negative
    // stamp means it was never fetched.
    if (self->m_gamesListedMs < 0 || now - self->m_gamesListedMs > kGamesListMs) {
        self->m_openGames.clear();
        for (const std::string& g : self->m_games.ListGames()) self->m_openGames.push_back(Lower(g));
        self->m_gamesListedMs = now;
    }
    return std::find(m_openGames.begin(), m_openGames.end(), game) != m_openGames.end();
}

// False for a room that does not exist, so callers need no check of their own for a wrong id.
bool CChatServer::IsMember(const Session& s, int32_t room) const {
    auto it = m_db.Rooms().find(room);
    return it != m_db.Rooms().end() && it->second.Members.count(s.Member());
}

// Whether a name may be put into a room: an empty game means a superuser, otherwise the game must
// be open and its roster must hold exactly this race name.
bool CChatServer::IsKnownMember(const S_CHAT_MEMBER& m) {
    if (m.Race.empty()) return false;
    if (m.Game.empty()) {
        std::string password;
        return m_db.SuperuserPassword(m.Race, password);
    }
    S_CHAT_ROSTER roster;
    if (!m_games.GetRoster(m.Game, roster)) return false;
    return std::any_of(roster.Races.begin(), roster.Races.end(),
                       [&](const S_CHAT_ROSTER_RACE& r) { return r.Name == m.Race; });
}

// True when at least one logged-in session has this identity. A superuser matches an empty game
// only, so he does not show as a race that has his name.
bool CChatServer::IsOnline(const std::string& game, const std::string& race) const {
    for (const auto& [id, s] : m_sessions)
        if (s->Authorized && s->Race == race && (s->Superuser ? game.empty() : s->Game == game)) return true;
    return false;
}

// Tells each subscriber of the game that its users changed, once per tag. The game must be in
// lower case, as the keys of GameTags are; callers pass a session's Game, which is.
void CChatServer::GameUsersChanged(const std::string& game) {
    for (auto& [id, s] : m_sessions) {
        if (!s->Authorized) continue;
        auto range = s->GameTags.equal_range(game);
        for (auto t = range.first; t != range.second; ++t) Notice(*s, CMD_GAME_USERS_NOTICE, t->second);
    }
}

// Sent when superusers come or go or their file changes, to the sessions that asked with
// CMD_SUBSCRIBE_SERVER.
void CChatServer::ServerUsersChanged() {
    for (auto& [id, s] : m_sessions)
        if (s->Authorized && s->ServerSub) Notice(*s, CMD_SERVER_USERS_NOTICE, 0, false);
}

}  // namespace CHAT
