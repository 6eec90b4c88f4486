/*
 * Drives a real DirectListener over loopback sockets, with FakeGames in place of the games
 * manager, and tests the login limiter, the 6-bit text and the locator by themselves. In the
 * fixture a test fills the fake's reports and messages, a Client talks to the listener, and the
 * test then looks at the replies, the log and what the fake was given. The sessions run beside the
 * test, so shared containers are locked. DirectSlotsTest restarts the listener with another login
 * time-out to see who keeps a place when many connections compete.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/Sock.h"
#include "server/host/DirectListener.h"
#include "server/host/Locator.h"
#include "server/host/PackedBlocks.h"
#include "server/host/tests/DirectTestClient.h"

namespace fs = std::filesystem;
using namespace KORBAST_HOST;
using directtest::Client;
using directtest::DecodeSixBit;

namespace {

// A game service with fixed answers. Reports and messages are looked up in maps of file paths and
// read anew at each request, and uploads are collected for the test to inspect.
class FakeGames : public IDirectGameService {
public:
    // Guards the three containers below, which sessions use while the test runs; the login count
    // is atomic instead.
    std::mutex lock;
    std::map<std::string, std::string> reports;  // "turn/prep" -> path
    std::map<std::string, std::string> messages;
    std::vector<std::string> submitted;
    // Counts every question, also the refused ones, so a test can tell whether the listener asked
    // at all.
    std::atomic<int> logins{0};

    std::vector<SDirectGameLine> ListGames() override {
        // The last field marks a suspended game: Alpha is listed as "suspended" and Beta as
        // "normal".
        return {{"Alpha", 120.5, 40, 3, 8, "abc", true}, {"Beta", 200, 100, 5, 5, "", false}};
    }
    bool Login(const std::string& game, const std::string& race, const std::string& password) override {
        ++logins;
        // Zorgons, and the numbered races "Race1", "Race2"... with "pw".
        return game == "Alpha" && ((race == "Zorgons" && password == "secret") ||
                                   (race.rfind("Race", 0) == 0 && race.size() > 4 && password == "pw"));
    }
    bool QueryInfo(const std::string&, const std::string&, const std::string&, int& turn, int& prep) override {
        turn = 12;
        prep = 3;
        return true;
    }
    std::vector<std::string> ListMessages(const std::string&, const std::string&, const std::string&) override {
        return {"G-Zo012001.msg", "wall.txt"};
    }
    std::optional<std::string> ReportFile(const std::string&, const std::string&, const std::string&, int turn,
                                          int prep) override {
        std::lock_guard l(lock);
        const auto it = reports.find(std::to_string(turn) + "/" + std::to_string(prep));
        // No entry means no such report, while an entry with an empty file gives an empty text.
        // The listener has to keep the two apart.
        return it == reports.end() ? std::nullopt : std::optional<std::string>(Read(it->second));
    }
    std::optional<std::string> MessageFile(const std::string&, const std::string&, const std::string&,
                                           const std::string& name) override {
        std::lock_guard l(lock);
        const auto it = messages.find(name);
        return it == messages.end() ? std::nullopt : std::optional<std::string>(Read(it->second));
    }
    // A file that cannot be opened also reads as empty text.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool SubmitText(const std::string&, const std::string&, const std::string& text) override {
        std::lock_guard l(lock);
        submitted.push_back(text);
        return true;
    }
};

// Gives each test a running listener, a fake service and a folder for the files it serves.
class DirectProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("korbast_direct_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        DirectListener::Settings settings;
        // With port 0 the system picks a free port, which listener.Port() then tells.
        settings.port = 0;
        // Short, so that the silent peer's test need not wait long for its session to end.
        settings.idleTimeoutMs = 2000;
        ASSERT_TRUE(listener.Start(settings));
    }
    void TearDown() override {
        // The sessions end before the files they may still be reading are removed.
        listener.Stop();
        fs::remove_all(folder);
    }
    bool Connect(Client& c) { return c.Connect("127.0.0.1", std::to_string(listener.Port()).c_str()) >= 0; }
    std::string WriteFile(const std::string& name, const std::string& content) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    FakeGames games;
    std::vector<std::string> log;
    std::mutex logLock;
    // Declared after the service, the log and its lock, so it is destroyed before them and its
    // callback cannot meet members that are gone. The callback locks because sessions log while
    // the test runs.
    DirectListener listener{games, [this](const std::string& l) {
                                std::lock_guard lock(logLock);
                                log.push_back(l);
                            }};
    fs::path folder;
};

TEST_F(DirectProtocolTest, TheGreetingCarriesTheBannerAndTheGameList) {
    Client c;
    ASSERT_TRUE(Connect(c));
    const std::vector<std::string> lines = c.Greeting();
    // One opening line, the banner, and a line for each of the two games.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, 20), "Ferund Vorlax Server");
    // The game line as the client splits it.
    char name[64] = {}, options[64] = {}, status[64] = {};
    float size = 0;
    int planets = 0, races = 0, maxRaces = 0;
    // The widths of 63 leave room for the closing zero in the arrays of 64, and the result 7 means
    // that each field was found.
    ASSERT_EQ(std::sscanf(lines[2].c_str(), ">> %63s size:%f planets:%d races:%d/%d options:%63s status:%63s", name,
                          &size, &planets, &races, &maxRaces, options, status),
              7);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_FLOAT_EQ(size, 120.5f);
    EXPECT_EQ(planets, 40);
    EXPECT_EQ(races, 3);
    EXPECT_EQ(maxRaces, 8);
    EXPECT_STREQ(options, "abc");
    EXPECT_STREQ(status, "suspended");
    EXPECT_NE(lines[3].find("status:normal"), std::string::npos);
}

TEST_F(DirectProtocolTest, LoginThenInfoAndMessages) {
    Client c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(c.Login("Alpha", "Zorgons", "secret"));
    c.Send("info\r\n");
    const std::vector<std::string> info = c.UntilPrompt();
    ASSERT_GE(info.size(), 3u);
    EXPECT_EQ(info.front(), "*** Information ***\r\n");
    EXPECT_EQ(info.back(), "*** ----------- ***\r\n");
    int turn = -1, prep = -1;
    // Reads the numbers after the equals sign of the turn line: "12(3)" gives turn 12 and prep 3.
    // Both start at -1, so a missing line fails the checks.
    for (const std::string& l : info)
        if (l.rfind("turn", 0) == 0) std::sscanf(l.c_str() + l.find('=') + 1, " %d(%d)", &turn, &prep);
    EXPECT_EQ(turn, 12);
    EXPECT_EQ(prep, 3);
    c.Send("list messages\r\n");
    EXPECT_EQ(c.UntilPrompt(), (std::vector<std::string>{"*** Messages ***\r\n", "G-Zo012001.msg\r\n", "wall.txt\r\n",
                                                         "*** -------- ***\r\n"}));
    c.Send("quit\r\n");
    // Takes the reply to quit, so that the next read can only meet the end of the connection.
    c.Line();
    char b;
    // Zero is an orderly close; a time-out or a reset would give a negative result.
    EXPECT_EQ(c.Receive(&b, 1), 0);
}

TEST_F(DirectProtocolTest, AWrongPasswordIsRefusedAndLoggedWithoutThePassword) {
    Client c;
    ASSERT_TRUE(Connect(c));
    EXPECT_FALSE(c.Login("Alpha", "Zorgons", "guess-word"));
    std::lock_guard lock(logLock);
    bool failureLogged = false;
    for (const std::string& l : log) {
        // The refused password must appear in no line, not just in the one about the failure.
        EXPECT_EQ(l.find("guess-word"), std::string::npos);
        failureLogged = failureLogged || l.find("Direct login failed for race \"Zorgons\"") != std::string::npos;
    }
    EXPECT_TRUE(failureLogged);
}

TEST_F(DirectProtocolTest, RepeatedFailuresFromOneAddressAreRefusedForAWhile) {
    // Each guess comes over a connection of its own, so the count must belong to the address and
    // not to the session.
    for (int i = 0; i < LoginLimiter::kMaxFailures; ++i) {
        Client c;
        ASSERT_TRUE(Connect(c));
        EXPECT_FALSE(c.Login("Alpha", "Zorgons", "wrong"));
    }
    // The right password is refused next and the count must stay as it is: during the block the
    // service is not even asked.
    const int asked = games.logins;
    Client c;
    ASSERT_TRUE(Connect(c));
    EXPECT_FALSE(c.Login("Alpha", "Zorgons", "secret"));
    EXPECT_EQ(games.logins, asked);
}

// The lock-out belongs to the address and the race guessed at: a player of
// another race behind the same address logs in meanwhile.
TEST(LoginLimiterTest, TheBlockEndsAndSuccessForgets) {
    int64_t now = 1000;
    // The limiter reads the test's own clock, so the block can end without waiting.
    LoginLimiter limiter([&now] { return now; });
    for (int i = 0; i < LoginLimiter::kMaxFailures; ++i) limiter.Failed("10.0.0.1", "alpha", "Zorgons");
    struct Case {
        const char *peer, *game, *race;
        bool allowed;
    };
    // Letter case does not make another game or race, so "ALPHA" and "zorgons" are blocked too. A
    // change of address, game or race is a different key and stays open.
    const Case whileBlocked[] = {
        {"10.0.0.1", "alpha", "Zorgons", false}, {"10.0.0.1", "ALPHA", "zorgons", false},
        {"10.0.0.1", "alpha", "Humans", true},   {"10.0.0.1", "beta", "Zorgons", true},
        {"10.0.0.2", "alpha", "Zorgons", true},
    };
    for (const Case& c : whileBlocked)
        EXPECT_EQ(limiter.Allowed(c.peer, c.game, c.race), c.allowed) << c.peer << " " << c.game << " " << c.race;
    // Exactly kBlockSeconds after the failures the block is already over.
    now += LoginLimiter::kBlockSeconds;
    EXPECT_TRUE(limiter.Allowed("10.0.0.1", "alpha", "Zorgons"));
    // One failure short of the limit, a success, then one more failure. Had the success not
    // cleared the count, this would reach the limit.
    for (int i = 0; i < LoginLimiter::kMaxFailures - 1; ++i) limiter.Failed("10.0.0.3", "alpha", "Zorgons");
    limiter.Succeeded("10.0.0.3", "alpha", "Zorgons");
    limiter.Failed("10.0.0.3", "alpha", "Zorgons");
    EXPECT_TRUE(limiter.Allowed("10.0.0.3", "alpha", "Zorgons"));
}

TEST_F(DirectProtocolTest, GuessesAtOneRaceLeaveAnotherRaceOfTheSameAddressIn) {
    for (int i = 0; i < LoginLimiter::kMaxFailures; ++i) {
        Client c;
        ASSERT_TRUE(Connect(c));
        EXPECT_FALSE(c.Login("Alpha", "Humans", "guess"));
    }
    Client c;
    ASSERT_TRUE(Connect(c));
    EXPECT_TRUE(c.Login("Alpha", "Zorgons", "secret"));
}

// A burst of players (or every client reconnecting after a restart) is
// queued by the system until the listener takes it: no connection's
// opening is dropped and tried again a second later.
TEST_F(DirectProtocolTest, ABurstOfAThousandConnectionsNeedsNoRetriedHandshake) {
    // As many connections as are opened at once, and the least room the listening queue must have.
    constexpr int kBurst = 1000;
    int somaxconn = 0;
    std::ifstream("/proc/sys/net/core/somaxconn") >> somaxconn;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Both ends of each connection lie in this process, so 1000 connections need 2000 descriptors;
    // 3000 leaves a reserve. The soft limit may be raised up to the hard one.
    if (files.rlim_cur < 3 * kBurst && files.rlim_max >= 3 * kBurst) {
        files.rlim_cur = 3 * kBurst;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // The system caps a listening queue at somaxconn, so with a smaller value the listener could
    // not pass however it asks.
    if (somaxconn < kBurst || files.rlim_cur < 3 * kBurst) GTEST_SKIP() << "the system allows no such burst";

    // The listening socket's queue as the system keeps it.
    int queue = -1;
    // The listener does not hand out its socket, so the test looks through the process's own
    // descriptors for a listening IPv4 socket on its port. Descriptors that are no sockets fail
    // the first call and are skipped.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET ||
            ntohs(sa.sin_port) != listener.Port())
            continue;
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        // For a listening socket Linux reports the limit of its accept queue in this field.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0) queue = int(info.tcpi_sacked);
    }
    // Stays -1, and so fails, when the listening socket was not found.
    EXPECT_GE(queue, kBurst);

    std::vector<int> clients;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kBurst; ++i) {
        // Non-blocking, so the loop does not wait for one handshake before starting the next and
        // the connections really come as a burst.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // EINPROGRESS is the normal result here: the handshake goes on in the background.
        ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    // Every handshake ends (bounded), and none needed its opening sent twice.
    std::vector<pollfd> waiting;
    // A connecting socket becomes writable when its handshake is done.
    for (const int fd : clients) waiting.push_back({fd, POLLOUT, 0});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t open = waiting.size();
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        ::poll(waiting.data(), waiting.size(), 100);
        open = 0;
        for (pollfd& p : waiting) {
            // Descriptor 5 turns into -6 and 0 into -1, so each one becomes negative. An error
            // also sets revents and counts as ended.
            if (p.revents) p.fd = -p.fd - 1;  // done: poll skips negative descriptors
            if (p.fd >= 0) ++open;
            p.revents = 0;
        }
    }
    EXPECT_EQ(open, 0u);
    int retried = 0;
    for (const int fd : clients) {
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        // A dropped opening is sent again by the system and shows in this count, even if the
        // connection came about in the end.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 && info.tcpi_total_retrans > 0) ++retried;
        ::close(fd);
    }
    EXPECT_EQ(retried, 0) << "connections whose opening was dropped and sent again";
}

TEST_F(DirectProtocolTest, AReportComesInPackedBlocksWholeAndAMissingOneAsThePromptAlone) {
    std::string report;
    // At least 99538 bytes: three full blocks of 32768 and a shorter fourth, so both the joining
    // of blocks and the last partial one are tested.
    for (int i = 0; report.size() < 3 * kPlainBlock + 1234; ++i)
        report += "Planet " + std::to_string(i) + "  123.45  678.90  Zorgons\r\n";
    // "report 7" without a second number asks the service for prep -1, hence this key.
    games.reports["7/-1"] = WriteFile("r7.rep", report);
    // An existing but empty report, to be told apart from a missing one below.
    games.reports["7/2"] = WriteFile("r7p2.rep", "");
    games.messages["wall.txt"] = WriteFile("wall.txt", "Hello all\r\n");
    Client c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(c.Login("Alpha", "Zorgons", "secret"));
    std::string header;
    const std::optional<std::string> got = c.Download("report 7", &header);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, report);
    char game[256], user[256];
    int turn = 0, prep = 0;
    unsigned long size = 0;
    // Reading starts one character into the header line, and the result 5 means that every field
    // was found.
    ASSERT_EQ(std::sscanf(header.c_str() + 1, "** Report:%255s User:%255s Turn:%d Preparsing:%d Size:%lu ***", game,
                          user, &turn, &prep, &size),
              5);
    EXPECT_STREQ(game, "Alpha");
    EXPECT_STREQ(user, "Zorgons");
    EXPECT_EQ(turn, 7);
    // The header names the size of the plain text, not of the packed one.
    EXPECT_EQ(size, report.size());

    const std::optional<std::string> empty = c.Download("report 7 2", &header);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // A missing report brings only the prompt, which Download gives back as no value; the empty
    // report above came with a header and had a value.
    EXPECT_FALSE(c.Download("report 8", &header).has_value());
    const std::optional<std::string> wall = c.Download("read wall.txt", &header);
    ASSERT_TRUE(wall.has_value());
    EXPECT_EQ(*wall, "Hello all\r\n");
    EXPECT_NE(header.find("File:wall.txt ***"), std::string::npos);
    EXPECT_FALSE(c.Download("read ../etc/passwd", &header).has_value());
}

TEST_F(DirectProtocolTest, AnUploadIsAnsweredLineByLineAndEndsAfterEndAndAnEmptyLine) {
    Client c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(c.Login("Alpha", "Zorgons", "secret"));
    c.Send("order\r\n");
    // The order command has a reply of its own, which is taken before the lines of the text are
    // sent.
    c.Line();
    // The text ends with the empty line after "#end". That line is answered like the others, and
    // then the prompt returns.
    const char* lines[] = {"#order Alpha secret turn 12", "S 1 Mars", "#end", ""};
    for (const char* l : lines) {
        c.Send(std::string(l) + "\r\n");
        EXPECT_FALSE(c.Line().empty());
    }
    EXPECT_EQ(c.Bytes(1), ":");
    std::lock_guard lock(games.lock);
    ASSERT_EQ(games.submitted.size(), 1u);
    // The lines reach the service joined by CR LF, without the empty one that closed the upload.
    EXPECT_EQ(games.submitted[0], "#order Alpha secret turn 12\r\nS 1 Mars\r\n#end\r\n");
}

TEST_F(DirectProtocolTest, AnOverlongLineOrASilentPeerEndsTheSession) {
    Client c;
    ASSERT_TRUE(Connect(c));
    c.Greeting();
    c.Send(std::string(5000, 'x') + "\r\n");
    c.SetTimeout(5000);
    std::string rest;
    char b[64];
    int n;
    while ((n = c.Receive(b, sizeof b)) > 0) rest.append(b, n);
    // Had the long line been taken as a game name, the prompt for the player would have followed.
    EXPECT_EQ(rest.find("player:"), std::string::npos);

    Client silent;
    ASSERT_TRUE(Connect(silent));
    silent.Greeting();
    // Longer than the six seconds allowed below, so if the server never closes, the client's own
    // time-out comes too late to pass for it.
    silent.SetTimeout(8000);
    const auto start = std::chrono::steady_clock::now();
    while (silent.Receive(b, sizeof b) > 0) {
    }
    // The server's idle limit in this fixture is two seconds; the rest is room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(DirectProtocolTest, NumbersOutOfRangeInAReportCommandNameNoReport) {
    // Turn 0 exists here, so a number that wrapped round to 0 would bring this report instead of
    // the refusal.
    games.reports["0/-1"] = WriteFile("r0.rep", "turn zero\r\n");
    games.reports["7/-1"] = WriteFile("r7.rep", "turn seven\r\n");
    Client c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(c.Login("Alpha", "Zorgons", "secret"));
    // 4294967296 and 4294967303 wrap round to 0 and 7 in 32 bits.
    for (const char* command :
         {"report 4294967296", "report 4294967303", "report 18446744073709551616", "report 1000001", "report -1",
          "report +7", "report 7x", "report 0x7", "report 7 -2", "report 7 4294967298", "report 7 2 3"}) {
        c.Send(std::string(command) + "\r\n");
        EXPECT_EQ(c.Line(), "No such turn.\r\n") << command;
        EXPECT_EQ(c.Bytes(1), ":") << command;
    }
    std::string header;
    // After all the refusals the session still serves a proper request.
    const std::optional<std::string> seven = c.Download("report 7", &header);
    ASSERT_TRUE(seven.has_value());
    EXPECT_EQ(*seven, "turn seven\r\n");
}

TEST_F(DirectProtocolTest, NamesFromAnAnonymousPeerReachTheLogEscaped) {
    Client c;
    ASSERT_TRUE(Connect(c));
    // Puts an escape character, bytes above ASCII, a delete character, a quote and a backslash
    // into the names, each of which could garble or forge a log line.
    EXPECT_FALSE(c.Login("Al\x1b[2Jpha\xff\"", "Zor\\gons\x7f\xe9", "secret"));
    std::lock_guard lock(logLock);
    std::string failure;
    for (const std::string& line : log)
        if (line.find("login failed") != std::string::npos) failure = line;
    ASSERT_FALSE(failure.empty());
    // Unprintable bytes become \x and two capital hex digits, while a quote or backslash gets a
    // backslash before it, so the quoted names still end where they seem to.
    EXPECT_NE(failure.find("race \"Zor\\\\gons\\x7F\\xE9\" in game \"Al\\x1B[2Jpha\\xFF\\\"\""), std::string::npos)
        << failure;
    // The last character of the message is left out; all before it must be printable ASCII.
    for (const char c : failure.substr(0, failure.size() - 1))
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c)) << " in " << failure;
}

// A listener of its own, with the limits the test names.
class DirectSlotsTest : public DirectProtocolTest {
protected:
    // Stops the listener and starts it with fresh settings, so the fixture's short idle time-out
    // no longer holds. The port may be a new one; callers have to ask Port() again.
    bool Restart(int loginTimeoutMs) {
        listener.Stop();
        DirectListener::Settings settings;
        settings.port = 0;
        settings.loginTimeoutMs = loginTimeoutMs;
        return listener.Start(settings);
    }
    // A connection that says nothing at all.
    int Silent() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(listener.Port());
        ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        // Gives -1 on failure with nothing left open; otherwise the caller has to close the
        // descriptor.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
};

TEST_F(DirectSlotsTest, ThirtyTwoSilentConnectionsDoNotKeepALoginOut) {
    // A login time-out of ten seconds is longer than the login below may take, so the silent
    // connections cannot free their places simply by running out of time.
    ASSERT_TRUE(Restart(10000));
    std::vector<int> silent;
    for (int i = 0; i < 32; ++i) silent.push_back(Silent());
    for (const int fd : silent) ASSERT_GE(fd, 0);
    // Every one of them is accepted before the login comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    Client c;
    c.SetTimeout(5000);
    ASSERT_TRUE(Connect(c));
    EXPECT_TRUE(c.Login("Alpha", "Zorgons", "secret"));
    // The login must get in before the time-out of the silent ones could have helped it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A peer on another address is not held up by them either, and a
    // logged-in session is never pushed out: 32 more silent ones leave it be.
    for (int i = 0; i < 32; ++i) silent.push_back(Silent());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The session was idle while 32 more connections came, and it must still answer.
    c.Send("info\r\n");
    EXPECT_EQ(c.Line(), "*** Information ***\r\n");
    for (const int fd : silent)
        if (fd >= 0) ::close(fd);
}

TEST_F(DirectSlotsTest, AConnectionThatDoesNotLogInInTimeIsClosedEvenWhenItTrickles) {
    ASSERT_TRUE(Restart(600));
    const int fd = Silent();
    ASSERT_GE(fd, 0);
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    // One byte now and then, never a whole line: the time-out still comes.
    for (int i = 0; i < 40 && !closed; ++i) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) closed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char b[512];
        for (;;) {
            // Reads away what the server sent without waiting. Zero or a real error means closed,
            // while EAGAIN only means that nothing has come.
            const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            if (n <= 0) break;
        }
    }
    ::close(fd);
    EXPECT_TRUE(closed);
    // A byte goes out about every 100 ms, so a limit on silence alone would be renewed each time.
    // Only one that runs from the opening closes this connection after about 600 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Connections opened at a steady rate from the given loopback addresses,
// each saying nothing at all, until the flood is stopped. The flood's own
// end of a connection is closed after a while, as a real one would be.
class SilentFlood {
public:
    SilentFlood(uint16_t port, std::vector<std::string> from, int perSecond)
        : m_thread([this, port, from = std::move(from), perSecond] { Run(port, from, perSecond); }) {}
    ~SilentFlood() { Stop(); }
    // May be called twice, by the test and again by the destructor: the thread is joined only
    // once.
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    int Opened() const { return m_opened; }

private:
    void Run(uint16_t port, const std::vector<std::string>& from, int perSecond) {
        // In order of opening, so the oldest connection is at the front and the clean-up below can
        // stop at the first young one.
        std::deque<std::pair<std::chrono::steady_clock::time_point, int>> open;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; !m_stop; ++n) {
            // Each opening is due at a time counted from the start, for example every 50 ms at 20
            // a second, so one slow step does not lower the rate.
            std::this_thread::sleep_until(start + n * std::chrono::microseconds(1000000 / perSecond));
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from[size_t(n) % from.size()].c_str(), &local.sin_addr);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                ++m_opened;
                open.emplace_back(std::chrono::steady_clock::now(), fd);
            } else {
                ::close(fd);
            }
            // Held for two seconds, so at 150 a second about 300 are open at once.
            while (!open.empty() && std::chrono::steady_clock::now() - open.front().first > std::chrono::seconds(2)) {
                ::close(open.front().second);
                open.pop_front();
            }
        }
        for (const auto& [when, fd] : open) ::close(fd);
    }

    // Declared before the thread so that both atomics are ready when it starts running.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::thread m_thread;
};

// A player whose client takes its time: it answers the first prompt at once,
// then waits `pause` before each further answer (a slow link, a busy machine).
// Connects the client to the listener from a loopback address of its own.
bool ConnectFrom(Client& c, uint16_t port, const std::string& from) {
    c.SetTimeout(5000);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Binding sets the address the listener counts this client under. On failure the socket is
    // closed here and the client gets nothing.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return false;
    }
    c.Attach(fd);
    return true;
}

// Walks through the login by hand with a pause before the race and the password. True means that
// the session also answered a command afterwards. A refusal, if asked for, holds the line the
// server gave.
bool SlowLogin(uint16_t port, const std::string& from, const std::string& race, const std::string& password,
               std::chrono::milliseconds pause, std::string* refusal = nullptr) {
    Client c;
    if (!ConnectFrom(c, port, from)) return false;
    const std::vector<std::string> greeting = c.Greeting();
    // A server that turns the connection away sends its reason in place of the greeting. After a
    // successful login this still holds the first greeting line.
    if (refusal && !greeting.empty()) *refusal = greeting.front();
    if (greeting.size() < 2) return false;
    c.Send("Alpha\r\n");
    c.Line();
    std::this_thread::sleep_for(pause);
    // If the server closed the connection during the pause, the prompt is not there and the login
    // counts as kept out.
    if (c.Bytes(7) != "player:") return false;
    c.Send(race + "\r\n");
    c.Line();
    std::this_thread::sleep_for(pause);
    if (c.Bytes(9) != "password:") return false;
    c.Send(password + "\r\n");
    c.Line();
    const std::string prompt = c.Bytes(1);
    // One character was read to look for the prompt. When it is something else it is the first
    // letter of the refusal, so the rest of the line is added to it.
    if (prompt != ":") {
        if (refusal) *refusal = prompt + c.Line();
        return false;
    }
    // A prompt alone could come just before the session is pushed out; an answer shows that it
    // still lives.
    c.Send("info\r\n");
    return c.Line() == "*** Information ***\r\n";
}

// Floods of silent connections, from the player's own address (another
// machine behind the same router) or from many, never keep out a player who
// is logging in, even one who needs a third of a second for it.
TEST_F(DirectSlotsTest, SilentFloodsKeepNoSlowLoginOut) {
    std::vector<std::string> many;
    for (int i = 10; i < 60; ++i) many.push_back("127.0.0." + std::to_string(i));
    const struct {
        const char* name;
        std::vector<std::string> from;
        int perSecond;
        const char* player;
    } cases[] = {
        {"20 a second from the player's address", {"127.0.0.2"}, 20, "127.0.0.2"},
        {"150 a second from 50 addresses", many, 150, "127.0.0.3"},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty listener.
        ASSERT_TRUE(Restart(10000));
        SilentFlood flood(listener.Port(), c.from, c.perSecond);
        // The flood fills the slots first.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Each login takes at least 300 ms because of its two pauses, and meanwhile the flood
        // keeps coming.
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_TRUE(SlowLogin(listener.Port(), c.player, "Zorgons", "secret", std::chrono::milliseconds(150)))
                << c.name << ", attempt " << attempt;
        flood.Stop();
        // The flood ran for at least 1.5 seconds, so more than one second's worth must have
        // connected; otherwise the logins were never put to the test.
        EXPECT_GT(flood.Opened(), c.perSecond) << c.name;
    }
}

// One race with its password may not hold every slot with idle sessions,
// and neither may one address with many races.
TEST_F(DirectSlotsTest, WhatOneRaceAndOneAddressHoldIsBounded) {
    ASSERT_TRUE(Restart(10000));
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 40; ++i) {
        auto c = std::make_unique<Client>();
        c->SetTimeout(5000);
        ASSERT_TRUE(Connect(*c));
        // Each further login of the same race has to succeed: the newest one gets in and older
        // ones give way.
        ASSERT_TRUE(c->Login("Alpha", "Zorgons", "secret")) << "login " << i << " of the same race";
        idle.push_back(std::move(c));
    }
    // Another race gets in, and the race's newest session still works.
    EXPECT_TRUE(SlowLogin(listener.Port(), "127.0.0.2", "Race1", "pw", std::chrono::milliseconds(0)));
    idle.back()->Send("info\r\n");
    EXPECT_EQ(idle.back()->Line(), "*** Information ***\r\n");
    // Its oldest ones were closed to make room.
    char b;
    // Zero or negative: the connection may end in order or by a reset.
    EXPECT_LE(idle.front()->Receive(&b, 1), 0);

    // Many races from one address: that address is told so, others still get in.
    std::vector<std::unique_ptr<Client>> sameAddress;
    // The listener was restarted with the same default, so this is the limit it applies.
    const int share = DirectListener::Settings().maxLoggedInPerAddress;
    for (int i = 0; i < share; ++i) {
        auto c = std::make_unique<Client>();
        ASSERT_TRUE(ConnectFrom(*c, listener.Port(), "127.0.0.5"));
        // Every login uses a different race, so it is the address's share that fills up and not
        // that of a race.
        ASSERT_TRUE(c->Login("Alpha", "Race" + std::to_string(100 + i), "pw")) << i;
        sameAddress.push_back(std::move(c));
    }
    std::string refusal;
    EXPECT_FALSE(SlowLogin(listener.Port(), "127.0.0.5", "Race200", "pw", std::chrono::milliseconds(0), &refusal));
    // The next login from the full address must be refused with a reason and not just dropped.
    EXPECT_EQ(refusal.rfind("Too many connections", 0), 0u) << refusal;
    EXPECT_TRUE(SlowLogin(listener.Port(), "127.0.0.4", "Race300", "pw", std::chrono::milliseconds(0)));
}

// The owner's program reaches its own server through the local socket when
// a stranger holds the TCP port, and never talks to the stranger.
TEST_F(DirectSlotsTest, ThePortHeldByAStrangerLeavesTheOwnersWayInThroughTheLocalSocket) {
    const int stranger = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    ASSERT_EQ(::bind(stranger, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(stranger, 16), 0);
    socklen_t length = sizeof sa;
    ::getsockname(stranger, reinterpret_cast<sockaddr*>(&sa), &length);
    const uint16_t port = ntohs(sa.sin_port);
    // A listening socket becomes readable when a connection waits in its queue. The stranger never
    // accepts, so one that arrived stays visible at each later check.
    auto strangerHeardFromUs = [&](int waitMs = 0) {
        pollfd p{stranger, POLLIN, 0};
        return ::poll(&p, 1, waitMs) > 0;
    };

    // A root deeper than a local socket's address can name is reached all the same.
    const fs::path root = folder / std::string(120, 'r');
    fs::create_directories(root / ".host");
    fs::permissions(root / ".host", fs::perms::owner_all);
    listener.Stop();
    DirectListener::Settings settings;
    settings.port = port;
    settings.localPath = net::DirectSocketPath(root.string());
    ASSERT_GT(settings.localPath.size(), sizeof(sockaddr_un::sun_path));
    // Start reports the failure of the TCP port, yet the local socket is open all the same, so its
    // result alone does not say that nothing is listening.
    EXPECT_FALSE(listener.Start(settings)) << "the TCP port is taken";
    EXPECT_EQ(listener.Port(), 0);
    ASSERT_TRUE(listener.LocalListening());
    EXPECT_EQ(fs::status(settings.localPath).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // From here on, connections of this process to that port on the local machine go to the local
    // socket instead.
    net::LocalRoutes::Set(port, settings.localPath);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Client c;
        ASSERT_GE(c.Connect(host, std::to_string(port).c_str()), 0) << host;
        EXPECT_TRUE(c.Login("Alpha", "Zorgons", "secret")) << host;
    }
    // The owner's many games share no address limit with strangers.
    std::vector<std::unique_ptr<Client>> own;
    // One login more than an address may hold over TCP; through the local socket all of them must
    // succeed.
    for (int i = 0; i <= DirectListener::Settings().maxLoggedInPerAddress; ++i) {
        own.push_back(std::make_unique<Client>());
        ASSERT_GE(own.back()->Connect("127.0.0.1", std::to_string(port).c_str()), 0);
        EXPECT_TRUE(own.back()->Login("Alpha", "Race" + std::to_string(i + 1), "pw")) << i;
    }
    own.clear();
    EXPECT_FALSE(strangerHeardFromUs());
    // With the server down the connection fails rather than reach the stranger.
    listener.Stop();
    EXPECT_FALSE(fs::exists(settings.localPath));
    Client late;
    // The route is still set but its socket file is gone: the connection has to fail and must not
    // fall back to the TCP port.
    EXPECT_LT(late.Connect("127.0.0.1", std::to_string(port).c_str()), 0);
    EXPECT_FALSE(strangerHeardFromUs());
    // Without the route the port is an ordinary TCP port again.
    net::LocalRoutes::Set(port, "");
    Client plain;
    EXPECT_GE(plain.Connect("127.0.0.1", std::to_string(port).c_str()), 0);
    // Also shows that the check itself works: the same function that stayed false until now does
    // notice a connection.
    EXPECT_TRUE(strangerHeardFromUs(2000));
    ::close(stranger);
}

TEST_F(DirectProtocolTest, StopEndsOpenSessions) {
    Client c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(c.Login("Alpha", "Zorgons", "secret"));
    EXPECT_EQ(listener.ActiveSessions(), 1);
    listener.Stop();
    // The count is already zero when Stop returns, so no session outlives the call.
    EXPECT_EQ(listener.ActiveSessions(), 0);
    char b;
    EXPECT_LE(c.Receive(&b, 1), 0);
}

TEST(PackedBlocksTest, SixBitTextRoundTripsAndPadsTheLastGroup) {
    // The length is given because the text starts with a zero byte. Six bytes make two full
    // groups, so eight characters come out.
    const std::string bytes("\x00\x01\xff\x80 z", 6);
    const std::string text = EncodeSixBit(bytes);
    EXPECT_EQ(text.size(), 8u);
    for (const char c : text) {
        EXPECT_GE(c, 32);
        EXPECT_LE(c, 95);
    }
    // The decoder is told the byte count, since padding cannot be told from real zero bits in the
    // text.
    EXPECT_EQ(DecodeSixBit(text, bytes.size()), bytes);
    // One byte still fills a group of four: the value 1 becomes character 33, "!", and the three
    // zero values become spaces.
    EXPECT_EQ(EncodeSixBit("\x01"), std::string("!   "));
}

TEST(LocatorTest, ProbesAreReadWithBounds) {
    // A probe needs the exact first line and a port that fits into 16 bits, so 70000 is refused.
    // The line end after the number may be missing; whatever does not fit gives -1.
    const std::pair<std::string, int> cases[] = {
        {"ZELKTransport1.00\nWPB 4000", 4000},
        {"ZELKTransport1.00\nWPB 4000\n", 4000},
        {"ZELKTransport1.00\nWPB 70000", -1},
        {"ZELKTransport1.00\nWPB x", -1},
        {"ZELKTransport1.00\nWPB ", -1},
        {"ZELKTransport2.00\nWPB 4000", -1},
        {"hello", -1},
    };
    for (const auto& [probe, port] : cases)
        EXPECT_EQ(Locator::ParseProbe(probe.data(), static_cast<int>(probe.size())), port) << probe;
}

TEST(LocatorTest, AnswersAProbeAtThePortItNames) {
    // The port announced in the answer, not the one the locator itself listens on.
    Locator locator(3777);
    ASSERT_TRUE(locator.Bind(24666, htonl(INADDR_LOOPBACK)));
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    // Binds to a port of the system's choice, which is then read back and named in the probe.
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own);
    socklen_t length = sizeof own;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
    const std::string probe = "ZELKTransport1.00\nWPB " + std::to_string(ntohs(own.sin_port));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(locator.Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    char answer[256] = {};
    // One byte less than the array, so the text stays closed by a zero for the scan below.
    ASSERT_GT(::recv(fd, answer, sizeof answer - 1, 0), 0);
    ::close(fd);
    float version = 0, serverVersion = 0;
    int port = 0;
    // The words skipped with %*s are not counted, so 3 stands for the two versions and the port.
    ASSERT_EQ(std::sscanf(answer, "%*s ZANDO version %f - Ferund Vorlax %*s %f\n\n%d", &version, &serverVersion, &port),
              3);
    EXPECT_EQ(port, 3777);
}

}  // namespace
