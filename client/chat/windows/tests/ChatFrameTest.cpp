/*
 * Tests the chat frame in two halves. The core tests run CChatFrameCore against a chat server
 * inside the process, with Panes recording what the core asks of its window; most log in through
 * Refresh or Start, wait for the result with WaitUntil and then compare the records. Other core
 * tests skip the network and call the core's notification methods directly. The window tests build
 * a real CChatFrame with the chat system off and check its layout, room buttons and stored state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>

#include "client/chat/ChatFrameCore.h"
#include "client/chat/windows/ChatFrame.h"
#include "client/chat/windows/ChatInputView.h"
#include "client/chat/windows/ChatRoomDialog.h"
#include "client/chat/windows/ChatTree.h"
#include "client/chat/windows/tests/ChatTestApp.h"
#include "client/widgets/ExToolBar.h"
#include "client/widgets/LockKeyIndicators.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"
#include "platform/chat/tests/ServerPayloads.h"
#include "testsupport/Wait.h"
#include "transport/chatclient/tests/FakeChatServer.h"

using namespace CHAT;
using chattest::FakeChatServer;

namespace {

using chatpanetest::App;

// Stands in for the window: each call is recorded in the order it came, and the account dialog is
// answered from fields the test sets beforehand.
struct Panes : IChatFramePanes {
    std::vector<S_DATA_SYNC_PARAM> syncs;
    std::vector<QString> statuses, titles, logs;
    // Holds the server's room id, or -1 for a wall or game, with a copy of the header only, so
    // entries stay valid when the channel is gone.
    std::vector<std::pair<int32_t, S_CHAT_CHANNEL_HEADER>> current;
    int textsSent = 0;
    std::vector<int> askedModes;
    std::vector<size_t> offered;
    // Handed over even when answerOk is false, so a test of Cancel also shows that the core
    // ignores the choice then.
    S_CHAT_IDENTITY answer;
    bool answerOk = true;

    void DataSync(const S_DATA_SYNC_PARAM& s) override { syncs.push_back(s); }
    void ShowStatus(const QString& t) override { statuses.push_back(t); }
    void SetTitle(const QString& t) override { titles.push_back(t); }
    void WriteLog(const QString& l) override { logs.push_back(l); }
    void ChannelCurrent(int32_t room, const S_CHAT_CHANNEL& c) override { current.emplace_back(room, c.Header); }
    std::vector<S_CHAT_ROOM_KEY> news;
    void ChannelNews(int32_t, const S_CHAT_CHANNEL& c) override { news.push_back(c.Target); }
    void TextSent() override { ++textsSent; }
    std::vector<S_CHAT_ROOM_ENTRY> offered_rooms;
    std::vector<int32_t> buttons;
    std::vector<S_ROOM_USERS_PARAM> roomUsers;
    // Offers are appended, never replaced, so a room offered twice shows up as a larger count.
    void RoomsOffered(const std::vector<S_CHAT_ROOM_ENTRY>& r, const std::string&) override {
        offered_rooms.insert(offered_rooms.end(), r.begin(), r.end());
    }
    void AddRoomButton(int32_t number, const std::u16string&) override { buttons.push_back(number); }
    void RoomUsers(const S_ROOM_USERS_PARAM& u) override { roomUsers.push_back(u); }
    // Answers the last button left, or -1 when none is, which tells the core what to show next.
    int32_t RemoveRoomButton(int32_t number) override {
        buttons.erase(std::remove(buttons.begin(), buttons.end(), number), buttons.end());
        return buttons.empty() ? -1 : buttons.back();
    }
    bool ChooseAccount(const std::vector<ChatClientPtr>& clients, int mode, const std::string&,
                       S_CHAT_IDENTITY& chosen) override {
        askedModes.push_back(mode);
        offered.push_back(clients.size());
        chosen = answer;
        return answerOk;
    }
};

// Timings for the clients made by the fixture, none above two seconds, so waits in the tests stay
// short.
S_CHAT_TIMING Fast() {
    S_CHAT_TIMING t;
    t.SilenceMs = 2000;
    t.ParserWakeMs = 50;
    t.MissingAfterMs = 200;
    t.DropAfterMs = 1500;
    t.IdleThreads = false;
    return t;
}

// All three parameters are strings, so a swapped order still compiles: race, password, game. The
// signature is fixed to "Srv", the name the fixture gives its server.
S_CHAT_ACCOUNT Account(const std::string& race, const std::string& password, const std::string& game) {
    S_CHAT_ACCOUNT a;
    a.Signature = "Srv";
    a.Race = race;
    a.Password = password;
    a.Game = game;
    return a;
}

class ChatFrameCoreTest : public testing::Test {
protected:
    // The application object has to exist before the Qt parts of the tests are used. The server
    // entry takes the port the test server reports, so no fixed port is needed.
    void SetUp() override {
        App();
        ASSERT_TRUE(dir.isValid());
        settings.EnableChatSystem = 1;
        settings.Servers.push_back(S_CHAT_SERVER{"127.0.0.1", "Srv", server.Port()});
    }
    // Builds a core over the fixture's members. The settings source copies them at the time it is
    // called, so what a test puts into settings before Refresh or Start is what the core sees.
    std::unique_ptr<CChatFrameCore> Make() {
        auto core =
            std::make_unique<CChatFrameCore>(&context, &panes, [this](S_TRANSPORT_CHAT& s, S_CHAT_SUPERUSERS& u) {
                s = settings;
                u = superusers;
            });
        // Stored messages go into the temporary folder, which is removed with the fixture.
        core->SetBaseFolder(dir.path());
        // The only change from an ordinary client is the set of timings from Fast.
        core->SetClientFactory(
            [](const S_CHAT_RACE_BASE& race, const std::string& game, const std::string& host, unsigned port,
               IChatNotify* notify) { return std::make_shared<CChatClient>(race, game, host, port, notify, Fast()); });
        return core;
    }
    // Counts clients whose login has succeeded, not those merely created; tests wait on this
    // number before choosing a speaker.
    size_t LoggedIn(const CChatFrameCore& core) {
        size_t n = 0;
        for (const auto& [key, c] : core.Clients()) n += c->IsAuthorized();
        return n;
    }

    // The core is local to each test and so is destroyed before these members, whose addresses it
    // holds.
    QTemporaryDir dir;
    FakeChatServer server;
    QObject context;
    Panes panes;
    S_TRANSPORT_CHAT settings;
    S_CHAT_SUPERUSERS superusers;
};

}  // namespace

// Checks the status texts, with codes 5 and 10 giving none, and the text form of the open rooms: a
// count line, then one line for each key with tabs between its fields and the room last.
TEST(ChatFrameStatic, StatusTextsAndOpenRoomsText) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{0, "Idle"},
                 {4, "Authentication has been successfully completed."},
                 {8, "Races list synchronizing..."},
                 {5, ""},
                 {10, ""}};
    for (const Case& c : cases) EXPECT_EQ(CChatFrameCore::StatusText(c.code), QString::fromLatin1(c.text));

    App();
    QObject context;
    // Neither panes nor a settings source are needed, because nothing here refreshes or shows a
    // conversation.
    CChatFrameCore core(&context, nullptr, nullptr);
    // Written in key order: walls and games (room -1) before rooms.
    core.RestoreOpenRooms("2\nS\tG\t\t7\nT\t\t\t-1\n");
    EXPECT_EQ(core.OpenRoomsText(), QString("2\nT\t\t\t-1\nS\tG\t\t7\n"));
    // The second line lacks its tabs and is dropped, so the count is written as 1 instead of the 2
    // that was read. The "T" entry of the earlier call is gone too: restoring replaces the list.
    core.RestoreOpenRooms("2\nS\tG\t\t7\nT\tmissing tab -1\n");
    EXPECT_EQ(core.OpenRoomsText(), QString("1\nS\tG\t\t7\n"));
    // Without a count the list ends up empty, and the entry restored before does not survive.
    core.RestoreOpenRooms("no count line");
    EXPECT_EQ(core.OpenRoomsText(), QString("0\n"));
}

// A server whose name cannot be resolved costs one log line and creates no client, although an
// account for it exists.
TEST_F(ChatFrameCoreTest, UnresolvedServerIsLoggedAndGetsNoClient) {
    settings.Accounts["Srv"].push_back(Account("Orcs", "pw", "Gal"));
    auto core = Make();
    core->Refresh();  // copies the settings; the resolver reports later
    S_CHAT_SERVER bad{"no.such.host", "Srv", 1, true};
    // Called by hand in place of the resolver, so the checks can follow at once without waiting.
    core->UseServers({bad});
    EXPECT_EQ(core->ClientCount(), 0u);
    ASSERT_EQ(panes.logs.size(), 1u);
    EXPECT_EQ(panes.logs[0], "Unable to resolve target server name \"no.such.host\" for [Srv]\r\n");
}

// Follows one account from login to a text on the server: the wall opens by itself, the game is
// selected, a text is sent, and later news of the wall must not disturb the game being shown.
TEST_F(ChatFrameCoreTest, LoginOpensTheWallAndAGameAndATextReachesTheServer) {
    // The fields are game, race and password; they have to agree with the account below for the
    // login to succeed.
    server.AddAccount({"Gal", "Orcs", "pw"});
    server.stateText = "Gal 1700000000 0";
    settings.Accounts["Srv"].push_back(Account("Orcs", "pw", "Gal"));
    auto core = Make();
    core->Start();
    // The panes are filled from the server's answers, so the test waits for both the game list and
    // the title.
    ASSERT_TRUE(WaitUntil([&] { return !panes.syncs.empty() && !panes.titles.empty(); }));
    EXPECT_EQ(core->ClientCount(), 1u);
    EXPECT_EQ(panes.titles.back(), "Wall of Srv server");
    EXPECT_EQ(panes.syncs[0].Signature, "Srv");
    ASSERT_FALSE(panes.syncs[0].Games.empty());
    EXPECT_EQ(panes.syncs[0].Games[0].ReadState, 1);  // nothing stored, no flag
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_SUBSCRIBE_SERVER) >= 1; }));

    core->OnGameSelected(S_CHAT_ROOM_KEY{false, "Srv", "Gal"});
    EXPECT_EQ(panes.titles.back(), "Server: Srv  Game: Gal");
    ASSERT_FALSE(panes.current.empty());
    // The only account of the game speaks for it without being asked for.
    EXPECT_EQ(panes.current.back().second.OwnRace, "Orcs");
    EXPECT_EQ(panes.current.back().second.OwnGame, "Gal");
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_SUBSCRIBE_GAME) >= 1; }));

    // The answer 1 means a client took the text. It does not mean the text has been sent, which is
    // what the wait on textsSent is for.
    EXPECT_EQ(core->OnSendToGame(S_TEXT_TO_SEND{"Srv", "Gal", "{\\rtf1 hello}"}), 1);
    const S_CHAT_CHANNEL* channel = core->Channel(S_CHAT_CHANNEL_KEY(-1, "Srv", "Gal"));
    ASSERT_NE(channel, nullptr);
    // Checked before any further waiting, while the text is still under way. Idle goes back to 1
    // and the input is emptied once it has been sent.
    EXPECT_EQ(channel->Idle, 0);
    ASSERT_TRUE(WaitUntil([&] { return panes.textsSent == 1; }));
    EXPECT_EQ(channel->Idle, 1);
    EXPECT_TRUE(channel->InputText.empty());
    EXPECT_EQ(server.Count(chattest::CMD_CHAT_TEXT) >= 1, true);
    // With a single account of the game there is nothing to choose, so the dialog never came up.
    EXPECT_TRUE(panes.askedModes.empty());

    // News of the wall (new messages, changed superusers) marks its item in
    // the tree; the game's conversation stays shown, its users and input as they are.
    const size_t shown = panes.current.size();
    core->OnServerMessageNotice("Srv");
    core->OnServerUsersNotice("Srv");
    // The two notices lead to at least two entries, each naming the server's own node and not the
    // game.
    ASSERT_TRUE(WaitUntil([&] { return panes.news.size() >= 2; }));
    for (const S_CHAT_ROOM_KEY& k : panes.news) EXPECT_TRUE(k.ServerNode && k.Signature == "Srv");
    EXPECT_EQ(panes.current.size(), shown) << "news changes the conversation shown";
    EXPECT_EQ(core->CurrentKey(), S_CHAT_CHANNEL_KEY(-1, "Srv", "Gal"));
}

// With a wrong password the login fails; the client must not be picked even in automatic mode, and
// a text for its game is refused with 0.
TEST_F(ChatFrameCoreTest, RefusedLoginIsLoggedAndTheClientIsNeverChosen) {
    server.AddAccount({"Gal", "Orcs", "pw"});
    settings.Accounts["Srv"].push_back(Account("Orcs", "wrong", "Gal"));
    auto core = Make();
    core->Refresh();  // the resolver hands the servers over and the clients log in
    ASSERT_TRUE(WaitUntil([&] { return !panes.logs.empty(); }));
    EXPECT_EQ(panes.logs[0], "Login for user Orcs failed (server Gal).\r\n");
    // Automatic mode is used so that no dialog is involved: null here means that no client
    // qualified.
    EXPECT_EQ(core->ChooseClient("Srv", "Gal", true), nullptr);
    EXPECT_EQ(core->OnSendToGame(S_TEXT_TO_SEND{"Srv", "Gal", "x"}), 0);
}

// Covers how a speaker is chosen: automatically, by asking, from memory, and not at all after
// Cancel. Two accounts share a game, and a superuser without a game is there as the fallback.
TEST_F(ChatFrameCoreTest, SeveralRacesAskOnceAndTheChoiceIsRemembered) {
    server.AddAccount({"Gal", "Orcs", "pw"});
    server.AddAccount({"Gal", "Elves", "pw"});
    server.AddAccount({"", "root", "pw"});
    settings.Accounts["Srv"].push_back(Account("Orcs", "pw", "Gal"));
    settings.Accounts["Srv"].push_back(Account("Elves", "pw", "Gal"));
    superusers.Users["Srv"].push_back(S_CHAT_RACE_BASE("Srv", "root", "pw"));
    auto core = Make();
    core->Refresh();  // the resolver hands the servers over and the clients log in
    ASSERT_TRUE(WaitUntil([&] { return LoggedIn(*core) == 3; }));

    // Automatic: the first of the game; without an account of the game, the superuser.
    EXPECT_EQ(core->ChooseClient("Srv", "Gal", true)->GetRace(), "Orcs");
    // No account belongs to "Other", so the superuser speaks. A server without clients gives null.
    EXPECT_EQ(core->ChooseClient("Srv", "Other", true)->GetRace(), "root");
    EXPECT_EQ(core->ChooseClient("Elsewhere", "Gal", true), nullptr);

    panes.answer = {"Srv", "Gal", "Elves"};
    // The first call asks and stores the answer; the next two find it stored, and the third shows
    // that it also beats the automatic choice, which was Orcs before.
    EXPECT_EQ(core->ChooseClient("Srv", "Gal", false)->GetRace(), "Elves");
    EXPECT_EQ(core->ChooseClient("Srv", "Gal", false)->GetRace(), "Elves");
    EXPECT_EQ(core->ChooseClient("Srv", "Gal", true)->GetRace(), "Elves");  // remembered counts in both modes
    // Three calls led to one question, in mode 2, with two clients offered: the superuser is left
    // out when the game has accounts of its own.
    EXPECT_EQ(panes.askedModes, (std::vector<int>{2}));
    EXPECT_EQ(panes.offered, (std::vector<size_t>{2}));
    EXPECT_EQ(core->Identities().at(S_CHAT_CHANNEL_KEY(-1, "Srv", "Gal")).Race, "Elves");

    // No account of the game: every logged-in client of the server is offered, mode 1; Cancel gives none.
    panes.answerOk = false;
    // The answer still says Elves from before, but Cancel wins and the result is null.
    EXPECT_EQ(core->ChooseClient("Srv", "Other", false), nullptr);
    EXPECT_EQ(panes.askedModes.back(), 1);
    // The three are Orcs, Elves and the superuser.
    EXPECT_EQ(panes.offered.back(), 3u);
    // A cancelled question leaves no memory, so the next call would have to ask again.
    EXPECT_EQ(core->Identities().count(S_CHAT_CHANNEL_KEY(-1, "Srv", "Other")), 0u);
}

// The user changes the speaker of a game explicitly: Cancel leaves everything as it was, and each
// later choice replaces the one stored before.
TEST_F(ChatFrameCoreTest, ChangingTheSpeakerOfAGameReplacesTheRememberedChoice) {
    server.AddAccount({"Gal", "Orcs", "pw"});
    server.AddAccount({"Gal", "Elves", "pw"});
    settings.Accounts["Srv"].push_back(Account("Orcs", "pw", "Gal"));
    settings.Accounts["Srv"].push_back(Account("Elves", "pw", "Gal"));
    auto core = Make();
    core->Refresh();  // the resolver hands the servers over and the clients log in
    ASSERT_TRUE(WaitUntil([&] { return LoggedIn(*core) == 2; }));
    core->OnGameSelected(S_CHAT_ROOM_KEY{false, "Srv", "Gal"});
    EXPECT_EQ(panes.current.back().second.OwnRace, "Orcs");  // automatic: the first

    panes.answerOk = false;  // Cancel changes nothing
    // The count is taken first, so a needless repeat of the conversation would be noticed.
    const size_t shown = panes.current.size();
    core->OnChooseIdentity(S_CHAT_ROOM_KEY{false, "Srv", "Gal"});
    EXPECT_EQ(panes.current.size(), shown);
    // Also shows that the automatic choice of Orcs was never stored; only an answer of the user
    // is.
    EXPECT_TRUE(core->Identities().empty());

    panes.answerOk = true;
    panes.answer = {"Srv", "Gal", "Elves"};
    core->OnChooseIdentity(S_CHAT_ROOM_KEY{false, "Srv", "Gal"});
    // Mode 3 stands for a change the user asked for, unlike modes 1 and 2, which come from the
    // core's need for a speaker.
    EXPECT_EQ(panes.askedModes.back(), 3);
    EXPECT_EQ(panes.current.back().second.OwnRace, "Elves");
    // Going back to Orcs shows that the stored Elves does not block a second change.
    panes.answer = {"Srv", "Gal", "Orcs"};
    core->OnChooseIdentity(S_CHAT_ROOM_KEY{false, "Srv", "Gal"});
    EXPECT_EQ(core->Identities().at(S_CHAT_CHANNEL_KEY(-1, "Srv", "Gal")).Race, "Orcs");
    // The remembered race speaks without a dialog.
    const size_t asked = panes.askedModes.size();
    EXPECT_EQ(core->OnSendToGame(S_TEXT_TO_SEND{"Srv", "Gal", "x"}), 1);
    EXPECT_EQ(panes.askedModes.size(), asked);
    // The text has just been handed over, so the channel is busy until it has been sent.
    EXPECT_EQ(core->Channel(S_CHAT_CHANNEL_KEY(-1, "Srv", "Gal"))->Idle, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_CHAT_TEXT) >= 1; }));
}

// Takes a room through its whole life: listed by the server, offered, entered, written to and
// closed. It also covers the requests of the users list and the naming of a private room.
TEST_F(ChatFrameCoreTest, RoomsAreOfferedNumberedAndEntered) {
    server.AddAccount({"Gal", "Orcs", "pw"});
    settings.Accounts["Srv"].push_back(Account("Orcs", "pw", "Gal"));
    auto core = Make();
    core->Refresh();  // the resolver hands the servers over and the clients log in
    // The title is awaited too, so that the wall is already open when the room list arrives.
    ASSERT_TRUE(WaitUntil([&] { return LoggedIn(*core) == 1 && !panes.titles.empty(); }));

    using chattest::Room;
    // In each entry the fifth value is the kind, 2 for a titled room and 1 for a private one, and
    // the last is the number of players. Room 13 counts as private although it has a subject.
    server.SendTask(chattest::CMD_ROOMS,
                    chattest::Rooms(0, 0, {{12, u"Council", 0, 0, 2, 5}, {13, u"Secret", 0, 0, 1, 2}}));
    ASSERT_TRUE(WaitUntil([&] { return core->Rooms().size() == 2; }));
    ASSERT_EQ(panes.offered_rooms.size(), 1u);  // only named rooms go to the room bar
    EXPECT_EQ(panes.offered_rooms[0].Subject, u"Council");
    EXPECT_EQ(panes.offered_rooms[0].Players, 5);
    // This is the number the core gives the room for its buttons, not the server's id 12. The two
    // are kept apart in the checks below.
    const int32_t number = panes.offered_rooms[0].Room;
    // A private room is joined at once; the named one only when entered.
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_SUBSCRIBE_ROOM) >= 1; }));
    // Entering a known room can answer 0 as well, so the missing button is the real sign that
    // nothing was opened.
    EXPECT_EQ(core->OnEnterRoom(999), 0);
    EXPECT_TRUE(panes.buttons.empty());

    core->OnEnterRoom(number);
    EXPECT_EQ(panes.buttons, (std::vector<int32_t>{number}));
    EXPECT_EQ(core->CurrentRoom(), number);
    ASSERT_FALSE(panes.current.empty());
    // The panes get the server's id 12, whereas CurrentRoom answers the core's own number.
    EXPECT_EQ(panes.current.back().first, 12);
    EXPECT_EQ(panes.current.back().second.RoomSubject, u"Council");
    EXPECT_EQ(panes.current.back().second.OwnRace, "Orcs");
    // The first subscription was that of private room 13; the second comes from entering room 12.
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_SUBSCRIBE_ROOM) >= 2; }));
    EXPECT_NE(core->OpenRoomsText().indexOf("\t12\n"), -1);

    EXPECT_EQ(core->OnSendToRoom(S_TEXT_TO_SEND_TO_ROOM{"Srv", 12, "hi"}, "Gal", "Orcs"), 1);
    // No account has the race "Nobody", so there is no client to send through.
    EXPECT_EQ(core->OnSendToRoom(S_TEXT_TO_SEND_TO_ROOM{"Srv", 12, "hi"}, "Gal", "Nobody"), 0);
    ASSERT_TRUE(WaitUntil([&] { return panes.textsSent == 1; }));

    // Requests of the users list: a private conversation (never with oneself) and a new room.
    S_CHAT_USERS_REQUEST request;
    request.Target = {false, "Srv", "Gal"};
    request.Game = "Gal";
    request.Race = "Orcs";
    // The first request is addressed to the speaker itself and has to be dropped; the second goes
    // to another race and has to reach the server.
    request.Users = {{"Orcs", "Gal"}};
    core->OnPrivateRequest(request);
    request.Users = {{"Elves", "Gal"}};
    core->OnPrivateRequest(request);
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_PRIVATE_REQUEST) >= 1; }));
    request.Title = u"Club";
    // Here the request names no speaker, and the room still has to be created.
    request.Game.clear();
    request.Race.clear();
    core->OnCreateRoomRequest(request);
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_NEW_ROOM) >= 1; }));
    // Counted only after the later room request has arrived, so a request to oneself would have
    // had time to show up. Only the one to Elves is there.
    EXPECT_EQ(server.Count(chattest::CMD_PRIVATE_REQUEST), 1);

    // Closing the named room leaves it and shows the wall again.
    core->CloseCurrentRoom();
    EXPECT_EQ(core->CurrentRoom(), -1);
    EXPECT_TRUE(panes.buttons.empty());
    // Leaving removes the channel itself, so a pointer obtained from Channel must not be kept
    // beyond this point.
    EXPECT_EQ(core->Channel(S_CHAT_CHANNEL_KEY(12, "Srv", "Gal")), nullptr);
    EXPECT_EQ(core->OpenRoomsText().indexOf("\t12\n"), -1);
    // With no other room open, the conversation shown is again one without a room.
    EXPECT_EQ(panes.current.back().first, -1);
    ASSERT_TRUE(WaitUntil([&] { return server.Count(chattest::CMD_LEAVE_ROOM) >= 1; }));
    core->CloseCurrentRoom();  // no room current: nothing

    // The users of a private room name it after the other participant.
    server.SendTask(chattest::CMD_ROOM_USERS,
                    chattest::Users(0, 13, {{0, 0, 0, "Gal", "Orcs"}, {0, 0, 0, "Far", "Elves"}}));
    // The user is Orcs, so the other participant, Elves, gives the name. The key keeps the user's
    // game "Gal", while the partner's game "Far" is stored beside it.
    ASSERT_TRUE(WaitUntil([&] { return core->Rooms().at(S_CHAT_CHANNEL_KEY(13, "Srv", "Gal")).Subject == u"Elves"; }));
    EXPECT_EQ(core->Rooms().at(S_CHAT_CHANNEL_KEY(13, "Srv", "Gal")).PartnerGame, "Far");
}

// The settings source of a chat window whose chat system is off.
void ChatOff(S_TRANSPORT_CHAT& settings, S_CHAT_SUPERUSERS&) { settings = S_TRANSPORT_CHAT(); }

// Fills a real window by calling the pane methods the core would call, then checks status text,
// saved state, room buttons and hiding. With the chat system off there is no server behind it.
TEST(ChatFrameWindow, ShowsItsPanesAndHidesOnClose) {
    App();
    QTemporaryDir dir;
    CChatFrame frame(ChatOff, nullptr, dir.path());
    frame.resize(760, 480);
    frame.show();
    S_DATA_SYNC_PARAM sync;
    sync.Signature = "Srv";
    sync.Games = {{"Gal", 0, false, 2}, {"Other", 0, false, 3}};
    frame.DataSync(sync);
    // The tree is opened out so that the games show in the picture taken below.
    frame.Tree()->expandAll();
    S_CHAT_CHANNEL channel;
    channel.Header.Target = {false, "Srv", "Gal"};
    channel.Header.OwnRace = "Orcs";
    channel.Header.OwnGame = "Gal";
    // Participants are keyed by race and game together, so the same race name in two games makes
    // two entries.
    channel.Participants[{"Orcs", "Gal"}] = S_CHAT_PARTICIPANT{"Orcs", "", 1, 0, 1, 0, 1, -1};
    channel.Participants[{"Elves", "Gal"}] = S_CHAT_PARTICIPANT{"Elves", "", 0, 1, 0, 0, 2, -1};
    frame.ChannelCurrent(-1, channel);
    frame.Participants(channel);
    frame.ShowStatus(CChatFrameCore::StatusText(4));
    frame.SetTitle("Server: Srv  Game: Gal");
    QApplication::processEvents();
    // The picture is only for looking at; no check depends on it.
    frame.grab().save(QStringLiteral("/tmp/chat_frame.png"));
    EXPECT_EQ(frame.StatusText(), "Authentication has been successfully completed.");

    S_WINDOWCONTEXT context;
    frame.SaveContext(context);
    // No room was opened, so the list is just its count line.
    EXPECT_EQ(context.texts["OpenChatRooms"], "0\n");
    EXPECT_FALSE(context.texts["main_split_"].isEmpty());

    // Room buttons: the one before a removed button is shown, the current conversation before the first.
    // The toolbar's close box is there while a room is current.
    auto* toolbar = frame.findChild<CExToolBar*>(QStringLiteral("ChatToolBar"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->ShowClose());
    frame.AddRoomButton(4, u"Council");
    EXPECT_TRUE(toolbar->ShowClose());
    EXPECT_TRUE(toolbar->CloseButton()->isVisible());
    frame.AddRoomButton(9, u"Trade");
    // Removing the last button answers the one before it, and the close box stays because room 4
    // is left.
    EXPECT_EQ(frame.RemoveRoomButton(9), 4);
    EXPECT_TRUE(toolbar->ShowClose());
    // With no button left the answer is -1 and the close box goes; removing the same number again
    // changes nothing.
    EXPECT_EQ(frame.RemoveRoomButton(4), -1);
    EXPECT_FALSE(toolbar->ShowClose());
    EXPECT_EQ(frame.RemoveRoomButton(4), -1);

    // The frame is a local object, so after closing it can still be asked whether it is visible.
    frame.close();
    EXPECT_FALSE(frame.isVisible());
}

// Checks that the three lock key labels stand to the right of the status text, in the order Caps,
// Num, Scroll.
TEST(ChatFrameWindow, TheStatusBarShowsTheLockKeysAfterItsText) {
    App();
    QTemporaryDir dir;
    CChatFrame frame(ChatOff, nullptr, dir.path());
    frame.resize(700, 500);
    frame.show();
    // Positions are compared below, so the window has to be laid out and on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.ShowStatus(QStringLiteral("Connecting"));
    // Only direct children are searched, since the indicators have labels of their own that could
    // be found instead.
    auto* text = frame.statusBar()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->text(), QStringLiteral("Connecting"));
    auto* indicators = frame.statusBar()->findChild<CLockKeyIndicators*>();
    ASSERT_NE(indicators, nullptr);
    // Holds the right edge of the label before, and each label has to start beyond it.
    int left = text->geometry().right();
    for (auto key : {CLockKeyIndicators::kCaps, CLockKeyIndicators::kNum, CLockKeyIndicators::kScroll}) {
        QLabel* label = indicators->Indicator(key);
        EXPECT_TRUE(label->isVisible()) << label->text().toStdString();
        EXPECT_GT(label->geometry().left(), left) << label->text().toStdString();
        left = label->geometry().right();
    }
}

// The last pane keeps its wish as long as the total covers it: 400 with 80 gives 320 and 80, and
// 80 with 80 still gives 0 and 80. Below that the split is two thirds to one: 60 gives 40 and 20,
// 120 gives 80 and 40.
TEST(ChatFrameWindow, DefaultSplitsKeepTheLastPaneOrShareByThirds) {
    struct Case {
        int total, last, first, second;
    } cases[] = {{400, 80, 320, 80}, {80, 80, 0, 80}, {60, 80, 40, 20}, {120, 150, 80, 40}, {0, 150, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CChatFrame::DefaultSplit(c.total, c.last), (QList<int>{c.first, c.second})) << c.total;
}

TEST(ChatFrameWindow, FirstShowingWithoutAStoredLayoutGivesTheInputItsDefaultHeight) {
    App();
    QTemporaryDir dir;
    CChatFrame frame(ChatOff, nullptr, dir.path());
    frame.resize(700, 500);
    frame.show();
    QApplication::processEvents();
    // 80 is the height for an input pane with no stored layout; it needs the window shown and its
    // events processed before it can be read.
    EXPECT_EQ(frame.Input()->height(), 80);
}

// The stored text is a rectangle followed by two flags, the first for maximized and the second for
// minimized. A text with too few numbers is ignored as a whole.
TEST(ChatFrameWindow, StoredPlacementIsUsedAndAShortOneIsNot) {
    App();
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
    // The frame finds its placement through the application's profile. Only a plain pointer is
    // registered, so it is cleared at the end, before the profile is destroyed.
    CProfile::SetApp(profile.get());
    profile->WriteString(QStringLiteral("Settings"), QStringLiteral("MainChat"), QStringLiteral("10,20,800,600 0 1"));
    {
        // Each frame has its own scope, so it is gone before the stored text is changed for the
        // next one.
        CChatFrame frame(ChatOff, nullptr, dir.path());
        EXPECT_EQ(frame.geometry(), QRect(10, 20, 800, 600));
        EXPECT_TRUE(frame.windowState() & Qt::WindowMinimized);
    }
    // The height and flags are missing, so even the three good numbers must not be used, and the
    // state stays normal.
    profile->WriteString(QStringLiteral("Settings"), QStringLiteral("MainChat"), QStringLiteral("10,20,800"));
    {
        CChatFrame frame(ChatOff, nullptr, dir.path());
        EXPECT_NE(frame.geometry(), QRect(10, 20, 800, 600));
        EXPECT_FALSE(frame.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    }
    {
        // A change of state alone is kept, with the normal rectangle.
        CChatFrame frame(ChatOff, nullptr, dir.path());
        // A normal rectangle is set first, so that the change to maximized is the last thing to be
        // stored.
        frame.setGeometry(40, 50, 600, 400);
        frame.show();
        frame.showMaximized();
        QApplication::processEvents();
        // Only the flags are compared: " 1 0" means maximized and not minimized.
        EXPECT_TRUE(
            profile->GetString(QStringLiteral("Settings"), QStringLiteral("MainChat")).endsWith(QStringLiteral(" 1 0")))
            << profile->GetString(QStringLiteral("Settings"), QStringLiteral("MainChat")).toStdString();
    }
    CProfile::SetApp(nullptr);
}

// The user's wish to see the room bar is kept apart from whether it is visible now: the bar hides
// with the window and returns with it, also in a later frame restored from the saved context.
TEST(ChatFrameWindow, TheRoomBarGoesWithTheWindowAndComesBackAsTheUserLeftIt) {
    App();
    QTemporaryDir dir;
    const auto roomsCommand = [](CChatFrame& frame) {
        // The command that shows and hides the room bar is the first action of the toolbar; moving
        // it breaks this lookup.
        return frame.findChild<QToolBar*>(QStringLiteral("ChatToolBar"))->actions().front();
    };
    S_WINDOWCONTEXT context;
    {
        CChatFrame frame(ChatOff, nullptr, dir.path());
        frame.show();
        EXPECT_FALSE(frame.RoomBar()->isVisible());
        roomsCommand(frame)->trigger();
        EXPECT_TRUE(frame.RoomBar()->isVisible());
        // Closing hides the bar as well, but must not count as the user switching it off.
        frame.close();
        EXPECT_FALSE(frame.RoomBar()->isVisible());
        frame.show();
        EXPECT_TRUE(frame.RoomBar()->isVisible());
        // The program ends with the chat window hidden: the bar is kept as the user left it.
        frame.close();
        // Saved while window and bar are both hidden, so storing plain visibility would lose the
        // user's setting.
        frame.SaveContext(context);
    }
    {
        CChatFrame frame(ChatOff, nullptr, dir.path());
        // Restoring happens before the window is shown, and the bar must not appear ahead of it.
        frame.RestoreContext(context);
        EXPECT_FALSE(frame.RoomBar()->isVisible());
        frame.show();
        EXPECT_TRUE(frame.RoomBar()->isVisible());
        // The command's check mark has to agree with the restored bar, or the next trigger would
        // go the wrong way.
        EXPECT_TRUE(roomsCommand(frame)->isChecked());
        roomsCommand(frame)->trigger();
        EXPECT_FALSE(frame.RoomBar()->isVisible());
        // The opposite case: a bar the user switched off stays off when the window comes back.
        frame.close();
        frame.show();
        EXPECT_FALSE(frame.RoomBar()->isVisible());
    }
}

// In a private room the new speaker has to be one of the user's accounts that take part in it, and
// the change also alters the owner and the name of the room.
TEST_F(ChatFrameCoreTest, ChangingTheSpeakerOfARoomTakesOneOfItsUsers) {
    server.AddAccount({"Gal", "Orcs", "pw"});
    server.AddAccount({"Gal", "Elves", "pw"});
    settings.Accounts["Srv"].push_back(Account("Orcs", "pw", "Gal"));
    settings.Accounts["Srv"].push_back(Account("Elves", "pw", "Gal"));
    auto core = Make();
    core->Refresh();  // the resolver hands the servers over and the clients log in
    ASSERT_TRUE(WaitUntil([&] { return LoggedIn(*core) == 2; }));

    // A private room announced to Orcs, opened at once, with both races as its users.
    S_ROOM_NOTICE_PARAM notice;
    // Both ids are set to the same room, the one whose key is looked up below.
    notice.RoomId = notice.KeyRoomId = 13;
    notice.Signature = "Srv";
    notice.Game = "Gal";
    notice.Race = "Orcs";
    notice.Flag = 1;
    core->OnRoomNotice(notice);
    // The room opens from a call that runs later in the event loop, so it cannot be checked
    // directly after the notice.
    ASSERT_TRUE(WaitUntil([&] { return core->CurrentRoom() != -1; })) << "opened from a posted call";
    S_ROOM_USERS_PARAM users;
    users.RoomId = 13;
    users.Signature = "Srv";
    users.Game = "Gal";
    users.Race = "Orcs";
    // Both of the user's accounts are made users of the room, which is why two are offered below.
    users.Users = {{"Orcs", "Gal", 0, 1, 0}, {"Elves", "Gal", 0, 1, 0}};
    core->OnRoomUsers(users);

    panes.answerOk = false;
    core->OnChooseIdentity(S_CHAT_ROOM_KEY{false, "Srv", "Gal"});
    EXPECT_EQ(panes.askedModes.back(), 3);
    EXPECT_EQ(panes.offered.back(), 2u) << "the accounts that are users of the room";
    EXPECT_TRUE(core->Identities().empty()) << "Cancel changes nothing";

    panes.answerOk = true;
    panes.answer = {"Srv", "Gal", "Elves"};
    // Counted beforehand, so that the check further down shows the users were sent to the panes
    // again.
    const size_t shownUsers = panes.roomUsers.size();
    core->OnChooseIdentity(S_CHAT_ROOM_KEY{false, "Srv", "Gal"});
    EXPECT_EQ(core->Identities().at(S_CHAT_CHANNEL_KEY(13, "Srv", "Gal")).Race, "Elves");
    EXPECT_EQ(panes.current.back().first, 13);
    EXPECT_EQ(panes.current.back().second.OwnRace, "Elves");
    // The room now belongs to Elves, so Orcs has become the other participant and gives the room
    // its name, both in the stored entry and in the header shown.
    EXPECT_EQ(core->Rooms().at(S_CHAT_CHANNEL_KEY(13, "Srv", "Gal")).OwnerRace, "Elves");
    EXPECT_EQ(core->Rooms().at(S_CHAT_CHANNEL_KEY(13, "Srv", "Gal")).Subject, u"Orcs")
        << "the private room is named after the other participant";
    EXPECT_EQ(panes.current.back().second.RoomSubject, u"Orcs");
    EXPECT_GT(panes.roomUsers.size(), shownUsers);
    // The new speaker's texts go out through its own client.
    EXPECT_EQ(core->OnSendToRoom(S_TEXT_TO_SEND_TO_ROOM{"Srv", 13, "hi"}, "Gal", "Elves"), 1);
}

// Works on stored messages without any client: lists the games, proposes old ones for deletion and
// deletes them. The time is passed in, so the result does not depend on the clock.
TEST_F(ChatFrameCoreTest, StoredGamesAreListedProposedAndDeletedInsideTheStorage) {
    // The core gets the address of this map, which is therefore declared first and outlives it;
    // deletions show up in it directly.
    CHAT_IDENTITIES identities;
    identities[S_CHAT_CHANNEL_KEY(-1, "Srv", "Old")] = S_CHAT_IDENTITY{"Srv", "Old", "Orcs"};
    CChatFrameCore core(
        &context, &panes,
        [this](S_TRANSPORT_CHAT& s, S_CHAT_SUPERUSERS& u) {
            s = settings;
            u = superusers;
        },
        &identities);
    core.SetBaseFolder(dir.path());
    // Times are in seconds, 86400 to a day.
    const int64_t now = 1800000000;
    // Stores a single message of the given time, which makes that time the age of the whole game.
    auto store = [&](const std::string& game, int64_t time) {
        S_MESSAGES_PARAM p;
        p.Signature = "Srv";
        p.Messages.push_back(S_CHAT_MESSAGE_ITEM{time, "", "Orcs", "text"});
        core.StoreMessages("Srv", game, p);
    };
    // Old is three days quiet and New one day, so a limit of two days falls between them.
    store("Old", now - 3 * 86400);
    store("New", now - 86400);
    store("", now - 5 * 86400);  // the wall

    // The proposal: with the limit on, games quiet for two days (whatever
    // the days the log shows); with it off, every game.
    struct Proposal {
        int useLimit;
        int historyDays;
        bool newProposed, oldProposed;
    };
    // In the first three cases only the days of history differ, 2, 120 and 1, and the proposal
    // stays the same: Old yes, New no. In the last the limit is off and both are proposed.
    const Proposal proposals[] = {
        {1, 2, false, true}, {1, 120, false, true}, {1, 1, false, true}, {0, 120, true, true}};
    std::vector<S_STORED_GAME> games;
    for (const Proposal& p : proposals) {
        SCOPED_TRACE(testing::Message() << "limit " << p.useLimit << ", " << p.historyDays << " days");
        // The core reads these through the settings source, so changing the fixture's copy is
        // enough.
        settings.UseChatHistoryLimit = p.useLimit;
        settings.HistoryLimit = p.historyDays;
        core.ListStoredGames(games, now);
        // The same vector is passed each time and stays at two entries, so the call refills it and
        // does not add to it.
        ASSERT_EQ(games.size(), 2u) << "games only; the wall is no game";
        EXPECT_EQ(games[0].Game, "New");
        EXPECT_EQ(games[0].Old, p.newProposed);
        EXPECT_EQ(games[1].Game, "Old");
        EXPECT_EQ(games[1].Old, p.oldProposed);
    }

    EXPECT_TRUE(core.DeleteStoredGame(S_STORED_GAME{"Srv", "Old", true}));
    EXPECT_FALSE(QDir(dir.path() + "/Srv/Old").exists());
    EXPECT_TRUE(identities.empty()) << "the identity chosen for the game is forgotten";
    // The name ".." would lead from the server's folder up to the base folder, so it is refused
    // and New must still be there.
    EXPECT_FALSE(core.DeleteStoredGame(S_STORED_GAME{"Srv", "..", true}));
    EXPECT_TRUE(QDir(dir.path() + "/Srv/New").exists());

    // The tree's delete on a server's node takes the wall's files only.
    core.OnDeleteGameHistory(S_CHAT_ROOM_KEY{true, "Srv", ""});
    // A last message time of 0 means that nothing is stored.
    EXPECT_EQ(core.GetLastMessageTime("Srv", ""), 0);
    EXPECT_NE(core.GetLastMessageTime("Srv", "New"), 0) << "the server's games stay";
}

// A room another player made with the user is first heard of by its notice,
// which does not say its kind; once the server's list says it is a titled
// room it is offered in the room bar (once), and a room already open shows
// its title on its button.
TEST_F(ChatFrameCoreTest, ARoomAnotherPlayerMadeIsOfferedOnceTheServerListsIt) {
    // There are no accounts and no Refresh here: the notices and the list are handed to the core
    // directly, so the checks need no waiting.
    auto core = Make();
    // Imitates the server's notice of a room for the race Elves; it carries an id and a flag but
    // no title.
    auto notify = [&](int32_t room, int flag) {
        S_ROOM_NOTICE_PARAM notice;
        notice.RoomId = notice.KeyRoomId = room;
        notice.Signature = "Srv";
        notice.Game = "Gal";
        notice.Race = "Elves";
        notice.Flag = flag;
        core->OnRoomNotice(notice);
    };
    notify(21, 0);
    // Until a list says otherwise the room has kind 1, and the list below corrects that to 2.
    ASSERT_EQ(core->Rooms().at(S_CHAT_CHANNEL_KEY(21, "Srv", "Gal")).Kind, 1) << "taken for a private room at first";

    S_CHAT_ROOMS_PARAM list;
    list.Signature = "Srv";
    list.Game = "Gal";
    list.Race = "Elves";
    // Room 21 is titled, room 22 private and without a title, so only the first may reach the room
    // bar.
    list.Rooms.push_back(S_CHAT_ROOM_ITEM{21, u"Alliance", 0, 0, 2, 2});
    list.Rooms.push_back(S_CHAT_ROOM_ITEM{22, u"", 0, 0, 1, 2});
    core->OnChatRooms(list);
    ASSERT_EQ(panes.offered_rooms.size(), 1u) << "a private room is never offered";
    EXPECT_EQ(panes.offered_rooms[0].Subject, u"Alliance");
    EXPECT_EQ(panes.offered_rooms[0].Players, 2);
    // The offer carries the core's own number for the room, not the server's id 21.
    EXPECT_EQ(panes.offered_rooms[0].Room, core->Rooms().at(S_CHAT_CHANNEL_KEY(21, "Srv", "Gal")).Number);
    // The same list a second time must not offer the room again; the recorder would show a second
    // entry.
    core->OnChatRooms(list);
    EXPECT_EQ(panes.offered_rooms.size(), 1u) << "a room already offered is not offered again";

    // Entered from the bar, the room gets its button.
    EXPECT_EQ(core->OnEnterRoom(panes.offered_rooms[0].Room), 0);
    EXPECT_EQ(panes.buttons, std::vector<int32_t>{panes.offered_rooms[0].Room});
}
