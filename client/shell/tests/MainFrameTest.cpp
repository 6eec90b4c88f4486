// The main frame without a real desktop: its parts, the focus mode, the
// progress pane, closing while imports run, the close-by-error question,
// the dynamic menus, its workers and a picture of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/Log.h"
#include "client/foundation/StringTable.h"
#include "client/shell/app/AppCommands.h"
#include "client/shell/archives/GameArchiveWorker.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/frame/Popup.h"
#include "client/shell/frame/ProgressPane.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/widgets/LockKeyIndicators.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "images/ImagesMap.h"
#include "platform/LockKeys.h"
#include "platform/Profile.h"

namespace {

// Games as the program would keep them; records what the frame asks.
class CFakeGames : public IGameWindows {
public:
    // The paths passed to OpenGame, and also what the queries below answer from. A test may fill
    // the list itself to have a game open without going through the frame.
    QStringList open;
    // The names passed to CloseGame. A name noted here does not leave the open list, so IsGameOpen
    // still finds the game afterwards.
    QStringList closed;
    bool OpenGame(const QString& path, QMdiArea*) override {
        open << path;
        return true;
    }
    bool NewGame(const QString&, const QString&, QMdiArea*) override { return true; }
    QStringList OpenGamePaths() const override { return open; }
    // The path added last stands for the active game, whatever the MDI area shows; with no open
    // game the answer is an empty string.
    QString ActiveGamePath(QMdiArea*) const override { return open.isEmpty() ? QString() : open.last(); }
    // Compares the file name without its folder and last suffix, ignoring case:
    // ".../Games/Alpha.gds" gives "Alpha", which "alpha" matches too.
    bool IsGameOpen(const QString& game) const override {
        for (const QString& p : open)
            if (QFileInfo(p).completeBaseName().compare(game, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    void CloseGame(const QString& game) override { closed << game; }
    bool SaveModified() override { return true; }
    void CloseAll() override {}
};

// The archiving worker's frame side; the worker is never started here.
class CQuietArchiveFrame : public IArchiveFrame {
public:
    void StatusText(int) override {}
    void ProgressBegin(int64_t) override {}
    void ProgressStep(int64_t) override {}
    void ProgressEnd() override {}
    void WriteLog(const QString&) override {}
    void AddRecentArchive(const QString&) override {}
};

// The frame gets plain pointers to these members. The tests keep their frames in local variables,
// which go before the fixture does, so the members outlive each frame.
struct MainFrameTest : ::testing::Test, WithTestApp {
    // Declared before the profile and so destroyed after it: the folder is still there while the
    // profile that lives in it goes away.
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CAppSettings settings;
    CFakeGames games;
    // The program's shutdown event, as the program hands it to its frame.
    CEvent shutdown = CEvent::ManualReset();

    // The string table comes first because the frame takes its texts from it. A failed load is
    // fatal here, so the test body does not run. The temporary folder is new for each test, so no
    // saved state reaches the frame.
    void SetUp() override {
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
    }

    // Returns a frame that is not shown yet; a test that looks at visibility must call show()
    // first, since Qt reports the children of a hidden window as not visible. The hooks come by
    // value, so the caller's set stays usable after the move.
    std::unique_ptr<CZELKMainFrame> MakeFrame(CZELKMainFrame::S_HOOKS hooks = {}) {
        // Replaces whatever event the caller put in, so that a test can both watch and set the one
        // the frame uses.
        hooks.shutdown = &shutdown;
        auto frame = std::make_unique<CZELKMainFrame>(profile.get(), &settings, &games, std::move(hooks));
        frame->resize(1000, 700);
        return frame;
    }

    static QMdiSubWindow* AddChild(CZELKMainFrame& frame) {
        auto* view = new QTextEdit;
        view->setPlainText(QStringLiteral("Game window"));
        QMdiSubWindow* child = frame.MdiArea()->addSubWindow(view);
        child->setWindowTitle(QStringLiteral("Map (Alpha: 3:0)"));
        child->show();
        // Commands that need a game window look for one in the frame, so the child is made active
        // here rather than left to the window system.
        frame.MdiArea()->setActiveSubWindow(child);
        return child;
    }
};

TEST_F(MainFrameTest, OpensWithItsBarsAndClosesCleanly) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    for (int id : {MAINFRAME::kToolBar1, MAINFRAME::kToolBar2, MAINFRAME::kToolBar3}) {
        ASSERT_NE(frame->ToolBar(id), nullptr) << id;
        EXPECT_TRUE(frame->ToolBar(id)->isVisible()) << id;
    }
    EXPECT_EQ(frame->Bars().size(), 6u);
    EXPECT_NE(frame->ServerGamesBar(), nullptr);
    EXPECT_NE(frame->NotifyBar(), nullptr);
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_EQ(frame->centralWidget(), frame->MdiArea());
    // Without a saved state the server games and notification bars start hidden,
    // and the ship calculator follows bit 0 of the flags (clear by default).
    EXPECT_FALSE(frame->Bar(MAINFRAME::kServerGamesBar)->isVisible());
    EXPECT_FALSE(frame->Bar(MAINFRAME::kNotifyBar)->isVisible());
    EXPECT_FALSE(frame->Bar(MAINFRAME::kShipCalcBar)->isVisible());
    EXPECT_TRUE(frame->Bar(MAINFRAME::kOrderBar)->isVisible());
    EXPECT_FALSE(frame->Popup()->isVisible());
    // close() tells whether the frame accepted. Nothing is being imported and no saving hook is
    // set, so nothing holds it back.
    EXPECT_TRUE(frame->close());
    // Destroys the frame inside the test, so that a crash while it is torn down counts against
    // this test.
    frame.reset();
}

TEST_F(MainFrameTest, TheStatusBarShowsTheLockKeysAfterTheProgressPane) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    auto* indicators = frame->statusBar()->findChild<CLockKeyIndicators*>();
    ASSERT_NE(indicators, nullptr);
    // The expected states are read from the platform instead of assumed, because the test cannot
    // choose how the keyboard stands.
    const S_LOCKKEYS keys = ReadLockKeys();
    // Indexed by the indicator's key below, so the order here must match the values of kCaps, kNum
    // and kScroll. A state the platform cannot give is empty, and its label is expected to look
    // switched off.
    const std::optional<bool> states[] = {keys.caps, keys.num, keys.scroll};
    // Starts as the right edge of the progress pane and moves on to the right edge of each label,
    // so each label must lie beyond the one before. geometry() is relative to the parent, so the
    // comparison has a meaning only while the pane and labels share one.
    int left = frame->Progress().geometry().right();
    for (auto key : {CLockKeyIndicators::kCaps, CLockKeyIndicators::kNum, CLockKeyIndicators::kScroll}) {
        QLabel* label = indicators->Indicator(key);
        const std::string name = label->text().toStdString();
        EXPECT_TRUE(label->isVisible()) << name;
        EXPECT_GT(label->geometry().left(), left) << name;
        left = label->geometry().right();
        EXPECT_EQ(label->isEnabled(), states[key].value_or(false)) << name;
        // The panes keep their numbers: the message, then the three locks.
        EXPECT_EQ(frame->StatusPane(1 + int(key)), label) << name;
    }
}

TEST_F(MainFrameTest, ScreenshotShowsNoMissingTexts) {
    auto frame = MakeFrame();
    // Both bars start hidden; the commands bring them up so that they are in the picture.
    frame->ExecuteCommand(MAINFRAME::ID_VIEW_SRVGAMESBAR);
    frame->ExecuteCommand(MAINFRAME::ID_VIEW_NOTIFYBAR);
    // The game is announced before its state. The state text carries the name up to the question
    // mark and then the values, so it finds the entry "Alpha" made by the first call.
    frame->ServerGamesBar()->OnServerNotification(CD_SERVER_GAME_ADDED, QStringLiteral("Alpha"));
    frame->ServerGamesBar()->OnServerNotification(
        CD_SERVER_GAME_STATE, QStringLiteral("Alpha?turn=12&status=normal&races=6&planets=60&size=250&options=0"));
    frame->ServerGamesBar()->Tabs()->setCurrentIndex(1);
    AddChild(*frame);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const QString png = GrabToPng(*frame, QStringLiteral("main_frame"));
    EXPECT_TRUE(QFileInfo(png).size() > 0);

    // Every text the windows show comes from the string table: none is "#<id>".
    static const QRegularExpression missing(QStringLiteral("#\\d{3,5}\\b"));
    // Collects the faulty texts instead of stopping at the first, so one failure names them all.
    // The pattern wants three to five digits: "#1234" counts, "#12" and "#123456" do not.
    QStringList bad;
    // findChildren also returns hidden objects, so texts of commands that are not on show are
    // checked too. The command number is added because the text alone would not tell which action
    // it is.
    for (QAction* a : frame->findChildren<QAction*>())
        if (missing.match(a->text()).hasMatch())
            bad << a->text() + QStringLiteral(" (command %1)").arg(a->data().toInt());
    for (QDockWidget* d : frame->findChildren<QDockWidget*>())
        if (missing.match(d->windowTitle()).hasMatch()) bad << d->windowTitle();
    for (QLabel* l : frame->findChildren<QLabel*>())
        if (missing.match(l->text()).hasMatch()) bad << l->text();
    // Tab captions are not widgets of their own, so the search for labels misses them and they are
    // read by index.
    for (QTabWidget* t : frame->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            if (missing.match(t->tabText(i)).hasMatch()) bad << t->tabText(i);
    for (QMenu* m : frame->menuBar()->findChildren<QMenu*>())
        if (missing.match(m->title()).hasMatch()) bad << m->title();
    EXPECT_TRUE(bad.isEmpty()) << bad.join(QStringLiteral(", ")).toStdString();
}

TEST_F(MainFrameTest, FocusModeHidesTheBarsAndGivesThemBack) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->ToolBar(MAINFRAME::kToolBar3)->hide();  // hidden before: stays hidden
    // This bar is hidden by default. Showing it first proves that leaving the mode gives back the
    // state from before and not the default one.
    frame->Bar(MAINFRAME::kNotifyBar)->show();
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_FOCUS_MODE));  // no game window: disabled
    QMdiSubWindow* child = AddChild(*frame);
    // Starts from a normal window, so that the maximised state can only come from the focus mode
    // and its end can be seen as well.
    child->showNormal();
    ASSERT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_FOCUS_MODE));
    EXPECT_TRUE(frame->FocusMode());
    for (auto* bar : frame->Bars()) EXPECT_FALSE(bar->isVisible()) << bar->objectName().toStdString();
    EXPECT_FALSE(frame->ToolBar(MAINFRAME::kToolBar1)->isVisible());
    EXPECT_TRUE(child->isMaximized());
    // The same command leaves the mode again. What was visible before returns, while the third
    // toolbar and the server games bar, hidden before, stay hidden.
    ASSERT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_FOCUS_MODE));
    EXPECT_FALSE(frame->FocusMode());
    EXPECT_TRUE(frame->ToolBar(MAINFRAME::kToolBar1)->isVisible());
    EXPECT_TRUE(frame->ToolBar(MAINFRAME::kToolBar2)->isVisible());
    EXPECT_FALSE(frame->ToolBar(MAINFRAME::kToolBar3)->isVisible());
    EXPECT_TRUE(frame->Bar(MAINFRAME::kNotifyBar)->isVisible());
    EXPECT_TRUE(frame->Bar(MAINFRAME::kOrderBar)->isVisible());
    EXPECT_FALSE(frame->Bar(MAINFRAME::kServerGamesBar)->isVisible());
    EXPECT_FALSE(child->isMaximized());
}

TEST_F(MainFrameTest, ProgressPaneBelongsToOneThreadAtATime) {
    auto frame = MakeFrame();
    frame->show();
    // The first number names the owner, as a thread id would, and 0 means no owner. The second
    // number is the total that the steps count up to.
    frame->Progress().Begin(11, 100);
    frame->Progress().Begin(22, 50);  // another owner is ignored
    EXPECT_EQ(frame->Progress().Owner(), 11u);
    frame->Progress().Step(22, 40);
    // An exact comparison is fine here: the step of the wrong owner adds nothing, so the position
    // is still the 0 it started from.
    EXPECT_EQ(frame->Progress().Position(), 0.0f);
    frame->Progress().Step(11, 50);
    // Half of the total is done. How many pixels that makes depends on the width of the pane, so
    // the test asks just for some fill.
    EXPECT_GT(frame->Progress().Fill(), 0);
    frame->Progress().End(22);  // redraws, keeps the owner
    EXPECT_EQ(frame->Progress().Owner(), 11u);
    frame->Progress().End(11);
    // With the owner back at 0 the pane is free, which is what lets owner 33 begin next.
    EXPECT_EQ(frame->Progress().Owner(), 0u);
    EXPECT_EQ(frame->Progress().Fill(), 0);
    frame->Progress().Begin(33, 0);  // a total of 0 leaves the pane empty
    frame->Progress().Step(33, 10);
    EXPECT_EQ(frame->Progress().Fill(), 0);
}

TEST_F(MainFrameTest, ClosingWaitsForRunningImportsAndSaysSo) {
    // The hooks hold references to these counters, so they are declared before the frame and
    // outlive it. The other tests with hooks keep the same order.
    int told = 0, saved = 0;
    CZELKMainFrame::S_HOOKS hooks;
    hooks.closeWaits = [&](int imports) {
        EXPECT_EQ(imports, 1);
        ++told;
    };
    hooks.saveAllModified = [&] {
        ++saved;
        return true;
    };
    auto frame = MakeFrame(hooks);
    frame->show();
    // Counts itself in the frame's own counter. It is declared after the frame and so goes first,
    // while the counter still exists.
    CActiveImportScope import(frame->Queues().activeImports);
    import.Acquire();
    // The refused close has to leave everything as it was: the window stays, the question about
    // saving is not reached and the shutdown event stays clear. Just the waiting is noted and
    // told.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(frame->CloseWaiting());
    // Looks for the number of running imports, 1, and not for the wording, which belongs to the
    // string table.
    EXPECT_TRUE(frame->StatusPane(0)->text().contains(QLatin1String("1")));
    EXPECT_FALSE(shutdown.IsSet());
    import.Release();  // the import ends: the frame closes by itself
    // This time the test does not call close(); the frame must notice the end of the import and
    // finish the close it put off, within three seconds.
    ASSERT_TRUE(WaitUntil([&] { return !frame->isVisible(); }, 3000));
    // Saving was asked once, by the close that went through, and the shutdown event follows from
    // that same close.
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(shutdown.IsSet());
}

TEST_F(MainFrameTest, CloseByErrorChoices) {
    struct S_CASE {
        int answer;
        bool closed;
        bool archived;
    };
    const S_CASE cases[] = {
        {0, true, false},   // close the game
        {1, true, true},    // archive it, then close
        {2, false, false},  // nothing: also what Cancel answers
    };
    for (const S_CASE& c : cases) {
        // The file is never created; the path just makes the fake games report "Alpha" as open.
        games.open = {dir.filePath(QStringLiteral("Games/Alpha.gds"))};
        games.closed.clear();
        CZELKMainFrame::S_HOOKS hooks;
        // Answers in place of the dialog, so the loop runs through the choices without a modal
        // window.
        hooks.askCloseByError = [&](const QString& game) {
            EXPECT_EQ(game, QStringLiteral("Alpha"));
            return c.answer;
        };
        auto frame = MakeFrame(hooks);
        CQuietArchiveFrame quiet;
        // Made after the frame because it is given the frame's request queue. As it is not
        // started, a request stays in its list and can be counted with Pending().
        CGameArchiveWorker worker(quiet, frame->Queues().serverRequests, dir.filePath(QStringLiteral("t")),
                                  dir.filePath(QStringLiteral("a")));
        frame->SetArchiveWorker(&worker);
        frame->InvalidConfiguration(QStringLiteral("Alpha"));
        EXPECT_EQ(games.closed.contains(QStringLiteral("Alpha")), c.closed) << c.answer;
        EXPECT_EQ(worker.Pending() == 1, c.archived) << c.answer;
    }
    // The question itself: Cancel gives "nothing".
    auto frame = MakeFrame();
    // The open list still holds Alpha from the last case, so an empty closed list afterwards comes
    // from the answer and not from a lack of games.
    games.closed.clear();
    // Armed before the call because the question is modal: InvalidConfiguration does not return
    // until it is answered, and the timer fires inside the dialog's event loop. The cast relies on
    // the active modal widget being a QDialog.
    QTimer::singleShot(50, [] {
        if (QWidget* w = QApplication::activeModalWidget()) static_cast<QDialog*>(w)->reject();
    });
    frame->InvalidConfiguration(QStringLiteral("Alpha"));
    EXPECT_TRUE(games.closed.isEmpty());
}

TEST_F(MainFrameTest, GameRequestsGoToTheArchivingWorker) {
    auto frame = MakeFrame();
    frame->RequestGameArchiving(QStringLiteral("Alpha"), QStringLiteral("/g/Alpha.gds"));  // no worker: dropped
    CQuietArchiveFrame quiet;
    CGameArchiveWorker worker(quiet, frame->Queues().serverRequests, dir.filePath(QStringLiteral("t")),
                              dir.filePath(QStringLiteral("a")));
    frame->SetArchiveWorker(&worker);
    frame->RequestGameArchiving(QStringLiteral("Alpha"), QStringLiteral("/g/Alpha.gds"));
    frame->RequestGameDeletion(QStringLiteral("Beta"), QStringLiteral("/g/Beta.gds"));
    frame->ReleaseGameRequest(QStringLiteral("Alpha"));
    // The two are the archiving of Alpha and the deletion of Beta. The request made before the
    // worker was set is not made up for later, and releasing Alpha leaves the count as it is.
    EXPECT_EQ(worker.Pending(), 2u);
}

TEST_F(MainFrameTest, RecentArchiveMenuFollowsTheProfile) {
    auto frame = MakeFrame();
    // Rebuilds the menu before reading it, since the profile is changed behind the frame's back. A
    // disabled entry gets a leading "-", so the empty list reads "-Recent Archive" and one entry
    // reads "1 /a/one.nga".
    auto texts = [&] {
        frame->RebuildRecentArchiveMenu();
        QStringList out;
        for (QAction* a : frame->RecentArchiveMenu()->actions()) out << (a->isEnabled() ? "" : "-") + a->text();
        return out;
    };
    EXPECT_EQ(texts(), QStringList{QStringLiteral("-Recent Archive")});
    const QString section = QStringLiteral("Recent Archive List");
    profile->WriteString(section, QStringLiteral("File1"), QStringLiteral("/a/one.nga"));
    profile->WriteString(section, QStringLiteral("File2"), QStringLiteral("/a/two.nga"));
    EXPECT_EQ(texts(), (QStringList{"1 /a/one.nga", "2 /a/two.nga"}));
    profile->RemoveKey(section, QStringLiteral("File2"));
    EXPECT_EQ(texts(), (QStringList{"1 /a/one.nga"}));
    QString imported;
    // Hooks are handed over when a frame is made, so a second frame is needed. It shares the
    // profile and therefore still lists the one archive left.
    CZELKMainFrame::S_HOOKS hooks;
    hooks.importArchive = [&](const QString& p) { imported = p; };
    auto other = MakeFrame(hooks);
    other->RebuildRecentArchiveMenu();
    // The entry shows "1 /a/one.nga", but the hook must get the bare path without the number.
    other->RecentArchiveMenu()->actions().at(0)->trigger();
    EXPECT_EQ(imported, QStringLiteral("/a/one.nga"));
}

TEST_F(MainFrameTest, CheckNowAsksTheTransportAndSaysSo) {
    {
        auto frame = MakeFrame();
        // Without the checkNow hook there is nothing to ask, and the status text has to say that
        // instead of claiming a search.
        frame->Action(MAINFRAME::ID_CHECK_NOW)->trigger();
        EXPECT_TRUE(frame->StatusPane(0)->text().contains(QLatin1String("transport is not running")))
            << frame->StatusPane(0)->text().toStdString();
    }
    int checks = 0;
    CZELKMainFrame::S_HOOKS hooks;
    hooks.checkNow = [&] { ++checks; };
    auto frame = MakeFrame(hooks);
    frame->Action(MAINFRAME::ID_CHECK_NOW)->trigger();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(frame->StatusPane(0)->text().contains(QLatin1String("Looking for new reports")))
        << frame->StatusPane(0)->text().toStdString();
    // The status text is there at once, but the line in the notification bar arrives later, so it
    // is waited for.
    ASSERT_TRUE(WaitUntil(
        [&] { return frame->NotifyBar()->Log()->toPlainText().contains(QLatin1String("Looking for new reports")); }));
}

// The scenario command is there while the server's scenarios folder holds a
// scenario: a folder unchanged for long is listed once and then kept, and a
// scenario added or removed after that still counts at once.
TEST_F(MainFrameTest, TheScenarioCommandFollowsTheScenariosFolder) {
    const QString server = dir.filePath(QStringLiteral("server/"));
    const QString scenarios = server + QStringLiteral("scenarios");
    ASSERT_TRUE(QDir().mkpath(scenarios));
    // Set before the frame is made, so that its first look already goes to this folder.
    settings.folders.server.Set(server);
    int asked = 0;
    CZELKMainFrame::S_HOOKS hooks;
    hooks.scenarioGame = [&] { ++asked; };
    auto frame = MakeFrame(hooks);
    // The folder as one unchanged for a minute.
    auto age = [&] {
        // Sets the access and modification times of the folder. Adding or removing a file moves
        // the modification time to now, so a test step that wants an old, settled folder must call
        // this again after each change.
        const timespec times[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(scenarios).constData(), times, 0), 0);
    };
    age();
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));  // the kept listing
    // Both this file and the scenario below are left empty, so it is the name that decides:
    // "readme.txt" does not enable the command, "outpost.xml" does.
    QFile notAScenario(scenarios + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(notAScenario.open(QIODevice::WriteOnly));
    notAScenario.close();
    age();
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));
    QFile scenario(scenarios + QStringLiteral("/outpost.xml"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.close();
    // The folder is deliberately not aged first: its new modification time must be enough to drop
    // the kept listing.
    EXPECT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));
    age();
    EXPECT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));
    EXPECT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));  // the kept listing
    // Removing the file changes the folder's time once more, so the kept listing that still names
    // the scenario must not be used.
    ASSERT_TRUE(QFile::remove(scenarios + QStringLiteral("/outpost.xml")));
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));
    // The three runs are the one right after the scenario was added and the two after ageing; a
    // refused command does not reach the hook.
    EXPECT_EQ(asked, 3);
    // Another server folder is listed anew.
    settings.folders.server.Set(dir.filePath(QStringLiteral("elsewhere/")));
    EXPECT_FALSE(frame->ExecuteCommand(MAINFRAME::ID_SCENARIO_GAME));
}

TEST_F(MainFrameTest, LinksGetIdsFromTheFirstLinkIdAndOnlyWebLinksOpen) {
    auto frame = MakeFrame();
    frame->SetLinks(CDictionaries::ParseLinks(
        QStringLiteral("Home=https://example.org/\n\nRun=/bin/sh -c reboot\nForum=http://example.org/forum\n")));
    frame->RebuildLinksMenu();
    QStringList items;
    for (QAction* a : frame->LinksMenu()->actions()) {
        if (a->isSeparator()) {
            items << QStringLiteral("|");
            continue;
        }
        // Writes each entry as text, id and enabled state. The blank line becomes a separator and
        // takes no id, while the disabled Run entry does take one: Home is 26625, Run 26626 and
        // Forum 26627.
        items << QStringLiteral("%1:%2:%3").arg(a->text()).arg(a->data().toInt()).arg(a->isEnabled());
    }
    EXPECT_EQ(items, (QStringList{"Home:26625:1", "|", "Run:26626:0", "Forum:26627:1"}));
}

TEST_F(MainFrameTest, WorkersAreJoinedBeforeTheTransportStops) {
    // Written from several threads, so each push holds the mutex. The reads below need no lock, as
    // they come after Shutdown() has joined the workers.
    std::vector<std::string> order;
    std::mutex m;
    CZELKMainFrame::S_HOOKS hooks;
    hooks.transportShutdown = [&] {
        std::lock_guard lock(m);
        order.push_back("transport");
    };
    auto frame = MakeFrame(hooks);
    CEvent& stop = frame->StopEvent();
    for (const char* name : {"import", "activation", "bridge", "archive", "web"}) {
        // The name is captured by value because the loop variable moves on while the thread still
        // needs it. Each worker sleeps until Shutdown() sets the stop event, so none can finish
        // early.
        frame->StartWorker(QLatin1String(name), [&, name] {
            stop.Wait();
            std::lock_guard lock(m);
            order.push_back(name);
        });
    }
    frame->Shutdown();
    // Five workers and the transport. Checked as fatal because back() on an empty list is
    // undefined. The order among the workers is up to the scheduler, so just the last place is
    // tested.
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order.back(), "transport");
    frame->Shutdown();  // once only
    EXPECT_EQ(order.size(), 6u);
}

TEST_F(MainFrameTest, LogLinesOfAnyThreadReachTheNotificationBar) {
    auto frame = MakeFrame();
    std::thread worker([&] { frame->WriteLog(QStringLiteral("! from a worker")); });
    worker.join();
    frame->WriteLog(QStringLiteral("from the window thread"));
    // The free function and not the frame's method: lines of the program's own log must find their
    // way to the bar as well.
    WriteLog(QStringLiteral("from the program"));
    // The lines are shown through the event loop and not inside the calls, so the test waits for
    // the one written last.
    ASSERT_TRUE(WaitUntil([&] { return frame->NotifyBar()->Log()->toPlainText().contains(QLatin1String("program")); }));
    // One line each, information unmarked (not shown as a failure).
    const QStringList lines = frame->NotifyBar()->Log()->toPlainText().split(QLatin1Char('\n'));
    // QStringList::contains compares whole lines, so a mark put before an information line would
    // make this fail.
    for (const char* line : {"! from a worker", "from the window thread", "from the program"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << " in " << lines.join(u'|').toStdString();
    shutdown.Set();
    frame->WriteLog(QStringLiteral("too late"));
    // Gives the event loop time to deliver the line, had it been accepted; without the wait the
    // check would pass too early.
    QTest::qWait(20);
    EXPECT_FALSE(frame->NotifyBar()->Log()->toPlainText().contains(QLatin1String("too late")));
}

// The program's and the calculator's lines go to their own panes, whose tabs
// are marked while another pane is shown; after shut-down nothing is written.
TEST_F(MainFrameTest, ProgramAndCalculatorLinesMarkTheirPanes) {
    auto frame = MakeFrame();
    CNotifyBar* bar = frame->NotifyBar();
    // Pane 0 is on show, so lines for the calculator's pane 1 and the program's pane 2 both arrive
    // out of sight and must mark their tabs.
    bar->Tabs()->setCurrentIndex(0);
    frame->WriteLog(QStringLiteral("a program line"));
    std::thread worker([&] { frame->WriteCalculatorLog(QStringLiteral("! a calculator line")); });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return bar->Log(1)->toPlainText().contains(QLatin1String("calculator line")); }));
    EXPECT_TRUE(bar->Log(2)->toPlainText().contains(QLatin1String("a program line")));
    EXPECT_FALSE(bar->Log(2)->toPlainText().contains(QLatin1String("calculator")));
    EXPECT_TRUE(bar->Marked(1));
    EXPECT_TRUE(bar->Marked(2));
    EXPECT_FALSE(bar->Marked(0));
    // The pane on show is not marked.
    bar->Tabs()->setCurrentIndex(1);
    frame->WriteCalculatorLog(QStringLiteral("seen at once"));
    EXPECT_FALSE(bar->Marked(1));
    shutdown.Set();
    frame->WriteCalculatorLog(QStringLiteral("too late"));
    QTest::qWait(20);
    EXPECT_FALSE(bar->Log(1)->toPlainText().contains(QLatin1String("too late")));
}

TEST_F(MainFrameTest, TrayAndBackAndTheTrayHotKey) {
    auto frame = MakeFrame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Ctrl+Space belongs to the frame from its start.
    bool booked = false;
    // The map is keyed by the owning command, so finding ID_TRAY among the keys is enough; the key
    // combination itself is not checked here.
    for (const auto& [owner, id] : settings.globalHotKeys.byOwner) booked |= owner == uint32_t(MAINFRAME::ID_TRAY);
    EXPECT_TRUE(booked);
    ASSERT_TRUE(frame->ExecuteCommand(MAINFRAME::ID_TRAY));
    // Without a tray to come back from, the window is only minimised.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(frame->isVisible());
    } else {
        EXPECT_TRUE(frame->isMinimized());
    }
    // Must undo either outcome, the hidden window as well as the minimised one.
    frame->RestoreFromTray();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
}

TEST_F(MainFrameTest, AboutVersionText) {
    // The minor number is padded to two digits, so 2 becomes "02" while 10 below stays as it is.
    // The patch number goes into the brackets.
    EXPECT_EQ(CZELKMainFrame::VersionText(1, 2, 3, 4), QStringLiteral("Version 1.02(3) Build 4."));
    EXPECT_EQ(CZELKMainFrame::VersionText(2, 10, 0, 117), QStringLiteral("Version 2.10(0) Build 117."));
    CImagesMap images;
    CAboutDlg about(images);
    // The dialog must show the program's real version in the same form, so the expected line is
    // built from ProgramVersion() and not written out.
    const S_PROGRAMVERSION v = ProgramVersion();
    EXPECT_EQ(about.VersionLine(), CZELKMainFrame::VersionText(v.major, v.minor, v.patch, v.build));
    // Tied to the project's version: raising the minor number means changing this line as well.
    EXPECT_EQ(v.minor, 1u);  // the project's version, 0.1.0
    GrabToPng(about, QStringLiteral("about_box"));
}

}  // namespace
