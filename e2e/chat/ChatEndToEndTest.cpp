// Two races of a game and a superuser chat through the server host's chat
// service with the program's own chat client: the wall, the game and a
// private room; a reconnect fetches only what is new; a restart of the host
// keeps the histories and the clients log in again by themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "transport/chatclient/ChatClient.h"

namespace {

namespace fs = std::filesystem;
using namespace CHAT;
using namespace KORBAST_HOST;

// Everything a client reports, kept for the test to wait on.
class Recorder : public IChatNotify {
public:
    // The callbacks only store what they are given, through Add(), so that a change and the
    // wake-up of a waiting test go together.
    void OnStatus(const S_UPDATE_STATUS_PARAM& p) override {
        Add([&] { statuses.push_back(p.Status); });
    }
    void OnDataSync(const S_DATA_SYNC_PARAM& p) override {
        Add([&] { syncs.push_back(p); });
    }
    void OnGameMessageNotice(int value) override {
        Add([&] { gameNotices.push_back(value); });
    }
    void OnMessages(const S_MESSAGES_PARAM& p) override {
        Add([&] { gameMessages.push_back(p); });
    }
    void OnTaskResult(long id, bool delivered) override {
        Add([&] { results[id] = delivered; });
    }
    void OnServerMessages(const S_MESSAGES_PARAM& p) override {
        Add([&] { wallMessages.push_back(p); });
    }
    // Only the number of notices matters to the tests; the text itself is fetched by a query.
    void OnServerMessageNotice(const std::string&) override {
        Add([&] { ++wallNotices; });
    }
    void OnRoomNotice(const S_ROOM_NOTICE_PARAM& p) override {
        Add([&] { roomNotices.push_back(p); });
    }
    void OnRoomMessages(const S_MESSAGES_PARAM& p) override {
        Add([&] { roomMessages.push_back(p); });
    }
    void OnRoomMessageNotice(const S_ROOM_MESSAGE_NOTICE_PARAM& p) override {
        Add([&] { roomMessageNotices.push_back(p.RoomId); });
    }

    // Tests the condition before sleeping, so something reported earlier counts too. The condition
    // runs with m held: it may read the fields, but calling Wait() or a callback from it would
    // deadlock. On a timeout the result is the condition's last value.
    bool Wait(const std::function<bool()>& done, int ms = 10000) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
    }
    // Takes no lock itself, so it can be used inside a Wait() condition, where m is already held.
    int Count(S_UPDATE_STATUS_PARAM::tagStatus s) { return int(std::count(statuses.begin(), statuses.end(), s)); }
    // Waits for a task's verdict; true when delivered.
    bool Delivered(long id) {
        // False means either that no verdict came in time or that the verdict was negative. The &&
        // keeps results[id] from adding an entry for an id that was never reported.
        return Wait([&] { return results.count(id) > 0; }) && results[id];
    }

    // Add() holds it while a callback changes the fields below, and Wait() while its condition
    // reads them.
    std::mutex m;
    std::condition_variable cv;
    std::vector<S_UPDATE_STATUS_PARAM::tagStatus> statuses;
    std::vector<S_DATA_SYNC_PARAM> syncs;
    std::vector<int> gameNotices;
    std::vector<S_MESSAGES_PARAM> gameMessages, wallMessages, roomMessages;
    // Keyed by the task id that SendChatMessage() and RequestToPrivate() return.
    std::map<long, bool> results;
    int wallNotices = 0;
    std::vector<S_ROOM_NOTICE_PARAM> roomNotices;
    std::vector<int> roomMessageNotices;

private:
    template <class F>
    void Add(F&& f) {
        {
            // The inner block releases the lock before notify_all(), so a woken waiter can take it
            // at once.
            std::lock_guard lock(m);
            f();
        }
        cv.notify_all();
    }
};

// The test's own number for the game "alpha": given when subscribing and querying, it comes back
// in the game notices and as the Key of the fetched messages.
constexpr int kTag = 5;

// Gives each test a running host over its own temporary folder, with a small game and one
// superuser. Tests add recorders first and then clients that report to them.
class ChatEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(managertest::SaveSmallGame(tmp.Str() + "/root", "alpha", 2, 3));
        fs::create_directories(tmp.Path() / "root" / "Chat");
        const fs::path superusers = tmp.Path() / "root" / "Chat" / "superUsers.txt";
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the host starts and reads the folder.
        std::ofstream(superusers) << "# the server's operators\nroot root-secret\n";
        fs::permissions(superusers, fs::perms::owner_read | fs::perms::owner_write);
        config.root = tmp.Str() + "/root";
        config.listen = false;
        config.locator = false;
        // Chosen once and kept in config, so a restarted host comes back at the port the clients
        // already use.
        config.chatPort = static_cast<uint16_t>(realservers::FreePort());
        config.smtp.port = 1;
        config.smtp.timeoutMs = 500;
        StartHost();
    }
    // Clients go first, while the host and the recorders they use still exist. The host can be
    // null here, since TearDown() also runs when SetUp() failed before StartHost().
    void TearDown() override {
        clients.clear();
        if (host) host->Stop();
    }
    // Also used for restarts. A failed ASSERT leaves only this function, not the test that called
    // it. The port check means it suits only hosts that are expected to serve chat.
    void StartHost() {
        host = std::make_unique<KorbastHost>(config);
        std::string why;
        ASSERT_TRUE(host->Start(why)) << why;
        ASSERT_EQ(host->ChatPort(), config.chatPort);
    }
    // A logged-in client of the program's own code; a short silence makes a
    // restarted server noticed quickly.
    CChatClient& Client(const std::string& game, const std::string& race, const std::string& password, Recorder& notify,
                        bool expectLogin = true) {
        // The recorder must be a fresh one: a sync left from an earlier login would end the wait
        // below at once.
        S_CHAT_RACE_BASE base;
        base.Signature = "home";
        base.Race = race;
        base.Password = password;
        S_CHAT_TIMING timing;
        timing.SilenceMs = 1000;
        timing.ParserWakeMs = 200;
        timing.IdleThreads = false;
        // The vector holds pointers, so the returned reference stays valid while more clients are
        // added, and ends when its entry is erased.
        clients.push_back(std::make_unique<CChatClient>(base, game, "127.0.0.1", config.chatPort, &notify, timing));
        CChatClient& c = *clients.back();
        c.Login();
        // Waits for the first data sync, so callers can read the list of games right away. EXPECT
        // is used because ASSERT can't be used in a function that returns a value.
        if (expectLogin) {
            EXPECT_TRUE(notify.Wait([&] { return !notify.syncs.empty(); })) << race << " logged in";
            EXPECT_TRUE(c.IsAuthorized());
        }
        return c;
    }
    // Reads the file anew on each call, so a caller gets what has been written up to then.
    std::string Log() const { return realservers::ReadAll(fs::path(config.root) / "korbast.log"); }

    // Declared first and so destroyed last, after the host that works in this folder.
    managertest::TempFolder tmp;
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
    // The recorders outlive the clients that report to them.
    std::deque<Recorder> recorders;
    std::vector<std::unique_ptr<CChatClient>> clients;
};

// Keeps the order of arrival, so one comparison checks the texts, their number and their order.
std::vector<std::string> Bodies(const S_MESSAGES_PARAM& p) {
    std::vector<std::string> out;
    for (const auto& m : p.Messages) out.push_back(m.Body);
    return out;
}

TEST_F(ChatEndToEnd, WallGameAndPrivateMessagesArriveOnceInOrder) {
    // References into a deque stay valid as it grows at the end. A Recorder holds a mutex and
    // can't be moved, which growing a vector would require.
    Recorder &a = recorders.emplace_back(), &b = recorders.emplace_back(), &r = recorders.emplace_back();
    CChatClient& ann = Client("alpha", "race0", "race0_pw", a);
    CChatClient& bob = Client("alpha", "race1", "race1_pw", b);
    CChatClient& root = Client("", "root", "root-secret", r);
    // The sync of the login already names the one game this race plays in.
    ASSERT_EQ(a.syncs.back().Games.size(), 1u);
    EXPECT_EQ(a.syncs.back().Games[0].Game, "alpha");
    // The superuser is left out on purpose: the check for its missing game notices further down
    // depends on it.
    for (CChatClient* c : {&ann, &bob}) {
        c->SubscribeToServer();
        c->SubscribeToGame("alpha", kTag);
    }

    // The wall: the superuser speaks, both races hear of it once and read it.
    ASSERT_TRUE(r.Delivered(root.SendChatMessage(S_TEXT_TO_SEND_ON_WALL{"home", "{\\rtf1 Welcome}"})));
    for (Recorder* n : {&a, &b}) {
        ASSERT_TRUE(n->Wait([&] { return n->wallNotices >= 1; }));
    }
    // A notice only announces a message; the text comes with a query. The first argument is a
    // time, and 0 asks for the whole history.
    bob.QueryServersMessages(0);
    ASSERT_TRUE(b.Wait([&] { return !b.wallMessages.empty(); }));
    EXPECT_EQ(Bodies(b.wallMessages.back()), std::vector<std::string>{"{\\rtf1 Welcome}"});
    EXPECT_EQ(b.wallMessages.back().Messages[0].Author, "root");

    // The game: three texts in a row arrive once each, in order.
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(a.Delivered(ann.SendChatMessage(S_TEXT_TO_SEND{"home", "alpha", text})));
    // All three notices are awaited before the query, so that a single answer holds all three
    // texts.
    ASSERT_TRUE(b.Wait([&] { return b.gameNotices.size() >= 3; }));
    EXPECT_EQ(b.gameNotices[0], kTag);
    bob.QueryMessages(0, "alpha", kTag);
    ASSERT_TRUE(b.Wait([&] { return !b.gameMessages.empty(); }));
    const S_MESSAGES_PARAM game = b.gameMessages.back();
    EXPECT_EQ(game.Key, kTag);
    EXPECT_EQ(Bodies(game), (std::vector<std::string>{"one", "two", "three"}));
    // The time of the last message read is the mark for the next fetch. If two texts shared a
    // time, a fetch from that mark could miss the second.
    EXPECT_LT(game.Messages[0].Time, game.Messages[1].Time);
    EXPECT_LT(game.Messages[1].Time, game.Messages[2].Time) << "times strictly increase within a second";
    EXPECT_EQ(game.Messages[0].Author, "race0");
    EXPECT_TRUE(r.gameNotices.empty()) << "the superuser did not subscribe to the game";

    // A private conversation: the one who asks opens it, the other hears of it.
    ASSERT_TRUE(a.Delivered(ann.RequestToPrivate({GameRace{"home", "alpha", "race1"}})));
    ASSERT_TRUE(a.Wait([&] { return !a.roomNotices.empty(); }));
    ASSERT_TRUE(b.Wait([&] { return !b.roomNotices.empty(); }));
    const int room = a.roomNotices[0].RoomId;
    // Flag tells the two sides apart: 1 for the race that asked for the room, 0 for the one
    // invited.
    EXPECT_EQ(a.roomNotices[0].Flag, 1);
    EXPECT_EQ(b.roomNotices[0].Flag, 0);
    EXPECT_EQ(b.roomNotices[0].RoomId, room);
    // Hearing of a room does not subscribe to it; Bob has to ask for its message notices himself.
    bob.SubscribeToChatRoom(room);
    S_TEXT_TO_SEND_TO_ROOM secret;
    secret.Signature = "home";
    secret.RoomId = room;
    secret.Text = "between us";
    // Let the subscription arrive before the text it should hear of.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(a.Delivered(ann.SendChatMessage(secret)));
    ASSERT_TRUE(b.Wait([&] { return !b.roomMessageNotices.empty(); }));
    bob.QueryChatRoomsMessages(0, room);
    ASSERT_TRUE(b.Wait([&] { return !b.roomMessages.empty(); }));
    EXPECT_EQ(Bodies(b.roomMessages.back()), std::vector<std::string>{"between us"});
    root.QueryChatRoomsMessages(0, room);
    // Nothing is expected to arrive, so there is no condition to wait for, only a fixed time in
    // which a wrong answer could show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(r.roomMessages.empty()) << "the superuser is no member of the room";
    // The waits above accept "at least" so many notices; these exact counts at the end catch one
    // that arrived twice.
    EXPECT_EQ(b.wallNotices, 1);
    EXPECT_EQ(b.gameNotices.size(), 3u);
    EXPECT_EQ(b.roomMessageNotices.size(), 1u);
}

TEST_F(ChatEndToEnd, AReconnectFetchesOnlyWhatIsNewAndARestartKeepsTheHistories) {
    Recorder &a = recorders.emplace_back(), &b = recorders.emplace_back();
    CChatClient& ann = Client("alpha", "race0", "race0_pw", a);
    ASSERT_TRUE(a.Delivered(ann.SendChatMessage(S_TEXT_TO_SEND{"home", "alpha", "before"})));
    {
        CChatClient& bob = Client("alpha", "race1", "race1_pw", b);
        bob.QueryMessages(0, "alpha", kTag);
        ASSERT_TRUE(b.Wait([&] { return !b.gameMessages.empty(); }));
    }
    // The time of "before", the last text Bob has read, and the mark for his next fetch.
    const int64_t newest = b.gameMessages.back().Messages.back().Time;
    // Bob was the second client made, so he is at index 1. Erasing moves only the pointers, and
    // the reference to Ann stays valid.
    clients.erase(clients.begin() + 1);  // Bob goes away
    ASSERT_TRUE(a.Delivered(ann.SendChatMessage(S_TEXT_TO_SEND{"home", "alpha", "while away"})));

    Recorder& b2 = recorders.emplace_back();
    CChatClient& bobAgain = Client("alpha", "race1", "race1_pw", b2);
    // Asks from the old mark: "before" is not newer than it and stays out, which leaves "while
    // away" alone.
    bobAgain.QueryMessages(newest, "alpha", kTag);
    ASSERT_TRUE(b2.Wait([&] { return !b2.gameMessages.empty(); }));
    EXPECT_EQ(Bodies(b2.gameMessages.back()), std::vector<std::string>{"while away"}) << "fetched once, nothing twice";

    // The host restarts; the clients notice at their next keep-alive and log in again.
    const int acceptedBefore = a.Count(S_UPDATE_STATUS_PARAM::LoginAccepted);
    // Stopped and destroyed first, because the assignment in StartHost() would build the new host
    // while the old one still existed.
    host->Stop();
    host.reset();
    StartHost();
    // Compares with the count taken before the restart, since the first login already left one
    // LoginAccepted. The longer limit leaves time for the silence to be noticed and the login
    // repeated.
    ASSERT_TRUE(a.Wait([&] { return a.Count(S_UPDATE_STATUS_PARAM::LoginAccepted) > acceptedBefore; }, 15000)) << Log();
    // Ann has not queried the game before in this test, so the first answer recorded comes from
    // the restarted host and its kept history.
    ann.QueryMessages(0, "alpha", kTag);
    ASSERT_TRUE(a.Wait([&] { return !a.gameMessages.empty(); }));
    EXPECT_EQ(Bodies(a.gameMessages.back()), (std::vector<std::string>{"before", "while away"}));
    ASSERT_TRUE(a.Delivered(ann.SendChatMessage(S_TEXT_TO_SEND{"home", "alpha", "after"})));
}

TEST_F(ChatEndToEnd, AWrongPasswordIsRefusedAndLoggedWithoutThePassword) {
    Recorder& x = recorders.emplace_back();
    // With expectLogin false, Client() returns without waiting, and the test waits for the refusal
    // itself.
    CChatClient& intruder = Client("alpha", "race0", "not-the-Password-42", x, false);
    ASSERT_TRUE(x.Wait([&] { return x.Count(S_UPDATE_STATUS_PARAM::LoginRefused) > 0; }));
    EXPECT_FALSE(intruder.IsAuthorized());
    // Read once, right after the refusal arrives, so the host has to log its line before the
    // client hears the answer.
    const std::string log = Log();
    EXPECT_NE(log.find("! Chat login refused for race \"race0\" of game \"alpha\""), std::string::npos) << log;
    EXPECT_EQ(log.find("not-the-Password-42"), std::string::npos);
}

TEST_F(ChatEndToEnd, DesktopModeStartsNoChat) {
    host->Stop();
    host = std::make_unique<KorbastHost>(config);
    // Set before Start(). The port then reads 0 although config still names one, which is why
    // StartHost() with its port check is not used.
    host->SetDesktopMode();
    std::string why;
    ASSERT_TRUE(host->Start(why)) << why;
    EXPECT_EQ(host->ChatPort(), 0);
}

// A chat folder damaged while the host was down: each damage is in the
// host's log once, with the file named, and the chat serves what still reads.
TEST_F(ChatEndToEnd, ADamagedChatFolderIsLoggedOnceAndServedAsFarAsItReads) {
    host->Stop();
    host.reset();
    const fs::path chat = fs::path(config.root) / "Chat";
    // A fixed seed gives the same damaged bytes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    auto noise = [&](size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = char(random());
        return bytes;
    };
    std::ofstream(chat / "room.info", std::ios::binary) << noise(2000);
    // The line breaks set the one good line apart from the noise, so the superuser can still log
    // in below. Rewriting an existing file keeps its permissions.
    std::ofstream(chat / "superUsers.txt", std::ios::binary) << noise(500) << "\nroot root-secret\n" << noise(500);
    std::ofstream(chat / "wall.cdb", std::ios::binary) << noise(4000);
    StartHost();

    Recorder &a = recorders.emplace_back(), &r = recorders.emplace_back();
    CChatClient& ann = Client("alpha", "race0", "race0_pw", a);
    CChatClient& root = Client("", "root", "root-secret", r);
    ASSERT_TRUE(r.Delivered(root.SendChatMessage(S_TEXT_TO_SEND_ON_WALL{"home", "{\\rtf1 still here}"})));
    ASSERT_TRUE(a.Delivered(ann.SendChatMessage(S_TEXT_TO_SEND{"home", "alpha", "game talk"})));
    ann.QueryServersMessages(0);
    ASSERT_TRUE(a.Wait([&] { return !a.wallMessages.empty(); }));
    // Only the new text is on the wall: nothing from the noise is served as a message.
    EXPECT_EQ(Bodies(a.wallMessages.back()), std::vector<std::string>{"{\\rtf1 still here}"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the host's housekeeping reads the folder again

    const std::string log = Log();
    for (const char* file : {"room.info", "superUsers.txt", "wall.cdb"}) {
        // The closing quote is part of the search, so a mention of "wall.cdb.damaged" does not
        // count as one of "wall.cdb".
        const std::string named = "\"" + (chat / file).string() + "\"";
        size_t count = 0;
        // Goes from each mention of the file back to the start of its line, past the time in
        // brackets, and counts it if the line goes on with "! ". For a line such as [time] ! text
        // "path", start moves from "[" to "!" and count grows by 1.
        for (size_t at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) {
            const size_t line = log.rfind('\n', at);
            size_t start = line == std::string::npos ? 0 : line + 1;
            // The host's log lines begin with their time in brackets.
            if (log.compare(start, 1, "[") == 0) start = log.find("] ", start) + 2;
            count += log.compare(start, 2, "! ") == 0;
        }
        EXPECT_EQ(count, 1u) << file << "\n" << log;
    }
    // The unreadable wall is kept under another name, not thrown away.
    EXPECT_TRUE(fs::exists(chat / "wall.cdb.damaged"));
}

// A file where the chat folder belongs: the host says so once and serves the rest.
TEST_F(ChatEndToEnd, AChatFolderThatIsAFileIsLoggedAndTheHostGoesOn) {
    host->Stop();
    host.reset();
    const fs::path chat = fs::path(config.root) / "Chat";
    fs::remove_all(chat);
    std::ofstream(chat) << "not a folder";
    // Started by hand, because StartHost() would fail on the port: here Start() succeeds and the
    // chat port is 0.
    host = std::make_unique<KorbastHost>(config);
    std::string why;
    ASSERT_TRUE(host->Start(why)) << why;
    EXPECT_EQ(host->ChatPort(), 0);
    const std::string log = Log();
    const std::string said =
        "! The chat server can't start: the chat folder \"" + chat.string() + "/\" is not a folder";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    // The first and the last place found are the same, so the message appears a single time.
    EXPECT_EQ(log.find(said), log.rfind(said)) << "once";
}

}  // namespace
