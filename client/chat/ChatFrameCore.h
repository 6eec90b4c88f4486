#pragma once
// The chat window's logic without its window: the chat settings, resolving
// the chat servers, one chat client per configured account and superuser
// (replaced on every resolve), the connection status, the conversations
// (walls and games) with their channels, making one current, choosing the
// account that speaks, sending texts and following them to delivery, and
// storing what the servers deliver (it is the chat storage). The panes are
// reached through IChatFramePanes; the panes' requests arrive through
// IChatFrameSink and the clients' notifications through IChatNotify, all on
// the UI thread (the clients report through a relay to the context object's
// thread). Clients are disconnected only from posted calls, never inside
// one of their own notifications.
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/chat/ChatIdentities.h"
#include "client/chat/ChatPanes.h"
#include "client/chat/ChatStorage.h"
#include "transport/chatclient/ChatClient.h"
#include "transport/chatclient/ChatNotify.h"
#include "transport/core/TransportRecords.h"
#include "transport/core/UniqIPResolver.h"

namespace CHAT {

using ChatClientPtr = std::shared_ptr<CChatClient>;

// What the frame tells its panes and its window.
class IChatFramePanes {
public:
    virtual ~IChatFramePanes() = default;
    // A conversation became current: the tree, the input view, the log and the users list follow.
    virtual void ChannelCurrent(int32_t /*room*/, const S_CHAT_CHANNEL& /*channel*/) {}
    // News in a conversation (new messages, changed users): the tree marks its item; the
    // conversation shown stays as it is.
    virtual void ChannelNews(int32_t /*room*/, const S_CHAT_CHANNEL& /*channel*/) {}
    virtual void MessagesStored(int32_t /*room*/, const S_CHAT_ROOM_KEY& /*target*/) {}  // to the log
    virtual void DataSync(const S_DATA_SYNC_PARAM& /*sync*/) {}                          // to the tree
    virtual void ReadState(const S_CHAT_ROOM_KEY& /*key*/, bool /*stored*/) {}           // to the tree
    virtual void Participants(const S_CHAT_CHANNEL& /*channel*/) {}
    virtual void Superusers(const S_SUPERUSERS_PARAM& /*superusers*/) {}
    virtual void TextSent() {}
    virtual void LoggedIn() {}  // queued
    virtual S_CHAT_UNSENT_INPUT SaveInput() { return {}; }
    virtual void ShowStatus(const QString& /*text*/) {}
    virtual void SetTitle(const QString& /*title*/) {}
    virtual void WriteLog(const QString& /*line*/) {}
    // The select-user dialog: mode 1, 2 or 3, the game in question; true with an identity on OK.
    virtual bool ChooseAccount(const std::vector<ChatClientPtr>& /*clients*/, int /*mode*/, const std::string& /*game*/,
                               S_CHAT_IDENTITY& /*chosen*/) {
        return false;
    }
    // A failed message: true to send it again.
    virtual bool AskRetry() { return false; }
    // The rooms of a server for the room bar (kind 2 rooms only).
    virtual void RoomsOffered(const std::vector<S_CHAT_ROOM_ENTRY>& /*rooms*/, const std::string& /*signature*/) {}
    // An open room's toolbar button (its command makes the room current).
    virtual void AddRoomButton(int32_t /*number*/, const std::u16string& /*subject*/) {}
    virtual void RoomUsers(const S_ROOM_USERS_PARAM& /*users*/) {}
    // Removes a room's button; answers the room number of the button before it (-1: the current conversation).
    virtual int32_t RemoveRoomButton(int32_t /*number*/) { return -1; }
    virtual void SetRoomButtonText(int32_t /*number*/, const std::u16string& /*subject*/) {}
};

// A chat room as the servers describe it, with the frame's room number.
struct S_CHAT_ROOM_INFO {
    int32_t RoomId = 0;
    std::u16string Subject;
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    int32_t Kind = 0;
    int32_t Players = 0;
    std::string OwnerRace;
    std::string PartnerGame;
    int32_t Number = -1;
};

// A stored game's history as the games-cleanup dialog lists it: old when
// its newest message is older than the history limit.
struct S_STORED_GAME {
    std::string Signature;
    std::string Game;
    bool Old = false;
};

class CChatFrameCore : public CChatStorage, public IChatNotify, public IChatFrameSink {
public:
    using SettingsSource = std::function<void(S_TRANSPORT_CHAT&, S_CHAT_SUPERUSERS&)>;
    using ClientFactory = std::function<ChatClientPtr(const S_CHAT_RACE_BASE&, const std::string& game,
                                                      const std::string& host, unsigned port, IChatNotify* notify)>;

    // context: the UI-thread object the clients report to (must outlive the
    // core's clients); panes must outlive the core. identities: the
    // application's chosen identities (null: the core keeps its own).
    CChatFrameCore(QObject* context, IChatFramePanes* panes, SettingsSource settings,
                   CHAT_IDENTITIES* identities = nullptr);
    ~CChatFrameCore() override;

    void SetClientFactory(ClientFactory factory) { m_factory = std::move(factory); }

    // The first showing and every change of the program's options: copies the settings; resolves the servers
    // again when the chat is enabled, else (refresh only) drops the resolver.
    void Start();
    void Refresh();
    // The program's options changed: Refresh when the chat settings or the
    // superusers differ from those last read (a new or changed account logs
    // in at once); other options leave the chat's sessions as they are.
    void OptionsChanged();
    // 2025: replaces every client by new ones for the resolved servers and logs them in.
    void OnServersResolved();
    // As the resolver reports, for tests and callers that resolve themselves.
    void UseServers(const std::vector<S_CHAT_SERVER>& servers);

    // Lookups (logged-in clients only).
    ChatClientPtr FindClient(const std::string& race, const std::string& signature, const std::string& game) const;
    ChatClientPtr FindRememberedClient(const S_CHAT_CHANNEL_KEY& key) const;
    ChatClientPtr ChooseClient(const std::string& signature, const std::string& game, bool automatic);

    int32_t SelectChannel(int32_t room, const S_CHAT_CHANNEL_KEY& key);
    void UpdateTitle();
    static QString StatusText(int code);

    // The open conversations as the window context keeps them ("OpenChatRooms").
    QString OpenRoomsText() const;
    void RestoreOpenRooms(const QString& text);

    // IChatNotify (the clients, on the UI thread).
    void OnStatus(const S_UPDATE_STATUS_PARAM& p) override;
    void OnDataSync(const S_DATA_SYNC_PARAM& p) override;
    void OnRaces(const S_RACES_PARAM& p) override;
    void OnGameMessageNotice(int tag) override;
    void OnMessages(const S_MESSAGES_PARAM& p) override;
    void OnTaskResult(long taskId, bool delivered) override;
    void OnGameUsersNotice(int tag) override;
    void OnSuperusers(const S_SUPERUSERS_PARAM& p) override;
    void OnServerMessages(const S_MESSAGES_PARAM& p) override;
    void OnServerMessageNotice(const std::string& signature) override;
    void OnServerUsersNotice(const std::string& signature) override;
    void OnRoomNotice(const S_ROOM_NOTICE_PARAM& p) override;
    void OnRoomMessageNotice(const S_ROOM_MESSAGE_NOTICE_PARAM& p) override;
    void OnChatRooms(const S_CHAT_ROOMS_PARAM& p) override;
    void OnRoomMessages(const S_MESSAGES_PARAM& p) override;
    void OnRoomUsers(const S_ROOM_USERS_PARAM& p) override;

    // IChatFrameSink (the panes).
    void OnServerSelected(const std::string& signature) override;
    void OnGameSelected(const S_CHAT_ROOM_KEY& key) override;
    void OnChooseIdentity(const S_CHAT_ROOM_KEY& key) override;
    long OnSendToWall(const S_TEXT_TO_SEND_ON_WALL& text) override;
    long OnSendToGame(const S_TEXT_TO_SEND& text) override;
    long OnSendToRoom(const S_TEXT_TO_SEND_TO_ROOM& text, const std::string& userGame,
                      const std::string& userName) override;
    long OnEnterRoom(int32_t number) override;
    void OnPrivateRequest(const S_CHAT_USERS_REQUEST& request) override;
    void OnCreateRoomRequest(const S_CHAT_USERS_REQUEST& request) override;
    // The close-room command: closes the current room and shows the one before it, or the current wall or game.
    void CloseCurrentRoom();
    // Answers the log's request for stored messages.
    bool ReadHistory(S_CHAT_HISTORY_REQUEST& request);

    // The stored games for the games-cleanup dialog, with the settings read
    // again first. With the history limit on, a game is old (proposed for
    // deletion) when its newest message is older than two days; with it off
    // every game is. The dialog's user decides what is deleted.
    static constexpr int64_t kCleanupQuietSeconds = 2 * 86400;
    void ListStoredGames(std::vector<S_STORED_GAME>& games, int64_t now = 0);
    // Deletes a stored game's history (a wall's: only the wall's files) and
    // forgets the identity chosen for it. False when files could not be deleted.
    bool DeleteStoredGame(const S_STORED_GAME& game);
    // The tree asks to delete a game's history.
    void OnDeleteGameHistory(const S_CHAT_ROOM_KEY& key) override;

    // State, for the window and tests.
    size_t ClientCount() const { return m_clients.size(); }
    const std::multimap<std::pair<std::string, std::string>, ChatClientPtr>& Clients() const { return m_clients; }
    const S_CHAT_CHANNEL* Channel(const S_CHAT_CHANNEL_KEY& key) const;
    const S_CHAT_CHANNEL_KEY& CurrentKey() const { return m_currentKey; }
    int32_t CurrentRoom() const { return m_currentRoom; }
    const CHAT_IDENTITIES& Identities() const { return *m_identities; }
    const S_TRANSPORT_CHAT& Settings() const { return m_settings; }
    const std::map<S_CHAT_CHANNEL_KEY, S_CHAT_ROOM_INFO>& Rooms() const { return m_rooms; }

private:
    struct S_CHAT_GAME_TAG {
        int32_t Turn = -1;
        int32_t Tag = 0;
    };
    S_CHAT_CHANNEL& OpenChannel(const S_CHAT_CHANNEL_KEY& key);
    void DisconnectAll();
    // Shows in the status bar why the chat does not run ("Offline: ..." and the reason).
    void ShowOffline(const QString& why);
    // The chat is off or has no server: says so and answers true.
    bool ExplainOffline();
    void AddRoomButton(int32_t number, const S_CHAT_CHANNEL_KEY& key);
    void ResumeRoom(const S_CHAT_CHANNEL_KEY& key);
    void ChooseRoomIdentity(const S_CHAT_ROOM_KEY& request);
    ChatClientPtr RoomClient(const S_CHAT_CHANNEL_KEY& key, const std::string& race) const;
    void RecordPendingSend(const S_CHAT_CHANNEL_KEY& key, long task, const std::string& text);
    std::vector<ChatClientPtr> LoggedIn(const std::string& signature, const std::string* game) const;
    void ShowChannel(int32_t room, S_CHAT_CHANNEL& channel);
    std::shared_ptr<S_CHAT_GAME_TAG> GameTag(const std::string& signature, const std::string& game);
    const std::pair<const std::pair<std::string, std::string>, std::shared_ptr<S_CHAT_GAME_TAG>>* TagEntry(
        int tag) const;

    QPointer<QObject> m_context;
    IChatFramePanes* m_panes;
    SettingsSource m_source;
    CHAT_IDENTITIES m_ownIdentities;
    CHAT_IDENTITIES* m_identities;
    ClientFactory m_factory;
    CChatNotifyRelay m_relay;

    S_TRANSPORT_CHAT m_settings;
    S_CHAT_SUPERUSERS m_superusers;
    // What the last Start or Refresh read, which the clients are made from.
    bool m_read = false;
    S_TRANSPORT_CHAT m_readSettings;
    S_CHAT_SUPERUSERS m_readSuperusers;
    void RememberRead();
    std::unique_ptr<CUniqIPResolver> m_resolver;
    std::multimap<std::pair<std::string, std::string>, ChatClientPtr> m_clients;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<S_CHAT_GAME_TAG>> m_gameTags;
    std::u16string m_captionSignature;
    std::u16string m_captionGame;
    int32_t m_currentRoom = -1;
    std::map<S_CHAT_CHANNEL_KEY, S_CHAT_CHANNEL> m_channels;
    std::map<S_CHAT_CHANNEL_KEY, int32_t> m_openRooms;  // key -> room number (-1 for walls and games)
    std::map<int32_t, S_CHAT_CHANNEL_KEY> m_roomNumbers;
    int32_t m_lastRoomNumber = 0;
    std::map<S_CHAT_CHANNEL_KEY, S_CHAT_ROOM_INFO> m_rooms;
    std::map<long, S_CHAT_CHANNEL_KEY> m_tasks;
    S_CHAT_CHANNEL_KEY m_currentKey;
};

}  // namespace CHAT
