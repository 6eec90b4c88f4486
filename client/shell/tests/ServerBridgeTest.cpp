/*
 * Runs the bridge against the real personal server library and checks what comes back from it.
 * Work goes in as jobs posted to the host or as coded requests in a shared queue; answers come out
 * as notices on an observer, which the tests record and wait for because the bridge works on its
 * own thread. The tests that run a server give it a temporary root and a free port, and call Start
 * and then WaitStarted before asking for anything. The observer and the queue are declared before
 * the bridge, so they outlive it. Two static helpers, for the port's route and for the state text,
 * are also checked without a server.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <mutex>
#include <thread>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/Text.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/import/ImportWorker.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/shell/tests/FakeImportFrame.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "platform/net/tests/RealServers.h"
#include "testsupport/Wait.h"

namespace {

using namespace std::chrono_literals;

// Keeps the notices in the order of their arrival. They are only ever appended, so a test can wait
// for one, count repeats or compare positions in the joined text.
class CRecordingObserver : public IServerBridgeObserver {
public:
    void ServerNotify(uint32_t code, const QString& text) override {
        std::lock_guard lock(m_Mutex);
        m_Notes.emplace_back(code, text);
        m_Event.Set();
    }
    // Waits for a note of the code whose text starts with the prefix.
    std::optional<QString> WaitFor(uint32_t code, const QString& prefix, int timeoutMs = 20000) {
        // Every round searches the whole record, so a notice that came before the call is found
        // too. To wait for a repeat of an earlier notice, count occurrences in All() instead. The
        // default of 20000 ms gives at most 400 rounds of 50 ms.
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            {
                // The lock is confined to the search: held during the wait below, it would keep
                // ServerNotify from adding the very notice awaited.
                std::lock_guard lock(m_Mutex);
                for (const auto& [c, t] : m_Notes)
                    if (c == code && t.startsWith(prefix)) return t;
            }
            // A notice that arrives between the search and this wait leaves the event set, so the
            // wait ends at once and the notice is not missed.
            m_Event.Wait(50);
        }
        return std::nullopt;
    }
    // One line per notice, the code, a space and the text. Tests search it for pieces such as "3
    // beta?" and use the closing newline to match a whole text, as in "1 outpost\n".
    QString All() {
        std::lock_guard lock(m_Mutex);
        QString s;
        for (const auto& [c, t] : m_Notes) s += QString::number(c) + QLatin1Char(' ') + t + QLatin1Char('\n');
        return s;
    }

private:
    // Guards m_Notes, which the bridge's thread fills while the test's thread reads.
    std::mutex m_Mutex;
    std::vector<std::pair<uint32_t, QString>> m_Notes;
    CEvent m_Event = CEvent::AutoReset();
};

// The folder need not exist yet, as the bridge creates the server's root. Each call takes a new
// free port.
S_SERVERBRIDGESETTINGS Settings(const QString& folder) {
    S_SERVERBRIDGESETTINGS s;
    s.libraryPath = QStringLiteral(ZELK_KORBAST_LIBRARY);
    s.serverFolder = folder;
    s.port = realservers::FreePort();
    return s;
}

TEST(ServerBridge, ATurnTheServersSchedulerMakesReachesTheProgramUnasked) {
    QTemporaryDir dir;
    CRecordingObserver observer;
    CServerRequestQueue requests;
    CServerBridge bridge(observer, requests, Settings(dir.filePath(QStringLiteral("SrvRoot"))));
    bridge.Start();
    ASSERT_TRUE(bridge.WaitStarted(20000)) << bridge.StartError().toStdString();
    KORBAST_HOST::SNewGame game;
    game.name = "Gamma";
    game.size = 100;
    game.planets = 12;
    game.players = {{"Zorgons", "zpass", "zorg@example.org", "KOI8", ""},
                    {"Krell", "kpass", "krell@example.org", "KOI8", ""}};
    bridge.RequestCreateGame(game);
    // The game has to exist before the job below names it. This notice carries the name as
    // requested, while later states carry it in lower case.
    ASSERT_TRUE(observer.WaitFor(CD_SERVER_GAME_ADDED, QStringLiteral("Gamma"))) << observer.All().toStdString();
    // No hold, and a turn every two seconds: the server's own scheduler makes it.
    bridge.Post([](KORBAST_HOST::IKorbastHost& host) {
        host.ToHold("gamma", "");
        // All seven days get the same interval, so the turn comes whatever day the test runs on.
        for (int day = 0; day < 7; ++day) host.SetSchedulingParameters("gamma", day, "", "0h 0m 2s", false);
    });
    // Nothing here calls MakeTurn, so only the scheduler can bring turn 1. The closing "&" keeps
    // "turn=1" from matching a turn such as 10.
    const auto state = observer.WaitFor(CD_SERVER_GAME_STATE, QStringLiteral("gamma?size=100&turn=1&"), 60000);
    ASSERT_TRUE(state) << observer.All().toStdString();
    EXPECT_TRUE(state->contains(QLatin1String("&status=normal&"))) << state->toStdString();
}

TEST(ServerBridge, HostsAGameWhoseTurnReportsTheClientImportsForEveryRace) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("SrvRoot"));
    CRecordingObserver observer;
    CServerRequestQueue requests;
    CServerBridge bridge(observer, requests, Settings(root));
    bridge.Start();
    ASSERT_TRUE(bridge.WaitStarted(20000)) << bridge.StartError().toStdString();
    // The bridge made the server's settings: its own root, listening on loopback only.
    QFile ini(root + QStringLiteral("/korbast.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    EXPECT_TRUE(settings.contains("ListenAddress=127.0.0.1"));
    // The settings file must not be readable by the group or by others.
    EXPECT_EQ(ini.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    KORBAST_HOST::SNewGame game;
    game.name = "Beta";
    game.size = 100;
    game.planets = 12;
    game.players = {{"Zorgons", "zpass", "zorg@example.org", "KOI8", ""},
                    {"Krell", "kpass", "krell@example.org", "KOI8", ""}};
    bridge.RequestCreateGame(game);
    ASSERT_TRUE(observer.WaitFor(CD_SERVER_GAME_ADDED, QStringLiteral("Beta"))) << observer.All().toStdString();

    std::promise<int> made;
    bridge.Post([&](KORBAST_HOST::IKorbastHost& host) {
        // MakeTurn returns success and writes the turn through its argument. Both are folded into
        // one number for the promise, with -1 for failure, so the check for a turn above 0 covers
        // both.
        int turn = -1;
        made.set_value(host.MakeTurn("Beta", turn) ? turn : -1);
    });
    // The job runs on the bridge's thread and refers to locals of this test; waiting on the future
    // brings the result back and shows that the job has set it.
    auto future = made.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const int turn = future.get();
    ASSERT_GT(turn, 0) << observer.All().toStdString();

    // Requests queued together are served in order in one wake; a code the
    // server has no call for is dropped, one it cannot serve is logged.
    // The turn told its state already; the query's answer is the next one.
    const qsizetype told = observer.All().count(QStringLiteral("3 beta?"));
    requests.Push(SR_OTHER, QStringLiteral("Beta"));
    requests.Push(SR_QUERY, QStringLiteral("Nowhere"));
    requests.Push(SR_QUERY, QStringLiteral("Beta"));
    // The server knows its games by their lower-cased names; the bar compares names without case.
    ASSERT_TRUE(PollUntil([&] { return observer.All().count(QStringLiteral("3 beta?")) > told; }, 20s))
        << observer.All().toStdString();
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("! The personal server knows no game \"Nowhere\"")));
    // The unknown game was asked for first, so its log line has to stand before the last state of
    // Beta.
    EXPECT_LT(observer.All().indexOf(QStringLiteral("Nowhere")), observer.All().lastIndexOf(QStringLiteral("3 beta?")));
    // Code 0 marks log lines. The dropped request carried "Beta", so a log line with that spelling
    // would mean it was not dropped silently.
    for (const QString& note : observer.All().split(QLatin1Char('\n')))
        EXPECT_FALSE(note.startsWith(QLatin1String("0 ")) && note.contains(QLatin1String("Beta")))
            << note.toStdString();

    // Every race's report of the new turn, as the server wrote it, imported by the client.
    QStringList reports;
    // The turn is padded to three digits: turn 1 gives "001.rep", and so "Zorgo001.rep" for the
    // Zorgons.
    const QString suffix = QStringLiteral("%1.rep").arg(turn, 3, 10, QLatin1Char('0'));
    // A race's report is named by the first five letters of its name and the turn.
    for (QDirIterator it(root, {QStringLiteral("Zorgo") + suffix, QStringLiteral("Krell") + suffix}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        // The server's tree can hold files of the same name in these two folders; they are skipped
        // so that exactly one report per race remains.
        if (!path.contains(QLatin1String("/statistics/")) && !path.contains(QLatin1String("/MailQueue/")))
            reports << path;
    }
    ASSERT_EQ(reports.size(), 2) << observer.All().toStdString();

    CFakeHost host(dir.filePath(QStringLiteral("Games")));
    host.m_NewGameAnswer = S_NEWGAME{0, u"Beta", u"Zorgons", u"pw", u""};
    S_DOCUMENTTIMING timing;
    timing.aiLockPath = dir.filePath(QStringLiteral("ai.lock"));
    // The games folder is made before the document that works in it.
    QDir().mkpath(host.GamesFolder());
    CZELKDoc doc(host, timing);
    ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{}));
    // A client that plays every race of the game.
    CFakeImportFrame frame;
    frame.doc = &doc;
    frame.duplicateAnswer = EAnswer::No;
    CImportQueue files;
    CConfigNoticeQueue notices;
    CActiveImports imports;
    CImportWorker worker(frame, files, notices, imports);
    for (const QString& path : reports) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The view points into the bytes of text without copying them, so text has to live until
        // ImportFile returns.
        worker.ImportFile(path, std::string_view(text.constData(), size_t(text.size())));
    }
    ASSERT_EQ(frame.Completed().size(), 2u) << frame.Log();
    for (const char16_t* race : {u"Zorgons", u"Krell"}) {
        // Both reports go into one document, but each race has its own database under the key of
        // turn and race. Finding both shows that the second import did not replace the first.
        auto db = doc.GameData().Registry()->Find(S_GAMEKEY(uint16_t(turn), 0, race));
        ASSERT_TRUE(db) << QString::fromUtf16(race).toStdString();
        // The database is locked before it is read, and the lock is released at the end of each
        // pass.
        CObjectLock<CGameDB> lock(db.Get());
        EXPECT_FALSE(db->FindRace(race).IsNone());
    }

    bridge.Stop();
    EXPECT_FALSE(bridge.IsRunning());
}

TEST(ServerBridge, OpensClosesAndErasesGamesAndMakesOneFromAScenario) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("SrvRoot"));
    CRecordingObserver observer;
    S_SERVERBRIDGESETTINGS s = Settings(root);
    // Cancelled first, then the game's folder; the bridge's thread asks.
    std::mutex choiceLock;
    // Answers for the folder question, used up from the front: an empty string means cancelled.
    // Once the list is empty, further questions are answered as cancelled too.
    QStringList chosen = {QString(), root + QStringLiteral("/outpost")};
    // The count is read under the lock because the bridge's thread takes answers out at the same
    // time.
    const auto choicesLeft = [&] {
        std::lock_guard lock(choiceLock);
        return chosen.size();
    };
    s.chooseGameFolder = [&](const QString& folder) {
        EXPECT_EQ(folder, root);
        std::lock_guard lock(choiceLock);
        return chosen.isEmpty() ? QString() : chosen.takeFirst();
    };
    CServerRequestQueue requests;
    CServerBridge bridge(observer, requests, s);
    bridge.Start();
    ASSERT_TRUE(bridge.WaitStarted(20000)) << bridge.StartError().toStdString();

    bridge.RequestScenarioGame(QStringLiteral(ZELK_TEST_DATA "/scenario-outpost.xml"));
    ASSERT_TRUE(observer.WaitFor(CD_SERVER_GAME_ADDED, QStringLiteral("outpost"))) << observer.All().toStdString();
    const QString gameFile = root + QStringLiteral("/outpost/data/game.dtb");
    ASSERT_TRUE(QFile::exists(gameFile));
    // A scenario that cannot be read only gives a log line; the bridge goes on serving the
    // requests that follow.
    bridge.RequestScenarioGame(dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("! The personal server could not create a game")));

    requests.Push(SR_CLOSE, QStringLiteral("outpost"));
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_GAME_REMOVED, QStringLiteral("outpost"))) << observer.All().toStdString();
    EXPECT_TRUE(QFile::exists(gameFile));  // closed, not lost
    // Closing the same game again is refused, because the server no longer has it open.
    requests.Push(SR_CLOSE, QStringLiteral("outpost"));
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("! The personal server could not close the game")));

    // A cancelled folder choice does nothing; the chosen folder's game is
    // opened. The browse event is signalled once per choice, and again only
    // if the bridge has not asked for a folder within five seconds.
    const auto browse = [&](qsizetype left) {
        // left is the number of answers that should remain. Up to four signals with five seconds
        // each give the bridge about 20 seconds to ask.
        for (int i = 0; i < 4 && choicesLeft() > left; ++i) {
            requests.BrowseEvent().Set();
            for (int waited = 0; waited < 5000 && choicesLeft() > left; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(choicesLeft(), left);
        // Everything the bridge does for that choice is done before a job posted after it runs.
        std::promise<void> served;
        // The answer is taken before the bridge has acted on it, so an empty place in the list is
        // not enough; this job marks the point where the work is finished.
        bridge.Post([&](KORBAST_HOST::IKorbastHost&) { served.set_value(); });
        ASSERT_EQ(served.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    };
    // Uses up the cancelled answer, so the count below is still the one notice from the scenario
    // game.
    browse(1);
    EXPECT_EQ(observer.All().count(QStringLiteral("1 outpost\n")), 1) << observer.All().toStdString();
    browse(0);
    // WaitFor would return the first "outpost" notice at once, so the second one is awaited by
    // counting.
    for (int waited = 0; waited < 20000 && observer.All().count(QStringLiteral("1 outpost\n")) < 2; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(observer.All().count(QStringLiteral("1 outpost\n")), 2) << observer.All().toStdString();

    // Opened again by name and queried; requests naming nothing of the server are refused in the log.
    requests.Push(SR_OPEN, QStringLiteral("outpost"));
    requests.Push(SR_QUERY, QStringLiteral("outpost"));
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_GAME_STATE, QStringLiteral("outpost?"))) << observer.All().toStdString();
    requests.Push(SR_OPEN, dir.filePath(QStringLiteral("elsewhere")));
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("! The personal server could not open the game")));

    requests.Push(SR_ERASE, QStringLiteral("outpost"));
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("* The personal server erased the game \"outpost\"")))
        << observer.All().toStdString();
    // The log line is awaited first because the erasing happens on the bridge's thread. Unlike
    // closing, it removes the game's whole folder.
    EXPECT_FALSE(QDir(root + QStringLiteral("/outpost")).exists());
    EXPECT_FALSE(observer.All().contains(QStringLiteral("cannot"))) << observer.All().toStdString();
    bridge.Stop();
}

TEST(ServerBridge, ANewGameShowsItsTurnAndStateAtOnceAndNoNoticeHoldsAPassword) {
    QTemporaryDir dir;
    CRecordingObserver observer;
    CServerRequestQueue requests;
    CServerBridge bridge(observer, requests, Settings(dir.filePath(QStringLiteral("SrvRoot"))));
    bridge.Start();
    ASSERT_TRUE(bridge.WaitStarted(20000)) << bridge.StartError().toStdString();
    // The host's own log lines reach the server log.
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("* Korbast started over")))
        << observer.All().toStdString();

    KORBAST_HOST::SNewGame game;
    game.name = "Delta";
    game.size = 100;
    game.planets = 12;
    game.players = {{"Zorgons", "zpass7", "zorg@example.org", "KOI8", ""},
                    {"Krell", "kpass7", "krell@example.org", "KOI8", ""}};
    bridge.RequestCreateGame(game);
    ASSERT_TRUE(observer.WaitFor(CD_SERVER_GAME_ADDED, QStringLiteral("Delta"))) << observer.All().toStdString();
    std::promise<bool> set;
    bridge.Post([&](KORBAST_HOST::IKorbastHost& host) {
        std::map<std::string, std::string> options;
        // The present options are read first and sent back with one value changed, so the update
        // carries the others as they were.
        host.QueryInformation("delta", {}, options);
        options["Local GM password"] = "gmsecret7";
        set.set_value(host.UpdateInformation("delta", {}, options));
    });
    ASSERT_TRUE(set.get_future().get());

    // The bar adds the game's row as the server tells it; the row asks for
    // the game's state, which comes with its turn and status before any turn.
    CSrvGamesList list(nullptr, requests);
    // The list shares the bridge's request queue, so the question that AddGame puts there is
    // answered by the real server.
    ASSERT_TRUE(list.AddGame(QStringLiteral("Delta")));
    const auto state = observer.WaitFor(CD_SERVER_GAME_STATE, QStringLiteral("delta?"));
    ASSERT_TRUE(state) << observer.All().toStdString();
    EXPECT_TRUE(list.ApplyState(*state, {}).applied);
    ASSERT_EQ(list.Rows().size(), 1u);
    // The state text is applied to the row and read back by column: turn 0 before any turn, the
    // status, and in column 3 the 12 planets the game was created with.
    EXPECT_EQ(list.Rows()[0].cells[0], QStringLiteral("0")) << state->toStdString();
    EXPECT_EQ(list.Rows()[0].cells[1], QStringLiteral("normal")) << state->toStdString();
    EXPECT_EQ(list.Rows()[0].cells[3], QStringLiteral("12")) << state->toStdString();

    // A turn's log lines reach the server log too, and nothing the program is told holds a password.
    std::promise<int> made;
    bridge.Post([&](KORBAST_HOST::IKorbastHost& host) {
        int turn = -1;
        made.set_value(host.MakeTurn("delta", turn) ? turn : -1);
    });
    // The game stood at turn 0, so the first turn made has to be number 1.
    ASSERT_EQ(made.get_future().get(), 1);
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("delta: ["))) << observer.All().toStdString();
    EXPECT_TRUE(observer.WaitFor(CD_SERVER_GAME_STATE, QStringLiteral("delta?size=100&turn=1&")));
    // Searched only after the turn's log line and state have arrived, so the record covers the
    // start, the creation, the changed option and a whole turn.
    for (const char* secret : {"zpass7", "kpass7", "gmsecret7"})
        EXPECT_FALSE(observer.All().contains(QLatin1String(secret))) << secret << "\n" << observer.All().toStdString();
    bridge.Stop();
}

TEST(ServerBridge, WithoutTheServerLibraryTheProgramRunsOnAndRequestsWait) {
    QTemporaryDir dir;
    CRecordingObserver observer;
    S_SERVERBRIDGESETTINGS s = Settings(dir.filePath(QStringLiteral("SrvRoot")));
    // Nothing exists at this path, so loading the library fails and the start with it.
    s.libraryPath = dir.filePath(QStringLiteral("missing/libkorbast.so"));
    CServerRequestQueue requests;
    {
        // The inner scope ends the bridge before the queue is examined, so its thread cannot take
        // the request at the same moment.
        CServerBridge bridge(observer, requests, s);
        bridge.Start();
        EXPECT_FALSE(bridge.WaitStarted(20000));
        EXPECT_FALSE(bridge.StartError().isEmpty());
        EXPECT_TRUE(observer.WaitFor(CD_SERVER_LOG, QStringLiteral("! The personal server did not start")));
        requests.Push(SR_QUERY, QStringLiteral("Beta"));
        // Gives the bridge time in which it could take the request; it has to stay in the queue
        // because no server can answer it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(requests.TakeAll().size(), 1u);
}

// The server's direct port is routed to its local socket from the bridge's
// start (before any transport check can reach a stranger on that port) while
// the server runs; a server that does not start leaves the port alone.
TEST(ServerBridge, TheServersPortIsRoutedToItsLocalSocketWhileItRuns) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("SrvRoot"));
    // The expected socket path is built from the folder's name in the file system's encoding, as
    // the route is a path of bytes and not a QString.
    const std::string socket = QFile::encodeName(folder).toStdString() + "/.host/korbast.direct";
    const QString ini = dir.filePath(QStringLiteral("korbast.ini"));
    // Opening for writing truncates the file, so each call replaces the settings and no key of an
    // earlier case remains.
    auto write = [&](const QByteArray& text) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\n" + text);
    };
    // Port 0 with an empty path stands for no route.
    const std::pair<uint16_t, std::string> none{0, {}};
    // Without a settings file the route is made from the arguments, here port 4100 and the given
    // folder.
    EXPECT_EQ(CServerBridge::LocalRoute(ini, folder, 4100), std::make_pair(uint16_t(4100), socket)) << "no file yet";
    // The file's values win over the arguments: port 4200 instead of 4100, and the other root. The
    // slash at the end of Root must not be doubled in the socket path.
    write("Root=" + QFile::encodeName(dir.filePath(QStringLiteral("Other/"))) + "\nListenPort=4200\n");
    EXPECT_EQ(CServerBridge::LocalRoute(ini, folder, 4100),
              std::make_pair(uint16_t(4200), QFile::encodeName(dir.filePath(QStringLiteral("Other"))).toStdString() +
                                                 "/.host/korbast.direct"));
    write("Root=" + QFile::encodeName(folder) + "\n");
    EXPECT_EQ(CServerBridge::LocalRoute(ini, folder, 4100), std::make_pair(uint16_t(3666), socket))
        << "the server's own default port";
    // Listen=0 means no route, even though a port is given.
    write("Listen=0\nListenPort=4200\n");
    EXPECT_EQ(CServerBridge::LocalRoute(ini, folder, 4100), none);

    std::mutex lock;
    std::vector<std::pair<uint16_t, std::string>> routes;
    // The hook is static and so shared by all bridges of the process. It can be called from the
    // bridge's thread, hence the lock around the list.
    CServerBridge::SetLocalRouteHook([&](uint16_t port, const std::string& path) {
        std::lock_guard guard(lock);
        routes.emplace_back(port, path);
    });
    CRecordingObserver observer;
    CServerRequestQueue requests;
    S_SERVERBRIDGESETTINGS s = Settings(folder);
    {
        CServerBridge bridge(observer, requests, s);
        bridge.Start();
        {
            std::lock_guard guard(lock);
            // Checked before WaitStarted: Start itself has to set the route, exactly once, before
            // it returns.
            EXPECT_EQ(routes, (std::vector<std::pair<uint16_t, std::string>>{{uint16_t(s.port), socket}}))
                << "routed before the server's thread runs";
        }
        ASSERT_TRUE(bridge.WaitStarted(20000)) << bridge.StartError().toStdString();
        EXPECT_TRUE(QFileInfo(QString::fromStdString(socket)).exists()) << "the server listens there";
    }
    {
        std::lock_guard guard(lock);
        // Once the bridge is gone, the last call names the same port with an empty path, which
        // removes the route.
        EXPECT_EQ(routes.back(), std::make_pair(uint16_t(s.port), std::string()));
        // Emptied so that the calls of the second bridge can be counted from zero.
        routes.clear();
    }
    s.libraryPath = dir.filePath(QStringLiteral("missing/libkorbast.so"));
    {
        CServerBridge bridge(observer, requests, s);
        bridge.Start();
        EXPECT_FALSE(bridge.WaitStarted(20000));
        // Declared after the bridge, so it is released before the bridge is destroyed; a hook call
        // from there could otherwise not get the lock.
        std::lock_guard guard(lock);
        // The failed start still makes two calls: the route is set at Start and removed when the
        // library does not load.
        EXPECT_EQ(routes.size(), 2u);
        EXPECT_EQ(routes.back(), std::make_pair(uint16_t(s.port), std::string())) << "removed when no server runs";
    }
    // The hook refers to locals of this test, so it is taken away before they go out of scope.
    CServerBridge::SetLocalRouteHook({});
}

TEST(ServerBridge, AGameStateIsTheGameNameAndItsValuesJoined) {
    EXPECT_EQ(CServerBridge::FormatGameState(QStringLiteral("Beta"), {{"races", "2"}, {"turn", "7"}}),
              QStringLiteral("Beta?races=2&turn=7"));
    // The question mark stays even without values, so a name followed by "?" marks a state in
    // every case, which the waits above use as their prefix.
    EXPECT_EQ(CServerBridge::FormatGameState(QStringLiteral("Beta"), {}), QStringLiteral("Beta?"));
}

}  // namespace
