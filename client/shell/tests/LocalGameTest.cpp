// The local game of a newcomer: which folders count as holding a game, which
// report is the player's, and the maker over the real personal server (its
// library loaded at run time, as the program does): a game is made and its
// report found, a second one takes a free name, and a server that does not
// start or never answers ends the maker with a reason or on a stop; and the
// frame's message when a local game is asked for without the personal server.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <mutex>

#include "client/foundation/StringTable.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/personalserver/LocalGame.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "platform/Profile.h"
#include "testsupport/Wait.h"

namespace {

// Checks the maker's folder, report and name helpers on temporary directories, then whole runs of
// the maker over a server bridge. A run needs an observer, a request queue and settings for the
// bridge; the maker is then started, its callbacks fill S_TOLD, and the test polls Finished before
// it reads the results. S_TOLD's lock guards the lists the callbacks fill. The last test goes
// through CFrameWorkers instead and expects a message and no maker. This observer ignores every
// notice, because the tests judge a run by the maker's callbacks alone.
class CQuietObserver : public IServerBridgeObserver {
public:
    void ServerNotify(uint32_t, const QString&) override {}
};

// What a maker told, in order; thread-safe.
struct S_TOLD {
    std::mutex lock;
    QStringList statuses;
    std::vector<S_LOCALGAME> results;

    // The callbacks keep a pointer to this object, so it must outlive the maker that holds them;
    // the tests declare it before the maker for that reason.
    CLocalGame::S_CALLBACKS Callbacks() {
        CLocalGame::S_CALLBACKS c;
        c.status = [this](const QString& text) {
            std::lock_guard l(lock);
            statuses << text;
        };
        c.done = [this](const S_LOCALGAME& result) {
            std::lock_guard l(lock);
            results.push_back(result);
        };
        return c;
    }
};

// Every log file the server wrote under its root, for a failure's message.
std::string ServerLogs(const QString& root) {
    std::string out;
    for (QDirIterator it(root, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        // A log that cannot be opened is left out, so collecting the logs never hides the failure
        // being reported.
        if (f.open(QIODevice::ReadOnly)) out += f.fileName().toStdString() + ":\n" + f.readAll().toStdString();
    }
    return out;
}

// The server's settings of a test: its root, and no listener or locator.
S_SERVERBRIDGESETTINGS ServerSettings(const QString& root, const QString& library) {
    // The root has to exist first: opening the settings file for writing does not create missing
    // folders.
    QDir().mkpath(root);
    S_SERVERBRIDGESETTINGS s;
    s.libraryPath = library;
    s.serverFolder = root;
    s.settingsFile = root + QStringLiteral("/korbast.ini");
    QFile ini(s.settingsFile);
    if (ini.open(QIODevice::WriteOnly)) ini.write("[Settings]\nRoot=" + root.toUtf8() + "\nListen=0\nLocator=0\n");
    return s;
}

TEST(LocalGame, OnlyAGameDocumentCountsAsAGame) {
    struct S_CASE {
        const char* name;
        std::vector<const char*> files;  // a name ending in "/" is a folder
        bool hasGame;
    };
    // Only a file whose name ends in .gds counts: galaxy7.gds.bak merely contains the ending,
    // galaxy7.idx has another one, and old.gds is a folder.
    const S_CASE cases[] = {
        {"empty", {}, false},
        {"other files", {"templates.xml", "accounts.set", "galaxy7.gds.bak", "galaxy7.idx"}, false},
        {"a folder named like a game", {"old.gds/"}, false},
        {"a game", {"templates.xml", "galaxy7.gds"}, true},
    };
    for (const S_CASE& c : cases) {
        // Each case gets a directory of its own, so files of an earlier case cannot change the
        // answer.
        QTemporaryDir dir;
        for (const char* f : c.files) {
            const QString path = dir.filePath(QLatin1String(f));
            // filePath keeps the trailing slash, so "old.gds/" comes here and becomes a folder
            // while "galaxy7.gds" is written as a file.
            if (path.endsWith(QLatin1Char('/')))
                QDir().mkpath(path);
            else {
                ASSERT_TRUE(WriteFile(path, "x"));
            }
        }
        EXPECT_EQ(CLocalGame::GamesFolderHasGame(dir.path() + QLatin1Char('/')), c.hasGame) << c.name;
    }
    // A folder that does not exist answers false, the same as an empty one.
    EXPECT_FALSE(CLocalGame::GamesFolderHasGame(QStringLiteral("/nonexistent/zelk/Games/")));
}

TEST(LocalGame, ThePlayersReportIsTheNewestOfHisRaceOutsideTheServersCopies) {
    QTemporaryDir dir;
    const QString game = dir.filePath(QStringLiteral("local/"));
    // Among the Pioneers' reports 000, 002 and 010 the highest number wins. Pione020 and Pione040
    // are higher but lie in statistics and MailQueue, Pione01x has no proper number, and
    // Pioneers.inv is not a report.
    for (const char* f : {"0/Pione000.rep", "0/Pione002.rep", "0/Pione010.rep", "0/Pioneers.inv", "1/Krell030.rep",
                          "statistics/Pione020.rep", "MailQueue/Pione040.rep", "0/Pione01x.rep"})
        ASSERT_TRUE(WriteFile(game + QLatin1String(f), "report"));
    // The game is asked for as "Local" while its folder is "local", so the lookup must not depend
    // on the case of the name.
    EXPECT_EQ(CLocalGame::FindReport(dir.path(), QStringLiteral("Local"), QStringLiteral("Pioneers")),
              game + QStringLiteral("0/Pione010.rep"));
    // Krell's report lies in folder 1, which shows that the search is not limited to folder 0.
    EXPECT_EQ(CLocalGame::FindReport(dir.path(), QStringLiteral("local"), QStringLiteral("Krell")),
              game + QStringLiteral("1/Krell030.rep"));
    // A race without a report and a game without a folder both give an empty path.
    EXPECT_TRUE(CLocalGame::FindReport(dir.path(), QStringLiteral("local"), QStringLiteral("Zorgons")).isEmpty());
    EXPECT_TRUE(CLocalGame::FindReport(dir.path(), QStringLiteral("other"), QStringLiteral("Pioneers")).isEmpty());
}

TEST(LocalGame, AFreeNameIsOneNoGameFolderUses) {
    QTemporaryDir dir;
    EXPECT_EQ(CLocalGame::FreeGameName(dir.path()), QStringLiteral("Local"));
    QDir().mkpath(dir.filePath(QStringLiteral("local")));
    QDir().mkpath(dir.filePath(QStringLiteral("local2")));
    // The lower-case folders local and local2 block Local and Local2, so case is ignored and the
    // numbering, which starts at 2, reaches Local3.
    EXPECT_EQ(CLocalGame::FreeGameName(dir.path()), QStringLiteral("Local3"));
}

TEST(LocalGame, TheServerMakesTheGameAndASecondOneTakesTheNextName) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("SrvRoot"));
    CQuietObserver observer;
    CServerRequestQueue requests;
    CServerBridge bridge(observer, requests, ServerSettings(root, QStringLiteral(ZELK_KORBAST_LIBRARY)));
    bridge.Start();
    S_TOLD told;
    // Both makers use the same root and the same running bridge, so the second one finds the
    // folder left by the first and must take Local2.
    for (const char* expected : {"Local", "Local2"}) {
        CLocalGame maker(bridge, root, told.Callbacks());
        maker.Start();
        // The lock is not held during this wait; a callback would block on it and the maker could
        // not finish.
        ASSERT_TRUE(PollUntil([&] { return maker.Finished(); }, std::chrono::seconds(120))) << expected;
        std::lock_guard l(told.lock);
        ASSERT_FALSE(told.results.empty());
        // Both rounds append to the same list, so the last entry belongs to the maker of this
        // round.
        const S_LOCALGAME& r = told.results.back();
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString() << "\n" << ServerLogs(root);
        EXPECT_EQ(r.game, QLatin1String(expected));
        EXPECT_EQ(r.race, QStringLiteral("Pioneers"));
        EXPECT_TRUE(r.password.startsWith(QStringLiteral("Pioneers_"))) << r.password.toStdString();
        QFile report(r.report);
        ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << r.report.toStdString();
        const QByteArray text = report.readAll();
        EXPECT_TRUE(text.contains("Pioneers")) << r.report.toStdString();
        // The report carries the game's name in lower case, so "Local2" is looked for as "local2".
        EXPECT_TRUE(text.contains(QString(expected).toLower().toLatin1())) << r.report.toStdString();
    }
    // Both passwords start with the race name, so the difference must lie in the part after
    // "Pioneers_".
    EXPECT_NE(told.results[0].password, told.results[1].password);
    // Each maker told its steps before its end.
    EXPECT_GE(told.statuses.size(), 4);
    EXPECT_TRUE(told.statuses.first().contains(QStringLiteral("personal server")));
}

TEST(LocalGame, AServerThatDoesNotStartEndsTheMakerWithTheReason) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("SrvRoot"));
    CQuietObserver observer;
    CServerRequestQueue requests;
    // The library path points into a folder that was never made, so loading it fails and no server
    // can start.
    CServerBridge bridge(observer, requests,
                         ServerSettings(root, dir.filePath(QStringLiteral("missing/libkorbast.so"))));
    bridge.Start();
    S_TOLD told;
    CLocalGame maker(bridge, root, told.Callbacks());
    maker.Start();
    ASSERT_TRUE(PollUntil([&] { return maker.Finished(); }, std::chrono::seconds(30)));
    std::lock_guard l(told.lock);
    // A failed start is also told through done, and exactly once.
    ASSERT_EQ(told.results.size(), 1u);
    EXPECT_TRUE(told.results[0].report.isEmpty());
    // The error has two parts: this fixed beginning, then a reason that must name the library that
    // could not be loaded.
    EXPECT_TRUE(told.results[0].error.startsWith(QStringLiteral("the personal server did not start: ")))
        << told.results[0].error.toStdString();
    EXPECT_TRUE(told.results[0].error.contains(QStringLiteral("libkorbast.so"))) << told.results[0].error.toStdString();
    // The failed run leaves no game folder behind, so the name Local stays free.
    EXPECT_FALSE(QDir(root).exists(QStringLiteral("local")));
}

TEST(LocalGame, AStopEndsTheWaitForAServerThatNeverAnswers) {
    QTemporaryDir dir;
    CQuietObserver observer;
    // A bridge that was never started: no answer, no error.
    CServerRequestQueue requests;
    CServerBridge bridge(observer, requests, ServerSettings(dir.path(), QStringLiteral(ZELK_KORBAST_LIBRARY)));
    S_TOLD told;
    CLocalGame maker(bridge, dir.path(), told.Callbacks());
    maker.Start();
    // Gives the maker time to reach its wait for the server, so that Stop has a wait to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer timer;
    // The clock starts after the sleep, so the limit below measures Stop alone.
    timer.start();
    maker.Stop();
    EXPECT_LT(timer.elapsed(), 2000);
    std::lock_guard l(told.lock);
    // A stopped maker tells no result at all, neither a game nor an error.
    EXPECT_TRUE(told.results.empty());
}

TEST(LocalGame, AskedForWithThePersonalServerOffTheFrameSaysNoneWasMade) {
    TestApp();
    ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
    CZELKMainFrame frame(profile.get(), nullptr, nullptr, CZELKMainFrame::S_HOOKS{});
    S_FRAMEWORKERS settings;
    settings.transportFolder = dir.filePath(QStringLiteral("Transport/"));
    settings.archiveFolder = dir.filePath(QStringLiteral("Archive/"));
    settings.serverFolder = dir.filePath(QStringLiteral("SrvRoot/"));
    // These two settings conflict on purpose: a local game is wanted, but the server that would
    // make it is off.
    settings.personalServer = false;
    settings.localGame = true;
    CFrameWorkers workers(frame, nullptr, settings);
    workers.Start();
    EXPECT_EQ(workers.LocalGame(), nullptr);
    const QString expected = QStringLiteral("No local game was made: the personal server is turned off.");
    // The pane is polled because the text need not be there as soon as Start returns.
    ASSERT_TRUE(WaitUntil([&] { return frame.StatusPane(0)->text() == expected; }));
    EXPECT_TRUE(frame.NotifyBar()->Log(2)->toPlainText().contains(expected));
    // Stops the workers while the frame they refer to still exists.
    workers.Stop();
}

}  // namespace
