// The battle simulator, the battle viewer and the calculators in the running
// program, over a turn report the server wrote for a race that fought: the
// viewer opens by its command and from the star map and plays a battle to its
// end; the battle goes to the simulator, which runs a thousand battles on its
// worker as the engine does with the same seed and stops at once; a group
// dropped on the ship calculator fills it and its orders are accepted by the
// turn's order import; the desk calculator and the docked ship calculator
// open from their commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <sstream>

#include "client/console/tools/Calculator.h"
#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/windows/GroupsInBattleView.h"
#include "client/objectviews/windows/GroupsView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/Macro.h"
#include "client/shell/frame/MainFrame.h"
#include "client/simulator/shipcalc/ShipCalcOrders.h"
#include "client/simulator/windows/AddGroupsDialog.h"
#include "client/simulator/windows/BattleView.h"
#include "client/simulator/windows/BattleViewFrame.h"
#include "client/simulator/windows/GroupsInSimulator.h"
#include "client/simulator/windows/ShipCalcFrame.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/simulator/windows/SimulatorFrame.h"
#include "client/simulator/windows/SimulatorRelations.h"
#include "client/tables/MarkedRows.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseBar.h"
#include "e2e/program/OpenGameAgain.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"
#include "server/reports/TurnReportWriter.h"
#include "server/reports/tests/RandomReportGame.h"
#include "testsupport/Modal.h"

using namespace VORLAX_KERNEL;

namespace {

// One seed for two users: SetUp makes it the default for simulator windows, and the
// thousand-battle test gives it to an engine of its own. That test compares wins and guns for
// exact equality, so both must keep drawing from this same constant.
constexpr uint32_t kSeed = 20260;

// ImportServerReport fills the fields at the bottom, and the helpers and tests work from them. The
// doc and host pointers follow the open game: a test that closes the game has to fetch both again
// before it uses a helper such as Window or Run.
struct SimulatorProgramTest : ProgramFixture {
    void SetUp() override {
        // The default is set before the program starts, so it is in place before there can be a
        // simulator window.
        CSimulatorFrame::SetDefaultSeed(kSeed);
        StartProgram(QStringLiteral("zelk-simulator-program"));
        app->MainFrame()->resize(1280, 900);
        // A fatal assertion in a called function leaves only that function. This call is last in
        // SetUp, so nothing here runs on after a failed import, and GoogleTest skips the test body
        // when SetUp has failed fatally.
        ImportServerReport();
    }
    void TearDown() override {
        // The default seed is static and outlives the fixture, so it is cleared here; otherwise it
        // would carry over into later tests of the same process.
        CSimulatorFrame::SetDefaultSeed({});
        ProgramFixture::TearDown();
    }

    // A game of the server's random generator with battles; the report of a race that fought in one.
    void ImportServerReport() {
        // The generator and the report writer's dataFolder hook are both given this folder, so the
        // writer looks for battle data where the generator was told to put it.
        const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "battles";
        std::filesystem::create_directories(folder);
        reporttest::RandomGameShape shape;
        shape.races = 4;
        shape.planets = 30;
        shape.groupsPerRace = 16;
        shape.battles = 3;
        Game server;
        reporttest::BuildRandomGame(server, 2026, shape, folder);
        // The first race with a battle in round 1 is kept, as the second half of the condition
        // stops later races from replacing it. The pointer leads into server.Races, so that
        // container must stay unchanged until the report is written.
        Race* reader = nullptr;
        for (Race& r : server.Races)
            if (!r.battlesRound1.empty() && !reader) reader = &r;
        ASSERT_NE(reader, nullptr) << "the game has no battle";
        ReportWriterHooks hooks;
        // The folder is captured by value, so the hook does not depend on the local variable's
        // lifetime.
        hooks.dataFolder = [folder](const Game&) { return folder; };
        std::ostringstream out;
        ASSERT_TRUE(TurnReportWriter(hooks).WriteRaceReportText(*reader, "Z", out));
        // This name serves twice: as the file name of the report and as the key by which the
        // program's games are looked up later.
        game = QString::fromStdString(server.Name);
        race = QString::fromStdString(reader->name);
        const QString path = dir.filePath(QStringLiteral("in/%1.rep").arg(game));
        // QFile creates a file but not the folder it lies in, so opening the report would fail
        // without this step.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(out.str()));
        // QFile buffers what is written. Closing it here puts the whole text on disk before
        // OpenFiles reads it; leaving that to the destructor would be too late.
        f.close();
        ASSERT_TRUE(app->OpenFiles({path}).isEmpty());
        // An empty result from OpenFiles does not yet mean the game can be used. Each poll fetches
        // doc and host again, and the null checks come before their use, so both members are set
        // once the wait succeeds. The turn and the Planets view are checked too, because the key
        // below is taken from the selection.
        ASSERT_TRUE(WaitUntil(
            [&] {
                doc = games->Document(game);
                host = games->Host(game);
                return doc && host && doc->Selection().Key().turn == server.Turn && host->FindView(VIEWID::Planets);
            },
            30000));
        // Copied only now that the selection stands on the imported turn. Registry lookups and the
        // planet searches compare against this key, so an earlier copy could name another turn.
        key = doc->Selection().Key();
    }

    CZELKMainFrame& Frame() { return *app->MainFrame(); }
    // The command states are refreshed first, so that the enabled check judges the present windows
    // and selection. Triggering a disabled action would do nothing without a word; the assertion
    // turns that into a failure. Since the assertion leaves only Run, callers still have to check
    // the window they expected.
    void Run(int command) {
        Frame().UpdateCommands();
        QAction* action = Frame().Action(command);
        ASSERT_NE(action, nullptr) << command;
        ASSERT_TRUE(action->isEnabled()) << command;
        action->trigger();
        QCoreApplication::processEvents();
    }
    // The cast gives null both for a view that is not open and for a view of another class, so a
    // caller's single null check covers both cases.
    template <class T>
    T* Window(int viewId) {
        return qobject_cast<T*>(host->FindView(viewId));
    }
    // A table without view data and a table with no rows both count as not filled. A wait on this
    // therefore times out for a table that stays empty.
    static bool HasRows(CTableView& table) { return table.State().ViewData() && !table.State().Rows().empty(); }
    // A view without a window is passed over. The wait runs the event loop for 200 ms, so that
    // resizing and painting are done before a test computes mouse positions or compares a picture.
    void Maximise(int viewId) {
        if (QMdiSubWindow* sub = host->WindowOf(viewId)) sub->showMaximized();
        QTest::qWait(200);
    }
    // The battle viewer open on its first battle, once shown.
    CBattleViewFrame* ViewerOnFirstBattle() {
        // Fatal assertions need a function returning void, so each failed step here returns null
        // and the caller's ASSERT_NE reports it. There are two waits because there are two loads:
        // row 0 can be selected only once the table has rows, and the shots arrive some time after
        // the selection.
        Run(GAMECMD::BattleViewer);
        auto* viewer = Window<CBattleViewFrame>(VIEWID::BattleViewer);
        if (!viewer) return nullptr;
        if (!WaitUntil([&] { return HasRows(*viewer->Battles()); }, 20000)) return nullptr;
        viewer->Battles()->SelectRow(0);
        if (!WaitUntil([&] { return !viewer->View()->Core().Shots().empty(); }, 20000)) return nullptr;
        return viewer;
    }
    // The simulator made from the first battle, sent from the battle viewer.
    CSimulatorFrame* SimulatorFromFirstBattle() {
        CBattleViewFrame* viewer = ViewerOnFirstBattle();
        if (!viewer) return nullptr;
        // Page -1 stands for no marked battle. Each poll marks row 0 again if the mark is absent
        // and then reads it afresh, so a mark lost while the table fills does not end the attempt.
        const bool marked = WaitUntil(
            [&] {
                if (viewer->Battles()->MarkedBattle().battle.page == -1) viewer->Battles()->SelectRow(0);
                return viewer->Battles()->MarkedBattle().battle.page != -1;
            },
            10000);
        // The order matters: SendToSimulator is tried only with a battle marked, and the window is
        // looked up only after the send has succeeded.
        if (!marked || !viewer->Battles()->SendToSimulator()) return nullptr;
        return Window<CSimulatorFrame>(VIEWID::Simulator);
    }
    // A function macro of the program's macros, as if loaded from the macro folder.
    void AddMacro(const std::u16string& name, const std::u16string& text) {
        // The macro goes straight into the program's map under the lock, filed under S_MACRO::Key
        // of its name, the same key RemoveMacro erases. The path only names a place in the test's
        // folder; no file is written there by this helper.
        S_MACRO macro;
        macro.m_name = name;
        macro.m_text = text;
        macro.m_path = dir.filePath(QString::fromStdU16String(name) + QStringLiteral(".mcr")).toStdU16String();
        CObjectLock lock(&program->App().Macros());
        program->App().Macros().Value()[S_MACRO::Key(macro.m_name)] = macro;
    }
    // Erasing a key that is not in the map does nothing, so the call needs no check that the macro
    // is there.
    void RemoveMacro(const std::u16string& name) {
        CObjectLock lock(&program->App().Macros());
        program->App().Macros().Value().erase(S_MACRO::Key(name));
    }
    // The planet of the battle shown in the viewer.
    S_STORAGELINK PlanetOfRow(CBattleViewFrame& viewer) {
        // The table must already have rows, since front() on an empty list is undefined;
        // ViewerOnFirstBattle has waited for that.
        const TableRow row = viewer.Battles()->State().Rows().front();
        const CTableHeader header = viewer.Battles()->State().Header();
        // The column is found through the header and not by a fixed position, so the helper still
        // works when columns are arranged differently.
        S_TABLECELL cell = row->m_cells.at(size_t(header.GetCellIndex(CBattleViewTable::kPlanetColumn)));
        // This works on a copy of the cell: the text is brought up to date here without touching
        // the table's own row. It has to come before m_text is read as a number.
        cell.UpdateText();
        const int number = QString::fromStdU16String(cell.m_text).toInt();
        auto db = doc->GameData().Registry()->Find(key);
        // The lock is taken before the reader is made and held until the function returns, so it
        // covers the whole walk over the planets.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        S_STORAGEITERATOR it = reader.GetFirstPlanet();
        // GetNextPlanet moves the iterator on, and page -1 ends the walk. The record is replaced
        // by a fresh one after each round, so nothing read for one planet is left over in the
        // next. If no number matches, the link returned below has page -1, which callers test.
        for (DROP::S_DROPPLANET p; it.page != -1 && reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET())
            if (int(p.planet.number) == number) return p.planetLink;
        return S_STORAGELINK(-1, 0);
    }
    // The number of a planet of the report's race.
    int32_t OwnPlanet() {
        // The same walk as in PlanetOfRow, but it matches the owner's race name against the key
        // and stops at the first planet found. The result is -1 if the race owns none.
        auto db = doc->GameData().Registry()->Find(key);
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        S_STORAGEITERATOR it = reader.GetFirstPlanet();
        for (DROP::S_DROPPLANET p; it.page != -1 && reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET())
            if (p.owner.raceName == key.raceName) return int32_t(p.planet.number);
        return -1;
    }
    std::vector<S_ORDERLINE> OrderLines() {
        // Orders may still be waiting in the document, so they are flushed before the database is
        // read and before its lock is taken. The check is non-fatal because this function returns
        // a value.
        EXPECT_TRUE(doc->Orders().FlushOrders());
        std::vector<S_ORDERLINE> lines;
        auto db = doc->GameData().Registry()->Find(key);
        CObjectLock<CGameDB> lock(db.Get());
        db->GetOrders(lines);
        return lines;
    }

    QString game, race;
    // Neither this pointer nor host is owned by the fixture; closing the game ends the use of
    // both.
    CZELKDoc* doc = nullptr;
    CGameWindowHost* host = nullptr;
    S_GAMEKEY key;
};

}  // namespace

TEST_F(SimulatorProgramTest, TheBattleViewerOpensByItsCommandAndFromTheMapAndPlaysABattleToItsEnd) {
    CBattleViewFrame* viewer = ViewerOnFirstBattle();
    ASSERT_NE(viewer, nullptr);
    // The battle's groups are listed beside it.
    ASSERT_TRUE(WaitUntil([&] { return HasRows(*viewer->Groups()); }, 20000));
    // A reference into the viewer's window. It must not be used after that window is deleted
    // further down, which is why the shot count and the request are copied into locals.
    const CBattleViewerCore& core = viewer->View()->Core();
    EXPECT_GE(core.Sides().size(), 2u);
    const size_t shots = core.Shots().size();
    Maximise(VIEWID::BattleViewer);
    viewer->Bar()->ButtonOf(CBattleViewBar::BTN_PLAY)->click();
    EXPECT_TRUE(core.IsPlaying());
    // The position runs up to the number of shots, so equality means the last shot has been
    // played. With 40 shots the end is position 40, and the progress label then begins with 40/40.
    ASSERT_TRUE(WaitUntil([&] { return !core.IsPlaying() && core.Position() == shots; }, 30000));
    EXPECT_TRUE(viewer->Bar()->ProgressLabel()->text().startsWith(QStringLiteral("%1/%1").arg(shots)))
        << viewer->Bar()->ProgressLabel()->text().toStdString();
    ExpectPicture(Frame(), QStringLiteral("simulator_battle_viewer"));

    // From the star map: the battle at the selected planet.
    const S_STORAGELINK planet = PlanetOfRow(*viewer);
    ASSERT_NE(planet.page, -1);
    // Copied before the window goes, so that the request the map command produces can be compared
    // with it.
    const S_BATTLEREQUEST shown = core.Request();
    // Deleting the subwindow destroys it at once, so the next line can check for its absence
    // without waiting. The old viewer pointer and core are dead from here on.
    delete host->WindowOf(VIEWID::BattleViewer);
    ASSERT_EQ(host->FindView(VIEWID::BattleViewer), nullptr);
    auto* map = qobject_cast<CMapWindow*>(host->ShowView(VIEWID::Map));
    ASSERT_NE(map, nullptr);
    // The map command takes no planet of its own; it works on the selection, so the planet has to
    // be selected first.
    doc->Selection().SelectOne(planet, key);
    ASSERT_TRUE(map->View().Commands().Execute(MAPCMD::BATTLES_TO_VIEWER));
    // The command makes a new window, so the pointer is fetched again.
    viewer = Window<CBattleViewFrame>(VIEWID::BattleViewer);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return viewer->View()->Core().Request() == shown; }, 20000));
    EXPECT_EQ(viewer->View()->Core().Shots().size(), shots);
    // The viewer's battles table, empty when it opened, marks that battle once it shows its rows.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const TableRows marked = viewer->Battles()->MarkedRows();
            return marked.size() == 1 && marked.front()->page == shown.battle.page &&
                   marked.front()->slot == shown.battle.slot;
        },
        20000));
    EXPECT_EQ(viewer->View()->Core().Request(), shown) << "marking it does not choose it again";
}

TEST_F(SimulatorProgramTest, ABattleGoesToTheSimulatorWhichRunsAThousandBattlesAsTheEngineDoes) {
    CBattleViewFrame* viewer = ViewerOnFirstBattle();
    ASSERT_NE(viewer, nullptr);
    const size_t battleSides = viewer->View()->Core().Sides().size();
    // The battle's row stays marked while the table fills again.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (viewer->Battles()->MarkedBattle().battle.page == -1) viewer->Battles()->SelectRow(0);
            return viewer->Battles()->MarkedBattle().battle.page != -1;
        },
        10000));
    ASSERT_TRUE(viewer->Battles()->SendToSimulator());
    auto* simulator = Window<CSimulatorFrame>(VIEWID::Simulator);
    ASSERT_NE(simulator, nullptr);
    // The simulator's own command reaches the same window.
    Run(GAMECMD::Simulator);
    EXPECT_EQ(Window<CSimulatorFrame>(VIEWID::Simulator), simulator);
    CSimulatorRelations& relations = simulator->Relations();
    ASSERT_EQ(relations.SideWindows().size(), battleSides);
    // One relation for each pair of sides: 2 sides give 1 relation, 3 give 3 and 4 give 6.
    EXPECT_EQ(relations.Relations().size(), battleSides * (battleSides - 1) / 2);

    // What the engine does with the same seed, set-up and count.
    SimulatorSides sides;
    {
        // The set-up is copied before the program runs its battles, because that run writes
        // results back into these same groups. The enclosing block frees the lock before the
        // engine's thousand battles start.
        CObjectLock lock(doc->Data().GetSimulatorSides());
        sides = doc->Data().GetSimulatorSides()->Value();
    }
    SimulatorRelations engineRelations;
    // The engine needs only the two sides and the state of each relation; the window ids kept by
    // the view are left out.
    for (const S_VIEWSIMULATOR_RELATION& r : relations.Relations()) engineRelations.emplace_back(r.from, r.to, r.state);
    // This is the reference run. Its figures can match the program's only if seed, sides,
    // relations and number of battles are all the same, so a change to one of them must be made on
    // both sides.
    CSimulationEngine engine(kSeed, false);
    engine.Load(sides, engineRelations);
    for (int i = 0; i < 1000; ++i) engine.RunBattle();

    // The callback supplies the count of battles, so nobody has to enter it. The command only sets
    // the mode; the click below starts the run.
    relations.Control().RunCommand(CSimulatorControl::CMD_FIXED_COUNT, [] { return std::optional<int>(1000); });
    Maximise(VIEWID::Simulator);
    QTest::mouseClick(&relations.Control(), Qt::LeftButton);
    // Both conditions are needed: the figures are to be complete, and the worker is to have
    // finished before the control's state is examined.
    ASSERT_TRUE(
        WaitUntil([&] { return relations.Statistics().battles == 1000 && !relations.Worker().IsRunning(); }, 60000));
    EXPECT_EQ(relations.Control().CountText(), QStringLiteral("1000"));
    EXPECT_EQ(relations.Control().Toggle(), 0);  // the next click starts again
    const S_SIMULATOR_STATISTICS& shown = relations.Statistics();
    EXPECT_EQ(shown.undecided, engine.Shown().undecided);
    // The contains check stands before at(), which would throw for a side that is not there. Wins
    // and guns must be equal exactly, while the mass is compared as a float with GoogleTest's
    // small tolerance for rounding.
    for (const auto& [number, figures] : engine.Shown().sides) {
        ASSERT_TRUE(shown.sides.contains(number));
        EXPECT_EQ(shown.sides.at(number).wins, figures.wins) << int(number);
        EXPECT_EQ(shown.sides.at(number).survivingGuns, figures.survivingGuns) << int(number);
        EXPECT_FLOAT_EQ(shown.sides.at(number).survivingMass, figures.survivingMass) << int(number);
    }
    // The groups' results reach the document and its groups table.
    std::map<int32_t, S_SIMULATOR_GROUP_RESULT> expected;
    // The expected results are filed by group id, which lets both the document's groups and the
    // table's rows be matched without relying on their order.
    for (const auto& [number, side] : engine.Sides())
        for (const S_GROUPINSIMULATOR& g : side.groups) expected[g.Id()] = g.result;
    // The lock is taken anew for each poll and released in between, so the results can still be
    // written into the document while the test waits.
    ASSERT_TRUE(WaitUntil(
        [&] {
            CObjectLock lock(doc->Data().GetSimulatorSides());
            for (const auto& [number, side] : doc->Data().GetSimulatorSides()->Value())
                for (const S_GROUPINSIMULATOR& g : side.groups)
                    if (g.result.win != expected[g.Id()].win || g.result.alive != expected[g.Id()].alive ||
                        g.result.dead != expected[g.Id()].dead)
                        return false;
            return true;
        },
        10000));
    CGroupsInSimulator& table = simulator->Groups();
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The number of rows is checked first. Without that, a table only partly filled could
            // pass the loop below with the rows it happens to have.
            if (!HasRows(table) || table.State().Rows().size() != expected.size()) return false;
            const int cell = table.State().Header().GetCellIndex(STRID::SimSurvivors);
            // In this table a row's page holds the group's id, so it leads straight to the
            // expected result.
            for (const TableRow& row : table.State().Rows())
                if (row->m_cells.at(size_t(cell)).m_int != expected[row->page].win) return false;
            return true;
        },
        20000));
    ExpectPicture(Frame(), QStringLiteral("simulator_frame"));

    // Run until stopped: the control animates while battles run and stops at once.
    relations.Control().RunCommand(CSimulatorControl::CMD_UNTIL_STOPPED);
    QTest::mouseClick(&relations.Control(), Qt::LeftButton);
    EXPECT_TRUE(relations.Worker().IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return relations.Control().AnimationFrame() > 0; }, 10000));
    // Battles have been fought (the worker runs at idle priority: on a busy machine that takes a while).
    ASSERT_TRUE(WaitUntil(
        [&] {
            // In this mode no fixed count brings the figures in, so each poll asks the worker for
            // them. The short wait runs the event loop, which lets the answer arrive before the
            // battles are read.
            relations.Worker().RequestResults();
            QTest::qWait(20);
            return relations.Statistics().battles > 0;
        },
        20000));
    QTest::mouseClick(&relations.Control(), Qt::LeftButton);
    EXPECT_EQ(relations.Control().Toggle(), 0);
    // The battle under way ends and the final figures come back (the worker may wait long for the processor);
    // from then on they stay as they are.
    ASSERT_TRUE(WaitUntil([&] { return !relations.Worker().IsRunning(); }, 20000));
    // Taken only after the worker has ended, since the battle under way at the click still counts.
    const int stopped = relations.Statistics().battles;
    EXPECT_GT(stopped, 0);
    // Declared before the object that holds the connection, so it is destroyed after it and the
    // slot cannot write to a dead counter.
    int reports = 0;
    QObject counting;  // the connection goes with the test's counter
    QObject::connect(&relations, &CSimulatorRelations::statisticsShown, &counting, [&] { ++reports; });
    // A fresh report is asked for and awaited. Comparing at once would only read the old figures
    // again and could not show that the count stands still.
    relations.Worker().RequestResults();
    ASSERT_TRUE(WaitUntil([&] { return reports > 0; }, 20000));
    EXPECT_EQ(relations.Statistics().battles, stopped);
}

TEST_F(SimulatorProgramTest, AGroupDroppedOnTheShipCalculatorFillsItAndItsOrdersAreAccepted) {
    Run(GAMECMD::ShipCalculator);
    auto* calculator = Window<CShipCalcFrame>(VIEWID::ShipCalculator);
    ASSERT_NE(calculator, nullptr);
    CShipCalcView& view = calculator->View();
    auto* groups = qobject_cast<CGroupsView*>(host->ShowView(VIEWID::Groups));
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return HasRows(*groups); }, 20000));
    Maximise(VIEWID::Groups);
    groups->SelectRow(0);
    S_GAMEKEY groupKey;
    uint32_t options = 0;
    // Also fills groupKey and options. The first group returned is the yardstick for the drive,
    // shields, armament and name the calculator shows after the drop.
    const std::vector<DROP::S_DROPGROUP> marked = groups->CollectMarkedGroups(groupKey, options);
    ASSERT_FALSE(marked.empty());
    const int row = 0;
    QApplication::processEvents();
    // A point 20 pixels inside the rows and halfway down the row: with rows 18 pixels high, row 0
    // is hit 9 pixels below the top.
    const QPoint row0(groups->RowsRect().left() + 20,
                      groups->RowsRect().top() + row * groups->RowHeight() + groups->RowHeight() / 2);
    QTest::mousePress(groups, Qt::LeftButton, {}, row0);
    // The move is built by hand to carry the left button as held, which makes it a drag after the
    // press. The 6 pixels down are the distance dragged, and sendEvent delivers it at once, so the
    // drag record can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(row0 + QPoint(0, 6)), QPointF(groups->mapToGlobal(row0 + QPoint(0, 6))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(groups, &move);
    ASSERT_EQ(groups->DragRecord().rows.size(), 1u);
    // The test wraps the drag record itself and passes the drop to RouteRowsDrag, so no system
    // drag has to run. The object must stay alive to the end of the test, as the desk calculator's
    // drop uses it again.
    CMarkedRowsMime mime(groups->DragRecord(), groups);
    QDropEvent drop(QPointF(view.width() / 2, view.height() / 2), Qt::CopyAction | Qt::MoveAction, &mime,
                    Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(CTableView::RouteRowsDrag(&view, &drop));
    EXPECT_TRUE(drop.isAccepted());
    // A reference into the view's model and not a copy: the validity checks after the form is
    // edited read the new values through it.
    const S_SHIPTYPERECORD& design = view.Model().design;
    EXPECT_EQ(design.armament, marked.front().shipType.armament);
    EXPECT_FLOAT_EQ(design.drive, marked.front().shipType.drive);
    EXPECT_FLOAT_EQ(design.shields, marked.front().shipType.shields);
    // The proposed name is the group's type name with a suffix: a type called Scout gives Scout_N.
    EXPECT_EQ(view.DesignName(), QString::fromStdU16String(marked.front().shipTypeName) + QStringLiteral("_N"));

    // Its design order, once its parts are ones a ship can have (whole units of weapons and cargo),
    // and a second design produced at one of the race's planets.
    EXPECT_EQ(view.OrderButton(false)->isEnabled(), IsValidShipDesign(design));
    view.Form().FloatField(CShipCalculatorForm::IDC_WEAPONS)->setValue(1.5);
    view.Form().FloatField(CShipCalculatorForm::IDC_CARGO)->setValue(1.25);
    // Setting a value from code moves no focus, so the form is told directly that the field has
    // been left.
    view.Form().FieldLeft(CShipCalculatorForm::IDC_CARGO);
    ASSERT_TRUE(IsValidShipDesign(design));
    ASSERT_TRUE(view.OrderButton(false)->isEnabled());
    ASSERT_TRUE(view.Order(false));
    EXPECT_FALSE(view.OrderButton(false)->isEnabled());  // the name is taken now
    // The first order has used up the previous name, so the button stays disabled until the design
    // has another one.
    view.SetDesignName(QStringLiteral("Calculated"));
    // The order with production needs a planet to build at, so one of the race's own is chosen
    // before the button is checked.
    ASSERT_TRUE(view.SelectPlanet(OwnPlanet()));
    ASSERT_TRUE(view.OrderButton(true)->isEnabled());
    ASSERT_TRUE(view.Order(true));
    const std::vector<S_ORDERLINE> lines = OrderLines();
    // Two calls of Order make three lines: one for the design alone, then two for the design with
    // its production, the last of which begins with P.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(QString::fromStdU16String(lines[0].line).startsWith(QStringLiteral("D ") + view.DesignName()) ||
                QString::fromStdU16String(lines[0].line).startsWith(QStringLiteral("D ")));
    EXPECT_TRUE(QString::fromStdU16String(lines[2].line).startsWith(QStringLiteral("P ")));
    // Each line must carry the status 255. On a failure the order's text and its message are
    // printed, which tells which order was refused and why.
    for (const S_ORDERLINE& line : lines)
        EXPECT_EQ(line.status, 255) << QString::fromStdU16String(line.line).toStdString() << ": "
                                    << QString::fromStdU16String(line.message).toStdString();

    // The design into a new simulator side.
    view.RunCommand(CShipCalcView::CMD_FIRST_SIDE);
    {
        CObjectLock lock(doc->Data().GetSimulatorSides());
        // The size is asserted before side 0 and its first group are read with at(), which would
        // throw if they were absent.
        ASSERT_EQ(doc->Data().GetSimulatorSides()->Value().size(), 1u);
        EXPECT_EQ(doc->Data().GetSimulatorSides()->Value().at(0).groups.at(0).data.shipTypeName, u"Calculated");
    }
    Maximise(VIEWID::ShipCalculator);
    ExpectPicture(Frame(), QStringLiteral("simulator_ship_calculator"));

    // The desk calculator's bar opens by its command and takes the group's values.
    QDockWidget* deskBar = Frame().Bar(MAINFRAME::kCalculatorBar);
    ASSERT_TRUE(deskBar->isHidden());
    Run(40465);
    EXPECT_FALSE(deskBar->isHidden());
    auto* desk = ShownViewOf<CCalculator>(deskBar);
    ASSERT_NE(desk, nullptr);
    // The drop offers its values in a popup menu, which would wait for a user. The runner set here
    // returns 0 at once, and the values offered are read from MenuValues afterwards.
    desk->SetMenuRunner([](QMenu&) { return 0; });
    QDropEvent deskDrop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(CTableView::RouteRowsDrag(desk, &deskDrop));
    ASSERT_FALSE(desk->MenuValues().empty());

    // The docked ship calculator follows the game.
    QDockWidget* shipBar = Frame().Bar(MAINFRAME::kShipCalcBar);
    Run(40466);
    EXPECT_FALSE(shipBar->isHidden());
    auto* docked = ShownViewOf<CShipCalcView>(shipBar);
    ASSERT_NE(docked, nullptr);
    EXPECT_EQ(docked->Document(), doc);
    EXPECT_TRUE(WaitUntil([&] { return host->FindView(VIEWID::ShipCalculator) == nullptr; }, 5000));  // its window went
    // The same command a second time hides the bar again.
    Run(40466);
    EXPECT_TRUE(shipBar->isHidden());
}

TEST_F(SimulatorProgramTest, TheGroupsAtAPlanetGoIntoANewSideAndThenIntoTheSideChosen) {
    CBattleViewFrame* viewer = ViewerOnFirstBattle();
    ASSERT_NE(viewer, nullptr);
    const S_STORAGELINK planet = PlanetOfRow(*viewer);
    ASSERT_NE(planet.page, -1);
    size_t atPlanet = 0;
    {
        S_ADDGROUPSCHOICES choices;
        // The count is taken from the same function and planet the dialogs get, and serves as the
        // measure for the side's size at the end. With fromPlanet switched off the same call must
        // find nothing, which shows that this choice is what brings the groups in.
        atPlanet = CollectSimulatorGroups(*doc, key, {planet}, choices).size();
        ASSERT_GT(atPlanet, 1u);  // the battle's groups stand there
        choices.fromPlanet = false;
        EXPECT_TRUE(CollectSimulatorGroups(*doc, key, {planet}, choices).empty());
    }
    {  // An empty simulator: side A whatever the choices say.
        CAddGroupsToSimulator dialog(*doc, key, {planet});
        S_ADDGROUPSCHOICES choices = dialog.Choices();
        // These choices contradict an empty simulator on purpose. The dialog must overrule them:
        // newSide reads back as true, and the groups go to side 0 and not to C.
        choices.newSide = false;
        choices.side = QStringLiteral("C");
        choices.comments = QStringLiteral("Orbit");
        dialog.SetChoices(choices);
        EXPECT_TRUE(dialog.Choices().newSide);
        dialog.accept();
        // Compared with a filled optional, so a dialog that added nothing fails here as well.
        ASSERT_EQ(dialog.AddedSide(), std::optional<uint8_t>(0));
    }
    {  // Into the existing side A: its groups follow the first ones, its description is replaced.
        CAddGroupsToSimulator dialog(*doc, key, {planet});
        S_ADDGROUPSCHOICES choices = dialog.Choices();
        choices.newSide = false;
        choices.side = QStringLiteral("A");
        choices.comments = QStringLiteral("Twice");
        dialog.SetChoices(choices);
        dialog.accept();
        ASSERT_EQ(dialog.AddedSide(), std::optional<uint8_t>(0));
    }
    // Held until the test ends, so it is taken only after both dialogs have done their work on the
    // sides.
    CObjectLock lock(doc->Data().GetSimulatorSides());
    const CSimulatorSide& side = doc->Data().GetSimulatorSides()->Value().at(0);
    EXPECT_EQ(side.groups.size(), 2 * atPlanet);
    EXPECT_EQ(side.description, QStringLiteral("Twice"));
    // With 3 groups at the planet the side holds 6 after the second dialog, their ids run from 0
    // to 5, and the last one is 5.
    EXPECT_EQ(side.groups.back().Id(), int32_t(2 * atPlanet) - 1);  // ids from the document's counter
}

TEST_F(SimulatorProgramTest, BatchMacrosTakeTheSetUpInTheBackgroundAndInTheConsoleAndRunTheNextBatch) {
    auto* simulator = SimulatorFromFirstBattle();
    ASSERT_NE(simulator, nullptr);
    CSimulatorRelations& relations = simulator->Relations();
    // A function macro that asks for the next batch every time.
    AddMacro(u"again", u"func again(ctx)\nreturn 1");
    int batches = 0;
    QObject::connect(&relations, &CSimulatorRelations::batchComplete, [&] { ++batches; });
    // The value goes into the batch's flag: 0 runs the macro in the background, 1 in the console.
    for (uint8_t inConsole : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(inConsole ? "console" : "background");
        // Set back for each pass; otherwise the batches counted in the background pass would at
        // once satisfy the wait of the console pass.
        batches = 0;
        S_CALCULATION_MODE batch;
        batch.count = 20;
        batch.macro = QStringLiteral("again");
        batch.flag = inConsole;
        // The last argument answers with the finished batch set-up, so the batch dialog does not
        // have to be worked here.
        relations.Control().RunCommand(CSimulatorControl::CMD_BATCH, {}, [&] { return std::optional(batch); });
        relations.Start();
        // The macro's answer starts the batch after the first.
        ASSERT_TRUE(WaitUntil([&] { return batches >= 2; }, 30000));
        // The macro asks for another batch every time, so the run has no end of its own. Leaving
        // batch mode before stopping, and letting events run for a moment, closes this pass before
        // the next one sets up its batch.
        relations.Control().RunCommand(CSimulatorControl::CMD_UNTIL_STOPPED);
        relations.Stop();
        QTest::qWait(300);
    }
    EXPECT_NE(host->FindView(VIEWID::Console), nullptr);  // the console window ran the second
    RemoveMacro(u"again");
}

TEST_F(SimulatorProgramTest, ClosingTheSimulatorStopsItsBatchMacroInTheBackground) {
    auto* simulator = SimulatorFromFirstBattle();
    ASSERT_NE(simulator, nullptr);
    CSimulatorRelations& relations = simulator->Relations();
    // A batch function that never ends by itself.
    AddMacro(u"endless", u"func endless(ctx)\nloop\nx = x + 1\nrepeat\nreturn 1");
    // Taken before the batch starts, so the checks below measure the change and do not depend on
    // how many runs the game already keeps.
    const size_t before = doc->Script().MiniConsoleCount();
    S_CALCULATION_MODE batch;
    batch.count = 20;
    batch.macro = QStringLiteral("endless");
    batch.flag = 0;  // in the background
    relations.Control().RunCommand(CSimulatorControl::CMD_BATCH, {}, [&] { return std::optional(batch); });
    relations.Start();
    // The game keeps the batch's run while its macro goes on.
    ASSERT_TRUE(WaitUntil([&] { return doc->Script().MiniConsoleCount() == before + 1; }, 30000));
    // The run must still be there after a pause. This shows the macro has not ended by itself, so
    // the later drop in the count comes from closing the window.
    QTest::qWait(200);
    EXPECT_EQ(doc->Script().MiniConsoleCount(), before + 1);
    // The user closes the simulator: its batch stops with it.
    QMdiSubWindow* sub = host->WindowOf(VIEWID::Simulator);
    ASSERT_NE(sub, nullptr);
    // The window may go some time after close returns, hence the wait. The count is then checked
    // without a further wait: the run must be gone by the time the view is.
    sub->close();
    ASSERT_TRUE(WaitUntil([&] { return host->FindView(VIEWID::Simulator) == nullptr; }, 10000));
    EXPECT_EQ(doc->Script().MiniConsoleCount(), before);
    RemoveMacro(u"endless");
}

TEST_F(SimulatorProgramTest, RelationsDrawnInTheSimulatorAreThereAgainWhenTheGameIsReopened) {
    Run(GAMECMD::Simulator);
    auto* simulator = Window<CSimulatorFrame>(VIEWID::Simulator);
    ASSERT_NE(simulator, nullptr);
    Maximise(VIEWID::Simulator);
    // A pointer and not a reference, because it is set to the new window's relations after the
    // game is reopened.
    CSimulatorRelations* relations = &simulator->Relations();
    relations->RunCommand(CSimulatorRelations::CMD_NEW_SIDE, QPoint(120, 20));
    // The second side's position is checked again after reopening. The distance from the first
    // also leaves room between the two windows for the clicks on the relation.
    relations->RunCommand(CSimulatorRelations::CMD_NEW_SIDE, QPoint(420, 20));
    ASSERT_EQ(relations->SideWindows().size(), 2u);
    CSimulatorSideWindow* a = relations->WindowOfSide(0);
    CSimulatorSideWindow* b = relations->WindowOfSide(1);
    ASSERT_TRUE(a && b);
    // A relation drawn from A's right edge onto B, then clicked twice: selected, then one state on.
    const QPoint edge(a->width() - 3, a->height() / 2);
    QTest::mousePress(a, Qt::LeftButton, Qt::NoModifier, edge);
    // The window that took the press gets the move and the release too, so B's centre is converted
    // from the parent's coordinates into A's.
    const QPoint overB = a->mapFrom(relations, b->geometry().center());
    QTest::mouseMove(a, overB);
    QTest::mouseRelease(a, Qt::LeftButton, Qt::NoModifier, overB);
    ASSERT_EQ(relations->Relations().size(), 1u);
    const QPoint middle((a->geometry().right() + b->geometry().left()) / 2, a->geometry().center().y());
    // Moved 30 pixels down to miss the line. If the relation were still selected from the drawing,
    // the first click on it would already change its state, and two clicks would take it one state
    // too far.
    QTest::mouseClick(relations, Qt::LeftButton, Qt::NoModifier, middle + QPoint(0, 30));  // away: unselects
    QTest::mouseClick(relations, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseClick(relations, Qt::LeftButton, Qt::NoModifier, middle);
    // The state has been moved on from the one the relation was drawn with, so finding it after
    // reopening shows it was kept and not merely set up anew.
    ASSERT_EQ(relations->Relations().front().state, kRelationToFrom);
    relations->Stop();
    // A batch set-up chosen in the run control's batch dialog, as its menu item opens it.
    ASSERT_TRUE(WithModal<CBatchSimulationsConfig>(
        [&] { relations->Control().RunCommand(CSimulatorControl::CMD_BATCH); },
        [](CBatchSimulationsConfig& dialog) {
            // The old content is selected first so that the typed text replaces it; otherwise 35
            // would be added to the number already there.
            dialog.Count()->selectAll();
            QTest::keyClicks(dialog.Count(), QStringLiteral("35"));
            dialog.Macros()->lineEdit()->selectAll();
            QTest::keyClicks(dialog.Macros()->lineEdit(), QStringLiteral("tune"));
            // This one click is what must come back as flag 1 after reopening.
            QTest::mouseClick(dialog.findChild<QCheckBox*>(), Qt::LeftButton);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }));
    const S_CALCULATION_MODE batch = relations->Control().Mode();
    ASSERT_EQ(batch.mode, 2);
    ASSERT_EQ(batch.count, 35);

    // Read before the game is closed, since the document cannot be asked afterwards.
    const QString path = doc->Paths().GetPathName();
    // From here on doc, host, simulator and relations point to things that went with the game.
    // Each is fetched again below before its next use.
    games->CloseGame(game);
    ASSERT_FALSE(games->IsGameOpen(game));
    ASSERT_TRUE(OpenGameAgain(*games, path, Frame().MdiArea()));
    // The simulator is not opened by a command here: its window has to come back together with the
    // game.
    ASSERT_TRUE(WaitUntil(
        [&] {
            host = games->Host(game);
            return host && Window<CSimulatorFrame>(VIEWID::Simulator);
        },
        30000));
    doc = games->Document(game);
    simulator = Window<CSimulatorFrame>(VIEWID::Simulator);
    relations = &simulator->Relations();
    ASSERT_EQ(relations->SideWindows().size(), 2u);
    ASSERT_EQ(relations->Relations().size(), 1u);
    const S_VIEWSIMULATOR_RELATION r = relations->Relations().front();
    EXPECT_EQ(r.from, 0);
    EXPECT_EQ(r.to, 1);
    EXPECT_EQ(r.state, kRelationToFrom);
    // The relation must name the windows that exist now. Ids left over from the earlier windows
    // would fail here even if the two sides were right.
    EXPECT_EQ(r.fromWindow, relations->WindowOfSide(0)->Id());
    EXPECT_EQ(r.toWindow, relations->WindowOfSide(1)->Id());
    EXPECT_EQ(relations->WindowOfSide(1)->pos(), QPoint(420, 20));
    const S_CALCULATION_MODE kept = relations->Control().Mode();
    EXPECT_EQ(kept.mode, 2);
    EXPECT_EQ(kept.count, 35);
    EXPECT_EQ(kept.macro, QStringLiteral("tune"));
    EXPECT_EQ(kept.flag, 1);

    // Closed and opened again in the same session, the simulator keeps them too.
    host->WindowOf(VIEWID::Simulator)->close();
    ASSERT_TRUE(WaitUntil([&] { return !host->FindView(VIEWID::Simulator); }, 10000));
    Run(GAMECMD::Simulator);
    // Reopening makes another frame, so the pointer fetched before the close must not be used for
    // the checks that follow.
    simulator = Window<CSimulatorFrame>(VIEWID::Simulator);
    ASSERT_NE(simulator, nullptr);
    ASSERT_EQ(simulator->Relations().Relations().size(), 1u);
    EXPECT_EQ(simulator->Relations().Relations().front().state, kRelationToFrom);
}
