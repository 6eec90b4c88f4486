/*
 * Connects the chat clients to the panes. A start reads the settings, has the server names
 * resolved on another thread and makes clients for the accounts; their notifications arrive
 * through the relay and update channels, rooms and pending sends, after which the panes are told.
 * User actions go the other way: they pick a logged-in client and send or query through it.
 * Channels, rooms and button numbers sit in maps sharing one key type, where room id -1 means a
 * wall or game. Several handlers post their follow-up queries, because a client is still inside
 * its notification.
 */
#include "client/chat/ChatFrameCore.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <ctime>

#include "client/foundation/Text.h"
#include "platform/CodePage.h"

namespace CHAT {

namespace {

// Counts from 0 for the whole process, so several frame objects draw from one series and 0 is a
// valid tag. The atomic counter gives concurrent callers different numbers.
int32_t NextGameTag() {
    static std::atomic<int32_t> serial{0};
    return serial++;
}

}  // namespace

// Neither reads settings nor connects; that waits for Start or Refresh. A caller's identity map is
// used in place and must outlive this object. With null the object's own map serves, and the
// choices last no longer than the object.
CChatFrameCore::CChatFrameCore(QObject* context, IChatFramePanes* panes, SettingsSource settings,
                               CHAT_IDENTITIES* identities)
    : m_context(context),
      m_panes(panes),
      m_source(std::move(settings)),
      m_identities(identities ? identities : &m_ownIdentities),
      m_relay(context, this) {
    m_factory = [](const S_CHAT_RACE_BASE& race, const std::string& game, const std::string& host, unsigned port,
                   IChatNotify* notify) { return std::make_shared<CChatClient>(race, game, host, port, notify); };
}

// The resolver's callback holds this object, so it is silenced before anything is torn down. The
// clients are disconnected here in the body, while the relay they report to and the maps its
// handlers use still exist.
CChatFrameCore::~CChatFrameCore() {
    if (m_resolver) m_resolver->DisableNotify();
    m_resolver.reset();
    DisconnectAll();
}

// Codes without a case, 5 among them, give a null string, which OnStatus passes on to the panes as
// it is.
QString CChatFrameCore::StatusText(int code) {
    switch (code) {
        case 0:
            return QStringLiteral("Idle");
        case 1:
            return QStringLiteral("Connecting...");
        case 2:
            return QStringLiteral("Connection established.");
        case 3:
            return QStringLiteral("Authentication...");
        case 4:
            return QStringLiteral("Authentication has been successfully completed.");
        case 6:
            return QStringLiteral("Synchronizing...");
        case 7:
            return QStringLiteral("Context has been synchronized successfully.");
        case 8:
            return QStringLiteral("Races list synchronizing...");
        case 9:
            return QStringLiteral("All races have been synchronized successfully.");
        default:
            return QString();
    }
}

void CChatFrameCore::ShowOffline(const QString& why) {
    if (m_panes) m_panes->ShowStatus(QStringLiteral("Offline: ") + why);
}

// Looks at the settings only, not at the clients. True means that no connection can be tried and
// that the reason has been shown, so callers stop there. The switch is tested before the server
// list: a disabled chat without servers gives the first reason.
bool CChatFrameCore::ExplainOffline() {
    if (!m_settings.EnableChatSystem) {
        ShowOffline(QStringLiteral("the chat is switched off in the settings (Options, Transport, Chat)."));
        return true;
    }
    if (m_settings.Servers.empty()) {
        ShowOffline(QStringLiteral("no chat server is set (Options, Transport, Chat)."));
        return true;
    }
    return false;
}

// Keeps what the connections were last set up from, for OptionsChanged to compare with. It has to
// follow a read that Start or Refresh acts on.
void CChatFrameCore::RememberRead() {
    m_read = true;
    m_readSettings = m_settings;
    m_readSuperusers = m_superusers;
}

// Clients from an earlier start keep running while the names are being resolved; UseServers
// replaces them once the answer is in.
void CChatFrameCore::Start() {
    if (m_source) m_source(m_settings, m_superusers);
    RememberRead();
    if (ExplainOffline()) return;
    // The assignment below builds the new resolver before it destroys the old one, so the old one
    // is silenced first; otherwise both could report.
    if (m_resolver) m_resolver->DisableNotify();
    // The callbacks carry their own guarded pointer, which turns null when the context object is
    // destroyed; a report that finds it null is dropped.
    QPointer<QObject> context = m_context;
    // The resolver reports on its own thread. The old clients are disconnected
    // from a timer on the UI thread, not from a posted call: while Disconnect
    // waits it must still deliver the notifications its workers posted, and
    // events posted during a posted call's delivery wait for that call to end.
    m_resolver = std::make_unique<CUniqIPResolver>(
        [this, context] {
            if (!context) return;
            QMetaObject::invokeMethod(
                context, [this, context] { QTimer::singleShot(1, context, [this] { OnServersResolved(); }); },
                Qt::QueuedConnection);
        },
        m_settings.Servers);
}

// With the chat switched off this only abandons a resolution still under way. Otherwise Start
// takes over, and if the settings allow a connection, all clients are replaced once the names are
// resolved.
void CChatFrameCore::Refresh() {
    if (m_source) m_source(m_settings, m_superusers);
    RememberRead();
    if (!m_settings.EnableChatSystem) {
        if (m_resolver) m_resolver->DisableNotify();
        m_resolver.reset();
        // Clients that are logged in stay so; only a window without any says why it is idle.
        if (m_clients.empty()) ExplainOffline();
        return;
    }
    Start();
}

// Reads into locals, so the settings in use stay untouched when nothing differs. Before the first
// read there is nothing to compare with, and Refresh runs whatever the values are.
void CChatFrameCore::OptionsChanged() {
    S_TRANSPORT_CHAT settings;
    S_CHAT_SUPERUSERS superusers;
    if (m_source) m_source(settings, superusers);
    if (m_read && settings.SameAs(m_readSettings) && superusers.Users == m_readSuperusers.Users) return;
    Refresh();
}

void CChatFrameCore::OnServersResolved() {
    // The timer may fire after Refresh has dropped the resolver; the late report is then ignored.
    if (!m_resolver) return;
    // The list is copied out and the resolver released before UseServers runs. Disconnecting there
    // delivers waiting notifications, and a new start made in the meantime must not have its
    // resolver reset here.
    const std::vector<S_CHAT_SERVER> servers = m_resolver->GetServers();
    m_resolver.reset();
    UseServers(servers);
}

// The map is cleared only after the last client has disconnected, since Disconnect delivers
// notifications while it waits and their handlers search m_clients. No handler reached this way
// may erase a client, because the loop is standing on one.
void CChatFrameCore::DisconnectAll() {
    for (auto& [key, client] : m_clients) client->Disconnect();
    m_clients.clear();
}

// Replaces all clients in two passes: first every client is made and entered in the map, then all
// are logged in. One server that cannot be resolved is logged and skipped without stopping the
// others.
void CChatFrameCore::UseServers(const std::vector<S_CHAT_SERVER>& servers) {
    DisconnectAll();
    for (const S_CHAT_SERVER& server : servers) {
        if (server.Unresolved) {
            if (m_panes)
                m_panes->WriteLog(QStringLiteral("Unable to resolve target server name \"%1\" for [%2]\r\n")
                                      .arg(AnsiToCString(server.Server), AnsiToCString(server.Signature)));
            continue;
        }
        // Accounts are filed under the server's signature. A server whose signature appears in
        // neither table gets no client.
        if (auto it = m_settings.Accounts.find(server.Signature); it != m_settings.Accounts.end())
            for (const S_CHAT_ACCOUNT& account : it->second) {
                ChatClientPtr client = m_factory(account, account.Game, server.Server, server.Port, &m_relay);
                m_clients.emplace(std::make_pair(client->GetSignature(), client->GetGame()), client);
            }
        if (auto it = m_superusers.Users.find(server.Signature); it != m_superusers.Users.end())
            for (const S_CHAT_RACE_BASE& user : it->second) {
                // A superuser's client belongs to no game. Its empty game name is what
                // ChooseClient searches for when it needs a speaker for the wall or a substitute
                // in a game.
                ChatClientPtr client = m_factory(user, std::string(), server.Server, server.Port, &m_relay);
                m_clients.emplace(std::make_pair(client->GetSignature(), client->GetGame()), client);
            }
    }
    // Names the most specific reason for having no client. With two servers, one of them
    // unresolved and no account for the other, the counts are 1 and 2, so the missing account is
    // reported and not the name. Only when every server is unresolved are the names listed.
    if (m_clients.empty()) {
        QStringList unresolved;
        for (const S_CHAT_SERVER& server : servers)
            if (server.Unresolved) unresolved << QStringLiteral("\"%1\"").arg(AnsiToCString(server.Server));
        if (!servers.empty() && unresolved.size() == qsizetype(servers.size()))
            ShowOffline(
                QStringLiteral("the chat server %1 could not be found.").arg(unresolved.join(QStringLiteral(", "))));
        else if (!ExplainOffline())
            ShowOffline(QStringLiteral("no chat account is set for the chat servers (Options, Transport, Chat)."));
        return;
    }
    // Logging in waits until the map is complete, because OnStatus looks up the reporting client
    // there and also checks whether any other is authorised.
    for (auto& [key, client] : m_clients) client->Login();
}

// A refused login returns early, with a log line and possibly an offline reason in place of a
// status text. An accepted one does its extra work first and then shows its text like the
// remaining statuses.
void CChatFrameCore::OnStatus(const S_UPDATE_STATUS_PARAM& p) {
    if (p.Status == S_UPDATE_STATUS_PARAM::LoginRefused) {
        if (m_panes)
            m_panes->WriteLog(QStringLiteral("Login for user %1 failed (server %2).\r\n")
                                  .arg(AnsiToCString(p.Race), AnsiToCString(p.Game)));
        // Without any account logged in the window would stay at its last status: it says why.
        if (std::none_of(m_clients.begin(), m_clients.end(),
                         [](const auto& entry) { return entry.second->IsAuthorized(); }))
            ShowOffline(QStringLiteral("the chat server refused the login of %1.").arg(AnsiToCString(p.Race)));
        return;
    }
    if (p.Status == S_UPDATE_STATUS_PARAM::LoginAccepted) {
        if (m_panes) m_panes->LoggedIn();
        // FindClient returns authorised clients only, so the steps inside run just when the client
        // already counts as logged in.
        if (ChatClientPtr client = FindClient(p.Race, p.Signature, p.Game)) {
            client->QueryChatRoomsList();
            if (m_currentKey.IsEmpty() && m_currentRoom == -1) {
                // Nothing is shown yet: the server's wall opens, from a posted call
                // (it queries the client, which is inside this notification).
                const std::string signature = p.Signature;
                if (m_context)
                    QMetaObject::invokeMethod(
                        m_context,
                        [this, signature] {
                            // Tested again because, between posting and running, the user may have
                            // selected something or another account's login may have opened a
                            // wall.
                            if (m_currentKey.IsEmpty() && m_currentRoom == -1) OnServerSelected(signature);
                        },
                        Qt::QueuedConnection);
            }
        }
    }
    if (m_panes) m_panes->ShowStatus(StatusText(int(p.Status)));
}

// A null game matches every game on the server, while a pointer to an empty string matches only
// clients without a game. The result follows the order of m_clients, which decides who is first
// when ChooseClient takes the front one.
std::vector<ChatClientPtr> CChatFrameCore::LoggedIn(const std::string& signature, const std::string* game) const {
    std::vector<ChatClientPtr> out;
    for (const auto& [key, client] : m_clients)
        if (key.first == signature && (!game || key.second == *game) && client->IsAuthorized()) out.push_back(client);
    return out;
}

// Race, signature and game must match exactly and the client must be authorised; an account that
// is logged out gives null just like an unknown one.
ChatClientPtr CChatFrameCore::FindClient(const std::string& race, const std::string& signature,
                                         const std::string& game) const {
    for (const ChatClientPtr& client : LoggedIn(signature, &game))
        if (client->GetRace() == race) return client;
    return nullptr;
}

// Null means either that no choice was stored or that the stored account is not logged in now. The
// entry is kept in both cases, so the callers can fall back without losing the choice.
ChatClientPtr CChatFrameCore::FindRememberedClient(const S_CHAT_CHANNEL_KEY& key) const {
    auto it = m_identities->find(key);
    if (it == m_identities->end()) return nullptr;
    return FindClient(it->second.Race, it->second.Signature, it->second.Game);
}

// Picks who speaks or reads for a wall (empty game) or a game, a remembered and logged-in identity
// coming first. With automatic set the user is not asked: the game's own client is taken, then a
// superuser, then any client of the server. Without it the user is asked unless exactly one client
// fits, and null is returned when the question is cancelled or there are no panes to ask it.
ChatClientPtr CChatFrameCore::ChooseClient(const std::string& signature, const std::string& game, bool automatic) {
    const S_CHAT_CHANNEL_KEY key(-1, signature, game);
    if (ChatClientPtr remembered = FindRememberedClient(key)) return remembered;
    const std::vector<ChatClientPtr> collected = LoggedIn(signature, &game);
    if (automatic) {
        if (!collected.empty()) return collected.front();
        const std::string none;
        const std::vector<ChatClientPtr> superusers = LoggedIn(signature, &none);
        if (!superusers.empty()) return superusers.front();
        const std::vector<ChatClientPtr> any = LoggedIn(signature, nullptr);
        return any.empty() ? nullptr : any.front();
    }
    // A single candidate is taken without being remembered, so a second account that logs in later
    // brings up the question.
    if (collected.size() == 1) return collected.front();
    S_CHAT_IDENTITY chosen;
    // With no client in this game the list offers every account logged in on the server; with
    // several, just those.
    const bool ok = collected.empty() ? m_panes && m_panes->ChooseAccount(LoggedIn(signature, nullptr), 1, "", chosen)
                                      : m_panes && m_panes->ChooseAccount(collected, 2, game, chosen);
    if (!ok) return nullptr;
    m_identities->emplace(key, chosen);  // an entry already there stays
    // An entry kept above named no logged-in account when this call began. It counts again once
    // that account returns, while this call goes on with the new choice.
    return FindClient(chosen.Race, chosen.Signature, chosen.Game);
}

// Gets or makes the channel of a wall or game. A new one is also entered in m_openRooms with -1,
// meaning no button, so OpenRoomsText saves it along with the rooms.
S_CHAT_CHANNEL& CChatFrameCore::OpenChannel(const S_CHAT_CHANNEL_KEY& key) {
    auto it = m_channels.find(key);
    if (it == m_channels.end()) {
        it = m_channels.emplace(key, S_CHAT_CHANNEL()).first;
        it->second.Kind = 2;
        m_openRooms.emplace(key, -1);
    }
    return it->second;
}

const S_CHAT_CHANNEL* CChatFrameCore::Channel(const S_CHAT_CHANNEL_KEY& key) const {
    auto it = m_channels.find(key);
    return it == m_channels.end() ? nullptr : &it->second;
}

void CChatFrameCore::ShowChannel(int32_t room, S_CHAT_CHANNEL& channel) {
    if (!m_panes) return;
    m_panes->ChannelCurrent(room, channel);
    m_panes->MessagesStored(room, channel.Header.Target);
}

// With room -1 the key names the wall or game to show; with any other value the room is a button
// number and the key is not used. Selecting the shown room again does nothing, whereas selecting
// the shown wall or game again repeats its queries. The return value is 0 on every path.
int32_t CChatFrameCore::SelectChannel(int32_t room, const S_CHAT_CHANNEL_KEY& key) {
    if (room == m_currentRoom && room != -1) return 0;
    // The channel being left keeps what the user had written.
    const S_CHAT_CHANNEL_KEY leaving =
        m_currentRoom == -1
            ? m_currentKey
            : (m_roomNumbers.count(m_currentRoom) ? m_roomNumbers[m_currentRoom] : S_CHAT_CHANNEL_KEY());
    // A room that CloseCurrentRoom has just removed has no channel any more, so nothing is saved
    // for it.
    if (auto it = m_channels.find(leaving); it != m_channels.end() && m_panes) {
        const S_CHAT_UNSENT_INPUT unsent = m_panes->SaveInput();
        it->second.InputText = unsent.Text;
        it->second.CaretStart = unsent.CaretStart;
        it->second.CaretEnd = unsent.CaretEnd;
    }
    m_currentRoom = room;
    S_CHAT_CHANNEL_KEY target = key;
    // m_currentKey changes only here. While a room is shown it still names the last wall or game,
    // to which closing the room can return; handlers therefore test m_currentRoom for -1 as well
    // before they take the key for what is shown.
    if (room == -1) {
        m_currentKey = key;
    } else {
        auto it = m_roomNumbers.find(room);
        if (it == m_roomNumbers.end()) return 0;
        target = it->second;
    }
    auto it = m_channels.find(target);
    if (it == m_channels.end()) return 0;
    S_CHAT_CHANNEL& channel = it->second;
    // A room catches up from its last stored message and asks for its users again. Without a
    // logged-in client it is still shown, from what is already stored.
    if (target.RoomId != -1) {
        if (ChatClientPtr client = RoomClient(target, channel.Header.OwnRace)) {
            client->QueryChatRoomsMessages(GetLastRoomMessageTime(target.RoomId, target.Signature), target.RoomId);
            client->QueryChatRoomsUsers(target.RoomId);
        }
    }
    if (target.RoomId == -1) {
        const std::string& signature = channel.Target.Signature;
        const std::string& game = channel.Target.Game;
        // Looking at a channel must not raise a question, hence the automatic choice. This may be
        // a client of another game on the same server.
        if (ChatClientPtr client = ChooseClient(signature, game, true)) {
            if (channel.Target.ServerNode) {
                client->QueryServersMessages(GetLastMessageTime(signature, game));
                client->QuerySuperusersList();
                client->SubscribeToServer();
            } else {
                // The tag goes out with the subscription and the message query. Notices and
                // answers bring back only this number, and TagEntry finds the game by it.
                std::shared_ptr<S_CHAT_GAME_TAG> tag = GameTag(signature, game);
                client->QueryRacesForTurn(tag->Turn, game);
                client->SubscribeToGame(game, tag->Tag);
                client->QueryMessages(GetLastMessageTime(signature, game), game, tag->Tag);
            }
            // The header names the client that was just used. When none is logged in, the previous
            // header stays.
            channel.Header = S_CHAT_CHANNEL_HEADER{channel.Target, client->GetRace(), client->GetGame(), {}};
        }
    }
    ShowChannel(target.RoomId, channel);
    return 0;
}

void CChatFrameCore::UpdateTitle() {
    if (!m_panes) return;
    const QString signature = QString::fromStdU16String(m_captionSignature);
    // An empty game caption stands for the wall, which is why OnServerSelected clears it before
    // this runs.
    if (!m_captionGame.empty())
        m_panes->SetTitle(
            QStringLiteral("Server: %1  Game: %2").arg(signature, QString::fromStdU16String(m_captionGame)));
    else
        m_panes->SetTitle(QStringLiteral("Wall of %1 server").arg(signature));
}

// The tag is made on first request and then stays the same for that server and game, so answers to
// earlier queries still find their game. The reference to the map's slot lets the new tag be
// stored in place.
std::shared_ptr<CChatFrameCore::S_CHAT_GAME_TAG> CChatFrameCore::GameTag(const std::string& signature,
                                                                         const std::string& game) {
    std::shared_ptr<S_CHAT_GAME_TAG>& holder = m_gameTags[{signature, game}];
    if (!holder) {
        holder = std::make_shared<S_CHAT_GAME_TAG>();
        holder->Tag = NextGameTag();
    }
    return holder;
}

// Searches all entries, since the map is ordered by name and not by tag. The result points into
// m_gameTags and is null for an unknown tag; handlers copy what they need from it before they post
// a call.
const std::pair<const std::pair<std::string, std::string>, std::shared_ptr<CChatFrameCore::S_CHAT_GAME_TAG>>*
CChatFrameCore::TagEntry(int tag) const {
    for (const auto& entry : m_gameTags)
        if (entry.second && entry.second->Tag == tag) return &entry;
    return nullptr;
}

void CChatFrameCore::OnServerSelected(const std::string& signature) {
    m_captionSignature = AnsiToCString(signature).toStdU16String();
    m_captionGame.clear();
    const S_CHAT_CHANNEL_KEY key(-1, signature, std::string());
    S_CHAT_CHANNEL& channel = OpenChannel(key);
    // Set before SelectChannel, which reads ServerNode to decide between the wall's queries and a
    // game's.
    channel.Target = S_CHAT_ROOM_KEY{true, signature, std::string()};
    SelectChannel(-1, key);
    UpdateTitle();
}

// Follows the same steps as selecting a server: the channel must exist and hold its target before
// SelectChannel looks it up and queries for it.
void CChatFrameCore::OnGameSelected(const S_CHAT_ROOM_KEY& target) {
    m_captionSignature = AnsiToCString(target.Signature).toStdU16String();
    m_captionGame = AnsiToCString(target.Game).toStdU16String();
    const S_CHAT_CHANNEL_KEY key(-1, target.Signature, target.Game);
    S_CHAT_CHANNEL& channel = OpenChannel(key);
    channel.Target = target;
    GameTag(target.Signature, target.Game);
    if (m_panes) m_panes->ShowStatus(StatusText(8));
    SelectChannel(-1, key);
    UpdateTitle();
}

// Ties the task id to its channel so that OnTaskResult can find it. The text is kept in the
// channel because a failed send is repeated from there.
void CChatFrameCore::RecordPendingSend(const S_CHAT_CHANNEL_KEY& key, long task, const std::string& text) {
    m_tasks.emplace(task, key);
    if (auto it = m_channels.find(key); it != m_channels.end()) {
        it->second.PendingTask = int32_t(task);
        it->second.InputText = text;
        it->second.Idle = 0;
    }
}

// Speaking, unlike looking, may ask the user for an account. The result is 1 when the text is on
// its way and 0 when there is no client or the client did not take it; nothing is recorded in that
// case.
long CChatFrameCore::OnSendToWall(const S_TEXT_TO_SEND_ON_WALL& text) {
    ChatClientPtr client = ChooseClient(text.Signature, std::string(), false);
    if (!client) return 0;
    const long task = client->SendChatMessage(text);
    if (task == 0) return 0;  // too long for the protocol: the input keeps the text
    RecordPendingSend(S_CHAT_CHANNEL_KEY(-1, text.Signature, std::string()), task, text.Text);
    return 1;
}

// Differs from the wall in that the game is part of both the choice of client and the key, so the
// outcome is credited to that game's channel.
long CChatFrameCore::OnSendToGame(const S_TEXT_TO_SEND& text) {
    ChatClientPtr client = ChooseClient(text.Signature, text.Game, false);
    if (!client) return 0;
    const long task = client->SendChatMessage(text);
    if (task == 0) return 0;
    RecordPendingSend(S_CHAT_CHANNEL_KEY(-1, text.Signature, text.Game), task, text.Text);
    return 1;
}

// An outcome whose task was given up or whose channel is closed is ignored. Delivery and a failure
// the user does not want to retry end alike: the channel is idle again and its kept text is
// dropped.
void CChatFrameCore::OnTaskResult(long taskId, bool delivered) {
    auto task = m_tasks.find(taskId);
    if (task == m_tasks.end()) return;
    auto it = m_channels.find(task->second);
    if (it == m_channels.end()) return;
    S_CHAT_CHANNEL& channel = it->second;
    if (!delivered && m_panes && m_panes->AskRetry()) {
        // Sent again from a posted call: the client is inside this notification.
        const S_CHAT_CHANNEL_KEY key = task->second;
        if (m_context)
            QMetaObject::invokeMethod(
                m_context,
                [this, key] {
                    // The channel is looked up again because it may be closed before this runs.
                    // The retry uses the ordinary send methods, which record a new task; for a
                    // room the speaker comes from the header, so it stays the same account.
                    auto again = m_channels.find(key);
                    if (again == m_channels.end()) return;
                    const S_CHAT_CHANNEL& c = again->second;
                    if (key.RoomId != -1)
                        OnSendToRoom(S_TEXT_TO_SEND_TO_ROOM{key.Signature, key.RoomId, c.InputText}, c.Header.OwnGame,
                                     c.Header.OwnRace);
                    else if (c.Target.ServerNode)
                        OnSendToWall(S_TEXT_TO_SEND_ON_WALL{key.Signature, c.InputText});
                    else
                        OnSendToGame(S_TEXT_TO_SEND{key.Signature, key.Game, c.InputText});
                },
                Qt::QueuedConnection);
        return;
    }
    channel.Idle = 1;
    channel.InputText.clear();
    auto open = m_openRooms.find(task->second);
    // Walls and games all have -1 in m_openRooms, so while one of them is shown the number alone
    // would match every other one. The comparison with m_currentKey tells them apart.
    if (open != m_openRooms.end() && open->second == m_currentRoom &&
        (m_currentRoom != -1 || m_currentKey == task->second) && m_panes)
        m_panes->TextSent();
}

void CChatFrameCore::OnDataSync(const S_DATA_SYNC_PARAM& p) {
    // The parameter is const, so the read state of each game is worked out in a copy, and the copy
    // is what the panes get.
    S_DATA_SYNC_PARAM sync = p;
    for (S_DATA_SYNC_ITEM& item : sync.Games) UpdateReadState(item, sync.Signature);
    if (m_panes) m_panes->DataSync(sync);
}

// Merges the answer into the channel's participants; races the answer does not mention stay. An
// answer for a game without a channel is dropped.
void CChatFrameCore::OnRaces(const S_RACES_PARAM& p) {
    const S_CHAT_CHANNEL_KEY key(-1, p.Signature, p.Game);
    auto it = m_channels.find(key);
    if (it == m_channels.end()) return;
    S_CHAT_CHANNEL& channel = it->second;
    // Taken before the loop fills the map, so only an answer that finds no participants takes the
    // private rooms up again.
    const bool first = channel.Participants.empty();
    for (const S_CHAT_RACE_ITEM& race : p.Races) {
        S_CHAT_PARTICIPANT& participant = channel.Participants[{race.Name, p.Game}];
        // FromRaceItem leaves the unread mark at 0, since the server's record has none. The mark
        // is saved across the assignment, or every races answer would wipe it.
        const uint8_t unread = participant.UnreadPrivate;
        participant = S_CHAT_PARTICIPANT::FromRaceItem(race);
        participant.UnreadPrivate = unread;
    }
    if (first) {
        // The private rooms with partners of this game are taken up again, from a posted call.
        std::vector<S_CHAT_CHANNEL_KEY> resume;
        // PartnerGame is filled in by OnRoomUsers, so a room whose users are not yet known does
        // not match here.
        for (const auto& [roomKey, room] : m_rooms)
            if (room.PartnerGame == p.Game && room.Kind != 2) resume.push_back(roomKey);
        if (!resume.empty() && m_context)
            QMetaObject::invokeMethod(
                m_context,
                [this, resume] {
                    for (const S_CHAT_CHANNEL_KEY& k : resume) ResumeRoom(k);
                },
                Qt::QueuedConnection);
    }
    if (m_currentRoom == -1 && m_currentKey == key && m_panes) {
        m_panes->Participants(channel);
        const S_CHAT_ROOM_KEY target{false, p.Signature, p.Game};
        m_panes->ReadState(target, GetLastMessageTime(p.Signature, p.Game) != 0);
    }
}

void CChatFrameCore::OnGameMessageNotice(int tag) {
    const auto* entry = TagEntry(tag);
    if (!entry) return;
    // These are copies and not references into m_gameTags, since the posted call runs after this
    // method has returned.
    const auto [signature, game] = entry->first;
    auto it = m_channels.find(S_CHAT_CHANNEL_KEY(-1, signature, game));
    if (it == m_channels.end()) return;
    const int32_t gameTag = entry->second->Tag;
    // The query goes out from a posted call: a client is inside this notification.
    QPointer<QObject> context = m_context;
    if (context)
        QMetaObject::invokeMethod(
            context,
            [this, signature = signature, game = game, gameTag] {
                ChatClientPtr client = ChooseClient(signature, game, true);
                if (!client) return;
                client->QueryMessages(GetLastMessageTime(signature, game), game, gameTag);
                auto c = m_channels.find(S_CHAT_CHANNEL_KEY(-1, signature, game));
                // The panes hear of news for any wall or game while one is shown, not just for the
                // current one; the channel passed along says which it is.
                if (c != m_channels.end() && m_currentRoom == -1 && m_panes) m_panes->ChannelNews(-1, c->second);
            },
            Qt::QueuedConnection);
}

void CChatFrameCore::OnGameUsersNotice(int tag) {
    const auto* entry = TagEntry(tag);
    if (!entry) return;
    const auto [signature, game] = entry->first;
    // The turn is read when the notice arrives, and the posted query asks for that turn. Its
    // answer comes back through OnRaces.
    const int32_t turn = entry->second->Turn;
    if (m_context)
        QMetaObject::invokeMethod(
            m_context,
            [this, signature = signature, game = game, turn] {
                ChatClientPtr client = ChooseClient(signature, game, true);
                if (!client) return;
                auto c = m_channels.find(S_CHAT_CHANNEL_KEY(-1, signature, game));
                if (c != m_channels.end() && m_panes) m_panes->ChannelNews(-1, c->second);
                client->QueryRacesForTurn(turn, game);
            },
            Qt::QueuedConnection);
}

// Key holds the tag that went out with the query. The messages are stored before the panes are
// told, because the panes get only the target and no messages. Storing does not depend on the
// channel being open or shown.
void CChatFrameCore::OnMessages(const S_MESSAGES_PARAM& p) {
    const auto* entry = TagEntry(p.Key);
    if (!entry) return;
    const auto [signature, game] = entry->first;
    S_MESSAGES_PARAM result = p;
    StoreMessages(signature, game, result);
    const S_CHAT_ROOM_KEY target{false, signature, game};
    if (!m_panes) return;
    if (m_currentRoom == -1 && m_currentKey == S_CHAT_CHANNEL_KEY(-1, signature, game))
        m_panes->MessagesStored(-1, target);
    m_panes->ReadState(target, GetLastMessageTime(signature, game) != 0);
}

// Replaces the whole list. It is kept in the channel because OnChooseIdentity shows it again
// without a new query.
void CChatFrameCore::OnSuperusers(const S_SUPERUSERS_PARAM& p) {
    const S_CHAT_CHANNEL_KEY key(-1, p.Signature, std::string());
    auto it = m_channels.find(key);
    if (it == m_channels.end()) return;
    it->second.SuperusersOwner = p.Signature;
    it->second.Superusers.clear();
    for (const S_SUPERUSER_ENTRY& s : p.Names) it->second.Superusers.emplace_back(s.Flag, s.Name);
    if (m_currentRoom == -1 && m_currentKey == key && m_panes) m_panes->Superusers(p);
}

// The wall's messages are stored under an empty game name. The answer carries its signature, so no
// tag has to be looked up as for games.
void CChatFrameCore::OnServerMessages(const S_MESSAGES_PARAM& p) {
    S_MESSAGES_PARAM result = p;
    StoreMessages(p.Signature, std::string(), result);
    if (m_currentRoom == -1 && m_currentKey == S_CHAT_CHANNEL_KEY(-1, p.Signature, std::string()) && m_panes)
        m_panes->MessagesStored(-1, S_CHAT_ROOM_KEY{true, p.Signature, std::string()});
}

void CChatFrameCore::OnServerMessageNotice(const std::string& signature) {
    if (!m_context) return;
    QMetaObject::invokeMethod(
        m_context,
        [this, signature] {
            // The wall is looked up when the posted call runs; a wall without a channel fetches
            // nothing.
            auto c = m_channels.find(S_CHAT_CHANNEL_KEY(-1, signature, std::string()));
            if (c == m_channels.end()) return;
            ChatClientPtr client = ChooseClient(signature, std::string(), true);
            if (!client) return;
            client->QueryServersMessages(GetLastMessageTime(signature, std::string()));
            if (m_currentRoom == -1 && m_panes) m_panes->ChannelNews(-1, c->second);
        },
        Qt::QueuedConnection);
}

// For a wall or game every logged-in account of the server is offered, including those of other
// games. While a room is shown the request concerns the room instead, whose speakers must be among
// its users.
void CChatFrameCore::OnChooseIdentity(const S_CHAT_ROOM_KEY& request) {
    if (!m_panes) return;
    if (m_currentRoom != -1) {
        ChooseRoomIdentity(request);
        return;
    }
    S_CHAT_IDENTITY chosen;
    if (!m_panes->ChooseAccount(LoggedIn(request.Signature, nullptr), 3, request.Game, chosen)) return;
    // The new choice overwrites a stored one here, unlike in ChooseClient. The ChooseClient call
    // that follows finds it at once, and would ask only if that account were no longer logged in.
    const S_CHAT_CHANNEL_KEY key(-1, request.Signature, request.Game);
    (*m_identities)[key] = chosen;
    ChatClientPtr client = ChooseClient(request.Signature, request.Game, false);
    auto it = m_channels.find(key);
    if (!client || it == m_channels.end()) return;
    S_CHAT_CHANNEL& channel = it->second;
    channel.Header = S_CHAT_CHANNEL_HEADER{request, client->GetRace(), client->GetGame(), {}};
    ShowChannel(-1, channel);
    if (request.ServerNode) {
        // The list is rebuilt from the channel, so the panes can be refreshed for the new speaker
        // without asking the server.
        S_SUPERUSERS_PARAM su;
        su.Signature = channel.SuperusersOwner;
        for (const auto& [flag, name] : channel.Superusers) su.Names.push_back({flag, name});
        m_panes->Superusers(su);
    } else {
        m_panes->Participants(channel);
    }
}

// Who speaks in the current room: one of the accounts that are its users.
void CChatFrameCore::ChooseRoomIdentity(const S_CHAT_ROOM_KEY& request) {
    auto number = m_roomNumbers.find(m_currentRoom);
    if (number == m_roomNumbers.end()) return;
    const S_CHAT_CHANNEL_KEY key = number->second;
    auto it = m_channels.find(key);
    if (it == m_channels.end()) return;
    S_CHAT_CHANNEL& channel = it->second;
    std::vector<ChatClientPtr> candidates;
    // FindClient gives null for users who are not accounts logged in here, so only the user's own
    // accounts remain as candidates.
    for (const S_ROOM_USER_ITEM& user : channel.RoomUsers.Users)
        if (ChatClientPtr client = FindClient(user.Race, request.Signature, user.Game)) candidates.push_back(client);
    S_CHAT_IDENTITY chosen;
    if (!m_panes->ChooseAccount(candidates, 3, request.Game, chosen)) return;
    (*m_identities)[S_CHAT_CHANNEL_KEY(key.RoomId, request.Signature, request.Game)] = chosen;
    ChatClientPtr client = FindClient(chosen.Race, chosen.Signature, chosen.Game);
    if (!client) return;
    if (auto room = m_rooms.find(key); room != m_rooms.end()) {
        // RoomClient falls back on this race, so later subscriptions and queries for the room go
        // through the chosen account.
        room->second.OwnerRace = chosen.Race;
        if (room->second.Kind != 2 && !candidates.empty()) {
            const ChatClientPtr& first = candidates.front();
            // When two of the user's own accounts talk to each other, the title names the one not
            // speaking: with candidates A and B, choosing A shows B and choosing B shows A.
            const std::string shown = first->GetRace() == chosen.Race && first->GetGame() == chosen.Game
                                          ? candidates.back()->GetRace()
                                          : first->GetRace();
            room->second.Subject = CodePage::ToUtf16(shown, 1251);
            channel.Header.RoomSubject = room->second.Subject;
            m_panes->SetRoomButtonText(m_currentRoom, room->second.Subject);
        }
    }
    // The header is replaced as a whole, so the room's subject is carried over from the old one.
    channel.Header = S_CHAT_CHANNEL_HEADER{S_CHAT_ROOM_KEY{false, request.Signature, client->GetGame()},
                                           client->GetRace(), client->GetGame(), channel.Header.RoomSubject};
    m_panes->ChannelCurrent(key.RoomId, channel);
    m_panes->MessagesStored(key.RoomId, channel.Target);
    m_panes->RoomUsers(channel.RoomUsers);
}

// ---- stored histories ----------------------------------------------------------------------

void CChatFrameCore::ListStoredGames(std::vector<S_STORED_GAME>& games, int64_t now) {
    games.clear();
    // Refreshes the settings in use but not the remembered copy, so OptionsChanged still notices a
    // difference from what the connections were set up with.
    if (m_source) m_source(m_settings, m_superusers);
    if (now == 0) now = int64_t(std::time(nullptr));
    // With the history limit on, games quiet for two days are proposed; with
    // it off every stored game is. It is only a proposal: the user unticks
    // what is to stay before anything is deleted.
    const int64_t limit = now - (m_settings.UseChatHistoryLimit != 0 ? kCleanupQuietSeconds : 0);
    // The comparison is strict. With the limit off and now at 1000, a game whose newest message is
    // from 999 is proposed and one from 1000 is not.
    for (const auto& [signature, game] : ListStoredConversations()) {
        const int64_t newest = GetLastMessageTime(signature, game);
        games.push_back(S_STORED_GAME{signature, game, newest < limit});
    }
}

// The remembered identity goes even if some files could not be deleted, so the next send may ask
// again who speaks. False is passed on to the caller besides being logged.
bool CChatFrameCore::DeleteStoredGame(const S_STORED_GAME& game) {
    const bool deleted = DeleteStoredConversation(game.Signature, game.Game);
    m_identities->erase(S_CHAT_CHANNEL_KEY(-1, game.Signature, game.Game));
    if (!deleted && m_panes)
        m_panes->WriteLog(QStringLiteral("The chat history of %1 on server %2 could not be deleted entirely.\r\n")
                              .arg(AnsiToCString(game.Game), AnsiToCString(game.Signature)));
    return deleted;
}

void CChatFrameCore::OnDeleteGameHistory(const S_CHAT_ROOM_KEY& key) {
    // A server's node stands for its wall: only the wall's files go, never the server's games.
    DeleteStoredGame(S_STORED_GAME{key.Signature, key.ServerNode ? std::string() : key.Game, false});
}

bool CChatFrameCore::ReadHistory(S_CHAT_HISTORY_REQUEST& request) {
    // A start time of 0 means the configured number of days back: a limit of 7 gives 7 * 86400 =
    // 604800 seconds before now. The cast comes before the multiplication so that it is done in 64
    // bits. The result is written into the request, where the caller can see it.
    if (request.FromTime == 0)
        request.FromTime = QDateTime::currentSecsSinceEpoch() - int64_t(m_settings.HistoryLimit) * 86400;
    if (m_currentRoom == -1) {
        LoadHistory(request, request.FromTime);
        return true;
    }
    auto it = m_roomNumbers.find(m_currentRoom);
    // The only failure: the current room's number is not known, so there is no room id to read by.
    if (it == m_roomNumbers.end()) return false;
    LoadRoomHistory(it->second.RoomId, request, request.FromTime);
    return true;
}

// The first line holds the number of entries. Each further line has signature, game, an empty
// field and room id, separated by tabs. Button numbers are left out, as they are handed out anew;
// RestoreOpenRooms must be changed together with this format.
QString CChatFrameCore::OpenRoomsText() const {
    QString text = QStringLiteral("%1\n").arg(m_openRooms.size());
    for (const auto& [key, number] : m_openRooms)
        text +=
            QStringLiteral("%1\t%2\t\t%3\n").arg(AnsiToCString(key.Signature), AnsiToCString(key.Game)).arg(key.RoomId);
    return text;
}

// Replaces the open rooms with those in the text. The count on the first line is skipped and not
// checked, and a text without a line end leaves no rooms at all.
void CChatFrameCore::RestoreOpenRooms(const QString& text) {
    m_openRooms.clear();
    const int first = text.indexOf(QLatin1Char('\n'));
    if (first < 0) return;
    int pos = first + 1;
    while (pos < text.size()) {
        QString fields[3];
        bool complete = true;
        for (QString& field : fields) {
            const int tab = text.indexOf(QLatin1Char('\t'), pos);
            const int newline = text.indexOf(QLatin1Char('\n'), pos);
            // A tab beyond the end of the line belongs to the next entry, so the line is short of
            // fields. Reading stops there, and the entries read before it are kept.
            if (tab < 0 || (newline >= 0 && newline < tab)) {
                complete = false;
                break;
            }
            field = text.mid(pos, tab - pos);
            pos = tab + 1;
        }
        const int end = text.indexOf(QLatin1Char('\n'), pos);
        // A last line that lacks its line end counts as cut off and is not taken.
        if (!complete || end < 0) break;
        const int32_t room = text.mid(pos, end - pos).toInt();
        pos = end + 1;
        const auto narrow = [](const QString& s) {
            return CodePage::FromUtf16(s.toStdU16String(), CodePage::AnsiCodePage());
        };
        // The names go back to narrow characters because the keys hold them that way. A room waits
        // with -1 until OnChatRooms sees it in the server's list and gives it a number and a
        // button.
        m_openRooms.emplace(S_CHAT_CHANNEL_KEY(room, narrow(fields[0]), narrow(fields[1])), -1);
    }
}

// Unlike ChooseClient this does not ask and does not fall back on other accounts: without a
// remembered identity it must be the given race in the key's game.
ChatClientPtr CChatFrameCore::RoomClient(const S_CHAT_CHANNEL_KEY& key, const std::string& race) const {
    if (ChatClientPtr remembered = FindRememberedClient(key)) return remembered;
    return FindClient(race, key.Signature, key.Game);
}

// Sorts the server's list into rooms not seen before and known ones that changed. A new room that
// was saved as open gets its button at once; a new private one that is not open is joined without
// a button; rooms of kind 2 are offered to the user.
void CChatFrameCore::OnChatRooms(const S_CHAT_ROOMS_PARAM& p) {
    std::vector<S_CHAT_ROOM_ENTRY> offered;
    std::vector<S_CHAT_CHANNEL_KEY> toJoin;
    for (const S_CHAT_ROOM_ITEM& item : p.Rooms) {
        const S_CHAT_CHANNEL_KEY key(item.Id, p.Signature, p.Game);
        auto known = m_rooms.find(key);
        if (known == m_rooms.end()) {
            // Each new room takes the next number, which is its button number and its key in
            // m_roomNumbers.
            S_CHAT_ROOM_INFO room{item.Id,     item.Title, item.Value1,   item.Value2,       item.Kind,
                                  item.Value3, p.Race,     std::string(), ++m_lastRoomNumber};
            m_rooms.emplace(key, room);
            m_roomNumbers[room.Number] = key;
            if (item.Kind == 2) offered.push_back({room.Number, room.Subject, room.Players});
            if (auto open = m_openRooms.find(key); open != m_openRooms.end()) {
                open->second = room.Number;
                AddRoomButton(room.Number, key);
            } else if (item.Kind != 2) {
                toJoin.push_back(key);
            }
            continue;
        }
        S_CHAT_ROOM_INFO& room = known->second;
        if (room.RoomId == item.Id && room.Subject == item.Title && room.Value1 == item.Value1 &&
            room.Value2 == item.Value2 && room.Kind == item.Kind && room.Players == item.Value3)
            continue;
        // A room first heard of by its notice was taken for a private
        // conversation; one another player made with a title is offered now,
        // so the user can enter it.
        auto open = m_openRooms.find(key);
        // An entry with -1 has been restored but has no button yet, so it does not count as open.
        const bool isOpen = open != m_openRooms.end() && open->second != -1;
        // Worked out before the fields below are overwritten, because it compares the old kind
        // with the new one.
        const bool offer = item.Kind == 2 && room.Kind != 2 && !isOpen;
        room.RoomId = item.Id;
        room.Subject = item.Title;
        room.Value1 = item.Value1;
        room.Value2 = item.Value2;
        room.Kind = item.Kind;
        room.Players = item.Value3;
        room.OwnerRace = p.Race;
        if (offer) offered.push_back({room.Number, room.Subject, room.Players});
        if (item.Kind == 2 && isOpen) {
            // An open room shows its own title, no longer a partner's name.
            if (auto channel = m_channels.find(key); channel != m_channels.end()) {
                channel->second.Kind = room.Kind;
                channel->second.Header.RoomSubject = room.Subject;
            }
            if (m_panes) m_panes->SetRoomButtonText(open->second, room.Subject);
        }
    }
    // Called for an empty list too, so the panes hear of every answer.
    if (m_panes) m_panes->RoomsOffered(offered, p.Signature);
    // Joining queries the clients: from a posted call, the client is inside this notification.
    if (!toJoin.empty() && m_context)
        QMetaObject::invokeMethod(
            m_context,
            [this, toJoin] {
                for (const S_CHAT_CHANNEL_KEY& key : toJoin) {
                    // Looked up again by key, as the posted call keeps no reference into m_rooms.
                    // The users query matters as much as the subscription: its answer tells
                    // OnRoomUsers who the partner is.
                    auto room = m_rooms.find(key);
                    if (room == m_rooms.end()) continue;
                    if (ChatClientPtr client = RoomClient(key, room->second.OwnerRace)) {
                        client->SubscribeToChatRoom(key.RoomId);
                        client->QueryChatRoomsUsers(key.RoomId);
                    }
                }
            },
            Qt::QueuedConnection);
}

// Callers enter the number in m_openRooms first, since later handlers find the button there. The
// button and the channel are made even when no client is logged in; target, header and
// subscription then stay undone.
void CChatFrameCore::AddRoomButton(int32_t number, const S_CHAT_CHANNEL_KEY& key) {
    auto room = m_rooms.find(key);
    if (room == m_rooms.end()) return;
    if (m_panes) m_panes->AddRoomButton(number, room->second.Subject);
    auto it = m_channels.find(key);
    if (it == m_channels.end()) {
        it = m_channels.emplace(key, S_CHAT_CHANNEL()).first;
        it->second.Kind = room->second.Kind;
    }
    S_CHAT_CHANNEL& channel = it->second;
    ChatClientPtr client = RoomClient(key, room->second.OwnerRace);
    if (!client) return;
    channel.Target = S_CHAT_ROOM_KEY{false, key.Signature, key.Game};
    channel.Header = S_CHAT_CHANNEL_HEADER{channel.Target, client->GetRace(), client->GetGame(), room->second.Subject};
    client->SubscribeToChatRoom(key.RoomId);
    client->QueryChatRoomsUsers(key.RoomId);
}

long CChatFrameCore::OnEnterRoom(int32_t number) {
    auto it = m_roomNumbers.find(number);
    if (it == m_roomNumbers.end()) return 0;
    const S_CHAT_CHANNEL_KEY key = it->second;
    auto open = m_openRooms.find(key);
    // A missing entry and one with -1 both mean that there is no button yet. A room that already
    // has one is only selected, so entering it twice makes no second button.
    if (open == m_openRooms.end() || open->second == -1) {
        m_openRooms[key] = number;
        AddRoomButton(number, key);
    }
    SelectChannel(number, S_CHAT_CHANNEL_KEY());
    return 0;
}

// The caller names the speaker, so no question is asked, and 0 is returned if that account is not
// logged in. The game in the key does not affect the lookup, because keys of rooms compare without
// it.
long CChatFrameCore::OnSendToRoom(const S_TEXT_TO_SEND_TO_ROOM& text, const std::string& userGame,
                                  const std::string& userName) {
    ChatClientPtr client = FindClient(userName, text.Signature, userGame);
    if (!client) return 0;
    const long task = client->SendChatMessage(text);
    if (task == 0) return 0;
    RecordPendingSend(S_CHAT_CHANNEL_KEY(int32_t(text.RoomId), text.Signature, userGame), task, text.Text);
    return 1;
}

void CChatFrameCore::OnRoomMessages(const S_MESSAGES_PARAM& p) {
    // Here Key is the room id, while OnMessages gets a game's tag in the same field.
    const S_CHAT_CHANNEL_KEY key(p.Key, p.Signature, p.Game);
    auto it = m_channels.find(key);
    if (it == m_channels.end()) return;
    S_MESSAGES_PARAM result = p;
    // Room histories are stored by room id and signature without a game, so accounts in different
    // games share one history. As with games, storing comes before the panes are told.
    StoreRoomMessages(p.Key, p.Signature, result);
    const S_CHAT_ROOM_KEY target{false, p.Signature, p.Game};
    it->second.Target = target;
    if (!m_panes) return;
    if (auto open = m_openRooms.find(key); open != m_openRooms.end() && open->second == m_currentRoom)
        m_panes->MessagesStored(m_currentRoom, target);
    m_panes->ReadState(target, GetLastRoomMessageTime(p.Key, p.Signature) != 0);
}

// Gives a private room its partner's name as subject; a room of kind 2 keeps its title. This
// happens even when the room has no channel, because OnRoomMessageNotice needs subject and partner
// game to place the unread mark.
void CChatFrameCore::OnRoomUsers(const S_ROOM_USERS_PARAM& p) {
    const S_CHAT_CHANNEL_KEY key(p.RoomId, p.Signature, p.Game);
    auto room = m_rooms.find(key);
    if (room != m_rooms.end() && room->second.Kind != 2 && !p.Users.empty()) {
        // The partner is whichever end of the list is not the owner. For owner A, the lists A, B
        // and B, A both give B. The game is compared too, since a race of the same name may play
        // in another game.
        const S_ROOM_USER_ITEM& first = p.Users.front();
        const S_ROOM_USER_ITEM& other =
            first.Race == room->second.OwnerRace && first.Game == p.Game ? p.Users.back() : first;
        room->second.Subject = CodePage::ToUtf16(other.Race, 1251);
        room->second.PartnerGame = other.Game;
        if (auto open = m_openRooms.find(key); open != m_openRooms.end() && open->second != -1 && m_panes)
            m_panes->SetRoomButtonText(open->second, room->second.Subject);
    }
    auto it = m_channels.find(key);
    if (it == m_channels.end()) return;
    it->second.RoomUsers = p;
    if (room != m_rooms.end()) it->second.Header.RoomSubject = room->second.Subject;
    if (auto open = m_openRooms.find(key); open != m_openRooms.end() && open->second == m_currentRoom && m_panes)
        m_panes->RoomUsers(p);
}

// Asks the server for a private conversation but opens nothing itself. A request that includes the
// speaking account is dropped as a whole.
void CChatFrameCore::OnPrivateRequest(const S_CHAT_USERS_REQUEST& request) {
    if (request.Users.empty()) return;
    ChatClientPtr client = FindClient(request.Race, request.Target.Signature, request.Game);
    if (!client) return;
    std::vector<GameRace> races;
    // The pairs hold race before game, while GameRace takes signature, game and race in that
    // order.
    for (const auto& [name, game] : request.Users) races.push_back({request.Target.Signature, game, name});
    for (const GameRace& r : races)
        if (r.Race == client->GetRace() && r.Game == client->GetGame()) return;  // not with oneself
    const auto& [firstName, firstGame] = request.Users.front();
    auto channel = m_channels.find(S_CHAT_CHANNEL_KEY(-1, request.Target.Signature, firstGame));
    if (channel != m_channels.end()) {
        auto participant = channel->second.Participants.find({firstName, firstGame});
        if (participant != channel->second.Participants.end()) {
            // Clears the mark that OnRoomMessageNotice sets. Only the first user of the request is
            // looked at.
            participant->second.UnreadPrivate = 0;
            if (m_currentRoom == -1 && m_panes) m_panes->Participants(channel->second);
        }
    }
    races.push_back({client->GetSignature(), client->GetGame(), client->GetRace()});
    client->RequestToPrivate(races);
}

// The speaker must be among the invited but only once: for speaker A, a list of A and B is sent as
// it is, and a list of B alone gets A added. In a private request, by contrast, naming oneself
// cancels it.
void CChatFrameCore::OnCreateRoomRequest(const S_CHAT_USERS_REQUEST& request) {
    ChatClientPtr client = ChooseClient(request.Target.Signature, request.Target.Game, false);
    if (!client) return;
    std::vector<GameRace> races;
    bool self = false;
    for (const auto& [name, game] : request.Users) {
        races.push_back({request.Target.Signature, game, name});
        self = self || (name == client->GetRace() && game == client->GetGame());
    }
    if (!self) races.push_back({client->GetSignature(), client->GetGame(), client->GetRace()});
    client->CreateChatRoom(races, request.Title);
}

void CChatFrameCore::OnServerUsersNotice(const std::string& signature) {
    if (!m_context) return;
    QMetaObject::invokeMethod(
        m_context,
        [this, signature] {
            // The superusers query goes out whether or not the wall has a channel; only the news
            // to the panes depends on one.
            ChatClientPtr client = ChooseClient(signature, std::string(), true);
            if (!client) return;
            auto c = m_channels.find(S_CHAT_CHANNEL_KEY(-1, signature, std::string()));
            if (c != m_channels.end() && m_panes) m_panes->ChannelNews(0, c->second);
            client->QuerySuperusersList();
        },
        Qt::QueuedConnection);
}

void CChatFrameCore::OnRoomNotice(const S_ROOM_NOTICE_PARAM& p) {
    const S_CHAT_CHANNEL_KEY key(p.RoomId, p.Signature, p.Game);
    auto room = m_rooms.find(key);
    if (room == m_rooms.end()) {
        // The room is entered at once and not in the posted call, so a message notice arriving
        // right after this one already finds it. Kind and player count are provisional until the
        // server's list replaces them.
        S_CHAT_ROOM_INFO info;
        info.RoomId = p.RoomId;
        info.Kind = 1;
        info.Players = 2;
        info.OwnerRace = p.Race;
        info.Number = ++m_lastRoomNumber;
        room = m_rooms.emplace(key, info).first;
        m_roomNumbers[info.Number] = key;
    }
    const int32_t number = room->second.Number;
    const bool openAtOnce = p.Flag != 0;
    const std::string race = p.Race;
    // Opening subscribes through a client that is inside this notification: from a posted call.
    if (m_context)
        QMetaObject::invokeMethod(
            m_context,
            [this, key, number, openAtOnce, race] {
                ChatClientPtr client = RoomClient(key, race);
                if (openAtOnce) {
                    // A room that already has an entry is left alone, so a repeated notice neither
                    // adds a second button nor takes the user away from what is shown.
                    if (!m_openRooms.count(key)) {
                        m_openRooms[key] = number;
                        AddRoomButton(number, key);
                        SelectChannel(number, S_CHAT_CHANNEL_KEY());
                    }
                } else if (client) {
                    // Without the flag the room is joined quietly: it gets no button, but its
                    // users become known.
                    client->SubscribeToChatRoom(key.RoomId);
                    client->QueryChatRoomsUsers(key.RoomId);
                }
                // The notice does not say what kind of room it is: the server's
                // list does, gives a titled room its title and offers it in the
                // room bar to those who did not make it.
                if (client) client->QueryChatRoomsList();
            },
            Qt::QueuedConnection);
}

// A room with a channel fetches its new messages. One without a channel fetches nothing, and for a
// private conversation only the partner's mark is set.
void CChatFrameCore::OnRoomMessageNotice(const S_ROOM_MESSAGE_NOTICE_PARAM& p) {
    const S_CHAT_CHANNEL_KEY key(p.RoomId, p.Signature, p.Game);
    if (m_channels.count(key)) {
        if (m_context)
            QMetaObject::invokeMethod(
                m_context,
                [this, key] {
                    // The room may have been closed since the notice came, so its channel is
                    // looked up again.
                    auto it = m_channels.find(key);
                    if (it == m_channels.end()) return;
                    it->second.Target = S_CHAT_ROOM_KEY{false, key.Signature, key.Game};
                    ChatClientPtr client = ChooseClient(key.Signature, key.Game, true);
                    if (!client) return;
                    client->QueryChatRoomsMessages(GetLastRoomMessageTime(key.RoomId, key.Signature), key.RoomId);
                    if (auto open = m_openRooms.find(key);
                        open != m_openRooms.end() && open->second == m_currentRoom && m_panes)
                        m_panes->ChannelNews(m_currentRoom, it->second);
                },
                Qt::QueuedConnection);
        return;
    }
    // A private conversation that is not open: its partner shows an unread mark.
    auto room = m_rooms.find(key);
    if (room == m_rooms.end() || room->second.Kind != 1) return;
    // The mark belongs to the partner's entry, so it goes to the channel of the partner's game,
    // which may differ from the game of the account that got the notice.
    const S_CHAT_CHANNEL_KEY gameKey(-1, p.Signature, room->second.PartnerGame);
    auto game = m_channels.find(gameKey);
    if (game == m_channels.end()) return;
    // Participants are keyed by narrow race name and game, so the subject has to be converted back
    // before the search.
    const std::string partner = CodePage::FromUtf16(room->second.Subject, CodePage::AnsiCodePage());
    auto participant = game->second.Participants.find({partner, room->second.PartnerGame});
    if (participant == game->second.Participants.end()) return;
    participant->second.UnreadPrivate = 1;
    if (m_currentKey == gameKey && m_panes) m_panes->Participants(game->second);
}

// Takes a private room up again after the first races answer of its partner's game. The time of
// the last stored message goes along with the check; a room that is gone or whose account is
// logged out is skipped.
void CChatFrameCore::ResumeRoom(const S_CHAT_CHANNEL_KEY& key) {
    auto room = m_rooms.find(key);
    if (room == m_rooms.end()) return;
    ChatClientPtr client = RoomClient(key, room->second.OwnerRace);
    if (!client) return;
    client->SubscribeToChatRoom(key.RoomId);
    client->ChatRoomCheckMessages(GetLastRoomMessageTime(key.RoomId, key.Signature), key.RoomId);
    client->QueryChatRoomsUsers(key.RoomId);
}

// Removes the button and the channel but leaves the room in m_rooms and m_roomNumbers, so
// OnEnterRoom can open it again under the same number.
void CChatFrameCore::CloseCurrentRoom() {
    if (m_currentRoom == -1) return;
    auto number = m_roomNumbers.find(m_currentRoom);
    if (number == m_roomNumbers.end()) return;
    const S_CHAT_CHANNEL_KEY key = number->second;
    m_openRooms.erase(key);
    if (auto it = m_channels.find(key); it != m_channels.end()) {
        const S_CHAT_CHANNEL& channel = it->second;
        ChatClientPtr client = FindClient(channel.Header.OwnRace, key.Signature, channel.Header.OwnGame);
        // Only rooms of kind 2 are left on the server. A private conversation stays subscribed, so
        // its later messages can still mark the partner as unread.
        if (client && channel.Kind == 2) client->UnsubscribeFromChatRoom(key.RoomId);
        // A text still on its way is given up: its later outcome finds no task.
        if (channel.PendingTask != -1) {
            m_tasks.erase(channel.PendingTask);
            if (client) client->CancelTask(channel.PendingTask);
        }
        // The channel reference used above points into this element, so it is erased last.
        m_channels.erase(it);
    }
    // The panes answer with the number of the room to show next. With -1, also used when there are
    // no panes, SelectChannel returns to the wall or game in m_currentKey.
    const int32_t previous = m_panes ? m_panes->RemoveRoomButton(m_currentRoom) : -1;
    SelectChannel(previous, m_currentKey);
}

}  // namespace CHAT
