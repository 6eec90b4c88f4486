// The client's game searches with the real transport. The web search asks a
// real access point (nginx on a free loopback port) for its games, files a
// join request and withdraws it; a dead access point and a damaged answer are
// named in the status. The LAN search finds the server host's locator on
// 127.0.0.1 and lists its games; a typed server is asked directly.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "client/foundation/StringTable.h"
#include "client/program/GameSearchTransport.h"
#include "client/shell/app/NewGame.h"
#include "client/shell/gamesearch/LanGameSearch.h"
#include "client/shell/gamesearch/WebGameSearch.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/net/tests/RealServers.h"
#include "server/host/KorbastHost.h"
#include "server/manager/tests/ManagerTestSupport.h"
#include "transport/channels/Channels.h"
#include "transport/channels/ServerFinder.h"
#include "transport/core/Transport.h"
#include "transport/core/WebPostForm.h"
#include "transport/core/tests/WebServers.h"

namespace {

// Collects only the transport's log text, for printing when an assertion fails; what the searches
// find reaches the tests through hooks instead. Notify and Log take the same lock, so the text can
// be read while the transport is still adding to it.
class NullSink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m);
        if (code == CD_TRANSPORT_LOG) log += QString::fromUtf8(bytes);
    }
    QString Log() {
        std::lock_guard lock(m);
        return log;
    }
    std::mutex m;
    QString log;
};

// Beta stands before Alpha here, while the rows are expected with Alpha first, so the test also
// shows that the rows do not keep the answer's order. The two games differ in each attribute that
// feeds a checked column.
const char* kGames = R"(<?xml version="1.0" encoding="UTF-8"?>
<root interface="1.0" signature="Point A">
 <games>
  <game name="Beta" turns="12" players="3" quick_start="Yes" hr="No" private="No" opened="12/31/2025">
   <legend><![CDATA[<FONT color="red">New</FONT> A quick game]]></legend>
   <races authorized="1"><race name="Ab" accepted="Yes"/></races>
  </game>
  <game name="Alpha" turns="30" players="0" quick_start="No" hr="No" private="No" opened="1/2/2025">
   <legend>Long</legend><races authorized="0"/>
  </game>
 </games>
</root>)";

// An access point's answer to a join or a withdrawal: one game with its status, under the same
// signature as the game list.
std::string Status(const char* game, const char* status) {
    return std::string(R"(<root interface="1.0" signature="Point A"><games><game name=")") + game + R"(" status=")" +
           status + R"("/></games></root>)";
}

class GameSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        t = CTransport::GetInstance();
        RegisterTransportChannels();
        t->Init(&sink, store.path());
        AUTO::CWebSession::SetTimeouts(3000, 8000);
        // The status texts are set here, so the tests can compare whole sentences; %s takes the
        // access point's name.
        CStringTable::Set(40399, QStringLiteral("Search complete."));
        CStringTable::Set(41805, QStringLiteral("Unreachable: %s."));
        CStringTable::Set(41806, QStringLiteral("No game list from: %s."));
    }
    // Must run before the fixture's members go: the transport is a singleton that outlives the
    // test, and it was given this fixture's sink and storage folder.
    void TearDown() override { t->Shutdown(); }

    S_WEB_ACCESSPOINT Point(const std::string& url) {
        S_WEB_ACCESSPOINT p;
        p.Server = QString::fromStdString(url);
        p.State = 0;
        return p;
    }

    QTemporaryDir store;
    NullSink sink;
    CTransport* t = nullptr;
};

TEST_F(GameSearchTest, TheWebSearchListsJoinsAndWithdrawsAtARealAccessPoint) {
    webservers::AccessPoint ap;
    ap.Answer("get=games", kGames);
    ap.Answer("query=join", Status("Alpha", "Waiting"));
    ap.Answer("query=remove", Status("Alpha", "Ok"));
    S_TRANSPORT_WEB web;
    // The map key "A" differs from the signature "Point A" in the answer on purpose of the check
    // below: rows are keyed by the signature.
    web.Points[QStringLiteral("A")] = Point(ap.Url());
    CTransportWebGameSearch access(web);

    CAccountsStorage accounts;
    CAccountItem account;
    account.name = QStringLiteral("Zorgons");
    account.password = QStringLiteral("pw1234");
    account.email = QStringLiteral("z@example.org");
    // Code page 1 is what appears in the join request as ENCODING=KOI8 (UNIX/E-Mail).
    account.codePage = 1;
    accounts.SetAccount(account);
    accounts.currentAccount = account.name;

    std::mutex m;
    QStringList statuses;
    CWebGameSearch::S_HOOKS hooks;
    hooks.status = [&](const QString& s) {
        std::lock_guard lock(m);
        statuses << s;
    };
    CWebGameSearch search(accounts, access, hooks);
    search.RunSearch();
    const auto rows = search.Refresh().rows;
    ASSERT_EQ(rows.size(), 2u) << sink.Log().toStdString();
    EXPECT_EQ(rows[0].key, (CWebGameSearch::Key{"Point A", "Alpha"}));
    EXPECT_EQ(rows[1].icon, CWebGameSearch::kHighlighted);
    // The legend's red "New" is missing from the options text; only the words after it remain.
    EXPECT_EQ(rows[1].texts[CWebGameSearch::kOptions], QStringLiteral("A quick game"));
    // Authorized players, races requested, players still needed: an empty need when none is.
    const struct {
        // Alpha has authorized 0, no race entries and players 0, which gives "0", "0" and an empty
        // need. Beta has authorized 1, one race entry and players 3, which gives "1", "1" and "3".
        size_t row;
        const char *players, *requested, *need;
    } figures[] = {{0, "0", "0", ""}, {1, "1", "1", "3"}};
    for (const auto& f : figures) {
        EXPECT_EQ(rows[f.row].texts[CWebGameSearch::kPlayers], QString::fromLatin1(f.players)) << f.row;
        EXPECT_EQ(rows[f.row].texts[CWebGameSearch::kRequestedCol], QString::fromLatin1(f.requested)) << f.row;
        EXPECT_EQ(rows[f.row].texts[CWebGameSearch::kNeed], QString::fromLatin1(f.need)) << f.row;
    }
    EXPECT_EQ(statuses.back(), QStringLiteral("Search complete."));

    // Join only queues the request; RunJoin posts it, and the state becomes Sent after the point
    // answers "Waiting".
    ASSERT_EQ(search.Join({"Point A", "Alpha"}).result, CWebGameSearch::EJoin::Queued);
    ASSERT_TRUE(search.RunJoin());
    EXPECT_EQ(search.RequestState({"Point A", "Alpha"}), CRequestItem::Sent);
    // The game list named no races for Alpha, so the one counted here came with the join.
    EXPECT_EQ(search.Races({"Point A", "Alpha"}).size(), 1u);
    // Withdrawing also takes two steps: Withdraw marks the request and RunWithdrawals posts it.
    // After the "Ok" answer the request is gone from the accounts, so its state reads 0.
    search.Withdraw({"Point A", "Alpha"});
    search.RunWithdrawals();
    EXPECT_EQ(search.RequestState({"Point A", "Alpha"}), 0);
    EXPECT_TRUE(accounts.requests.empty());

    const auto requests = ap.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].line, "GET /ap.php?get=games");
    EXPECT_EQ(requests[1].line, "POST /ap.php?query=join");
    // The fields go in alphabetical order, and the empty ACCPASS is sent too. The at sign and the
    // space are escaped, while the brackets and the slash stay as they are.
    EXPECT_EQ(requests[1].body,
              "ACCPASS=&EMAIL=z%40example.org&ENCODING=KOI8%20(UNIX/E-Mail)&GAME=Alpha&PASSWORD=pw1234&RACE=Zorgons");
    EXPECT_EQ(requests[2].line, "POST /ap.php?query=remove");
    EXPECT_EQ(requests[2].body, "GAME=Alpha&PASSWORD=pw1234&RACE=Zorgons");
}

TEST_F(GameSearchTest, TheWebSearchNamesADeadAccessPointAndADamagedAnswer) {
    webservers::AccessPoint ap;
    // The root element is never closed and holds no games element, yet the server itself answers,
    // so this point must be reported differently from the dead one.
    ap.Answer("get=games", "<root><not-a-game-list/>");
    S_TRANSPORT_WEB web;
    web.Points[QStringLiteral("Broken")] = Point(ap.Url());
    // A free port has no listener, so the connection itself fails.
    web.Points[QStringLiteral("Dead")] =
        Point("http://127.0.0.1:" + std::to_string(realservers::FreePort()) + "/ap.php");
    CTransportWebGameSearch access(web);
    CAccountsStorage accounts;
    QStringList statuses;
    std::vector<std::pair<int, int>> progress;
    CWebGameSearch::S_HOOKS hooks;
    hooks.status = [&](const QString& s) { statuses << s; };
    hooks.progress = [&](int done, int total) { progress.emplace_back(done, total); };
    CWebGameSearch search(accounts, access, hooks);
    search.RunSearch();
    EXPECT_TRUE(search.Refresh().rows.empty());
    // One status names both failures, unreachable points first, although "Broken" sorts before
    // "Dead".
    EXPECT_EQ(statuses.back(), QStringLiteral("Unreachable: Dead. No game list from: Broken."));
    // Progress starts at 0 of 2 and moves on by one for each point, whether or not it gave a list.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
}

TEST_F(GameSearchTest, TheLanSearchFindsTheHostOnLoopbackAndATypedServerIsAsked) {
    managertest::TempFolder tmp;
    ASSERT_TRUE(managertest::SaveSmallGame(tmp.Str() + "/root", "alpha", 2, 3));
    KORBAST_HOST::HostConfig config;
    config.root = tmp.Str() + "/root";
    config.chat = false;  // tests running beside this one may hold the chat port
    config.listenPort = realservers::FreePort();
    config.locatorPort = realservers::FreePort();
    config.smtp.port = 1;
    config.smtp.timeoutMs = 500;
    KORBAST_HOST::KorbastHost host(config);
    std::string why;
    ASSERT_TRUE(host.Start(why)) << why;

    // The probes go to the locator on loopback instead of the networks' broadcast addresses.
    CTransportChannels channels = t->Channels();
    const uint16_t locator = config.locatorPort;
    // Only the finder is replaced in the copied channels. The factory captures the port by value,
    // so it does not depend on config when it is called later.
    channels.finder = [locator] {
        auto finder = std::make_unique<CServerFinder>();
        finder->SetFirstPort(realservers::FreePort());
        in_addr loopback{};
        ::inet_pton(AF_INET, "127.0.0.1", &loopback);
        // inet_pton leaves the address in network byte order, and it is passed on in that form.
        finder->SetProbeTargets({loopback.s_addr}, locator);
        return finder;
    };
    // Has to come before search.Start, or the search would probe with the usual finder.
    t->SetChannels(channels);

    // The hooks capture these by reference, so they are declared before the search and outlive it.
    std::mutex m;
    std::condition_variable cv;
    std::vector<S_LANGAME> found;
    std::vector<bool> queries;
    std::vector<int> listed;
    CLanGameSearch::S_HOOKS hooks;
    // Appends each batch, so the LAN search's games come first and those of the typed server
    // follow.
    hooks.games = [&](const std::vector<S_LANGAME>& games) {
        std::lock_guard lock(m);
        found.insert(found.end(), games.begin(), games.end());
        cv.notify_all();
    };
    hooks.queryDone = [&](bool ok, const QString&, int32_t, int games) {
        std::lock_guard lock(m);
        queries.push_back(ok);
        listed.push_back(games);
        cv.notify_all();
    };
    CTransportLanGameSearch access;
    CLanGameSearch search(access, hooks);
    search.Start();
    {
        std::unique_lock lock(m);
        // Waiting for the LAN result before the first query keeps the order of batches fixed; the
        // check of the row's server address depends on it.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(15), [&] { return !found.empty(); }))
            << sink.Log().toStdString();
    }
    S_LANFIELDS fields = search.Fields();
    fields.server = QStringLiteral("127.0.0.1");
    fields.port = QString::number(host.DirectPort());
    // True only means that the query was started; its outcome comes through queryDone.
    ASSERT_TRUE(search.Query(fields));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(15), [&] { return queries.size() == 1; }));
    }
    // No server listens on this port, so the query starts but must end with ok false and no games.
    fields.port = QString::number(realservers::FreePort());
    ASSERT_TRUE(search.Query(fields));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return queries.size() == 2; }));
    }
    // The vectors are read without the lock from here on, so the search is stopped first.
    search.Stop();
    // Taken while the host still runs, for the comparison with the chosen settings.
    const int32_t directPort = host.DirectPort();
    host.Stop();

    EXPECT_EQ(queries, (std::vector<bool>{true, false}));
    EXPECT_EQ(listed, (std::vector<int>{1, 0})) << "the games each typed server listed";
    std::vector<CLanGameSearch::S_ROW> rows = search.AddGames(found);
    ASSERT_EQ(rows.size(), 1u) << "the host's one game, found twice, listed once";
    EXPECT_EQ(rows[0].name, QStringLiteral("alpha"));
    // The first batch came from the LAN search: the locator's address (or its name).
    EXPECT_TRUE(rows[0].server == QStringLiteral("127.0.0.1") || rows[0].server == QStringLiteral("localhost"))
        << rows[0].server.toStdString();
    EXPECT_EQ(rows[0].total, QStringLiteral("2"));
    // Choosing a row fills the settings with the host's direct port, not the locator's port that
    // the probe went to.
    ASSERT_TRUE(search.Choose(rows[0].number));
    EXPECT_EQ(search.settings.Port, directPort);
    EXPECT_EQ(search.chosenGame, QStringLiteral("alpha"));
}

// The program installs its searches: the new-game dialog offers the network search.
TEST(GameSearchWiring, TheNewGameDialogOffersTheNetworkSearch) {
    // Qt needs an application object before any widget is made.
    TestApp();
    CNewGame dialog(false, QString(), QString(), QString());
    auto* search = dialog.findChild<QPushButton*>(QStringLiteral("control%1").arg(CNewGame::kSearchButton));
    ASSERT_TRUE(search);
    // isVisibleTo holds for a button that would show with its dialog, so the dialog need not be
    // opened.
    EXPECT_TRUE(search->isVisibleTo(&dialog));
    EXPECT_TRUE(GetLanGameSearchAccess());
    EXPECT_TRUE(GetWebGameSearchProvider());
}

}  // namespace
