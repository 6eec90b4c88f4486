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

#include "client/document/ZELKDoc.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindows.h"
#include "client/program/Program.h"
#include "client/shell/Application.h"
#include "client/shell/MainFrame.h"
#include "client/shell/NotificationBar.h"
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
        QFile ini(serverFolder + QStringLiteral("korbast.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\nRoot=" + serverFolder.toUtf8() + "\nListen=0\nLocator=0\n");
    }
    void TearDown() override { Stop(); }

    void Start(const QString& library) {
        CZELKApp::S_OPTIONS options = Quiet();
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
    EXPECT_EQ(doc->GetCurrentGameKey().raceName, u"Pioneers");
    // The game's file is in the games folder, so the next start finds a game.
    EXPECT_TRUE(QFileInfo::exists(QDir(g_FolderDB.Get()).filePath(kGame + QStringLiteral(".gds"))));
    // Three races: the player's and two others.
    EXPECT_EQ(Rows(3), 3u);
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("The local game Local was made"))) << ProgramLog().toStdString();
    // The race's password, as the server's welcome letter gives it, went into the game, never into the log.
    const QString password = WelcomePassword(QStringLiteral("Pioneers"));
    ASSERT_FALSE(password.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return doc->GetRaceByPassword(password.toStdU16String()) == u"Pioneers"; }));
    EXPECT_FALSE(ProgramLog().contains(password)) << ProgramLog().toStdString();

    // The pictures of the main window with each table tab (scripts/screens.sh collects them); none may be blank.
    ExpectTabPictures(*games, *app->MainFrame(), kGame, QStringLiteral("program_local_game"), 4, 200);

    // The next start finds the game: it reopens, and no other game is made.
    Stop();
    Start(QStringLiteral(ZELK_KORBAST_LIBRARY));
    EXPECT_FALSE(app->LocalGameRequested());
    ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(kGame); }, 30000));
    QTest::qWait(500);
    EXPECT_EQ(ServerGames(), QStringList{kGame});
    EXPECT_EQ(QDir(g_FolderDB.Get()).entryList({QStringLiteral("*.gds")}, QDir::Files),
              QStringList{kGame + QStringLiteral(".gds")});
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
