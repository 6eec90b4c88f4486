// The running client's games: a report dropped into the import queue (as File
// Open does) makes its game, whose window shows the imported turn in the
// planets, groups, ship types and races tables; the game closes, saves and
// opens again with the same tables; files that are no game open nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "client/document/DocumentRefresh.h"
#include "client/document/ZELKDoc.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/shell/app/Application.h"
#include "client/shell/archives/GameArchive.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/GamesBar.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/frame/NotificationBar.h"
#include "client/shell/frame/Popup.h"
#include "client/shell/import/ImportRecords.h"
#include "client/shell/personalserver/ServerBridge.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/tables/TableFill.h"
#include "client/tables/TableView.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/program/OpenGameAgain.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"
#include "testsupport/Wait.h"

namespace {

// The names shown in a column of a table view's rows.
QStringList ColumnTexts(CTableView& view, int nameId) {
    QStringList out;
    const CTableHeader header = view.State().Header();
    const int cell = header.GetCellIndex(nameId);
    if (cell < 0) return out;
    for (const TableRow& row : view.State().Rows()) {
        if (size_t(cell) >= row->m_cells.size()) continue;
        S_TABLECELL c = row->m_cells[size_t(cell)];
        c.UpdateText();
        out << QString::fromStdU16String(c.m_text);
    }
    return out;
}

// Calls added with each child added to the object it watches.
struct CChildWatch : QObject {
    std::function<void(QObject*)> added;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && added) added(static_cast<QChildEvent*>(event)->child());
        return false;
    }
};

struct GameWindowsTest : ProgramFixture {
    void SetUp() override { StartProgram(QStringLiteral("zelk-program-test")); }

    CTableView* Table(const QString& game, int index) { return GameTable(*games, game, index); }
    // Every one of the four tables shows rows of the turn.
    bool TablesFilled(const QString& game) {
        for (int i = 0; i < 4; ++i) {
            CTableView* view = Table(game, i);
            if (!view || !view->State().ViewData() || view->State().Rows().empty()) return false;
        }
        return true;
    }
    // Imports the sample report through File Open and waits until its tables show it.
    void ImportSample() {
        const QStringList failed = app->OpenFiles({Drop(QStringLiteral("zorgons.rep"), SampleGameReport())});
        ASSERT_TRUE(failed.isEmpty()) << failed.join(u' ').toStdString();
        ASSERT_TRUE(WaitUntil([&] { return games->IsGameOpen(QStringLiteral("galaxy7")); }, 30000));
        ASSERT_TRUE(WaitUntil([&] { return TablesFilled(QStringLiteral("galaxy7")); }, 30000));
    }
    QString GamePath() const { return QDir(app->Settings().folders.db.Get()).filePath(QStringLiteral("galaxy7.gds")); }
};

TEST_F(GameWindowsTest, AReportMakesItsGameAndTheWindowShowsTheTurnInEveryTable) {
    // The transport has no folder here (it was never started): the new game
    // must leave no index file in the folder the program was started from.
    QFile::remove(QStringLiteral("galaxy7.idx"));
    ImportSample();
    CZELKDoc* doc = games->Document(QStringLiteral("Galaxy7"));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("galaxy7.idx")));
    EXPECT_EQ(doc->Selection().Key().turn, 12);
    EXPECT_EQ(doc->Selection().Key().raceName, u"Zorgons");
    EXPECT_TRUE(QFileInfo::exists(GamePath()));
    EXPECT_EQ(games->OpenGamePaths(), QStringList{doc->Paths().GetPathName()});
    EXPECT_EQ(games->ActiveGamePath(app->MainFrame()->MdiArea()), doc->Paths().GetPathName());

    // The tables in order, each with the report's rows.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Table(QStringLiteral("galaxy7"), i)->TableId(), kTableWindows[i]);
        // Captions are the string table's texts, not stand-ins for missing strings.
        for (const auto& column : Table(QStringLiteral("galaxy7"), i)->State().Header().m_columns) {
            EXPECT_FALSE(column.m_name.isEmpty()) << column.m_nameId;
            EXPECT_NE(column.m_name, QStringLiteral("#%1").arg(column.m_nameId));
        }
    }
    const QStringList planets = ColumnTexts(*Table(QStringLiteral("galaxy7"), 0), 40012);
    for (const char* name : {"Zorgonia", "Forge", "Krellhome"})
        EXPECT_TRUE(planets.contains(QLatin1String(name))) << name;
    // The planets window's first mode hides the uninhabited planets.
    EXPECT_FALSE(planets.contains(QStringLiteral("Rock")));
    const QStringList types = ColumnTexts(*Table(QStringLiteral("galaxy7"), 2), 40012);
    for (const char* name : {"Scout", "Cruiser", "Freighter", "Fighter", "Hauler", "Lancer"})
        EXPECT_TRUE(types.contains(QLatin1String(name))) << name;
    const QStringList races = ColumnTexts(*Table(QStringLiteral("galaxy7"), 3), 40012);
    for (const char* name : {"Zorgons", "Krell"}) EXPECT_TRUE(races.contains(QLatin1String(name))) << name;
    // The groups are the own race's only.
    const QStringList owners = ColumnTexts(*Table(QStringLiteral("galaxy7"), 1), 40010);
    ASSERT_FALSE(owners.isEmpty());
    for (const QString& owner : owners) EXPECT_EQ(owner, QStringLiteral("Zorgons"));

    // The pictures of the window with each table tab (scripts/screens.sh
    // collects them); none may be blank.
    ExpectTabPictures(*games, *app->MainFrame(), QStringLiteral("galaxy7"), QStringLiteral("program_report_game"));
}

TEST_F(GameWindowsTest, AClosedGameIsSavedAndOpensAgainWithItsTurnAndItsWindows) {
    ImportSample();
    const QString path = games->Document(QStringLiteral("galaxy7"))->Paths().GetPathName();
    // The default windows, and the broadcasts window: the report holds broadcasts.
    ASSERT_TRUE(WaitUntil([&] { return games->Host(QStringLiteral("galaxy7"))->FindView(VIEWID::Broadcasts); }, 10000));
    std::vector<int> open = games->Host(QStringLiteral("galaxy7"))->ViewIds();
    std::sort(open.begin(), open.end());
    ASSERT_EQ(open, (std::vector<int>{VIEWID::Map, VIEWID::Groups, VIEWID::Planets, VIEWID::Races, VIEWID::ShipTypes,
                                      VIEWID::Broadcasts}));
    games->CloseGame(QStringLiteral("GALAXY7"));
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));
    EXPECT_TRUE(app->MainFrame()->MdiArea()->subWindowList().isEmpty());
    ASSERT_TRUE(QFileInfo::exists(path));

    ASSERT_TRUE(OpenGameAgain(*games, path, app->MainFrame()->MdiArea()));
    // The windows the game had open come back, each once, also when it is opened twice.
    ASSERT_TRUE(OpenGameAgain(*games, path, app->MainFrame()->MdiArea()));
    std::vector<int> reopened = games->Host(QStringLiteral("galaxy7"))->ViewIds();
    std::sort(reopened.begin(), reopened.end());
    EXPECT_EQ(reopened, open);
    EXPECT_EQ(app->MainFrame()->MdiArea()->subWindowList().size(), qsizetype(open.size()));
    ASSERT_TRUE(WaitUntil([&] { return TablesFilled(QStringLiteral("galaxy7")); }, 30000));
    EXPECT_EQ(games->Document(QStringLiteral("galaxy7"))->Selection().Key().turn, 12);
}

// The rows a closed game's tables leave for the next refills go with the
// game: nothing is kept for tables that are gone.
TEST_F(GameWindowsTest, AClosedGameKeepsNoRowsForRefills) {
    ImportSample();
    games->CloseGame(QStringLiteral("galaxy7"));
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));
    EXPECT_EQ(TABLE_RASTERIZATOR::KeptRowCount(), 0u);
    EXPECT_EQ(TABLE_RASTERIZATOR::KeptRowBytes(), 0u);
}

TEST_F(GameWindowsTest, ClosingTheMapClosesTheGameAndOtherWindowsDoNot) {
    ImportSample();
    CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
    ASSERT_NE(host->WindowOf(VIEWID::Groups), nullptr);
    host->WindowOf(VIEWID::Groups)->close();
    QTest::qWait(100);
    EXPECT_TRUE(games->IsGameOpen(QStringLiteral("galaxy7")));
    EXPECT_EQ(host->FindView(VIEWID::Groups), nullptr);
    ASSERT_NE(host->WindowOf(VIEWID::Map), nullptr);
    host->WindowOf(VIEWID::Map)->close();
    ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(QStringLiteral("galaxy7")); }, 5000));
    EXPECT_TRUE(QFileInfo::exists(GamePath()));
    EXPECT_TRUE(app->MainFrame()->MdiArea()->subWindowList().isEmpty());
}

TEST_F(GameWindowsTest, ReportsOfAnOpenGameGoIntoItsDocument) {
    ImportSample();
    CZELKDoc* doc = games->Document(QStringLiteral("galaxy7"));
    const qsizetype windows = app->MainFrame()->MdiArea()->subWindowList().size();
    // The next turn's report lands in the same document and becomes the shown turn.
    std::string next = SampleGameReport();
    const std::string from = "Galaxy7 Turn 12";
    next.replace(next.find(from), from.size(), "Galaxy7 Turn 13");
    ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("zorgons13.rep"), next)}).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return doc->Selection().Key().turn == 13; }, 30000));
    EXPECT_EQ(games->Document(QStringLiteral("galaxy7")), doc);
    EXPECT_EQ(app->MainFrame()->MdiArea()->subWindowList().size(), windows);
    ASSERT_TRUE(WaitUntil(
        [&] {
            CTableView* view = Table(QStringLiteral("galaxy7"), 0);
            return view && view->State().ViewData() && view->State().ViewData()->key.turn == 13 &&
                   !view->State().Rows().empty();
        },
        30000));
}

// The next turn's report brings the warnings of the signed treaties that end
// at that turn or within three turns after it; the notices window lists them.
TEST_F(GameWindowsTest, TheNextTurnsReportListsTheTreatiesAboutToEnd) {
    ImportSample();
    CZELKDoc* doc = games->Document(QStringLiteral("galaxy7"));
    auto treaty = [](const char16_t* race, int32_t endTurn, int32_t state) {
        S_TREATY t;
        t.fromTurn = 10;
        t.turn = endTurn;
        t.fromRace = u"Zorgons";
        t.toRace = race;
        t.state = state;
        return t;
    };
    doc->Treaties().Add(treaty(u"Krells", 13, S_TREATY::Signed));  // ends at the new turn
    doc->Treaties().Add(treaty(u"Vegans", 15, S_TREATY::Signed));  // two turns left
    doc->Treaties().Add(treaty(u"Rigels", 17, S_TREATY::Signed));  // far off
    doc->Treaties().Add(treaty(u"Altair", 14, S_TREATY::New));     // never signed
    std::string next = SampleGameReport();
    const std::string from = "Galaxy7 Turn 12";
    next.replace(next.find(from), from.size(), "Galaxy7 Turn 13");
    ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("zorgons13.rep"), next)}).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return app->MainFrame()->Popup()->Rows().size() >= 2; }, 30000));
    const QStringList rows = app->MainFrame()->Popup()->Rows();
    EXPECT_TRUE(rows.contains(QStringLiteral("Attention! Time of treaty with Krells race(s) has expired.")))
        << rows.join(u'|').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("After 2 turn(s) the time of treaty with Vegans race(s) will expire.")))
        << rows.join(u'|').toStdString();
    EXPECT_EQ(rows.size(), 2) << rows.join(u'|').toStdString();
    EXPECT_TRUE(app->MainFrame()->Popup()->isVisible());
}

TEST_F(GameWindowsTest, AnArchivedGameComesBackThroughFileOpenAndTheRecentArchiveMenu) {
    ImportSample();
    // Archives the closed game as the archiving worker does; its files leave the games folder.
    const auto archive = [&] {
        games->CloseGame(QStringLiteral("galaxy7"));
        QString path, error;
        EXPECT_TRUE(CGameArchive::ArchiveGame(GamePath(), app->Settings().folders.transport.Get(),
                                              app->Settings().folders.archive.Get(), path, error))
            << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(GamePath()));
        return path;
    };
    CZELKMainFrame& frame = *app->MainFrame();
    frame.UpdateCommands();
    ASSERT_TRUE(frame.Action(MAINFRAME::ID_IMPORT_ARCHIVE)->isEnabled());

    // From the recent archive list.
    const QString first = archive();
    app->AddRecentArchive(first);
    frame.RebuildRecentArchiveMenu();
    const QList<QAction*> recent = frame.RecentArchiveMenu()->actions();
    ASSERT_EQ(recent.size(), 1);
    ASSERT_TRUE(recent.front()->isEnabled());
    recent.front()->trigger();
    ASSERT_TRUE(games->IsGameOpen(QStringLiteral("galaxy7")));
    ASSERT_TRUE(WaitUntil([&] { return TablesFilled(QStringLiteral("galaxy7")); }, 30000));
    EXPECT_EQ(games->Document(QStringLiteral("galaxy7"))->Selection().Key().turn, 12);
    EXPECT_FALSE(QFileInfo::exists(first)) << "the archive has done its work";
    EXPECT_TRUE(app->RecentArchives().isEmpty());

    // Through File Open; a copy of the archive then finds its game here and changes nothing.
    const QString second = archive();
    const QString copy = dir.filePath(QStringLiteral("in/copy.nga"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(second, copy));
    EXPECT_TRUE(app->OpenFiles({second}).isEmpty());
    ASSERT_TRUE(games->IsGameOpen(QStringLiteral("galaxy7")));
    app->AddRecentArchive(copy);
    // The archive's own message says why (not the list of files that did not open).
    app->OpenFiles({copy});
    EXPECT_TRUE(app->LastMessage().contains(QStringLiteral("galaxy7"), Qt::CaseInsensitive))
        << app->LastMessage().toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(app->RecentArchives(), QStringList{copy});
    EXPECT_TRUE(games->IsGameOpen(QStringLiteral("galaxy7")));
}

// What arrives on its own for a game the player closed leaves it closed: a
// report the transport brought (a check was under way at the close), a
// message, a send report, the server games bar's state of a game waiting for
// players. Opened again by the player, the game takes the transport's reports.
TEST_F(GameWindowsTest, WhatArrivesForAGameThePlayerClosedLeavesItClosed) {
    ImportSample();
    CGameWindowHost* window = games->Host(QStringLiteral("galaxy7"));
    ASSERT_NE(window->WindowOf(VIEWID::Map), nullptr);
    window->WindowOf(VIEWID::Map)->close();
    ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(QStringLiteral("galaxy7")); }, 5000));
    ASSERT_TRUE(QFileInfo::exists(GamePath()));
    EXPECT_TRUE(games->ClosedByPlayer(QStringLiteral("GALAXY7")));
    answer = EAnswer::Yes;  // a question to make the game again would be answered yes

    CNotificationReceiver& transport = app->Workers()->Receiver();
    CZELKMainFrame& frame = *app->MainFrame();
    const QString log = QStringLiteral("came for the game Galaxy7, which was closed");
    // The transport's copies are its own temporary files.
    const auto received = [&](int turn) {
        const QString path = Drop(QStringLiteral("zkt%1.tmp").arg(turn), SampleGameReport("Galaxy7", turn));
        transport.Notify(CD_OPEN_FILE, path.toUtf8());
        return path;
    };
    struct S_CASE {
        const char* name;
        std::function<void()> arrive;
        std::function<bool()> handled;  // the arrival was dealt with
    };
    const S_CASE cases[] = {
        {"a report the transport brought", [&] { received(13); },
         [&] { return frame.NotifyBar()->Log(2)->toPlainText().contains(log); }},
        {"a message",
         [&] {
             const QString file = Drop(QStringLiteral("m1.msg"), "Greetings from the Krells\r\n");
             transport.Notify(CD_OPEN_MAIL, "<root type=\"message\" file=\"" + file.toUtf8() +
                                                "\" id=\"m1\" turn=\"12\">"
                                                "<from game=\"Galaxy7\" race=\"Krells\" planet=\"\"/>"
                                                "<to game=\"Galaxy7\" race=\"Zorgons\" planet=\"\"/></root>");
         },
         [&] { return frame.NotifyBar()->Log(2)->toPlainText().contains(QStringLiteral("is kept in")); }},
        {"a send report",
         [&] {
             transport.Notify(CD_SEND_COMPLETE,
                              "<root game=\"Galaxy7\" id=\"1\" race=\"Zorgons\" password=\"\" "
                              "turn=\"12\" section=\"0\" type=\"0\"/>");
         },
         [] { return true; }},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        c.arrive();
        ASSERT_TRUE(WaitUntil(c.handled, 30000)) << frame.NotifyBar()->Log(2)->toPlainText().toStdString();
        EXPECT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));
        EXPECT_TRUE(frame.MdiArea()->subWindowList().isEmpty());
        EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
    }
    EXPECT_EQ(games->Document(QStringLiteral("galaxy7")), nullptr);

    // A game the player closed, its files with it: the server games bar's
    // state of it as a game waiting for players does not make it again.
    ASSERT_NE(games->AskAndCreateGame(QStringLiteral("Nebula"), QStringLiteral("Krell")), nullptr);
    const QString nebula = games->Document(QStringLiteral("nebula"))->Paths().GetPathName();
    games->CloseGame(QStringLiteral("nebula"));
    ASSERT_TRUE(QFile::remove(nebula));
    CSrvGamesBar* bar = frame.ServerGamesBar();
    bar->OnServerNotification(CD_SERVER_GAME_ADDED, QStringLiteral("nebula"));
    bar->OnServerNotification(CD_SERVER_GAME_STATE,
                              QStringLiteral("nebula?size=10&planets=4&races=1/3&status=suspended&"));
    EXPECT_EQ(bar->List().Pending(), QStringLiteral("nebula"));
    bar->OnTimer();
    EXPECT_TRUE(bar->List().Pending().isEmpty());
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("nebula")));
    EXPECT_FALSE(QFileInfo::exists(nebula));

    // The player opens the game again: what the transport brings goes into it.
    ASSERT_TRUE(OpenGameAgain(*games, GamePath(), frame.MdiArea()));
    EXPECT_FALSE(games->ClosedByPlayer(QStringLiteral("galaxy7")));
    received(14);
    ASSERT_TRUE(WaitUntil(
        [&] {
            CZELKDoc* doc = games->Document(QStringLiteral("galaxy7"));
            return doc && doc->Selection().Key().turn == 14;
        },
        30000));
}

// The transport counts a report as received once it handed it over, and
// never brings it again: one that comes for a game the player closed is kept
// with the game's files. Opened again, the game takes it; its data deleted,
// nothing of it is left behind.
TEST_F(GameWindowsTest, AReportThatCameWhileItsGameWasClosedIsKeptUntilTheGameIsBack) {
    enum EThen { Reopen, DeleteAfter, DeleteBefore };
    struct S_CASE {
        const char* name;
        const char* game;
        EThen then;
    };
    const S_CASE cases[] = {
        {"the game opened again takes the turn", "Keptone", Reopen},
        {"the game's data deleted takes the kept report with it", "Kepttwo", DeleteAfter},
        {"a report after the game's data was deleted leaves nothing", "Keptthree", DeleteBefore},
    };
    CNotificationReceiver& transport = app->Workers()->Receiver();
    CZELKMainFrame& frame = *app->MainFrame();
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const QString game = QString::fromLatin1(c.game).toLower();
        const QStringList failed = app->OpenFiles({Drop(game + QStringLiteral(".rep"), SampleGameReport(c.game, 12))});
        ASSERT_TRUE(failed.isEmpty());
        ASSERT_TRUE(WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(game);
                return doc && doc->Selection().Key().turn == 12;
            },
            30000));
        const QString path = games->Document(game)->Paths().GetPathName();
        const QString misc = QFileInfo(path).absolutePath() + u'/' + game + QStringLiteral(".misc");
        // The player closes the game by its map window.
        games->Host(game)->WindowOf(VIEWID::Map)->close();
        ASSERT_TRUE(WaitUntil([&] { return !games->IsGameOpen(game); }, 5000));
        const auto deleteData = [&] { CGameArchive::DeleteGame(path, app->Settings().folders.transport.Get(), {}); };
        if (c.then == DeleteBefore) deleteData();

        // A check under way at the close brings turn 13, as a transport's temporary file.
        const QString delivered = Drop(game + QStringLiteral("13.tmp"), SampleGameReport(c.game, 13));
        transport.Notify(CD_OPEN_FILE, delivered.toUtf8());
        const QString told = QStringLiteral("came for the game %1, which was closed").arg(QLatin1String(c.game));
        ASSERT_TRUE(WaitUntil([&] { return frame.NotifyBar()->Log(2)->toPlainText().contains(told); }, 30000));
        ASSERT_TRUE(WaitUntil([&] { return !QFileInfo::exists(delivered); }, 10000));
        EXPECT_FALSE(games->IsGameOpen(game));
        const QDir received(misc + QStringLiteral("/received"));
        if (c.then == DeleteBefore) {
            EXPECT_FALSE(QFileInfo::exists(misc)) << "nothing of the deleted game is made again";
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        ASSERT_EQ(received.entryList(QDir::Files).size(), 1) << "the report is kept with the game";
        if (c.then == DeleteAfter) {
            deleteData();
            EXPECT_FALSE(QFileInfo::exists(misc)) << "the kept report goes with the game's data";
            continue;
        }
        // The player opens the game again: the kept turn goes into it, once.
        ASSERT_TRUE(OpenGameAgain(*games, path, frame.MdiArea()));
        ASSERT_TRUE(WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(game);
                return doc && doc->Selection().Key().turn == 13;
            },
            30000));
        EXPECT_TRUE(WaitUntil([&] { return received.entryList(QDir::Files).isEmpty(); }, 10000));
        games->CloseGame(game);
        // The kept turn's import may still hold the closed game: it then opens once the import lets go.
        if (!games->OpenGame(path, frame.MdiArea())) {
            EXPECT_TRUE(games->LastOpenError().contains(QStringLiteral("opens when the import ends")))
                << games->LastOpenError().toStdString();
        }
        ASSERT_TRUE(WaitUntil([&] { return games->Document(game) != nullptr; }, 30000));
        EXPECT_EQ(games->Document(game)->Selection().Key().turn, 13);
        games->CloseGame(game);
    }
    EXPECT_TRUE(questions.isEmpty()) << questions.join(u'\n').toStdString();
}

TEST_F(GameWindowsTest, FilesThatAreNoGameOpenNothing) {
    struct S_CASE {
        const char* name;
        QByteArray bytes;  // null: the file is not written
    };
    const S_CASE cases[] = {
        {"missing.gds", QByteArray()},
        {"garbage.gds", QByteArray("not a game document at all")},
        {"noextension", QByteArray("\x07\x47\x44\x53", 4)},
    };
    for (const S_CASE& c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad/") + QLatin1String(c.name));
        if (!c.bytes.isNull()) {
            QDir().mkpath(dir.filePath(QStringLiteral("bad")));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_FALSE(games->OpenGame(path, app->MainFrame()->MdiArea())) << c.name;
        EXPECT_TRUE(games->OpenGamePaths().isEmpty()) << c.name;
        EXPECT_TRUE(app->MainFrame()->MdiArea()->subWindowList().isEmpty()) << c.name;
    }
}

TEST_F(GameWindowsTest, OrdersNeedTheirGameAndARaceWithTheirPassword) {
    S_IMPORTJOB job;
    job.kind = IK_ORDERS;
    job.game = QStringLiteral("Galaxy7");
    job.orderKey = QStringLiteral("secret");
    job.path = QStringLiteral("orders.txt");
    // No such game here: nothing is made for orders.
    EXPECT_EQ(games->DocumentForImport(job), nullptr);
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));

    ImportSample();
    CZELKDoc* doc = games->Document(QStringLiteral("galaxy7"));
    EXPECT_EQ(games->DocumentForImport(job), nullptr);  // no race has that password
    ASSERT_TRUE(doc->Races().SetPassword(u"Zorgons", u"secret"));
    job.key.raceName.clear();
    EXPECT_EQ(games->DocumentForImport(job), doc);
    EXPECT_EQ(job.key.raceName, u"Zorgons");
}

// A report of a game not yet here makes the game at once (the import goes on into it),
// while its windows open one a turn of the event loop; the program hears of the game,
// and what waits for that runs, once they are open.
TEST_F(GameWindowsTest, AReportsNewGameIsOpenAtOnceAndTheProgramHearsOfItOnceItsWindowsAre) {
    S_IMPORTJOB job;
    job.kind = IK_REPORT;
    job.game = QStringLiteral("Galaxy7");
    job.key.raceName = u"Zorgons";
    job.path = QStringLiteral("zorgons.rep");
    int heard = 0;
    std::vector<int> openWhenHeard;
    QObject context;
    std::vector<int> shownWhenHeard, shownWhenAdded;
    int activeWhenHeard = -1;
    // How many of the game's windows show as each of its windows is added to the area.
    CChildWatch watch;
    std::vector<QObject*> added;
    watch.added = [&](QObject* child) {
        CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
        if (!host || !qobject_cast<QMdiSubWindow*>(child) ||
            std::find(added.begin(), added.end(), child) != added.end())
            return;
        added.push_back(child);
        int shown = 0;
        for (int id : host->ViewIds()) shown += host->WindowOf(id)->isVisible() ? 1 : 0;
        shownWhenAdded.push_back(shown);
    };
    app->MainFrame()->MdiArea()->viewport()->installEventFilter(&watch);
    QObject::connect(games, &CGameWindows::GameOpened, &context, [&](CGameParts* doc) {
        ++heard;
        CGameWindowHost* host = games->HostOf(doc);
        openWhenHeard = host->ViewIds();
        for (int id : openWhenHeard)
            if (host->WindowOf(id)->isVisible()) shownWhenHeard.push_back(id);
        activeWhenHeard = host->ViewIdOf(app->MainFrame()->MdiArea()->activeSubWindow());
    });
    CGameParts* doc = games->DocumentForImport(job);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(games->IsGameOpen(QStringLiteral("galaxy7")));
    EXPECT_EQ(games->Document(QStringLiteral("galaxy7")), doc);
    ASSERT_NE(games->Host(QStringLiteral("galaxy7")), nullptr);
    EXPECT_TRUE(games->Host(QStringLiteral("galaxy7"))->ViewIds().empty());
    EXPECT_EQ(heard, 0);
    int waited = 0;
    games->AfterGameShown(QStringLiteral("galaxy7"), [&] { ++waited; });
    EXPECT_EQ(waited, 0);

    ASSERT_TRUE(WaitUntil([&] { return heard > 0; }, 30000));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(openWhenHeard, (std::vector<int>{VIEWID::Map, VIEWID::Planets}));
    // Each window shows in a step of its own before the next is made, and all show by
    // then; the map is the active one, as the turns bar makes it.
    EXPECT_EQ(shownWhenAdded, (std::vector<int>{0, 1}));
    EXPECT_EQ(shownWhenHeard, openWhenHeard);
    EXPECT_EQ(activeWhenHeard, VIEWID::Map);
    EXPECT_EQ(waited, 1);
    // Once the program knows the game, what waits for it runs at once; so for a game not open.
    games->AfterGameShown(QStringLiteral("galaxy7"), [&] { ++waited; });
    games->AfterGameShown(QStringLiteral("nosuchgame"), [&] { ++waited; });
    EXPECT_EQ(waited, 3);
    games->ImportDone(job);
}

// A window made to be shown later waits hidden until it is revealed, then shows
// as the active window; one whose game's windows were put back meanwhile, or
// that closed, is not shown.
TEST_F(GameWindowsTest, AWindowMadeToBeShownLaterShowsWhenRevealedUnlessPutBackOrClosed) {
    ImportSample();
    CGameWindowHost* host = games->Host(QStringLiteral("galaxy7"));
    ASSERT_NE(host, nullptr);
    QMdiArea* area = app->MainFrame()->MdiArea();
    struct S_CASE {
        const char* name;
        int view;
        std::function<void()> meanwhile;
        bool shown;
    } cases[] = {
        {"revealed", VIEWID::Fleets, [] {}, true},
        {"windows put back meanwhile", VIEWID::Sciences, [&] { host->ShowWindows(false); }, false},
        {"closed meanwhile", VIEWID::Bombings, [&] { host->WindowOf(VIEWID::Bombings)->close(); }, false},
    };
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host->FindView(c.view), nullptr);
        QWidget* content = host->ShowView(c.view, CGameWindowHost::EShow::Later);
        ASSERT_NE(content, nullptr);
        QMdiSubWindow* sub = host->WindowOf(c.view);
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(sub->isHidden());
        EXPECT_NE(area->activeSubWindow(), sub);
        QTest::qWait(20);
        EXPECT_TRUE(sub->isHidden());
        c.meanwhile();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(host->RevealView(c.view), c.shown);
        if (c.shown) {
            EXPECT_TRUE(sub->isVisible());
            EXPECT_EQ(area->activeSubWindow(), sub);
            EXPECT_EQ(host->ViewIdOf(content), c.view);
            // Shown once: a second reveal has nothing waiting.
            EXPECT_FALSE(host->RevealView(c.view));
        } else if (host->WindowOf(c.view)) {
            EXPECT_TRUE(host->WindowOf(c.view)->isHidden());
        }
        host->ShowWindows(true);
    }
}

// Closed before its windows opened, whether an import still holds its document or
// not, the game gets none and the program never hears of it; what waited for that
// goes on at the close (the report that made the game comes again and finds it closed).
TEST_F(GameWindowsTest, AReportsNewGameClosedBeforeItsWindowsOpenedGetsNone) {
    for (const bool held : {true, false}) {
        const QString game = held ? QStringLiteral("Galaxy7") : QStringLiteral("Galaxy8");
        SCOPED_TRACE(game.toStdString());
        S_IMPORTJOB job;
        job.kind = IK_REPORT;
        job.game = game;
        job.key.raceName = u"Zorgons";
        job.path = QStringLiteral("zorgons.rep");
        int heard = 0, waited = 0;
        QObject context;
        QObject::connect(games, &CGameWindows::GameOpened, &context, [&](CGameParts*) { ++heard; });
        ASSERT_NE(games->DocumentForImport(job), nullptr);
        games->AfterGameShown(game, [&] { ++waited; });
        if (!held) games->ImportDone(job);
        games->CloseGame(game);
        EXPECT_EQ(waited, 1);
        QTest::qWait(100);
        EXPECT_EQ(heard, 0);
        EXPECT_EQ(waited, 1);
        EXPECT_TRUE(app->MainFrame()->MdiArea()->subWindowList().isEmpty());
        if (held) games->ImportDone(job);
    }
}

TEST_F(GameWindowsTest, AGameClosedWhileAnImportHoldsItOpensAgainOnlyOnceTheImportLetsGo) {
    ImportSample();
    const QString path = GamePath();
    // An import takes the open game's document, as the import worker does, and the player closes the game.
    S_IMPORTJOB job;
    job.kind = IK_REPORT;
    job.game = QStringLiteral("Galaxy7");
    job.path = QStringLiteral("galaxy7_13.rep");
    CGameParts* held = games->HoldOpenDocument(job);
    ASSERT_EQ(held, games->Document(QStringLiteral("galaxy7")));
    games->CloseGame(QStringLiteral("galaxy7"));
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));
    // Opened again meanwhile, no second document reads the files the import writes: the game
    // opens once the import lets go of the first.
    EXPECT_FALSE(games->OpenGame(path, app->MainFrame()->MdiArea()));
    EXPECT_TRUE(games->LastOpenError().contains(QStringLiteral("opens when the import ends")))
        << games->LastOpenError().toStdString();
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));
    games->ImportDone(job);
    ASSERT_TRUE(games->IsGameOpen(QStringLiteral("galaxy7")));
    ASSERT_TRUE(WaitUntil([&] { return TablesFilled(QStringLiteral("galaxy7")); }, 30000));
    EXPECT_EQ(games->Document(QStringLiteral("galaxy7"))->Selection().Key().turn, 12);
}

TEST_F(GameWindowsTest, AProgramStoppedWhileAnImportHoldsAClosedGameStopsThatGamesThreadsFirst) {
    ImportSample();
    S_IMPORTJOB job;
    job.kind = IK_REPORT;
    job.game = QStringLiteral("galaxy7");
    job.path = QStringLiteral("galaxy7_13.rep");
    CGameParts* held = games->HoldOpenDocument(job);
    ASSERT_TRUE(held);
    games->CloseGame(QStringLiteral("galaxy7"));
    // The closed game's load thread is at work when the program stops: it reads the tables'
    // catalog of the application, which must outlive it (a sanitizer build sees it otherwise).
    held->Refresh().RequestFullRefresh();
    EXPECT_EQ(program->Stop(), 0);
    program.reset();
}

TEST_F(GameWindowsTest, AMessageOfAnUnknownGameMakesItOnlyWhenTheUserSaysYes) {
    for (EAnswer a : {EAnswer::No, EAnswer::Cancel}) {
        answer = a;
        questions.clear();
        EXPECT_EQ(games->AskAndCreateGame(QStringLiteral("Nebula"), QStringLiteral("Krell")), nullptr);
        EXPECT_EQ(questions.size(), 1);
        EXPECT_FALSE(games->IsGameOpen(QStringLiteral("nebula")));
        EXPECT_FALSE(QFileInfo::exists(QDir(app->Settings().folders.db.Get()).filePath(QStringLiteral("nebula.gds"))));
    }
    answer = EAnswer::Yes;
    CGameParts* doc = games->AskAndCreateGame(QStringLiteral("Nebula"), QStringLiteral("Krell"));
    ASSERT_NE(doc, nullptr);
    // The new game's file is written by the document's saver thread: it appears soon, not at once.
    const QString file = QDir(app->Settings().folders.db.Get()).filePath(QStringLiteral("nebula.gds"));
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(file); })) << file.toStdString();
    // Known now: found without a question, also after it was closed.
    games->CloseGame(QStringLiteral("nebula"));
    questions.clear();
    EXPECT_NE(games->AskAndCreateGame(QStringLiteral("NEBULA"), QStringLiteral("Krell")), nullptr);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_NE(games->FindGameDocument(QStringLiteral("nebula"), {}), nullptr);
    // A name that cannot be a file name is never looked for on disk.
    EXPECT_EQ(games->FindGameDocument(QStringLiteral("../nebula"), {}), nullptr);
}

TEST_F(GameWindowsTest, AServerScheduleGoesIntoItsGameOnly) {
    const std::string info =
        "header text\r\n*** Schedule ***\r\nMon:\tat 14:30\r\n*** Information ***\r\nGame:\tgalaxy7\r\n"
        "Turn:\t12\r\nRace:\tZorgons\r\n";
    // No such game here yet: nothing takes it and nothing is made.
    const QString path = Drop(QStringLiteral("info012001.prv"), info);
    EXPECT_FALSE(games->ApplyServerInfo(path));
    EXPECT_FALSE(games->IsGameOpen(QStringLiteral("galaxy7")));
    EXPECT_FALSE(games->ApplyServerInfo(Drop(QStringLiteral("info012002.prv"), "nothing readable")));

    ImportSample();
    ASSERT_TRUE(games->ApplyServerInfo(path));
    const S_SCHEDULE schedule = games->Document(QStringLiteral("galaxy7"))->Data().GetSchedule();
    ASSERT_EQ(schedule.days[1].size(), 1u);
    EXPECT_EQ(schedule.days[1][0].minutes, 14 * 60 + 30);
}

}  // namespace
