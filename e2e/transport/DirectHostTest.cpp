// The transport's direct client, receiver and LAN finder against the
// project's own server host over 127.0.0.1, straight and through a real
// SOCKS5 proxy (microsocks) started here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "transport/channels/Channels.h"
#include "transport/channels/DirectClient.h"
#include "transport/channels/DirectClientContainer.h"
#include "transport/channels/ServerFinder.h"
#include "transport/core/Transport.h"

namespace {

namespace fs = std::filesystem;
using namespace KORBAST_HOST;

// Starts a real server host on a small saved game and drives the transport against it: direct
// commands, a SOCKS5 proxy, the background receiver and LAN search. The transport reports through
// Sink, which stores each notification under a lock, so tests can wait for a log text and then
// count the files and mails delivered. The fixture writes the game and race files, starts the
// host, then initialises the transport singleton with the sink. The last test builds the same
// setup by hand, because its host must start inside a separate network namespace.
class Sink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m);
        items.emplace_back(code, bytes);
        cv.notify_all();
    }
    std::vector<QByteArray> Of(uint32_t code) {
        std::lock_guard lock(m);
        std::vector<QByteArray> out;
        for (auto& [c, b] : items)
            if (c == code) out.push_back(b);
        return out;
    }
    // Counts matches among all stored items, so a line that came before the call is not missed. It
    // succeeds once there are more than `before` of them: with 1, the second match is needed.
    // After 20 seconds without it the result is false.
    bool WaitForLog(const char* text, int before = 0) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] {
            int n = 0;
            for (auto& [c, b] : items) n += c == CD_TRANSPORT_LOG && b.contains(text);
            return n > before;
        });
    }
    int LogCount(const char* text) {
        std::lock_guard lock(m);
        int n = 0;
        for (auto& [c, b] : items) n += c == CD_TRANSPORT_LOG && b.contains(text);
        return n;
    }
    // Guards items; the condition variable waits on it too.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, QByteArray>> items;
};

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

using realservers::Microsocks;

class DirectHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(managertest::SaveSmallGame(tmp.Str() + "/root", "alpha", 2, 7));
        const fs::path race = tmp.Path() / "root" / "alpha" / "0";
        fs::create_directories(race);
        // Builds a report of about 99 KB, so the later comparison covers a long transfer and not
        // just one small block.
        for (int i = 0; i < 3000; ++i)
            report += "Planet P" + std::to_string(i) + " 10.00 20.00 (" + std::to_string(i * 7) + ")\r\n";
        // Binary mode keeps the CRLF line ends as written, which the byte-for-byte comparison with
        // the received file relies on.
        std::ofstream(race / "race0007.rep", std::ios::binary) << report;
        std::ofstream(race / "info007000.prv", std::ios::binary) << "A private message\r\n";
        config.root = tmp.Str() + "/root";
        config.chat = false;  // tests running beside this one may hold the chat port
        config.listenPort = static_cast<uint16_t>(realservers::FreePort());
        config.locatorPort = static_cast<uint16_t>(realservers::FreePort());
        config.smtp.port = 1;
        config.smtp.timeoutMs = 500;
        // The race files are already in place when the host starts, and Direct() can give a port
        // only after this.
        host = std::make_unique<KorbastHost>(config);
        std::string why;
        ASSERT_TRUE(host->Start(why)) << why;

        t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
    }
    void TearDown() override {
        // The transport stops first, while the host is still up. Received reports are real files
        // outside this fixture's own cleanup, so each path announced to the sink is deleted here.
        t->Shutdown();
        for (const QByteArray& path : sink.Of(CD_OPEN_FILE)) QFile::remove(QString::fromUtf8(path));
        if (host) host->Stop();
    }
    S_TRANSPORT_DIRECT Direct() const {
        S_TRANSPORT_DIRECT d;
        d.Server = QStringLiteral("127.0.0.1");
        d.Port = host->DirectPort();
        return d;
    }
    // The password has to match the one in the saved game; the wrong-password case below shows
    // Login refusing another.
    S_TRANSPORT_RACE_INFORMATION Race() const {
        return S_TRANSPORT_RACE_INFORMATION(QStringLiteral("race0"), QStringLiteral("race0_pw"), 7);
    }

    managertest::TempFolder tmp;
    HostConfig config;
    std::unique_ptr<KorbastHost> host;
    std::string report;
    QTemporaryDir store;
    Sink sink;
    CTransport* t = nullptr;
};

TEST_F(DirectHostTest, TheClientSpeaksEveryCommandWithTheHost) {
    std::vector<S_GAME_DESCRIPTION> games;
    ASSERT_TRUE(CTransport::QueryGameInfo(Direct(), games));
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].Name, QStringLiteral("alpha"));
    EXPECT_EQ(games[0].Planets, 2);
    EXPECT_EQ(games[0].RacesTotal, 2);
    EXPECT_EQ(games[0].StatusNormal, 1);

    CDirectClient c(Race(), QStringLiteral("alpha"), Direct());
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(c.Login());
    int turn = -1, prep = -1;
    ASSERT_TRUE(c.QueryInfo(turn, prep));
    EXPECT_EQ(turn, 7);
    EXPECT_EQ(prep, -1);
    QStringList names;
    ASSERT_TRUE(c.ListMessages(names));
    EXPECT_EQ(names, QStringList{QStringLiteral("info007000.prv")});
    EXPECT_EQ(c.GetReport(7, -1), CDirectClient::Received);
    // No file was written for turn 6. The answer is a plain refusal that leaves the connection
    // usable, as the next read on the same client shows.
    EXPECT_EQ(c.GetReport(6, -1), CDirectClient::NotAvailable);
    EXPECT_EQ(c.ReadMessage(QStringLiteral("info007000.prv")), CDirectClient::Received);
    // Two reports were asked for but one arrived, so one file is announced; the message is
    // announced under its own code.
    const auto files = sink.Of(CD_OPEN_FILE);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadBytes(QString::fromUtf8(files[0])).toStdString(), report);
    ASSERT_EQ(sink.Of(CD_OPEN_MAIL).size(), 1u);
    c.Disconnect();

    const std::string orders = "#order alpha race0_pw turn 7\r\n#end\r\n";
    // A second client sends the orders without an explicit Open or Login here.
    CDirectClient sender(Race(), QStringLiteral("alpha"), Direct());
    EXPECT_TRUE(sender.SendText(orders.data(), orders.size()));

    CDirectClient wrong(S_TRANSPORT_RACE_INFORMATION(QStringLiteral("race0"), QStringLiteral("nope")),
                        QStringLiteral("alpha"), Direct());
    // Connecting succeeds even with a bad password; the refusal comes at Login.
    EXPECT_TRUE(wrong.Open());
    EXPECT_FALSE(wrong.Login());
}

TEST_F(DirectHostTest, WorksThroughASocks5ProxyWithAndWithoutAuthentication) {
    for (const bool auth : {false, true}) {
        // Each round has its own proxy, gone at the end of the loop body. The first asks for no
        // credentials and pairs with mode 1, the second demands them and pairs with mode 2.
        Microsocks proxy(auth ? "u" : nullptr, auth ? "secret" : nullptr);
        S_TRANSPORT_DIRECT d = Direct();
        d.ProxyMode = auth ? 2 : 1;
        d.ProxyServer = QStringLiteral("127.0.0.1");
        d.ProxyPort = proxy.port;
        d.ProxyUser = QStringLiteral("u");
        d.ProxyPassword = QStringLiteral("secret");
        CDirectClient c(Race(), QStringLiteral("alpha"), d);
        ASSERT_TRUE(c.Open() && c.Login()) << auth;
        EXPECT_EQ(c.GetReport(7, -1), CDirectClient::Received) << auth;
    }
    // The sink outlives both rounds, so one report from each makes two.
    EXPECT_EQ(sink.Of(CD_OPEN_FILE).size(), 2u);
}

TEST_F(DirectHostTest, TheReceiverFetchesTheMissingTurnAndMessageThenNothing) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = 1;
    mode.Direct = Direct();
    mode.Races = {Race()};
    t->UpdateConfig(QStringLiteral("alpha"), mode);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t->CheckNow();
    ASSERT_TRUE(sink.WaitForLog("Download complete."));
    // The stored index marks what has been fetched, the turn by race and the message under the
    // name "Direct".
    auto index = t->Storage(QStringLiteral("alpha"));
    EXPECT_TRUE(index->IsTurnMarked(QStringLiteral("race0"), 7));
    EXPECT_TRUE(index->IsMessageMarked(QStringLiteral("Direct"), QStringLiteral("info007000.prv")));
    EXPECT_EQ(sink.Of(CD_OPEN_FILE).size(), 1u);
    EXPECT_EQ(sink.Of(CD_OPEN_MAIL).size(), 1u);

    t->CheckNow();
    // The first completion is still in the sink, so passing 1 makes this wait for the second check
    // to finish.
    ASSERT_TRUE(sink.WaitForLog("Download complete.", 1));
    EXPECT_EQ(sink.Of(CD_OPEN_FILE).size(), 1u) << "nothing is fetched twice";
    EXPECT_EQ(sink.Of(CD_OPEN_MAIL).size(), 1u);
}

TEST_F(DirectHostTest, LanDiscoveryFindsTheHostsLocatorOnLoopback) {
    CServerFinder finder;
    finder.SetFirstPort(realservers::FreePort());
    in_addr loopback{};
    ::inet_pton(AF_INET, "127.0.0.1", &loopback);
    // The probe goes to the loopback address at the host's own locator port instead of a
    // broadcast. The address is already in network byte order, as inet_pton leaves it.
    finder.SetProbeTargets({loopback.s_addr}, config.locatorPort);
    ASSERT_TRUE(finder.Bind());
    finder.SendProbes();
    ASSERT_TRUE(finder.FoundEvent().Wait(5000));
    const auto found = finder.TakeFound();
    ASSERT_EQ(found.size(), 1u);
    // The answer carries the port for direct connections, not the locator's, so the found entry
    // can be passed straight to QueryGameInfo.
    EXPECT_EQ(found[0].Port, host->DirectPort());
    std::vector<S_GAME_DESCRIPTION> games;
    ASSERT_TRUE(CTransport::QueryGameInfo(found[0], games));
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].Name, QStringLiteral("alpha"));
}

}  // namespace

namespace {

// In a network namespace of its own (two ends of a virtual cable, nothing
// else), the real probe goes to each subnet's broadcast address at port
// 3666, where the host's locator listens, and the search lists the host's games.
TEST(LanNamespaceTest, TheSearchFindsTheHostByBroadcastWithNoTrafficOffTheMachine) {
    managertest::TempFolder tmp;
    ASSERT_TRUE(managertest::SaveSmallGame(tmp.Str() + "/root", "alpha", 2, 7));
    QTemporaryDir store;
    Sink sink;
    std::vector<S_GAME_DESCRIPTION> games;
    // Set inside the thread and read after the join, because GTEST_SKIP must run in the test body
    // itself.
    std::string skip;
    std::thread inside([&] {
        // Namespaces belong to the thread: this thread and those it starts are the only ones inside.
        if (::unshare(CLONE_NEWNET) != 0) {
            skip = "no network namespace here";
            return;
        }
        if (std::system("ip link set lo up && ip link add zv0 type veth peer name zv1 && "
                        "ip addr add 10.99.0.1/24 dev zv0 && ip addr add 10.99.0.2/24 dev zv1 && "
                        "ip link set zv0 up && ip link set zv1 up") != 0) {
            skip = "the virtual cable could not be made";
            return;
        }
        HostConfig config;
        config.root = tmp.Str() + "/root";
        config.chat = false;  // tests running beside this one may hold the chat port
        config.listenAddress = "0.0.0.0";
        config.listenPort = 3666;
        config.locatorAddress = "0.0.0.0";
        // The same number serves twice without a clash, since the direct connection is TCP and the
        // locator's probes are UDP.
        config.locatorPort = 3666;
        config.smtp.port = 1;
        config.smtp.timeoutMs = 500;
        KorbastHost host(config);
        std::string why;
        if (!host.Start(why)) {
            skip = "host: " + why;
            return;
        }
        CTransport* t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
        std::mutex m;
        std::condition_variable cv;
        // Results are appended, so several calls add up. The callback holds references to m and
        // cv, which live on this thread's stack.
        CTransport::BeginSearchForNewGames([&](const std::vector<S_GAME_DESCRIPTION>& list) {
            std::lock_guard lock(m);
            games.insert(games.end(), list.begin(), list.end());
            cv.notify_all();
        });
        {
            std::unique_lock lock(m);
            cv.wait_for(lock, std::chrono::seconds(15), [&] { return !games.empty(); });
        }
        // The search ends before m and cv go out of scope, and the host stops last.
        CTransport::EndSearchForNewGames();
        t->Shutdown();
        host.Stop();
    });
    inside.join();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_FALSE(games.empty());
    EXPECT_EQ(games[0].Name, QStringLiteral("alpha"));
    EXPECT_EQ(games[0].Port, 3666);
    // Either end of the cable may be the address found, so just the subnet is checked.
    EXPECT_TRUE(games[0].Server.startsWith(QStringLiteral("10.99.0."))) << games[0].Server.toStdString();
}

}  // namespace
