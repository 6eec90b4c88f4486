/*
 * Runs a CChatServer on a local UDP port and talks to it with RawChatClient, which sends datagrams
 * and waits for the answers. The fixture supplies invented games and a folder with one superuser,
 * starts the server before every test and collects its log under a lock. Tests log in first,
 * because later requests use the session and key the login gave. Some then send a packet from
 * another socket or replay it, and check both that no answer comes and that the stored messages
 * are unchanged. The last tests flood the server from many loopback addresses to check the limits
 * on sessions that never answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>

#include "RawChatClient.h"
#include "server/chatserver/ChatServer.h"

using namespace CHAT;
using namespace CHAT::TRANSPORT;
using chatservertest::RawChatClient;

namespace {

// Replaces the real games with fixed data the tests can name: Ann, Bob and Cid in "gal", with Cid
// out of the game, and Dan in "other". Dan is the outsider wherever a test needs a valid login
// without rights in "gal".
class FakeGames : public IChatGames {
public:
    struct Race {
        std::string name, password;
        int32_t number;
        bool out;
    };
    std::map<std::string, std::vector<Race>> games{
        {"gal", {{"Ann", "apw", 1, false}, {"Bob", "bpw", 2, false}, {"Cid", "cpw", 3, true}}},
        {"other", {{"Dan", "dpw", 1, false}}}};
    int32_t turn = 7;

    std::vector<std::string> ListGames() override {
        std::vector<std::string> names;
        for (const auto& [name, races] : games) names.push_back(name);
        return names;
    }
    bool GetRacePassword(const std::string& game, const std::string& race, std::string& password) override {
        for (const Race& r : games[game])
            if (r.name == race) {
                password = r.password;
                return true;
            }
        return false;
    }
    bool GetRoster(const std::string& game, S_CHAT_ROSTER& roster) override {
        auto it = games.find(game);
        if (it == games.end()) return false;
        // Starts from an empty roster, so races or teams left in the caller's object cannot mix
        // with the new ones.
        roster = S_CHAT_ROSTER();
        roster.Turn = turn;
        for (const Race& r : it->second) roster.Races.push_back(S_CHAT_ROSTER_RACE{r.name, r.number, r.out});
        // Bob comes first in the team, and the race list test expects him as its leader. The same
        // team is given for every game.
        roster.Teams = {{"Bob", "Ann"}};
        return true;
    }
    // Changes the records that match a race by game and name; a record without a match keeps the
    // values it came with.
    void FillChatRaceStates(std::vector<S_CHAT_RACE_STATE>& records) override {
        for (S_CHAT_RACE_STATE& s : records)
            for (const Race& r : games[s.GameName])
                if (r.name == s.RaceName) {
                    s.IsOut = r.out;
                    s.Number = r.number;
                }
    }
};

// The server is declared after the games, the lock and the log, so it is destroyed before them and
// its logger never writes to members that are gone.
struct ServerTest : ::testing::Test {
    QTemporaryDir dir;
    FakeGames games;
    std::mutex logLock;
    std::vector<std::string> log;
    std::unique_ptr<CChatServer> server;
    std::function<void(S_CHAT_SERVER_SETTINGS&)> tune;  // changes to the settings of the next Start

    // The folder must exist before the stream can create a file in it, and the superusers must be
    // in place before the server starts. Mode 0600 keeps the password file from being readable by
    // others.
    void SetUp() override {
        const std::string folder = dir.path().toStdString() + "/chat";
        ::mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/superUsers.txt") << "root rootpw\n";
        ::chmod((folder + "/superUsers.txt").c_str(), 0600);
        Start();
    }
    // Can be called again within a test: the folder stays the same, so histories carry over to the
    // next server. Callers reset the old server first, because the assignment below would
    // otherwise construct the new one while the old one still exists.
    void Start() {
        S_CHAT_SERVER_SETTINGS settings;
        // Port 0 lets the system choose a free port, so test runs do not collide. Clients must ask
        // the server for its port, again after every restart.
        settings.Port = 0;
        settings.Folder = dir.path().toStdString() + "/chat";
        if (tune) tune(settings);
        // The server may log while the test thread reads, so both sides take the lock.
        server = std::make_unique<CChatServer>(settings, games, [this](const std::string& line) {
            std::lock_guard lock(logLock);
            log.push_back(line);
        });
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    std::string Log() {
        std::lock_guard lock(logLock);
        std::string all;
        for (const std::string& l : log) all += l + "\n";
        return all;
    }
    // Asks for the messages of a game newer than the given time and parses the answer. The client
    // must be logged in; the tag comes back as the key of the answer. Failures are recorded
    // without ending the test, so callers check the number of messages before they index into
    // them.
    Bytes GameMessages(RawChatClient& c, const std::string& game, int64_t since, int32_t tag, S_MESSAGES_PARAM& out) {
        c.Send(BuildGameMessagesQuery(c.session, std::time(nullptr), tag, since, game));
        Bytes payload;
        EXPECT_TRUE(c.ReceiveTask(CMD_GAME_MESSAGES, payload));
        EXPECT_TRUE(ParseMessages(payload, false, out));
        return payload;
    }
};

}  // namespace

TEST_F(ServerTest, RacesAndSuperusersLogInAndWrongPasswordsAreRefusedUnlogged) {
    RawChatClient ann(server->Port()), root(server->Port()), liar(server->Port());
    EXPECT_TRUE(ann.Login("gal", "Ann", "apw"));
    EXPECT_TRUE(root.Login("", "root", "rootpw"));
    EXPECT_FALSE(liar.Login("gal", "Bob", "guess-1234"));
    EXPECT_FALSE(liar.Login("gal", "Nobody", "x"));
    // No game of this name exists, so even a name and password that are right in "gal" are
    // refused.
    EXPECT_FALSE(liar.Login("closed", "Ann", "apw"));
    const std::string text = Log();
    EXPECT_NE(text.find("! Chat login refused for race \"Bob\" of game \"gal\""), std::string::npos) << text;
    EXPECT_EQ(text.find("guess-1234"), std::string::npos) << "the password never reaches the log";

    // The state answer is readable only with the session key the login gave.
    ann.Send(BuildRequest(CMD_STATE, ann.session, std::time(nullptr)));
    Bytes payload;
    ASSERT_TRUE(ann.ReceiveTask(CMD_STATE, payload));
    S_DATA_SYNC_PARAM sync;
    ASSERT_TRUE(ParseDataSync(payload, sync));
    // A race is told about its own game and not about "other".
    ASSERT_EQ(sync.Games.size(), 1u);
    EXPECT_EQ(sync.Games[0].Game, "gal");
    root.Send(BuildRequest(CMD_STATE, root.session, std::time(nullptr)));
    ASSERT_TRUE(root.ReceiveTask(CMD_STATE, payload));
    ASSERT_TRUE(ParseDataSync(payload, sync));
    EXPECT_EQ(sync.Games.size(), 2u) << "a superuser sees every game";
}

TEST_F(ServerTest, ReplayedLoginsAndForeignAddressesChangeNothing) {
    RawChatClient ann(server->Port());
    ASSERT_TRUE(ann.Hello());
    // The login is built and sent by hand instead of through Login, so that exactly the same bytes
    // can go out twice.
    const Bytes login = ann.LoginBytes("gal", "Ann", "apw");
    ann.Send(login);
    ASSERT_TRUE(ann.Answer());
    ann.Send(login);
    EXPECT_FALSE(ann.Answer()) << "the same proof twice";
    // Freshly built for the same server greeting, but stamped an hour ago: the age alone must be
    // enough to refuse it.
    const Bytes stale = ann.LoginBytes("gal", "Ann", "apw", std::time(nullptr) - 3600);
    ann.Send(stale);
    EXPECT_FALSE(ann.Answer());

    // Another port with Ann's session id: ignored, not even told the session is unknown.
    RawChatClient thief(server->Port());
    // With Ann's session and key copied, the packets differ from her own just in the port they
    // come from. The result 0 means that no verdict arrived, neither delivered nor refused.
    thief.session = ann.session;
    thief.key = ann.key;
    EXPECT_EQ(thief.Task(CMD_CHAT_TEXT, BuildWallTextPayload("stolen")), 0);
    thief.Send(BuildRequest(CMD_KEEPALIVE, ann.session, std::time(nullptr)));
    EXPECT_TRUE(thief.Quiet(CMD_KEEPALIVE_UNKNOWN));
    // A session the server never gave: told so, so that a real client starts again.
    thief.Send(BuildRequest(CMD_KEEPALIVE, 12345, std::time(nullptr)));
    EXPECT_FALSE(thief.Expect(CMD_KEEPALIVE_UNKNOWN).empty());
}

TEST_F(ServerTest, GameMessagesReachSubscribersOnceAndOnlyRacesOfTheGameSpeak) {
    RawChatClient ann(server->Port()), bob(server->Port()), dan(server->Port());
    ASSERT_TRUE(ann.Login("gal", "Ann", "apw"));
    ASSERT_TRUE(bob.Login("gal", "Bob", "bpw"));
    ASSERT_TRUE(dan.Login("other", "Dan", "dpw"));
    // Neither subscription is confirmed to the client, so the test pauses before Bob speaks.
    // Without the pause his message could overtake them and the notice would be lost. Dan's
    // request for a game he does not play in must have no effect.
    ann.Send(BuildSubscribeGame(ann.session, std::time(nullptr), 42, "gal"));
    dan.Send(BuildSubscribeGame(dan.session, std::time(nullptr), 9, "gal"));
    ::usleep(100000);
    uint32_t id = 0;
    // Keeps the id of the task, which the resend further down needs in order to look like the same
    // task.
    EXPECT_EQ(bob.Task(CMD_CHAT_TEXT, BuildGameTextPayload("{\\rtf1 hello}", "gal"), &id), CMD_TASK_DELIVERED);
    const Bytes notice = ann.Expect(CMD_GAME_MESSAGE_NOTICE);
    ASSERT_FALSE(notice.empty());
    // The packet header takes 20 bytes, so the first field of the notice starts at offset 20.
    EXPECT_EQ(GetI32(notice.data() + 20), 42) << "the subscriber's own tag";
    EXPECT_TRUE(ann.Quiet(CMD_GAME_MESSAGE_NOTICE)) << "once";
    EXPECT_TRUE(dan.Quiet(CMD_GAME_MESSAGE_NOTICE)) << "not a race of the game";
    EXPECT_EQ(dan.Task(CMD_CHAT_TEXT, BuildGameTextPayload("intruder", "gal")), CMD_TASK_REFUSED);

    S_MESSAGES_PARAM messages;
    GameMessages(ann, "gal", 0, 42, messages);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Key, 42);
    EXPECT_EQ(messages.Messages[0].Author, "Bob");
    EXPECT_EQ(messages.Messages[0].Body, "{\\rtf1 hello}");
    // Asking from the time of the newest message shows that the start time is exclusive over the
    // network too; a client can pass the last time it holds and gets no repeats.
    GameMessages(ann, "gal", messages.Messages[0].Time, 42, messages);
    EXPECT_TRUE(messages.Messages.empty()) << "nothing newer than the newest held";

    // The client resends a task whose answer it missed: answered again, stored once.
    for (const Packet& p : BuildTaskChunks(CMD_CHAT_TEXT, bob.session, std::time(nullptr), id,
                                           BuildGameTextPayload("{\\rtf1 hello}", "gal"), bob.key))
        bob.Send(Bytes(p->begin(), p->end()));
    EXPECT_EQ(bob.Verdict(id), CMD_TASK_DELIVERED);
    // Still one message: the repeated task id was answered from what the server remembered and not
    // stored a second time.
    GameMessages(ann, "gal", 0, 42, messages);
    EXPECT_EQ(messages.Messages.size(), 1u);
}

TEST_F(ServerTest, RacesOfAGameWithTheirStatesAndTeams) {
    RawChatClient ann(server->Port());
    ASSERT_TRUE(ann.Login("gal", "Ann", "apw"));
    // The number is the turn the caller already has. -1 matches no turn, so the full list comes
    // back; 7, the current turn, brings the short form below.
    ann.Send(BuildRacesQuery(ann.session, std::time(nullptr), -1, "gal"));
    Bytes payload;
    ASSERT_TRUE(ann.ReceiveTask(CMD_RACES, payload));
    S_RACES_PARAM races;
    ASSERT_TRUE(ParseRaces(payload, false, races));
    EXPECT_EQ(races.Turn, 7);
    ASSERT_EQ(races.Races.size(), 3u);
    EXPECT_EQ(races.Races[0].Name, "Ann");
    EXPECT_EQ(races.Races[0].State2, 1) << "online";
    EXPECT_EQ(races.Races[1].State2, 0);
    EXPECT_EQ(races.Races[2].State1, 1) << "out of the game";
    // The roster names the team as Bob, then Ann, so Bob leads it; Ann belongs to team 0, the
    // first one.
    EXPECT_EQ(races.Races[1].TeamLeader, 1);
    EXPECT_EQ(races.Races[0].Team, 0);
    ann.Send(BuildRacesQuery(ann.session, std::time(nullptr), 7, "gal"));
    EXPECT_TRUE(ann.ReceiveTask(CMD_RACES_SHORT, payload)) << "the caller knows the turn: states only";
}

TEST_F(ServerTest, PrivateRoomsAndNamedRoomsBelongToTheirMembers) {
    RawChatClient ann(server->Port()), bob(server->Port()), dan(server->Port());
    ASSERT_TRUE(ann.Login("gal", "Ann", "apw"));
    ASSERT_TRUE(bob.Login("gal", "Bob", "bpw"));
    ASSERT_TRUE(dan.Login("other", "Dan", "dpw"));
    EXPECT_EQ(ann.Task(CMD_PRIVATE_REQUEST, BuildPrivateRequestPayload({{"", "gal", "Bob"}})), CMD_TASK_DELIVERED);
    // Both members hear of the new room, though Bob did not ask for it.
    const Bytes mine = ann.Expect(CMD_ROOM_NOTICE), theirs = bob.Expect(CMD_ROOM_NOTICE);
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(theirs.empty());
    // After the 20 header bytes come the room id and, at offset 24, a byte that tells the client
    // whether to open the room at once.
    const int32_t room = GetI32(mine.data() + 20);
    EXPECT_EQ(mine[24], 1) << "the one who asked opens it";
    EXPECT_EQ(theirs[24], 0);
    EXPECT_EQ(GetI32(theirs.data() + 20), room);
    EXPECT_TRUE(dan.Quiet(CMD_ROOM_NOTICE));
    // Asking again for the same pair gives the same room.
    EXPECT_EQ(bob.Task(CMD_PRIVATE_REQUEST, BuildPrivateRequestPayload({{"", "gal", "Ann"}})), CMD_TASK_DELIVERED);
    EXPECT_EQ(GetI32(bob.Expect(CMD_ROOM_NOTICE).data() + 20), room);

    // Both ask to subscribe, but Dan is not a member. That he stays quiet below shows that the
    // server checks membership and does not merely lack his request.
    bob.Send(BuildIdRequest(CMD_SUBSCRIBE_ROOM, bob.session, std::time(nullptr), uint32_t(room)));
    dan.Send(BuildIdRequest(CMD_SUBSCRIBE_ROOM, dan.session, std::time(nullptr), uint32_t(room)));
    ::usleep(100000);
    EXPECT_EQ(ann.Task(CMD_ROOM_TEXT, BuildRoomTextPayload("psst", room)), CMD_TASK_DELIVERED);
    EXPECT_FALSE(bob.Expect(CMD_ROOM_MESSAGE_NOTICE).empty());
    EXPECT_TRUE(dan.Quiet(CMD_ROOM_MESSAGE_NOTICE));
    EXPECT_EQ(dan.Task(CMD_ROOM_TEXT, BuildRoomTextPayload("me too", room)), CMD_TASK_REFUSED);

    bob.Send(BuildRoomMessagesQuery(CMD_ROOM_MESSAGES_QUERY, bob.session, std::time(nullptr), 0, room));
    Bytes payload;
    ASSERT_TRUE(bob.ReceiveTask(CMD_ROOM_MESSAGES, payload));
    S_MESSAGES_PARAM messages;
    ASSERT_TRUE(ParseMessages(payload, false, messages));
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Key, room);
    dan.Send(BuildRoomMessagesQuery(CMD_ROOM_MESSAGES_QUERY, dan.session, std::time(nullptr), 0, room));
    // Silence is the expected result here, so the wait is kept short.
    EXPECT_FALSE(dan.ReceiveTask(CMD_ROOM_MESSAGES, payload, 300));

    // Rooms may join races of different games: Dan plays in "other", Ann in "gal". A single
    // unknown member, as in the next request, refuses the whole room.
    EXPECT_EQ(dan.Task(CMD_NEW_ROOM, BuildNewRoomPayload({{"", "gal", "Ann"}}, u"Diplomacy")), CMD_TASK_DELIVERED);
    EXPECT_EQ(dan.Task(CMD_NEW_ROOM, BuildNewRoomPayload({{"", "gal", "Ghost"}}, u"Nobody")), CMD_TASK_REFUSED);
    ann.Send(BuildRequest(CMD_ROOMS_QUERY, ann.session, std::time(nullptr)));
    ASSERT_TRUE(ann.ReceiveTask(CMD_ROOMS, payload));
    S_CHAT_ROOMS_PARAM rooms;
    ASSERT_TRUE(ParseChatRooms(payload, rooms));
    // Ann is in the private room with Bob and in the room Dan made, in the order they were
    // created. The refused room must not appear.
    ASSERT_EQ(rooms.Rooms.size(), 2u);
    EXPECT_EQ(rooms.Rooms[1].Title, u"Diplomacy");
    EXPECT_EQ(rooms.Rooms[1].Kind, 2);
    EXPECT_EQ(rooms.Rooms[1].Value3, 2);
    ann.Send(BuildIdRequest(CMD_ROOM_USERS_QUERY, ann.session, std::time(nullptr), uint32_t(room)));
    ASSERT_TRUE(ann.ReceiveTask(CMD_ROOM_USERS, payload));
    S_ROOM_USERS_PARAM users;
    ASSERT_TRUE(ParseRoomUsers(payload, users));
    EXPECT_EQ(users.RoomId, room);
    ASSERT_EQ(users.Users.size(), 2u);
    EXPECT_EQ(users.Users[0].Race, "Ann");
    EXPECT_EQ(users.Users[0].State2, 1);
}

TEST_F(ServerTest, RandomAndReplayedDatagramsChangeNothing) {
    RawChatClient ann(server->Port());
    ASSERT_TRUE(ann.Login("gal", "Ann", "apw"));
    ann.Send(BuildSubscribeGame(ann.session, std::time(nullptr), 1, "gal"));
    uint32_t id = 0;
    ASSERT_EQ(ann.Task(CMD_CHAT_TEXT, BuildGameTextPayload("real", "gal"), &id), CMD_TASK_DELIVERED);
    // Correct chunks made with Ann's own key and with a task id she has not used, so the repeat
    // check cannot be what stops them. They go out from another socket, and that alone must make
    // the server ignore them.
    const std::vector<Packet> recorded = BuildTaskChunks(CMD_CHAT_TEXT, ann.session, std::time(nullptr), id + 50,
                                                         BuildGameTextPayload("replayed", "gal"), ann.key);

    RawChatClient noise(server->Port());
    // The fixed seed sends the same thousand datagrams in every run.
    std::mt19937 gen(1234);
    for (int i = 0; i < 1000; ++i) {
        // Lengths run from 0 to 599 bytes, so empty datagrams and ones shorter than a header are
        // included.
        Bytes b(gen() % 600);
        for (auto& c : b) c = uint8_t(gen());
        // Every third datagram gets a header if it is long enough. Odd rounds, such as 3, use
        // Ann's session and even ones, such as 6, a random number, so both the session lookup and
        // the checks behind it are reached.
        if (i % 3 == 0 && b.size() >= 20) {
            // A believable header: the magic, a command, the right length, Ann's session.
            WriteHeader(b.data(), ChatPacketHeader{kMagic, uint16_t(gen() % 50), i % 2 ? ann.session : uint32_t(gen()),
                                                   0, uint16_t(b.size())});
        }
        noise.Send(b);
    }
    for (const Packet& p : recorded) noise.Send(Bytes(p->begin(), p->end()));
    ::usleep(200000);
    // Read before the later client connects, so that its session is not counted.
    const size_t sessionsBefore = server->SessionCount();

    S_MESSAGES_PARAM messages;
    GameMessages(ann, "gal", 0, 1, messages);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Body, "real");
    // The limit is 2 + 1000 / 50 = 22. Commands are drawn from 50 values, so roughly one
    // believable header in fifty can be a hello, and just a third of the datagrams have such a
    // header.
    EXPECT_LE(sessionsBefore, 2u + 1000u / 50) << "random hellos are bounded and expire";
    RawChatClient later(server->Port());
    EXPECT_TRUE(later.Login("gal", "Bob", "bpw")) << "still serving";
}

TEST_F(ServerTest, HistoriesOutliveARestart) {
    {
        RawChatClient root(server->Port());
        ASSERT_TRUE(root.Login("", "root", "rootpw"));
        ASSERT_EQ(root.Task(CMD_CHAT_TEXT, BuildWallTextPayload("to all")), CMD_TASK_DELIVERED);
        // A superuser may speak in a game without being one of its races.
        ASSERT_EQ(root.Task(CMD_CHAT_TEXT, BuildGameTextPayload("gm here", "gal")), CMD_TASK_DELIVERED);
    }
    // Stopped and destroyed before the next Start, so the new server reads the histories from the
    // files and nothing is carried over in memory.
    server->Stop();
    server.reset();
    Start();
    // Old sessions ended with the old server, and the port may have changed, so a new client logs
    // in.
    RawChatClient ann(server->Port());
    ASSERT_TRUE(ann.Login("gal", "Ann", "apw"));
    ann.Send(BuildServerMessagesQuery(ann.session, std::time(nullptr), 0));
    Bytes payload;
    ASSERT_TRUE(ann.ReceiveTask(CMD_SERVER_MESSAGES, payload));
    S_MESSAGES_PARAM wall;
    // The flag is true for messages of the wall and false for those of games and rooms; it must
    // match the query that was sent.
    ASSERT_TRUE(ParseMessages(payload, true, wall));
    ASSERT_EQ(wall.Messages.size(), 1u);
    EXPECT_EQ(wall.Messages[0].Author, "root");
    S_MESSAGES_PARAM game;
    GameMessages(ann, "gal", 0, 3, game);
    ASSERT_EQ(game.Messages.size(), 1u);
    EXPECT_EQ(game.Messages[0].Body, "gm here");
}

namespace {

// Sockets bound to loopback addresses other than 127.0.0.1, each sending
// hellos and never reading what comes back, as a sender of forged addresses does.
class ForgedSenders {
public:
    // Both ends of the range are included. An address that cannot be bound is skipped, so fewer
    // sockets than asked for may be open. Linux accepts the whole 127 network as local, while
    // other systems may need the addresses set up first.
    ForgedSenders(int firstHost, int lastHost) {
        for (int host = firstHost; host <= lastHost; ++host) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl((127u << 24) | uint32_t(host));
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                m_fds.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
    }
    ~ForgedSenders() {
        for (int fd : m_fds) ::close(fd);
    }
    // Tells how many sockets were really bound; tests compare this with the range they asked for
    // before they rely on it.
    size_t Addresses() const { return m_fds.size(); }
    // `each` hellos (20 bytes) from every address; sent in rounds over the addresses.
    void Hellos(uint16_t port, int each) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // One hello serves for all senders: it carries session 0, so nothing in it depends on the
        // address it leaves from.
        const Bytes hello = BuildRequest(CMD_HELLO, 0, std::time(nullptr));
        for (int i = 0; i < each; ++i) {
            for (int fd : m_fds)
                ::sendto(fd, hello.data(), hello.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ::usleep(2000);  // the server's receive queue is not the bound tested here
        }
    }

private:
    std::vector<int> m_fds;
};

// Waits (bounded) until the server's count of sessions stays put.
size_t SettledSessions(CChatServer& server) {
    // No real count equals this start value, so at least two readings are taken. Forty readings,
    // 100 ms apart, limit the wait to about four seconds, after which the last reading is returned
    // even if the count still moves.
    size_t last = SIZE_MAX;
    for (int i = 0; i < 40; ++i) {
        const size_t now = server.SessionCount();
        if (now == last) return now;
        last = now;
        ::usleep(100000);
    }
    return last;
}

}  // namespace

// Hellos from forged addresses, far more than the table holds, never keep a
// real client out: what a sender that never answers holds is bounded per
// address and in all, and it is what makes way.
TEST_F(ServerTest, AFloodOfForgedHellosNeverKeepsARealClientOut) {
    struct Case {
        const char* what;
        int firstHost, lastHost, each;
    };
    // Hosts 2 to 41 are 40 addresses with 64 hellos each, 2,560 in all; hosts 2 to 255 are 254
    // addresses with 10 each, 2,540. The ranges start at 2 because the real client comes from
    // 127.0.0.1. The first case leans on the limit per address, the second on the total.
    const Case cases[] = {
        {"2,560 hellos from 40 addresses", 2, 41, 64},
        {"2,540 hellos from 254 addresses, more than all waiting sessions together", 2, 255, 10},
    };
    // The limits below are read from the default settings, which match the running server because
    // this test sets no tune.
    S_CHAT_SERVER_SETTINGS defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so sessions held from the first flood do not count in the
        // second.
        server.reset();
        Start();
        ForgedSenders forged(c.firstHost, c.lastHost);
        ASSERT_EQ(forged.Addresses(), size_t(c.lastHost - c.firstHost + 1)) << "loopback addresses to send from";
        // Twice, so a datagram the kernel dropped on the way does not spare the table.
        forged.Hellos(server->Port(), c.each);
        forged.Hellos(server->Port(), c.each);
        const size_t held = SettledSessions(*server);
        // The smaller of the two limits applies: all waiting sessions together, or the limit per
        // address times the number of addresses.
        EXPECT_LE(held, std::min(defaults.MaxWaitingSessions, forged.Addresses() * defaults.MaxWaitingPerAddress));
        // Without a lower bound the test would also pass if no hello had arrived. Half the limit
        // leaves room for datagrams lost on the way.
        EXPECT_GE(held, std::min(defaults.MaxWaitingSessions, forged.Addresses() * defaults.MaxWaitingPerAddress) / 2)
            << "the flood did arrive";

        RawChatClient real(server->Port());  // from 127.0.0.1, an address of its own
        EXPECT_TRUE(real.Login("gal", "Ann", "apw"));
        // The same address sending hellos of its own: the peer that answers still gets in.
        for (int i = 0; i < 30; ++i) real.Send(BuildRequest(CMD_HELLO, 0, std::time(nullptr)));
        // Shares its address with the client that just sent 30 unanswered hellos, so a used-up
        // share of that address must not shut it out.
        RawChatClient neighbour(server->Port());
        EXPECT_TRUE(neighbour.Login("gal", "Bob", "bpw"));
    }
}

// A session granted to a sender that never answers lives seconds; one that
// logged in lives on.
TEST_F(ServerTest, SessionsThatNeverAnsweredExpireSoon) {
    // Read by the next Start. SetUp has already started a server with the defaults, so that one is
    // dropped and another is started with these short times.
    tune = [](S_CHAT_SERVER_SETTINGS& s) {
        s.UnansweredSessionMs = 300;
        s.HousekeepingMs = 100;
    };
    server.reset();
    Start();
    // Hosts 2 to 9 are eight addresses; with four hellos each they send 32.
    ForgedSenders forged(2, 9);
    forged.Hellos(server->Port(), 4);
    RawChatClient ann(server->Port());
    ASSERT_TRUE(ann.Login("gal", "Ann", "apw"));
    // Polls until just one session is left instead of sleeping for a fixed time, and gives up
    // after five seconds. The steady clock keeps the limit right if the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server->SessionCount() > 1 && std::chrono::steady_clock::now() < end) ::usleep(50000);
    EXPECT_EQ(server->SessionCount(), 1u);
    // The count does not say whose session is left; an answer that Ann can read with her key shows
    // that it is hers.
    ann.Send(BuildRequest(CMD_STATE, ann.session, std::time(nullptr)));
    Bytes payload;
    EXPECT_TRUE(ann.ReceiveTask(CMD_STATE, payload)) << "the logged-in session is served";
}
