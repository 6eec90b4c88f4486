// The LAN game search without a display: the checks of the typed settings,
// which games are listed, the choice, and the worker's queries and stop over
// a fake transport whose LAN search keeps delivering.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/shell/gamesearch/LanGameSearch.h"
#include "client/shell/tests/LanGameSearchFakes.h"

using lanfakes::CFakeLanAccess;
using lanfakes::LanGame;

namespace {

TEST(LanGameSearch, PortsAreWholeNumbersInThePortRange) {
    // Blanks around the number are accepted, but a sign, a fraction, an exponent or trailing
    // letters are not. 1 and 65535 are the outermost ports allowed; 0 and 65536 lie just outside,
    // and 99999999999 does not even fit an int32_t.
    const struct {
        const char* text;
        bool ok;
        int32_t port;
    } cases[] = {
        {"3666", true, 3666}, {"1", true, 1},  {"443", true, 443},  {"1023", true, 1023},      {"65535", true, 65535},
        {" 80 ", true, 80},   {"0", false, 0}, {"65536", false, 0}, {"3666.5", false, 0},      {"-1", false, 0},
        {"+80", false, 0},    {"", false, 0},  {"1e3", false, 0},   {"99999999999", false, 0}, {"80a", false, 0},
    };
    for (const auto& c : cases) {
        // -7 is never a valid port, so a success that failed to store its number would show. After
        // a refusal the value is not checked.
        int32_t port = -7;
        EXPECT_EQ(CLanGameSearch::ParsePort(QString::fromUtf8(c.text), port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(LanGameSearch, TheFieldsAreCheckedInOrderAndTheProxyOnlyWhenUsed) {
    CFakeLanAccess access;
    using F = CLanGameSearch::EField;
    const auto fields = [](const char* server, const char* port, int mode, const char* proxyServer,
                           const char* proxyPort) {
        S_LANFIELDS f;
        f.server = QString::fromUtf8(server);
        f.port = QString::fromUtf8(port);
        f.proxyMode = mode;
        f.proxyServer = QString::fromUtf8(proxyServer);
        f.proxyPort = QString::fromUtf8(proxyPort);
        return f;
    };
    // Cases with two bad fields fix the order: an empty server with port "x" reports Port, and an
    // empty server with proxy port "-5" reports ProxyPort, so both are checked before the server.
    // In mode 0 the proxy port "junk" is not looked at.
    const struct {
        S_LANFIELDS fields;
        F failed;
    } cases[] = {
        {fields("host", "3666", 0, "", ""), F::None},
        {fields("host", "3666", 0, "", "junk"), F::None},
        {fields("", "x", 0, "", ""), F::Port},
        {fields("  ", "3666", 0, "", ""), F::Server},
        {fields("host", "3666", 1, "", "1080"), F::ProxyServer},
        {fields("", "3666", 1, "proxy", "-5"), F::ProxyPort},
        {fields("host", "3666", 2, "proxy", "8080"), F::None},
    };
    for (const auto& c : cases) {
        CLanGameSearch search(access, {});
        const S_LANSERVER before = search.settings;
        EXPECT_EQ(search.Read(c.fields), c.failed) << c.fields.server.toStdString() << c.fields.port.toStdString();
        // A refused Read must leave the server and port as they were, even when the typed ones
        // were good and only a proxy field failed.
        if (c.failed != F::None) {
            EXPECT_EQ(search.settings.Server, before.Server);
            EXPECT_EQ(search.settings.Port, before.Port);
        }
    }
    CLanGameSearch search(access, {});
    // Trimming takes more than blanks from the ends: " ;host.example: " loses its semicolon and
    // colon too, and the proxy its tab, while the dot inside the name stays.
    ASSERT_EQ(search.Read(fields(" ;host.example: ", "4000", 2, "\tproxy ", "8080")), F::None);
    EXPECT_EQ(search.settings.Server, QStringLiteral("host.example")) << "trimmed";
    EXPECT_EQ(search.settings.Port, 4000);
    EXPECT_EQ(search.settings.ProxyServer, QStringLiteral("proxy"));
    EXPECT_EQ(search.settings.ProxyPort, 8080);
    EXPECT_EQ(search.settings.ProxyMode, 2);
}

TEST(LanGameSearch, AGameNameIsListedOnceWhateverItsStatusOrServer) {
    CFakeLanAccess access;
    CLanGameSearch search(access, {});
    // Beta is listed although its status is 0, and the name ".." is dropped, so three games give
    // two rows.
    auto rows = search.AddGames({LanGame("a", 1, "Alpha"), LanGame("a", 1, "Beta", 0), LanGame("a", 1, "..")});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, 1u);
    EXPECT_EQ(rows[0].server, QStringLiteral("a"));
    EXPECT_EQ(rows[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(rows[0].players, QStringLiteral("2"));
    EXPECT_EQ(rows[0].total, QStringLiteral("5"));
    EXPECT_EQ(rows[1].name, QStringLiteral("Beta"));
    // The same list again, and the same name on another server.
    rows = search.AddGames({LanGame("a", 1, "Alpha"), LanGame("b", 2, "Beta"), LanGame("b", 2, "Gamma")});
    // Only new rows come back. Alpha is a repeat, and Beta counts as one although its server is
    // now b, since the name alone decides. Numbers run on over calls: after 1 and 2, Gamma gets 3.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 3u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Gamma"));
}

TEST(LanGameSearch, ChoosingTakesTheGamesServerPortAndName) {
    CFakeLanAccess access;
    CLanGameSearch search(access, {});
    search.settings.ProxyMode = 1;
    search.AddGames({LanGame("10.1.2.3", 4000, "Alpha")});
    // No row has the number 99, so the choice is refused and chosenGame stays empty. The only game
    // added has number 1.
    EXPECT_FALSE(search.Choose(99));
    EXPECT_TRUE(search.chosenGame.isEmpty());
    ASSERT_TRUE(search.Choose(1));
    EXPECT_EQ(search.chosenGame, QStringLiteral("Alpha"));
    EXPECT_EQ(search.settings.Server, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(search.settings.Port, 4000);
    EXPECT_EQ(search.settings.ProxyMode, 1) << "the proxy stays the player's";
}

TEST(LanGameSearch, TheWorkerAsksTheTypedServerAndSaysWhenItCannot) {
    CFakeLanAccess access;
    access.servers[QStringLiteral("host")] = {LanGame("host", 3666, "Alpha")};
    // The hooks are called from other threads, so this mutex guards done and typedGames. These
    // locals are declared before search and therefore outlive it, as the hooks refer to them.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<bool, QString>> done;
    size_t typedGames = 0;
    CLanGameSearch::S_HOOKS hooks;
    hooks.games = [&](const std::vector<S_LANGAME>& games) {
        std::lock_guard lock(m);
        // Games of the LAN search arrive through the same hook, so only "Alpha" is counted; the
        // comparison adds 1 or 0.
        for (const S_LANGAME& g : games) typedGames += g.Name == QStringLiteral("Alpha");
    };
    hooks.queryDone = [&](bool ok, const QString& server, int32_t, int) {
        std::lock_guard lock(m);
        done.emplace_back(ok, server);
        cv.notify_all();
    };
    CLanGameSearch search(access, hooks);
    search.Start();
    S_LANFIELDS f = search.Fields();
    f.server = QStringLiteral("host");
    ASSERT_TRUE(search.Query(f));
    {
        // The block releases the mutex before the next query, whose hook needs it. Waiting for the
        // first answer before asking again also fixes the order in done.
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done.size() == 1; }));
    }
    f.server = QStringLiteral("nobody");
    ASSERT_TRUE(search.Query(f));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done.size() == 2; }));
    }
    // 70000 is above 65535, so Query refuses it at once and names the field; no further queryDone
    // call is waited for.
    f.port = QStringLiteral("70000");
    CLanGameSearch::EField failed = CLanGameSearch::EField::None;
    EXPECT_FALSE(search.Query(f, &failed));
    EXPECT_EQ(failed, CLanGameSearch::EField::Port);
    // The LAN search runs beside the queries: its thread may not have handed anything over yet.
    for (int waited = 0; waited < 10000 && access.delivered.load() == 0; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stop has to come before the checks, because done and typedGames are read below without the
    // mutex.
    search.Stop();
    EXPECT_EQ(done[0], std::make_pair(true, QStringLiteral("host")));
    EXPECT_EQ(done[1], std::make_pair(false, QStringLiteral("nobody")));
    EXPECT_EQ(typedGames, 1u);
    EXPECT_FALSE(search.Querying());
    EXPECT_FALSE(access.searching) << "the LAN search ended with the dialog";
    EXPECT_GT(access.delivered.load(), 0);
}

TEST(LanGameSearch, StoppingWhileResultsKeepComingDoesNotHangAndDropsThem) {
    CFakeLanAccess access;
    std::atomic<int> received{0};
    CLanGameSearch::S_HOOKS hooks;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    // This runs on the delivering thread while the test reads the counters, hence the atomics.
    hooks.games = [&](const std::vector<S_LANGAME>&) {
        ++received;
        if (stopped) ++afterStop;
    };
    CLanGameSearch search(access, hooks);
    search.Start();
    while (received < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    // Ending the search joins the thread that delivers, which may be inside the callback at that
    // moment. Stop must not hold a lock the callback waits for, or neither would go on.
    search.Stop();
    // Set only once Stop has returned, so afterStop counts just the calls that come too late.
    stopped = true;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const int after = received;
    // At about one delivery per millisecond, a search still running would raise the count well
    // within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(received.load(), after);
    EXPECT_EQ(afterStop.load(), 0);
}

}  // namespace
