// The program's first start on a machine where it never ran: the personal
// server (its library loaded at run time) makes a local game, the player's
// report goes through the report import, and the game's windows show the turn
// in its planets, groups, ship types and races tables. A later start with the
// game present makes none; a start without the server's library says so and
// runs on.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindows.h"
#include "client/program/Program.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/personalserver/ServerNewGameDlg.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/program/TabPictures.h"

namespace {

const QString kGame = QStringLiteral("local");

struct LocalGameTest : ::testing::Test, WithTestApp, CAppTestFolders {
    QString serverFolder;
    std::unique_ptr<CZELKProgram> program;
    CGameWindows* games = nullptr;
    CZELKApp* app = nullptr;

    void SetUp() override {
        ASSERT_TRUE(Make(QStringLiteral("zelk-local-game")));
        // The user's folders come the usual way, from the XDG variables, here inside the temporary folder.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg/data")).toUtf8());
        const QString instance = paths.instanceName;
        paths = S_APPPATHS::ForProgram(paths.programFolder);
        paths.instanceName = instance;
        ASSERT_TRUE(paths.profilePath.startsWith(dir.path())) << paths.profilePath.toStdString();
        ASSERT_TRUE(paths.dataRoot.startsWith(dir.path())) << paths.dataRoot.toStdString();
        // In a test the personal server listens nowhere: its settings file is
        // written beforehand, as a user may write it (the bridge keeps it).
        serverFolder = paths.dataRoot + QStringLiteral("SrvRoot/");
        QDir().mkpath(serverFolder);
        WriteServerSettings("Listen=0\n");
    }
    void WriteServerSettings(const QByteArray& listen) {
        QFile ini(serverFolder + QStringLiteral("korbast.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\nRoot=" + serverFolder.toUtf8() + "\n" + listen + "Locator=0\n");
    }
    // The names of the games the server games bar lists.
    QStringList HostedGames() const {
        QStringList out;
        QTableWidget* table = app->MainFrame()->ServerGamesBar()->Table();
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)) out << table->item(r, 0)->text();
        return out;
    }
    void TearDown() override { Stop(); }

    // Fills the personal server's new-game form when Server > Create game shows it.
    std::function<bool(CServerNewGameDlg&)> askServerGame;
    // The server's new-game dialog filled as the user fills it: the game, its races (each
    // race's password its name and the suffix), planets per race and whether it plays at once.
    void AnswerServerGame(const char* game, std::initializer_list<const char*> races, const char* passwordSuffix,
                          int planetsPerRace, int play) {
        S_SERVERNEWGAME v;
        v.game.name = game;
        for (const char* name : races) {
            KORBAST_HOST::SNewGamePlayer p;
            p.name = name;
            p.password = std::string(name) + passwordSuffix;
            v.game.players.push_back(p);
        }
        v.planetsPerRace = planetsPerRace;
        v.play = play;
        askServerGame = [v](CServerNewGameDlg& dialog) {
            dialog.SetValue(v);
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        };
    }

    void Start(const QString& library) {
        CZELKApp::S_OPTIONS options = Quiet();
        options.askServerGame = askServerGame;
        options.personalServer = true;
        options.serverLibrary = library;
        program = std::make_unique<CZELKProgram>(paths, options, false);
        games = &program->Games();
        app = &program->App();
        ASSERT_EQ(program->Start({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
        app->MainFrame()->resize(1100, 720);
        app->MainFrame()->show();
    }
    void Stop() {
        if (!app) return;
        EXPECT_TRUE(app->SaveAllModified());
        program.reset();
        app = nullptr;
        games = nullptr;
    }

    QString ProgramLog() const { return app->MainFrame()->NotifyBar()->Log(2)->toPlainText(); }
    QString Status() const { return app->MainFrame()->StatusPane(0)->text(); }
    CTableView* Table(int index) { return GameTable(*games, kGame, index); }
    size_t Rows(int index) {
        CTableView* view = Table(index);
        return view && view->State().ViewData() ? view->State().Rows().size() : 0;
    }
    // "Your password:" of the race's welcome letter on the server.
    QString WelcomePassword(const QString& race) const {
        for (QDirIterator it(serverFolder + kGame, {QStringLiteral("*.inv")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromLatin1(f.readAll());
            if (!text.contains(QStringLiteral("Your race: ") + race)) continue;
            const qsizetype at = text.indexOf(QStringLiteral("Your password: "));
            if (at < 0) continue;
            return text.mid(at + 15).section(QLatin1Char('\n'), 0, 0).trimmed();
        }
        return {};
    }
    QString ServerLog() const {
        QFile f(serverFolder + QStringLiteral("korbast.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The game folders the personal server holds.
    QStringList ServerGames() const {
        QStringList out;
        for (const QString& name : QDir(serverFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(serverFolder + name + QStringLiteral("/data"))) out << name;
        return out;
    }
};

TEST_F(LocalGameTest, TheFirstStartMakesALocalGameAndShowsItsTurnInEveryTable) {
    Start(QStringLiteral(ZELK_KORBAST_LIBRARY));
    EXPECT_TRUE(app->LocalGameRequested());
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
    // Planets, races and ship types have rows of the turn; the groups table
    // is filled from the same turn (a new race may own no group yet).
    ASSERT_TRUE(
        WaitUntil([&] { return Rows(0) > 0 && Rows(3) > 0 && Table(1) && Table(1)->State().ViewData(); }, 60000))
        << ProgramLog().toStdString();
    EXPECT_EQ(ServerGames(), QStringList{kGame});
    CZELKDoc* doc = games->Document(kGame);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Selection().Key().raceName, u"Pioneers");
    // The game's file is in the games folder, so the next start finds a game.
    EXPECT_TRUE(QFileInfo::exists(QDir(app->Settings().folders.db.Get()).filePath(kGame + QStringLiteral(".gds"))));
    // Three races: the player's and two others.
    EXPECT_EQ(Rows(3), 3u);
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("The local game Local was made"))) << ProgramLog().toStdString();
    // The race's password, as the server's welcome letter gives it, went into the game, never into the log.
    const QString password = WelcomePassword(QStringLiteral("Pioneers"));
    ASSERT_FALSE(password.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return doc->Races().RaceByPassword(password.toStdU16String()) == u"Pioneers"; }));
    EXPECT_FALSE(ProgramLog().contains(password)) << ProgramLog().toStdString();
    // The server games bar lists the game the personal server hosts.
    EXPECT_EQ(HostedGames(), QStringList{QStringLiteral("Local")});
    // Listening nowhere (as here), the server leaves the game to report files and the log says so.
    EXPECT_EQ(doc->Data().GetConnectionMode().transferMode, -1);
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("listens nowhere"))) << ProgramLog().toStdString();

    // The pictures of the main window with each table tab (scripts/screens.sh collects them); none may be blank.
    ExpectTabPictures(*games, *app->MainFrame(), kGame, QStringLiteral("program_local_game"), 4, 200);

    // The next start finds the game: it reopens, and no other game is made.
    Stop();
    Start(QStringLiteral(ZELK_KORBAST_LIBRARY));
    EXPECT_FALSE(app->LocalGameRequested());
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 30000));
    QTest::qWait(500);
    EXPECT_EQ(ServerGames(), QStringList{kGame});
    EXPECT_EQ(QDir(app->Settings().folders.db.Get()).entryList({QStringLiteral("*.gds")}, QDir::Files),
              QStringList{kGame + QStringLiteral(".gds")});
}

// A free loopback port for the personal server's listener.
int FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    return probe.serverPort();
}

TEST_F(LocalGameTest, TheLocalGameTalksToItsServerDirectly) {
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    WriteServerSettings("Listen=1\nListenAddress=127.0.0.1\nListenPort=" + QByteArray::number(port) + "\n");
    Start(QStringLiteral(ZELK_KORBAST_LIBRARY));
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
    CZELKDoc* doc = games->Document(kGame);
    ASSERT_NE(doc, nullptr);
    const S_TRANSPORT_CONNECTION_MODE mode = doc->Data().GetConnectionMode();
    EXPECT_EQ(mode.transferMode, 1);
    EXPECT_EQ(mode.directServer, u"127.0.0.1");
    EXPECT_EQ(mode.directPort, port);
    EXPECT_FALSE(ProgramLog().contains(QStringLiteral("listens nowhere"))) << ProgramLog().toStdString();
}

TEST_F(LocalGameTest, APortTakenByAnotherProgramStillGivesALocalGameAndSaysWhy) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    const int port = holder.serverPort();
    WriteServerSettings("Listen=1\nListenAddress=127.0.0.1\nListenPort=" + QByteArray::number(port) + "\n");
    Start(QStringLiteral(ZELK_KORBAST_LIBRARY));
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("can't listen on 127.0.0.1:%1").arg(port)))
        << ProgramLog().toStdString();
    // The game still talks to its own server directly (through the server's local socket).
    EXPECT_FALSE(ProgramLog().contains(QStringLiteral("listens nowhere"))) << ProgramLog().toStdString();
    EXPECT_EQ(games->Document(kGame)->Data().GetConnectionMode().transferMode, 1);
}

TEST_F(LocalGameTest, ServerCreateGameMakesAGameOnThePersonalServerThatOpensInTheProgram) {
    AnswerServerGame("Duel", {"Hero", "Villain"}, "pw", 4, 1);
    Start(QStringLiteral(ZELK_KORBAST_LIBRARY));
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
    CZELKMainFrame& frame = *app->MainFrame();
    frame.UpdateCommands();
    QAction* create = frame.Action(MAINFRAME::ID_SERVER_CREATE);
    ASSERT_TRUE(create->isEnabled());
    create->trigger();
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(QStringLiteral("Duel")); }, 120000))
        << ProgramLog().toStdString() << ServerLog().toStdString();
    CZELKDoc* doc = games->Document(QStringLiteral("Duel"));
    ASSERT_TRUE(WaitUntil([&] { return doc->Selection().Key().raceName == u"Villain"; }, 60000))
        << ProgramLog().toStdString();
    EXPECT_TRUE(ServerGames().contains(QStringLiteral("duel"))) << ServerGames().join(u' ').toStdString();
    EXPECT_TRUE(HostedGames().contains(QStringLiteral("Duel"))) << HostedGames().join(u' ').toStdString();
    // The race's password in the game is its name and the password given.
    EXPECT_TRUE(WaitUntil([&] { return doc->Races().RaceByPassword(u"Villain_Villainpw") == u"Villain"; }));
}

// The user makes a game from the server games bar's own menu: its row shows
// the game's turn and state as soon as it is listed, before the server makes
// any turn; the bar's server log shows the host's own lines, and nothing the
// bar or the program's log shows holds a race's password.
TEST_F(LocalGameTest, TheServerGamesBarShowsANewGamesTurnAndStateAtOnce) {
    AnswerServerGame("Trio", {"Ann", "Bob", "Cid"}, "secret9", 3, 0);
    Start(QStringLiteral(ZELK_KORBAST_LIBRARY));
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 120000)) << ProgramLog().toStdString();
    CZELKMainFrame& frame = *app->MainFrame();
    CSrvGamesBar* bar = frame.ServerGamesBar();
    ASSERT_NE(bar, nullptr);
    if (!bar->isVisible()) {
        frame.UpdateCommands();
        frame.Action(MAINFRAME::ID_VIEW_SRVGAMESBAR)->trigger();
    }
    ASSERT_TRUE(WaitUntil([&] { return bar->isVisible(); }, 10000));
    // The games tab, then a right click in its list and "Create a game...".
    QTabBar* tabs = bar->Tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(bar->Tabs()->currentIndex(), 1);
    QTableWidget* table = bar->Table();
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        QMenu* menu = nullptr;
        if (!WaitUntil(
                [&] {
                    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return menu != nullptr;
                },
                10000))
            return;
        for (QAction* action : menu->actions())
            if (action->text() == LoadResString(STRID::GamesBarCreate)) {
                menu->setActiveAction(action);
                chosen = true;
            }
        QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    const QPoint at(table->viewport()->width() / 2, table->viewport()->height() - 4);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &click);
    ASSERT_TRUE(chosen) << "the bar's menu offers no way to create a game";

    // The row shows the turn and the state as soon as the game is listed.
    auto row = [&]() -> int {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0) && table->item(r, 0)->text() == QStringLiteral("Trio")) return r;
        return -1;
    };
    ASSERT_TRUE(WaitUntil([&] { return row() >= 0 && !table->item(row(), 1)->text().isEmpty(); }, 120000))
        << ProgramLog().toStdString() << bar->Log()->toPlainText().toStdString();
    const int r = row();
    bool number = false;
    table->item(r, 1)->text().toInt(&number);
    EXPECT_TRUE(number) << table->item(r, 1)->text().toStdString();
    EXPECT_EQ(table->item(r, 2)->text(), QStringLiteral("normal"));
    EXPECT_EQ(table->item(r, 3)->text(), QStringLiteral("3")) << "three races";
    EXPECT_GE(table->item(r, 4)->text().toInt(), 9) << "at least three planets for each race";
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(QStringLiteral("Trio")); }, 120000))
        << ProgramLog().toStdString();
    GrabToPng(frame, QStringLiteral("program_server_games_bar"));

    // The server log tab shows what the host itself says; no password is shown anywhere.
    const QString serverLog = bar->Log()->toPlainText();
    EXPECT_TRUE(serverLog.contains(QStringLiteral("* Korbast started over"))) << serverLog.toStdString();
    for (const QString& text : {serverLog, ProgramLog()})
        for (const char* name : {"Ann", "Bob", "Cid"})
            EXPECT_FALSE(text.contains(QLatin1String(name) + QStringLiteral("secret9"))) << text.toStdString();
}

TEST_F(LocalGameTest, WithoutTheServerLibraryTheProgramSaysSoAndRunsOn) {
    Start(dir.filePath(QStringLiteral("nowhere/libkorbast.so")));
    EXPECT_TRUE(app->LocalGameRequested());
    ASSERT_TRUE(
        WaitUntil([&] { return ProgramLog().contains(QStringLiteral("The local game could not be made")); }, 30000))
        << ProgramLog().toStdString();
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("the personal server did not start")))
        << ProgramLog().toStdString();
    EXPECT_TRUE(Status().contains(QStringLiteral("could not be made"))) << Status().toStdString();
    // Running on: no game, an empty frame that still opens files.
    EXPECT_TRUE(app->MainFrame()->isVisible());
    EXPECT_TRUE(games->OpenGamePaths().isEmpty());
    EXPECT_TRUE(ServerGames().isEmpty());
    GrabToPng(*app->MainFrame(), QStringLiteral("program_local_game_no_server"));
}

}  // namespace
