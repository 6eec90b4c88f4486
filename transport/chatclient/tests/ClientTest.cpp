/*
 * Drives chat clients over UDP against a fake server and checks both ends of the exchange: what
 * the server received and what the client reported. A test typically takes a client from the
 * fixture, flips a switch of the server or sends a task or notice from it, and polls until the
 * expected record or request shows up in the Recorder or the server. Fixed sleeps serve mainly to
 * show that something does not happen. The relay tests at the end add a Qt application to check
 * where and in what order notifications arrive.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <memory>
#include <random>
#include <thread>

#include "FakeChatServer.h"
#include "platform/chat/tests/ServerPayloads.h"
#include "testsupport/Wait.h"
#include "transport/chatclient/ChatClient.h"

using namespace CHAT;
using namespace CHAT::TRANSPORT;
using chattest::FakeChatServer;

namespace {

// Records every notification; called on the client's worker threads.
class Recorder : public IChatNotify {
public:
    void OnStatus(const S_UPDATE_STATUS_PARAM& p) override {
        std::lock_guard lock(m);
        statuses.push_back(p.Status);
        lastStatus = p;
    }
    void OnDataSync(const S_DATA_SYNC_PARAM& p) override {
        std::lock_guard lock(m);
        syncs.push_back(p);
    }
    void OnMessages(const S_MESSAGES_PARAM& p) override {
        std::lock_guard lock(m);
        messages.push_back(p);
    }
    void OnServerMessages(const S_MESSAGES_PARAM& p) override {
        std::lock_guard lock(m);
        wall.push_back(p);
    }
    void OnTaskResult(long id, bool delivered) override {
        std::lock_guard lock(m);
        results.emplace_back(id, delivered);
    }
    // Simple notices become a pair of notification code and one number. Those that bring only a
    // signature store its length, so "Home" shows up as 4.
    void OnGameMessageNotice(int v) override { Notice(2029, v); }
    void OnGameUsersNotice(int v) override { Notice(2033, v); }
    void OnServerMessageNotice(const std::string& s) override { Notice(2036, int(s.size())); }
    void OnServerUsersNotice(const std::string& s) override { Notice(2037, int(s.size())); }
    void OnRoomNotice(const S_ROOM_NOTICE_PARAM& p) override {
        // Notice takes the mutex itself, so it must be called before the lock below: std::mutex is
        // not recursive. The pair is therefore visible a moment before roomNotice is written, and
        // a test that reads roomNotice has to wait for something later than this notice.
        Notice(2038, p.RoomId);
        std::lock_guard lock(m);
        roomNotice = p;
    }
    void OnRoomMessageNotice(const S_ROOM_MESSAGE_NOTICE_PARAM& p) override { Notice(2041, p.RoomId); }
    void OnRaces(const S_RACES_PARAM& p) override {
        Notice(2028, p.Short);
        std::lock_guard lock(m);
        races.push_back(p);
    }
    void OnSuperusers(const S_SUPERUSERS_PARAM& p) override { Notice(2034, int(p.Names.size())); }
    void OnRoomMessages(const S_MESSAGES_PARAM& p) override { Notice(2040, p.Key); }
    void OnRoomUsers(const S_ROOM_USERS_PARAM& p) override { Notice(2042, p.RoomId); }
    void OnChatRooms(const S_CHAT_ROOMS_PARAM& p) override {
        std::lock_guard lock(m);
        rooms.push_back(p);
    }
    void Notice(int code, int value) {
        std::lock_guard lock(m);
        notices.emplace_back(code, value);
    }
    // Copies a field under the lock. The reference parameter lets the caller name the field
    // without reading it first, and the test can look through the copy while the workers go on
    // adding.
    template <class T>
    T Get(const T& field) {
        std::lock_guard lock(m);
        return field;
    }

    std::mutex m;
    std::vector<int> statuses;
    S_UPDATE_STATUS_PARAM lastStatus;
    std::vector<S_DATA_SYNC_PARAM> syncs;
    std::vector<S_MESSAGES_PARAM> messages, wall;
    std::vector<std::pair<long, bool>> results;
    std::vector<std::pair<int, int>> notices;
    std::vector<S_CHAT_ROOMS_PARAM> rooms;
    std::vector<S_RACES_PARAM> races;
    S_ROOM_NOTICE_PARAM roomNotice;
};

// Time-outs scaled down so that a test can sit through several. Their relation matters: the parser
// wakes every 50 ms, asks for a missing chunk after 200 ms and gives the task up only after 1500
// ms, which leaves room for repeated requests. Normal thread priority keeps a loaded machine from
// starving the workers.
S_CHAT_TIMING Fast() {
    S_CHAT_TIMING t;
    t.SilenceMs = 300;
    t.ParserWakeMs = 50;
    t.MissingAfterMs = 200;
    t.DropAfterMs = 1500;
    t.IdleThreads = false;
    return t;
}

class ChatClientTest : public testing::Test {
protected:
    void SetUp() override { server.AddAccount({"Gal", "Zorg", "pw"}); }

    std::unique_ptr<CChatClient> Make(const std::string& password = "pw", S_CHAT_TIMING timing = Fast()) {
        // The client keeps a bare pointer to rec. Tests hold the client in a local variable, so it
        // is destroyed, and its workers stopped, before the fixture's members go.
        return std::make_unique<CChatClient>(S_CHAT_RACE_BASE("Home", "Zorg", password), "Gal", "127.0.0.1",
                                             server.Port(), &rec, timing);
    }
    // A client logged in, with the state after login received.
    std::unique_ptr<CChatClient> LoggedIn() {
        auto c = Make();
        c->Login();
        // The state's receipt goes out before its notification, but the server may read it after:
        // wait for both so a test's count of receipts starts after the login's.
        EXPECT_TRUE(
            server.WaitFor([&] { return rec.Get(rec.syncs).size() == 1 && server.Count(CMD_TASK_RECEIVED) >= 1; }));
        return c;
    }
    bool WaitFor(const std::function<bool()>& f, int ms = 5000) { return server.WaitFor(f, ms); }

    FakeChatServer server;
    Recorder rec;
};

// Bytes that packing cannot shrink, so a payload made of them stays large enough to need several
// chunks. The fixed seed gives the same bytes on every run.
Bytes Incompressible(size_t n) {
    std::mt19937 gen(3);
    Bytes b(n);
    for (auto& c : b) c = uint8_t(gen());
    return b;
}

}  // namespace

TEST_F(ChatClientTest, LoginObtainsASessionLogsInAndAsksForTheState) {
    auto c = Make();
    EXPECT_FALSE(c->IsAuthorized());
    c->Login();
    ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.syncs).size() == 1; }));
    const std::vector<int> statuses = rec.Get(rec.statuses);
    ASSERT_GE(statuses.size(), 4u);
    // Only the first four are compared: silence may already have added keep-alive statuses behind
    // them.
    EXPECT_EQ(std::vector<int>(statuses.begin(), statuses.begin() + 4), (std::vector<int>{2, 3, 4, 6}));
    EXPECT_TRUE(c->IsAuthorized());
    EXPECT_EQ(server.Count(CMD_HELLO), 1);
    ASSERT_EQ(server.Count(CMD_STATE), 1);
    EXPECT_EQ(server.ReceivedOf(CMD_STATE)[0].header.session, server.Session());

    const S_DATA_SYNC_PARAM sync = rec.Get(rec.syncs)[0];
    EXPECT_EQ(sync.Signature, "Home");
    ASSERT_EQ(sync.Games.size(), 1u);
    EXPECT_EQ(sync.Games[0].Game, "Gal");
    EXPECT_EQ(sync.Games[0].LastMessageTime, 1700000000);
    EXPECT_TRUE(sync.Games[0].Flag);
    // The state task was confirmed.
    EXPECT_TRUE(WaitFor([&] { return server.Count(CMD_TASK_RECEIVED) == 1; }));
    const S_UPDATE_STATUS_PARAM last = rec.Get(rec.lastStatus);
    EXPECT_EQ(last.Signature, "Home");
    EXPECT_EQ(last.Game, "Gal");
    EXPECT_EQ(last.Race, "Zorg");
}

TEST_F(ChatClientTest, AWrongPasswordIsRefusedAndMayBeTriedAgain) {
    auto c = Make("bad");
    c->Login();
    ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.statuses).size() >= 3; }));
    const std::vector<int> statuses = rec.Get(rec.statuses);
    // The path parts from a successful login at the third status: 5 here, where an accepted
    // password gives 4 and then 6.
    EXPECT_EQ(std::vector<int>(statuses.begin(), statuses.begin() + 3), (std::vector<int>{2, 3, 5}));
    EXPECT_FALSE(c->IsAuthorized());
    // With a session, Login sends the login again, no hello.
    c->Login();
    ASSERT_TRUE(WaitFor([&] { return server.Count(CMD_LOGIN) == 2; }));
    EXPECT_EQ(server.Count(CMD_HELLO), 1);
}

TEST_F(ChatClientTest, SilenceBringsHellosWithoutASessionAndKeepAlivesWithOne) {
    // Login is never called in this test: the hello comes from the reader alone, after 300 ms
    // without a datagram.
    server.silent = true;
    auto c = Make();
    ASSERT_TRUE(WaitFor([&] { return server.Count(CMD_HELLO) >= 1; }));
    // The server may read the hello before the client has told its status.
    ASSERT_TRUE(WaitFor([&] { return !rec.Get(rec.statuses).empty(); }));
    EXPECT_EQ(rec.Get(rec.statuses)[0], S_UPDATE_STATUS_PARAM::HelloSent);
    // Hellos read so far stay unanswered. The next one, a silence later, obtains the session, and
    // the client then logs in by itself.
    server.silent = false;
    ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.syncs).size() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return server.Count(CMD_KEEPALIVE) >= 1; }));
    EXPECT_EQ(server.ReceivedOf(CMD_KEEPALIVE)[0].header.session, server.Session());
    EXPECT_TRUE(WaitFor([&] {
        const auto statuses = rec.Get(rec.statuses);
        return !statuses.empty() && statuses.back() == S_UPDATE_STATUS_PARAM::KeepAliveSent;
    }));
}

TEST_F(ChatClientTest, AServerThatLostTheSessionGetsANewLogin) {
    auto c = LoggedIn();
    const uint32_t first = server.Session();
    // From now on a keep-alive is answered as one of an unknown session. After the next silence
    // the client gives up its session and says hello a second time, the first being the one from
    // Login.
    server.keepAliveUnknown = true;
    ASSERT_TRUE(WaitFor([&] { return server.Count(CMD_HELLO) == 2; }));
    server.keepAliveUnknown = false;
    ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.syncs).size() == 2; }));
    EXPECT_NE(server.Session(), first);
    EXPECT_EQ(server.ReceivedOf(CMD_LOGIN).back().header.session, server.Session());
}

TEST_F(ChatClientTest, ChatTextsTravelAsTasksAndReportTheOutcome) {
    auto c = LoggedIn();
    struct Case {
        bool refuse;
        std::function<long()> send;
        uint16_t command;
        Bytes payload;
    };
    // Integers in the expected payloads are little-endian. For the game text, +4 holds the text
    // length 5, +8 and +12 hold 5 and 3, the place and length of "Gal" behind the text, and +16 is
    // 0. The wall text uses the same command with no game and 1 at +16. The room text has the room
    // 9 at +8 and its characters from +12.
    const Case cases[] = {
        {false,
         [&] {
             return c->SendChatMessage(S_TEXT_TO_SEND{"Home", "Gal", "hello"});
         },
         CMD_CHAT_TEXT,
         [] {
             Bytes b = {0, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 0};
             for (char ch : std::string("helloGal")) b.push_back(uint8_t(ch));
             return b;
         }()},
        {true,
         [&] {
             return c->SendChatMessage(S_TEXT_TO_SEND_ON_WALL{"Home", "hi"});
         },
         CMD_CHAT_TEXT, Bytes{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'h', 'i'}},
        {false,
         [&] {
             return c->SendChatMessage(S_TEXT_TO_SEND_TO_ROOM{"Home", 9, "yo"});
         },
         CMD_ROOM_TEXT, Bytes{0, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 'y', 'o'}},
    };
    long previous = 0;
    for (const Case& k : cases) {
        server.refuseTasks = k.refuse;
        const long id = k.send();
        SCOPED_TRACE(id);
        // Ids stay above 0, the value kept for a payload that could not be packed, and grow with
        // each task.
        EXPECT_GT(id, previous);
        previous = id;
        ASSERT_TRUE(WaitFor([&] {
            for (auto& r : rec.Get(rec.results))
                if (r.first == id) return true;
            return false;
        }));
        for (auto& r : rec.Get(rec.results))
            if (r.first == id) {
                EXPECT_EQ(r.second, !k.refuse);
            }
        Bytes got;
        uint16_t command = 0;
        ASSERT_TRUE(server.TaskPayload(uint32_t(id), got, command));
        EXPECT_EQ(command, k.command);
        EXPECT_EQ(got, k.payload);
    }
    // Delivered or refused, an answered task is no longer held. The check runs right after the
    // last result was seen, so the client has to forget a task before it reports the outcome.
    EXPECT_EQ(c->OutgoingTaskCount(), 0u);
}

TEST_F(ChatClientTest, ALostChunkIsSentAgainAfterSilence) {
    auto c = LoggedIn();
    server.dropChunkOnce = 2;
    std::vector<GameRace> many;
    // Twenty names of 50 noise bytes each, 1000 in all, make a task of at least three chunks. With
    // fewer, chunk 2 would not exist and nothing would be dropped.
    const Bytes noise = Incompressible(2000);
    for (int i = 0; i < 20; ++i)
        many.push_back(GameRace{"", std::string(noise.begin() + i * 100, noise.begin() + i * 100 + 50), "R"});
    const long id = c->CreateChatRoom(many, u"Room");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitFor([&] { return !rec.Get(rec.results).empty(); }));
    EXPECT_EQ(rec.Get(rec.results)[0], std::make_pair(id, true));
    EXPECT_EQ(server.ChunkReceipts(uint32_t(id), 2), 2) << "dropped once, then resent";
    EXPECT_EQ(server.ChunkReceipts(uint32_t(id), 0), 1) << "confirmed chunks are not resent";
    Bytes got;
    uint16_t command = 0;
    ASSERT_TRUE(server.TaskPayload(uint32_t(id), got, command));
    EXPECT_EQ(command, CMD_NEW_ROOM);
}

TEST_F(ChatClientTest, ACancelledTaskIsNotResentButItsOutcomeStillArrives) {
    auto c = LoggedIn();
    // Dropping chunk 0, the only one of so short a text, leaves the task unconfirmed, so without
    // the cancel a resend would be due after the next silence.
    server.dropChunkOnce = 0;
    const long id = c->SendChatMessage(S_TEXT_TO_SEND_ON_WALL{"Home", "x"});
    c->CancelTask(id);
    c->CancelTask(123456);  // not held: nothing happens
    EXPECT_EQ(c->OutgoingTaskCount(), 0u);
    // It arrives once, and no resend follows within more than two silences.
    ASSERT_TRUE(WaitFor([&] { return server.ChunkReceipts(uint32_t(id), 0) >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(server.ChunkReceipts(uint32_t(id), 0), 1);
    // A late answer for it is still reported.
    Bytes tid(4);
    PutU32(tid.data(), uint32_t(id));
    server.SendNotice(CMD_TASK_DELIVERED, tid);
    ASSERT_TRUE(WaitFor([&] { return !rec.Get(rec.results).empty(); }));
    EXPECT_EQ(rec.Get(rec.results)[0], std::make_pair(id, true));
}

TEST_F(ChatClientTest, MissingChunksOfAnIncomingTaskAreAskedFor) {
    struct Case {
        const char* what;
        std::set<uint32_t> held_back;
    };
    auto c = LoggedIn();
    std::vector<chattest::Message> ms;
    const Bytes noise = Incompressible(1200);
    // Three texts of 400 noise bytes give the three chunks, numbers 0 to 2, that the cases below
    // hold back one by one.
    for (int i = 0; i < 3; ++i)
        ms.push_back({1000 + i, "", "A", std::string(noise.begin() + i * 400, noise.begin() + i * 400 + 400)});
    const Bytes payload = chattest::Messages(ms, 77, false);
    // With 0 or 1 held back, a later chunk shows the hole. With 2 held back, the chunks received
    // are contiguous and no later one points to the loss.
    for (const Case& k : {Case{"gap", {0}}, Case{"tail", {2}}, Case{"middle", {1}}}) {
        SCOPED_TRACE(k.what);
        const size_t before = rec.Get(rec.messages).size();
        // Requests from earlier cases stay in the server's list, so this count is also the index
        // of the first request that belongs to this case.
        const int asked = server.Count(CMD_CHUNK_REQUEST);
        const uint32_t task = server.SendTask(CMD_GAME_MESSAGES, payload, k.held_back);
        ASSERT_EQ(server.ChunkCount(task), 3u);
        ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.messages).size() == before + 1; }));
        const auto requests = server.ReceivedOf(CMD_CHUNK_REQUEST);
        ASSERT_GT(int(requests.size()), asked);
        EXPECT_EQ(GetU32(requests[size_t(asked)].bytes.data() + 20), task);
        EXPECT_EQ(GetU32(requests[size_t(asked)].bytes.data() + 24), *k.held_back.begin());
        const S_MESSAGES_PARAM got = rec.Get(rec.messages).back();
        EXPECT_EQ(got.Key, 77);
        ASSERT_EQ(got.Messages.size(), 3u);
        EXPECT_EQ(got.Messages[2].Body, ms[2].body);
    }
}

TEST_F(ChatClientTest, AnIncompleteTaskIsDroppedAfterItsTimeOut) {
    auto c = LoggedIn();
    // Chunk 1 is held back below and requests for it go unanswered, so the task can never
    // complete.
    server.ignoreChunkRequests = true;
    S_CHAT_TIMING t = Fast();
    const Bytes noise = Incompressible(1200);
    const Bytes payload = chattest::Messages({{1, "", "A", std::string(noise.begin(), noise.end())}}, 1, false);
    const auto sent = std::chrono::steady_clock::now();
    server.SendTask(CMD_GAME_MESSAGES, payload, {1});
    // Asked for at every pass until the drop, then never again: once the drop
    // is due the requests stop (on a busy machine the drop may come late).
    int asked = 0;
    auto lastAsked = sent;
    const auto quietFor = std::chrono::milliseconds(3 * t.MissingAfterMs);
    // The predicate keeps state: it notes when the count last changed. It holds once 1900 ms (1500
    // + 400) have passed since the send and no request has come for 600 ms (3 x 200). The 20
    // seconds only bound a failing run.
    EXPECT_TRUE(PollUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (const int count = server.Count(CMD_CHUNK_REQUEST); count != asked) {
                asked = count;
                lastAsked = now;
            }
            return now - sent >= std::chrono::milliseconds(t.DropAfterMs + 400) && now - lastAsked >= quietFor;
        },
        std::chrono::seconds(20)))
        << "still asked for the missing chunk";
    EXPECT_GE(asked, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(server.Count(CMD_CHUNK_REQUEST), asked);
    EXPECT_TRUE(rec.Get(rec.messages).empty());
}

TEST_F(ChatClientTest, ResultsArriveAsTheirRecords) {
    auto c = LoggedIn();
    server.SendTask(CMD_SERVER_MESSAGES, chattest::Messages({{5, "t", "a", "b"}}, 0, true));
    server.SendTask(CMD_ROOMS, chattest::Rooms(1, 2, {{4, u"Tea", 0, 0, 2, 0}}));
    ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.wall).size() == 1 && rec.Get(rec.rooms).size() == 1; }));
    // Server-wide messages are reported with the key -1, whatever number the builder was given.
    EXPECT_EQ(rec.Get(rec.wall)[0].Key, -1);
    EXPECT_EQ(rec.Get(rec.wall)[0].Messages[0].Author, "a");
    EXPECT_EQ(rec.Get(rec.rooms)[0].Rooms[0].Title, u"Tea");
    EXPECT_EQ(rec.Get(rec.rooms)[0].Race, "Zorg");
}

TEST_F(ChatClientTest, EachResultKindReachesItsNotification) {
    auto c = LoggedIn();
    const std::string teams = "Zorg";
    struct Case {
        uint16_t command;
        Bytes payload;
        std::pair<int, int> want;
    };
    // The second number of each pair is what Recorder keeps for that kind: the short flag for
    // races, the two names in "root admin", the key 12 for room messages and the room 12 for
    // users.
    const Case cases[] = {
        {CMD_RACES, chattest::Races("Gal", 3, {{1, -1, 0, 0}}, "Zorg", "", &teams), {2028, 0}},
        {CMD_RACES_SHORT, chattest::Races("Gal", 3, {{1, -1, 0, 0}}, "Zorg", "", &teams), {2028, 1}},
        {CMD_SUPERUSERS, chattest::CountedText(0, "root admin"), {2034, 2}},
        {CMD_ROOM_MESSAGES, chattest::Messages({{1, "", "a", "b"}}, 12, false), {2040, 12}},
        {CMD_ROOM_USERS, chattest::Users(0, 12, {}), {2042, 12}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        const size_t before = rec.Get(rec.notices).size();
        server.SendTask(k.command, k.payload);
        ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.notices).size() == before + 1; }));
        EXPECT_EQ(rec.Get(rec.notices).back(), k.want);
    }
    EXPECT_EQ(rec.Get(rec.races)[0].Races[0].TeamLeader, 1);
    EXPECT_EQ(rec.Get(rec.races)[0].Signature, "Home");
}

TEST_F(ChatClientTest, ATaskThatDoesNotInflateIsConfirmedButNotReported) {
    auto c = LoggedIn();
    const uint32_t id = server.SendUnpackedChunk(CMD_GAME_MESSAGES, Bytes(40, 0x55));
    // Counted by the task id at +20, since the receipt for the login's state task is in the same
    // list.
    auto receiptsOf = [&](uint32_t task) {
        int n = 0;
        for (const auto& r : server.ReceivedOf(CMD_TASK_RECEIVED)) n += GetU32(r.bytes.data() + 20) == task;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return receiptsOf(id) == 1; }));
    // Three wake-ups of the parser, at 50 ms each, in which a report would have come.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(rec.Get(rec.messages).empty());
}

TEST_F(ChatClientTest, NoticesOfTheCurrentSessionOnly) {
    auto c = LoggedIn();
    // The number 7 in four little-endian bytes, followed by a flag byte that is checked only for
    // the room notice.
    const Bytes value = {7, 0, 0, 0, 1};
    const uint16_t commands[] = {CMD_GAME_MESSAGE_NOTICE, CMD_GAME_USERS_NOTICE, CMD_SERVER_MESSAGE_NOTICE,
                                 CMD_SERVER_USERS_NOTICE, CMD_ROOM_NOTICE,       CMD_ROOM_MESSAGE_NOTICE};
    // These carry a wrong session and go out first. Any that got through would add to the list and
    // break the comparison with the six expected pairs.
    for (uint16_t command : commands) server.SendNotice(command, value, server.Session() + 1);
    for (uint16_t command : commands) server.SendNotice(command, value);
    ASSERT_TRUE(WaitFor([&] { return rec.Get(rec.notices).size() == 6; }));
    const std::vector<std::pair<int, int>> want = {{2029, 7}, {2033, 7}, {2036, 4}, {2037, 4}, {2038, 7}, {2041, 7}};
    EXPECT_EQ(rec.Get(rec.notices), want);
    const S_ROOM_NOTICE_PARAM room = rec.Get(rec.roomNotice);
    EXPECT_EQ(room.KeyRoomId, 7);
    EXPECT_EQ(room.Flag, 1);
    EXPECT_EQ(room.Signature, "Home");
}

TEST_F(ChatClientTest, AStopDatagramEndsTheReader) {
    auto c = LoggedIn();
    Bytes stop = BuildRequest(CMD_STOP, server.Session(), 0);
    std::memcpy(stop.data(), "DUZA", 4);
    server.SendRaw(stop);
    // Time for the reader to take the stop and end. The notice that follows carries the current
    // session and would normally be reported, so an empty list shows that the socket is no longer
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.SendNotice(CMD_GAME_MESSAGE_NOTICE, {1, 0, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(rec.Get(rec.notices).empty());
}

TEST_F(ChatClientTest, DisconnectLogsOutAndIsFinal) {
    auto c = LoggedIn();
    const uint32_t session = server.Session();
    c->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return server.Count(CMD_LOGOUT) == 1; }));
    EXPECT_EQ(server.ReceivedOf(CMD_LOGOUT)[0].header.session, session);
    c->Disconnect();
    // The destructor disconnects too. With the two calls above that makes three disconnections, of
    // which only the first may log out.
    c.reset();
    EXPECT_EQ(server.Count(CMD_LOGOUT), 1);
}

TEST_F(ChatClientTest, RequestsCarryTheSessionAndTheirFields) {
    auto c = LoggedIn();
    c->QueryMessages(1234, "Gal", 5);
    c->QueryRacesForTurn(17, "Gal");
    c->ChatRoomCheckMessages(99, 3);
    // Waits for the last of the three requests. They leave one thread in this order over loopback,
    // so the other two have been read by then.
    ASSERT_TRUE(WaitFor([&] { return server.Count(CMD_ROOM_CHECK) == 1; }));
    const auto q = server.ReceivedOf(CMD_GAME_MESSAGES_QUERY);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].header.session, server.Session());
    EXPECT_EQ(GetI64(q[0].bytes.data() + 24), 1234);
    EXPECT_EQ(GetI32(q[0].bytes.data() + 20), 5);
    EXPECT_EQ(GetI32(server.ReceivedOf(CMD_RACES_QUERY)[0].bytes.data() + 20), 17);
    EXPECT_EQ(GetI32(server.ReceivedOf(CMD_ROOM_CHECK)[0].bytes.data() + 28), 3);
}

TEST(ChatClientAlone, AnUnresolvedServerKeepsSayingHello) {
    Recorder rec;
    CChatClient c(S_CHAT_RACE_BASE("S", "R", "P"), "G", "", 3668, &rec, Fast());
    EXPECT_LT(c.SendTo("x", 1), 0);
    PollUntil([&] { return rec.Get(rec.statuses).size() >= 2; }, std::chrono::seconds(3));
    // A status is reported after each silence although sending fails. The comparison wants exactly
    // two, so it has to run before a third silence ends; it also catches a poll that ran out,
    // whose result is not looked at.
    EXPECT_EQ(rec.Get(rec.statuses), (std::vector<int>{1, 1}));
    EXPECT_TRUE(c.Compare("S", "G"));
    EXPECT_FALSE(c.Compare("S", "H"));
}

TEST(ChatClientAlone, TaskIdsAreSharedByEveryClientOfTheProcess) {
    CChatClient a(S_CHAT_RACE_BASE("S", "R", "P"), "G", "", 3668, nullptr, Fast());
    CChatClient b(S_CHAT_RACE_BASE("S", "R", "P"), "G", "", 3668, nullptr, Fast());
    const long first = a.SendChatMessage(S_TEXT_TO_SEND_ON_WALL{"S", "x"});
    const long second = b.SendChatMessage(S_TEXT_TO_SEND_ON_WALL{"S", "x"});
    EXPECT_EQ(second, first + 1);
}

TEST(ChatClientRelay, WorkersGoOnWhileTheWindowThreadIsBusyAndNoticesArriveThereInOrder) {
    // QCoreApplication takes argc by reference and uses argv for as long as it lives, so both are
    // declared before it.
    int argc = 1;
    char name[] = "chat";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    FakeChatServer server;
    server.AddAccount({"Gal", "Zorg", "pw"});
    struct OnWindowThread : Recorder {
        void OnStatus(const S_UPDATE_STATUS_PARAM& p) override {
            Recorder::OnStatus(p);
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        }
    } rec;
    QObject context;
    CChatNotifyRelay relay(&context, &rec);
    // Declared last so that it is destroyed first: its workers report through the relay, which in
    // turn points at context and rec.
    CChatClient c(S_CHAT_RACE_BASE("Home", "Zorg", "pw"), "Gal", "127.0.0.1", server.Port(), &relay, Fast());
    c.Login();
    // This thread handles no events: the reader's status report waits in the
    // queue while the worker itself goes on to log in.
    ASSERT_TRUE(server.WaitFor([&] { return server.Count(CMD_HELLO) == 1; }));
    ASSERT_TRUE(server.WaitFor([&] { return server.Count(CMD_LOGIN) >= 1; }));
    // Login must report nothing from this thread either, since the relay would have made that a
    // direct call.
    EXPECT_TRUE(rec.Get(rec.statuses).empty());
    c.Disconnect();  // joins at once: no worker waits for this thread
    QCoreApplication::processEvents();
    EXPECT_FALSE(rec.Get(rec.statuses).empty()) << "the queued notices reach the window thread";
}

// Notices given on a worker arrive on the window thread in their order; those
// still queued when the relay goes are dropped, never run on a receiver that left.
TEST(ChatClientRelay, QueuedNoticesArriveInOrderOrGoWithTheRelay) {
    int argc = 1;
    char name[] = "chat";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    for (const bool relayLives : {true, false}) {
        SCOPED_TRACE(relayLives);
        Recorder rec;
        QObject context;
        auto relay = std::make_unique<CChatNotifyRelay>(&context, &rec);
        // A second thread forces the queued path; on the test's own thread the relay would call
        // rec directly.
        std::thread worker([&] {
            relay->OnGameMessageNotice(3);
            relay->OnGameUsersNotice(4);
        });
        // After the join both notices are in the queue, so their fate depends only on whether the
        // relay is still there.
        worker.join();
        if (!relayLives) relay.reset();
        // The queued calls run in either case, as the context lives. Without the relay their weak
        // pointer no longer locks and they do nothing.
        QCoreApplication::processEvents();
        const std::vector<std::pair<int, int>> expected =
            relayLives ? std::vector<std::pair<int, int>>{{2029, 3}, {2033, 4}} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(rec.Get(rec.notices), expected);
    }
}
