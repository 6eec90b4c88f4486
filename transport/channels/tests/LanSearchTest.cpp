// LAN discovery: the probe and answer texts, the finder against a locator
// on loopback (no traffic leaves the machine), and the search thread that
// lists the games of the servers that answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "FakeDirectServer.h"
#include "Helpers.h"
#include "platform/net/tests/RealServers.h"
#include "transport/channels/ServerFinder.h"

namespace {

using namespace testing_channels;

// The result is in network byte order, as in_addr holds it. Text that is no address leaves the
// zero it started with.
uint32_t Ip(const char* text) {
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

TEST(ServerFinder, ProbeAndAnswerTexts) {
    EXPECT_EQ(CServerFinder::ProbeText(3667), "ZELKTransport1.00\nWPB 3667");
    // Accepted answers may differ in name and version numbers. Refused are the ports 0 and 70000,
    // which lie outside 1 to 65535, an answer naming another server, the probe's own text and an
    // empty datagram.
    struct Case {
        std::string text;
        int port;  // -1: ignored
    } cases[] = {
        {"Vorlax ZANDO version 1.00 - Ferund Vorlax Server 1.00\n\n4000", 4000},
        {"X ZANDO version 2.5 - Ferund Vorlax Y 3\n\n3666", 3666},
        {"Vorlax ZANDO version 1.00 - Ferund Vorlax Server 1.00\n\n0", -1},
        {"Vorlax ZANDO version 1.00 - Ferund Vorlax Server 1.00\n\n70000", -1},
        {"Vorlax ZANDO version 1.00 - Other Server 1.00\n\n4000", -1},
        {"ZELKTransport1.00\nWPB 3667", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        int port = -1;
        const bool ok = CServerFinder::ParseAnswer(c.text.data(), int(c.text.size()), port);
        EXPECT_EQ(ok ? port : -1, c.port) << c.text;
    }
    // Not terminated: the reading stays within the datagram.
    const std::string cut = "Vorlax ZANDO version 1.00 - Ferund Vorlax Server 1.00\n\n4000";
    int port = -1;
    // The length given stops two characters short, so "4000" must read as 40. The missing zeros
    // still follow in memory, and a parser that ran past the length would return 4000.
    EXPECT_TRUE(CServerFinder::ParseAnswer(cut.data(), int(cut.size()) - 2, port));
    EXPECT_EQ(port, 40);
}

TEST(ServerFinder, SubnetBroadcastAddress) {
    EXPECT_EQ(BroadcastAddress({Ip("192.168.1.20"), Ip("255.255.255.0")}), Ip("192.168.1.255"));
    EXPECT_EQ(BroadcastAddress({Ip("10.1.2.3"), Ip("255.0.0.0")}), Ip("10.255.255.255"));
    for (const S_LOCAL_INTERFACE& e : GetLocalInterfaces()) EXPECT_NE(e.Address, Ip("127.0.0.1"));
}

// A locator on loopback: answers each probe at the port the probe names.
class FakeLocator {
public:
    // The port in the address is left at zero, so the system picks a free one and getsockname
    // reads it back. The thread starts last, when the socket is bound and port is filled in.
    explicit FakeLocator(int answerPort) : m_answerPort(answerPort) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { Loop(); });
    }
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // socket closed that the loop was using.
    ~FakeLocator() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port = 0;
    std::atomic<int> probes{0};
    // Filled before the answer goes out, so a test that has waited for the answer finds the probe
    // here.
    std::string lastProbe;

private:
    void Loop() {
        char buffer[1500];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 50 ms limit brings the loop back to m_stop even when no probe comes, so the
            // destructor does not hang.
            if (::poll(&p, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            lastProbe.assign(buffer, size_t(n));
            int answerTo = 0;
            // A datagram that is not a probe is neither counted nor answered.
            if (std::sscanf(lastProbe.c_str(), "ZELKTransport1.00\nWPB %d", &answerTo) != 1) continue;
            ++probes;
            const std::string answer =
                "Vorlax ZANDO version 1.00 - Ferund Vorlax Server 1.00\n\n" + std::to_string(m_answerPort);
            // The answer goes to the sender's address but to the port written in the probe, which
            // need not be the one it was sent from.
            from.sin_port = htons(uint16_t(answerTo));
            ::sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
    }
    int m_answerPort;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ServerFinder, FindsALocatorOnLoopbackAndNamesItsTcpPort) {
    // 4000 is merely the number the locator announces; this test makes no connection to it.
    FakeLocator locator(4000);
    CServerFinder finder;
    finder.SetFirstPort(realservers::FreePort());
    finder.SetProbeTargets({Ip("127.0.0.1")}, locator.port);
    ASSERT_TRUE(finder.Bind());
    finder.SendProbes();
    ASSERT_TRUE(finder.FoundEvent().Wait(5000));
    // The probe must name the port the finder really bound, which can be higher than the first one
    // it was told to try.
    EXPECT_EQ(locator.lastProbe, CServerFinder::ProbeText(finder.Port()));
    const auto found = finder.TakeFound();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Port, 4000);
    EXPECT_EQ(found[0].ProxyMode, 0);
    EXPECT_EQ(found[0].Timeout, 3);
    EXPECT_FALSE(found[0].Server.isEmpty());
    // Taking the list empties it, so a server is not reported again by the next call.
    EXPECT_TRUE(finder.TakeFound().empty());
}

TEST(ServerFinder, BindTakesTheNextFreePort) {
    CServerFinder first, second;
    const uint16_t port = realservers::FreePort();
    first.SetFirstPort(port);
    second.SetFirstPort(port);
    ASSERT_TRUE(first.Bind());
    ASSERT_TRUE(second.Bind());
    EXPECT_EQ(first.Port(), port);
    // Greater, not exactly one more, because the port right after the first may be in use as well.
    EXPECT_GT(second.Port(), port);
}

class LanSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
    }
    void TearDown() override {
        // The search is ended before the transport it belongs to is shut down. The interval is set
        // through a static function and would otherwise carry over into later tests, so it is put
        // back to one minute.
        CTransport::EndSearchForNewGames();
        t->Shutdown();
        CTransport::SetProbeIntervalMs(60000);
    }
    void UseLocators(std::vector<uint16_t> locatorPorts) {
        // The channels are copied and changed in one place, so everything but the finder stays as
        // registered. The lambda holds its own copy of the ports because it can run after this
        // function has returned.
        CTransportChannels channels = t->Channels();
        channels.finder = [locatorPorts]() -> std::unique_ptr<IServerFinder> {
            // Each locator stands for one machine: the finder probes them one by one.
            struct Finder : CServerFinder {
                std::vector<uint16_t> ports;
                void SendProbes() override {
                    for (uint16_t p : ports) {
                        // The targets are replaced before each send, so one round sends one probe
                        // to each locator port in turn.
                        SetProbeTargets({htonl(INADDR_LOOPBACK)}, p);
                        CServerFinder::SendProbes();
                    }
                }
            };
            auto f = std::make_unique<Finder>();
            f->ports = locatorPorts;
            f->SetFirstPort(realservers::FreePort());
            return f;
        };
        t->SetChannels(channels);
    }
    QTemporaryDir store;
    Sink sink;
    CTransport* t = nullptr;
};

TEST_F(LanSearchTest, ListsTheGamesOfTheServersThatAnswerAndADeadOneHidesNoOther) {
    FakeDirectServer server;
    server.gameLines = {">> Alpha size:100 planets:10 races:2/4 options:- status:normal"};
    FakeLocator dead(realservers::FreePort());  // points at a port nobody listens on
    FakeLocator live(server.port);
    UseLocators({dead.port, live.port});
    std::mutex m;
    std::vector<S_GAME_DESCRIPTION> games;
    std::condition_variable cv;
    CTransport::BeginSearchForNewGames([&](const std::vector<S_GAME_DESCRIPTION>& list) {
        std::lock_guard lock(m);
        // Lists are appended, not assigned, so the games of one server do not wipe out those of
        // another.
        games.insert(games.end(), list.begin(), list.end());
        cv.notify_all();
    });
    // While a search is running, a second start must be ignored; the test fails if this callback
    // is ever called.
    CTransport::BeginSearchForNewGames([](const auto&) { ADD_FAILURE() << "a second search started"; });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !games.empty(); }));
    EXPECT_EQ(games[0].Name, QStringLiteral("Alpha"));
    // The game carries the TCP port that the live locator announced, not the UDP port that was
    // probed.
    EXPECT_EQ(games[0].Port, server.port);
}

TEST_F(LanSearchTest, ProbesAtStartAndEveryIntervalAndEndsAtOnce) {
    FakeLocator silent(0);  // answers with an invalid port: ignored
    UseLocators({silent.port});
    CTransport::SetProbeIntervalMs(200);
    bool called = false;
    CTransport::BeginSearchForNewGames([&](const auto&) { called = true; });
    // With a probe at the start and one every 200 ms, about four fit into 700 ms: at 0, 200, 400
    // and 600. The test asks for three, which leaves room for a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto start = std::chrono::steady_clock::now();
    CTransport::EndSearchForNewGames();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_GE(silent.probes.load(), 3);
    EXPECT_FALSE(called);
    CTransport::EndSearchForNewGames();  // nothing running: returns at once
}

}  // namespace
