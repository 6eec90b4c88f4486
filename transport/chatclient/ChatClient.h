#pragma once
// One chat account on one chat server: a UDP socket aimed at the server, a
// session and login, requests and chat texts, and the reports to the chat
// window through an IChatNotify (which may be null: then nothing is
// reported). Every public operation is for the owner's thread (the chat
// window's UI thread); a reader thread and a parser thread do the rest and
// report with no lock of the client held. Destruction disconnects.
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/chat/ChatPacket.h"
#include "platform/chat/ChatRecords.h"
#include "transport/chatclient/ChatNotify.h"
#include "transport/core/TransportRecords.h"

namespace CHAT {

// The client's time-outs; the defaults are the protocol's.
struct S_CHAT_TIMING {
    int SilenceMs = 30000;       // reader silence before a keep-alive (or hello) and the resends
    int ParserWakeMs = 5000;     // the parser checks incoming tasks at least this often
    int MissingAfterMs = 10000;  // a gap or a tail this old is asked for again
    int DropAfterMs = 120000;    // an incomplete task whose newest chunk is this old is dropped
    bool IdleThreads = true;     // workers at idle priority
};

class CChatClient {
public:
    CChatClient(const S_CHAT_RACE_BASE& race, const std::string& game, const std::string& host, unsigned port,
                IChatNotify* notify, const S_CHAT_TIMING& timing = S_CHAT_TIMING());
    ~CChatClient();
    CChatClient(const CChatClient&) = delete;
    CChatClient& operator=(const CChatClient&) = delete;

    // Without a session a hello; with one, the login built from the identity.
    void Login();
    // Logs out (when in session), stops both workers and closes the socket.
    // Keeps the calling thread's Qt events flowing while it waits, so a
    // worker blocked in a notification to this thread can finish. The
    // object is finished afterwards; calling it again does nothing. Never
    // call it (nor destroy the client) from inside one of this client's own
    // notifications: the worker that sent it is waiting for it to return;
    // post the disconnection instead.
    void Disconnect();

    bool IsAuthorized() const { return m_authorized.load(); }
    std::string GetSignature() const;
    std::string GetRace() const;
    std::string GetGame() const;
    bool Compare(const char* signature, const char* game) const;
    // One datagram to the server; the count sent or minus the error.
    int SendTo(const char* data, int length);

    void QueryChatRoomsList();
    void QuerySuperusersList();
    void SubscribeToServer();
    void QueryRacesForTurn(long turn, const std::string& game);
    void SubscribeToGame(const std::string& game, long tag);
    void QueryMessages(int64_t since, const std::string& game, long tag);
    void QueryServersMessages(int64_t since);
    void SubscribeToChatRoom(long room);
    void UnsubscribeFromChatRoom(long room);
    void QueryChatRoomsUsers(long room);
    void QueryChatRoomsMessages(int64_t since, long room);
    void ChatRoomCheckMessages(int64_t since, long room);

    // Tasks: the id whose outcome arrives later as OnTaskResult; 0 when the
    // payload could not be packed (larger than the protocol allows).
    long SendChatMessage(const S_TEXT_TO_SEND& text);
    long SendChatMessage(const S_TEXT_TO_SEND_ON_WALL& text);
    long SendChatMessage(const S_TEXT_TO_SEND_TO_ROOM& text);
    long RequestToPrivate(const std::vector<GameRace>& races);
    long CreateChatRoom(const std::vector<GameRace>& races, const std::u16string& title);
    // Forgets an outgoing task: no more resends. Nothing is sent.
    void CancelTask(long id);

    // Number of outgoing tasks still held (awaiting the server's answer).
    size_t OutgoingTaskCount() const;

private:
    using Chunks = std::map<long, TRANSPORT::S_TransferTaskElement>;

    long CreateTask(TRANSPORT::tagMsgCommand command, const TRANSPORT::Bytes& payload);
    void RegisterTask(const TRANSPORT::S_TransferTaskElement& element);
    void CheckForComplete();
    void ProcessCompletedTask();
    bool ProcessRawData(const uint8_t* data, size_t size);
    void SendStatus(S_UPDATE_STATUS_PARAM::tagStatus status);
    static bool GetHost(const std::string& host, in_addr& address);
    void ReadProc();
    void DataParser();
    void Send(const TRANSPORT::Bytes& bytes);
    void SendLogin(uint32_t session);
    uint32_t Session() const;
    int64_t Now() const;

    void ProcessDataSync(const TRANSPORT::Bytes& payload);
    void ProcessRacesResult(const TRANSPORT::Bytes& payload, bool shortList);
    void ProcessMessagesResult(const TRANSPORT::Bytes& payload);
    void ProcessSuperusersResult(const TRANSPORT::Bytes& payload);
    void ProcessServersMessagesResult(const TRANSPORT::Bytes& payload);
    void ProcessChatRoomsResult(const TRANSPORT::Bytes& payload);
    void ProcessChatRoomsMessagesResult(const TRANSPORT::Bytes& payload);
    void ProcessChatRoomsUsersResult(const TRANSPORT::Bytes& payload);

    std::thread m_reader;
    std::thread m_parser;
    int m_socket = -1;
    int m_wake = -1;  // eventfd that ends the reader's wait
    S_CHAT_TIMING m_timing;

    mutable std::mutex m_sessionLock;
    uint32_t m_session = 0;
    std::atomic<bool> m_authorized{false};

    mutable std::mutex m_identityLock;
    std::string m_game;
    std::string m_race;
    std::string m_password;

    mutable std::mutex m_keyLock;
    TRANSPORT::Key m_key{};

    mutable std::mutex m_signatureLock;
    std::string m_signature;

    std::mutex m_incomingLock;
    std::map<long, Chunks> m_incoming;

    IChatNotify* m_notify;
    std::list<std::pair<TRANSPORT::Bytes, int>> m_completed;  // parser thread only

    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_taskSignal = false;
    bool m_stop = false;

    mutable std::mutex m_outgoingLock;
    std::map<long, std::map<int, TRANSPORT::Packet>> m_outgoing;

    static std::atomic<long> m_sequence_number;
};

}  // namespace CHAT
