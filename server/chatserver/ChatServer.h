#pragma once
// CHAT::CChatServer: the chat service of the game server on one UDP port
// (3668 and loopback unless the settings say otherwise). It grants
// sessions, logs races in with their games' passwords and superusers with
// the passwords of superUsers.txt, takes chat texts to the server's wall,
// to games and to rooms as enciphered tasks, keeps every message in its
// database, answers the client's queries with tasks and tells subscribed
// sessions of news with notices.
//
// One worker thread owns the socket, the sessions and the database; Start
// and Stop are for the owner's thread. Each session is bound to the address
// and port it was granted to, and everything a peer can make the server
// hold is bounded (sessions, logins, tasks, chunks, texts, rooms, history
// per answer). Silent sessions expire. Log lines begin "* " or "! " and
// never carry a password.
//
// A hello costs the sender nothing and its source can be forged, so a
// session that has not logged in is cheap to give up: there are at most a
// few per address and a bounded number in all, the oldest makes way for a
// new hello, and one whose peer never answered the grant (a forged sender
// never hears it) lives only seconds. Only logged-in sessions, which need a
// password, can fill the table and make the server refuse a hello.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/chat/ChatPacket.h"
#include "platform/chat/ChatPayload.h"
#include "server/chatserver/ChatDatabase.h"
#include "server/chatserver/ChatGames.h"

namespace CHAT {

struct S_CHAT_SERVER_SETTINGS {
    std::string Address = "127.0.0.1";
    uint16_t Port = TRANSPORT::kDefaultPort;  // 0: any free port (tests)
    std::string Folder;                       // the chat database
    // Bounds.
    size_t MaxSessions = 2048;            // logged in
    size_t MaxSessionsPerAddress = 512;   // logged in, per IP address
    size_t MaxWaitingSessions = 1024;     // not logged in yet; the oldest makes way for a new hello
    size_t MaxWaitingPerAddress = 32;     // the same, per IP address (one player may run several accounts)
    int MaxLoginFailures = 5;             // then the session is dropped
    int64_t LoginSkewSeconds = 15 * 60;   // a login's time stamp may be this far from the server's clock
    size_t MaxIncomingTasks = 16;         // per session
    uint32_t MaxIncomingChunks = 64;      // per task (about 30 KB compressed)
    size_t MaxTextBytes = 64 * 1024;      // a chat text
    size_t MaxOutgoingTasks = 64;         // per session; the oldest goes first
    size_t MaxHistoryMessages = 1000;     // per answer
    size_t MaxHistoryBytes = 256 * 1024;  // per answer
    size_t MaxRoomMembers = 64;
    size_t MaxRooms = 100000;
    size_t MaxDatagramsPerSecondPerSession = 400;
    // Timings.
    int64_t SessionTimeoutMs = 180000;    // the client speaks at least every 30 s
    int64_t UnansweredSessionMs = 10000;  // a granted session that never heard from its peer
    int64_t WaitingSessionMs = 60000;     // a session whose peer answered but did not log in
    int64_t OutgoingTaskMs = 130000;      // kept for chunk requests until confirmed
    int64_t IncomingTaskMs = 120000;      // an incomplete task is dropped
    int64_t CompletedTaskMs = 600000;     // a finished task is answered again when resent
    int64_t HousekeepingMs = 1000;
};

class CChatServer {
public:
    using Logger = std::function<void(const std::string&)>;

    CChatServer(S_CHAT_SERVER_SETTINGS settings, IChatGames& games, Logger log);
    ~CChatServer();
    CChatServer(const CChatServer&) = delete;
    CChatServer& operator=(const CChatServer&) = delete;

    // Opens the database, binds the socket and starts the worker. False with the reason.
    bool Start(std::string& error);
    // Ends the worker and closes the socket and the database; the histories stay on disk.
    void Stop();
    // The bound port (0 before Start).
    uint16_t Port() const { return m_port; }
    // Sessions held now (tests, bench).
    size_t SessionCount() const { return m_sessionCount.load(); }

    // ---- without socket or worker: the fuzz target drives the server on its own thread ----
    // Opens the database only; Feed then handles datagrams (the answers go nowhere).
    bool OpenDetached(std::string& error);
    void Feed(const uint8_t* data, size_t size, const sockaddr_in& from);
    // A logged-in session with a known id and key, as an accepted login makes it.
    void Admit(uint32_t id, const sockaddr_in& peer, const std::string& game, const std::string& race,
               const TRANSPORT::Key& key);

private:
    struct Session;
    struct Incoming;
    struct Outgoing;

    void Run();
    void Receive();
    void Handle(const uint8_t* data, size_t size, const sockaddr_in& from);
    void Housekeeping(int64_t nowMs);
    void SendTo(const sockaddr_in& to, const TRANSPORT::Bytes& bytes);
    void Send(Session& s, const TRANSPORT::Bytes& bytes);
    void Notice(Session& s, uint16_t command, int32_t value, bool withValue = true);
    void SendTask(Session& s, uint16_t command, const TRANSPORT::Bytes& payload);
    void DropSession(uint32_t id, const char* why);
    // The sessions that have not logged in, oldest first, those whose peer
    // never answered ahead of those that did.
    struct Waiting;
    void Wait(const Session& s);
    void Unwait(const Session& s);
    void Answered(Session& s);
    // Makes room for a new session of the address among those not logged in.
    void MakeWaitingRoom(uint32_t address);

    void OnHello(const TRANSPORT::ChatPacketHeader& h, const sockaddr_in& from);
    void OnLogin(Session& s, const uint8_t* data, size_t size, const TRANSPORT::ChatPacketHeader& h);
    void OnChunk(Session& s, const uint8_t* data, size_t size);
    void OnRequest(Session& s, const TRANSPORT::ChatPacketHeader& h, const uint8_t* data, size_t size);
    bool OnTask(Session& s, uint16_t command, const TRANSPORT::Bytes& payload);

    // Queries.
    void SendState(Session& s);
    void SendRaces(Session& s, int32_t knownTurn, const std::string& game);
    void SendGameMessages(Session& s, int32_t tag, int64_t since, const std::string& game);
    void SendWallMessages(Session& s, int64_t since);
    void SendRooms(Session& s);
    void SendRoomMessages(Session& s, int32_t room, int64_t since);
    void SendRoomUsers(Session& s, int32_t room);

    // Tasks.
    bool PostText(Session& s, const TRANSPORT::S_RECEIVED_TEXT& text);
    bool PostRoomText(Session& s, const TRANSPORT::S_RECEIVED_TEXT& text);
    bool MakeRoom(Session& s, uint8_t kind, const std::vector<GameRace>& races, const std::u16string& title);

    // Who may do what.
    bool MayUseGame(const Session& s, const std::string& game) const;
    bool IsMember(const Session& s, int32_t room) const;
    bool IsKnownMember(const S_CHAT_MEMBER& m);
    bool IsOnline(const std::string& game, const std::string& race) const;
    void GameUsersChanged(const std::string& game);
    void ServerUsersChanged();

    S_CHAT_SERVER_SETTINGS m_settings;
    IChatGames& m_games;
    Logger m_log;
    CChatDatabase m_db;
    int m_socket = -1;
    int m_wake = -1;
    uint16_t m_port = 0;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sessionCount{0};

    // Worker thread only.
    std::map<uint32_t, std::unique_ptr<Session>> m_sessions;
    std::map<uint32_t, size_t> m_perAddress;  // logged-in sessions per IP address
    size_t m_loggedIn = 0;
    std::unique_ptr<Waiting> m_waiting;                        // all addresses
    std::map<uint32_t, std::unique_ptr<Waiting>> m_waitingAt;  // per IP address
    uint64_t m_serial = 0;
    size_t m_madeWay = 0;  // waiting sessions dropped for new hellos since the last report
    int64_t m_madeWayReportMs = 0;
    std::vector<std::string> m_openGames;
    int64_t m_gamesListedMs = -1;
    int64_t m_nextHousekeepingMs = 0;
    // Notices to send once the answer to the task being handled is out.
    std::vector<std::pair<uint32_t, TRANSPORT::Bytes>>* m_after = nullptr;
};

}  // namespace CHAT
