// The star map's context menu, its picks and its side panes in the running
// program: a right click selects the planet under the pointer and offers what
// the selection allows; each entry writes its order lines through the game's
// order writer (the order editor shows them at once): relations, cancelled
// routes, a renamed planet, ships of a design, a new route picked on the map
// or dragged in from the routes table, planets moved to a point. The map's
// tables pane and, in the wide arrangement, the planet pane and the second
// tables pane with table ids of their own (pictured for scripts/screens.sh).
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "client/document/ZELKDoc.h"
#include "client/foundation/ObjectLock.h"
#include "client/mapview/MapCommands.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/objectviews/windows/PlanetProductionType.h"
#include "client/objectviews/windows/PlanetsInfo.h"
#include "client/objectviews/windows/RenamePlanetDlg.h"
#include "client/orders/windows/OrderEdit.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/OrderWindows.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/tables/sections/RoutesTable.h"
#include "client/tables/sections/RoutesView.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "e2e/program/OpenGameAgain.h"
#include "e2e/program/ProgramFixture.h"
#include "e2e/program/TabPictures.h"
#include "platform/Profile.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");

// The Zorgons of turn 12 own Zorgonia (1, at 10, 10), Forge (4), Mine (5, at 70, 20)
// and Teleport (6, at 40, 80); the Krell own Krellhome (7, a battle there) and
// Outpost (8, at 120, 100); Ice (10, at 5, 190) is uninhabited. Mine, Teleport,
// Outpost and Ice have no groups, so the pointer finds the planets themselves.
struct MapMenuProgramTest : ProgramFixture {
    void SetUp() override {
        // One ship design for the production entries.
        beforeStart = [this] { ASSERT_TRUE(WriteProgramFile(QStringLiteral("types.dic"), "3 Probe 1 - - - -\n")); };
        StartProgram(QStringLiteral("zelk-program-mapmenu"));
        app->MainFrame()->resize(1200, 860);
        ASSERT_TRUE(app->OpenFiles({Drop(QStringLiteral("zorgons.rep"), SampleGameReport())}).isEmpty());
        ASSERT_TRUE(WaitUntil(
            [&] {
                CZELKDoc* doc = games->Document(kGame);
                return doc && doc->Selection().Key().turn == 12 && Map() && Editor() && Editor()->InSync();
            },
            30000));
        gamePath = games->Document(kGame)->Paths().GetPathName();
        ShowMap();
    }
    CGameWindowHost* Host() { return games->Host(kGame); }
    CMapWindow* Map() { return Host() ? qobject_cast<CMapWindow*>(Host()->FindView(VIEWID::Map)) : nullptr; }
    CZELKView& View() { return Map()->View(); }
    COrderEdit* Editor() {
        COrderBar* bar = COrderBar::Of(*games);
        return bar ? bar->Editor(games->Document(kGame)) : nullptr;
    }
    bool OrdersHold(const QString& line) {
        return WaitUntil([&] { return Editor()->toPlainText().contains(line); }, 10000);
    }
    void ShowMap() {
        ASSERT_TRUE(Host()->ActivateView(VIEWID::Map));
        Host()->WindowOf(VIEWID::Map)->showMaximized();
        ASSERT_TRUE(WaitUntil([&] { return View().Store().Count() > 0 && View().Canvas().HasPicture(); }, 30000));
        QCoreApplication::processEvents();
        // The whole map in the map's pane, above or beside its tables.
        View().Commands().Execute(MAPCMD::ZOOM_TO_FIT);
        View().update();
        ASSERT_TRUE(WaitUntil([&] { return View().Canvas().PictureIsCurrent(); }, 30000));
    }
    void Reopen() {
        games->CloseGame(kGame);
        ASSERT_FALSE(games->IsGameOpen(kGame));
        ASSERT_TRUE(OpenGameAgain(*games, gamePath, app->MainFrame()->MdiArea()));
        ASSERT_TRUE(WaitUntil([&] { return Map() != nullptr; }, 30000));
        ShowMap();
    }
    QPoint At(float x, float y) { return View().Viewport().MapToScreen(QPointF(x, y)); }
    void Mouse(QEvent::Type type, QPoint at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), View().mapToGlobal(QPointF(at)), button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&View(), &e);
    }
    void ReleaseAt(float x, float y) {
        Mouse(QEvent::MouseMove, At(x, y));
        Mouse(QEvent::MouseButtonRelease, At(x, y));
    }
    // The next menu answers the entry of the command (0: none) and keeps what it offered.
    void Answer(int command) {
        offered.clear();
        View().Menus().SetMenuRunner([this, command](QMenu& menu, QPoint) -> QAction* {
            QAction* chosen = nullptr;
            std::function<void(QMenu&)> walk = [&](QMenu& m) {
                for (QAction* a : m.actions()) {
                    if (a->menu()) walk(*a->menu());
                    if (!a->data().isValid()) continue;
                    offered[a->data().toInt()] =
                        a->isEnabled() && a->isVisible() && (!a->menu() || a->menu()->isEnabled());
                    if (a->data().toInt() == command) chosen = a;
                }
                if (!m.isEnabled())
                    for (QAction* a : m.actions())
                        if (a->data().isValid()) offered[a->data().toInt()] = false;
            };
            walk(menu);
            return chosen;
        });
    }
    // A right click on the planet: its menu, answered with the command.
    void RightClick(float x, float y, int command) {
        Answer(command);
        QTest::mouseClick(&View(), Qt::RightButton, Qt::NoModifier, At(x, y));
    }
    std::u16string SelectedName() {
        std::list<S_SELECTIONITEM> selection;
        const S_GAMEKEY key = games->Document(kGame)->Selection().Get(selection);
        if (selection.size() != 1) return u"?";
        auto db = games->Document(kGame)->GameData().Registry()->Find(key);
        DROP::S_DROPPLANET planet;
        CObjectLock<CGameDB> lock(db.Get());
        return CTurnReader(*db).GetPlanet(selection.front().link, planet) ? planet.name : u"?";
    }
    // Answers the next modal dialog of the type: changes it and accepts, or rejects it.
    template <class Dialog>
    void OnDialog(std::function<void(Dialog&)> fill, bool* seen) {
        QTimer::singleShot(50, [fill, seen] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            *seen = true;
            if (fill) {
                fill(*dialog);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    }
    std::map<int, bool> offered;
    QString gamePath;
};

}  // namespace

TEST_F(MapMenuProgramTest, ARightClickSelectsThePlanetAndOffersWhatItsOwnerAllows) {
    struct S_CASE {
        float x, y;
        const char16_t* planet;
        std::vector<std::pair<int, bool>> items;
    };
    const S_CASE cases[] = {
        {120,
         100,
         u"Outpost",
         {{MAPMENU::RENAME, false},
          {MAPMENU::WAR, true},
          {MAPMENU::PEACE, true},
          {MAPCMD::ROUTE_PICK, false},
          {MAPCMD::OWNERS_TO_MAIL, true},
          {MAPCMD::PLANETS_TO_VIEW_2, true},
          {MAPCMD::BATTLES_TO_VIEWER, false}}},
        {5, 190, u"Ice", {{MAPMENU::WAR, false}, {MAPCMD::RACE_COLOURS, false}, {MAPCMD::PLANETS_TO_VIEW_2, true}}},
        {70,
         20,
         u"Mine",
         {{MAPMENU::RENAME, true},
          {MAPMENU::PRODUCTION, true},
          {MAPMENU::FIRST_DESIGN, true},
          {MAPMENU::CANCEL_CAP, true},
          {MAPCMD::ROUTE_PICK, true},
          {MAPCMD::HYPERCAST_ONE, true},
          {MAPCMD::MOVE_TARGET, false},  // the game does not move planets
          // No peace, war or letter with oneself.
          {MAPMENU::WAR, false},
          {MAPMENU::PEACE, false},
          {MAPCMD::OWNERS_TO_MAIL, false}}},
    };
    for (const S_CASE& c : cases) {
        RightClick(c.x, c.y, 0);
        EXPECT_EQ(SelectedName(), c.planet);
        for (const auto& [command, enabled] : c.items) {
            ASSERT_TRUE(offered.count(command)) << command;
            EXPECT_EQ(offered[command], enabled) << QString::fromUtf16(c.planet).toStdString() << " " << command;
        }
    }
    EXPECT_EQ(View().Menus().DesignNames(), std::vector<std::u16string>{u"Probe"});
    // A right click on the selected planet keeps the selection; far from every planet it changes nothing.
    RightClick(70, 20, 0);
    EXPECT_EQ(SelectedName(), u"Mine");
    RightClick(170, 170, 0);
    EXPECT_EQ(SelectedName(), u"Mine");
}

TEST_F(MapMenuProgramTest, TheMenusEntriesWriteTheirOrderLines) {
    // Relations with the owner of a foreign planet.
    RightClick(120, 100, MAPMENU::WAR);
    EXPECT_TRUE(OrdersHold(QStringLiteral("W Krell")));
    RightClick(120, 100, MAPMENU::PEACE);
    EXPECT_TRUE(OrdersHold(QStringLiteral("A Krell")));
    // The colonist routes of an own planet cancelled: the planet carries to itself.
    RightClick(70, 20, MAPMENU::CANCEL_COL);
    EXPECT_TRUE(OrdersHold(QStringLiteral("R Mine COL Mine")));
    // The menu's commands are the map's commands for the menus and keys as well.
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(MAPMENU::CANCEL_CAP));
    EXPECT_TRUE(OrdersHold(QStringLiteral("R Mine CAP Mine")));
    // Ships of the design fitted to what the planet builds.
    RightClick(70, 20, MAPMENU::FIRST_DESIGN);
    EXPECT_TRUE(OrdersHold(QStringLiteral("P Mine SHIP Probe")));
    // Renamed through the rename dialog.
    bool renamed = false;
    OnDialog<CRenamePlanetDlg>([](CRenamePlanetDlg& d) { d.Text()->setText(QStringLiteral("Quarry")); }, &renamed);
    RightClick(70, 20, MAPMENU::RENAME);
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(OrdersHold(QStringLiteral("N Mine Quarry")));
    // The production dialog opens on the planet; cancelled, it writes nothing.
    const QString before = Editor()->toPlainText();
    bool production = false;
    OnDialog<CPlanetProductionType>(nullptr, &production);
    RightClick(70, 20, MAPMENU::PRODUCTION);
    EXPECT_TRUE(production);
    QTest::qWait(100);
    EXPECT_EQ(Editor()->toPlainText(), before);
}

TEST_F(MapMenuProgramTest, RoutesArePickedOnTheMapOrDraggedInFromTheRoutesTable) {
    // The route pick from Mine: the pointer takes Teleport and the kinds menu says what goes.
    RightClick(70, 20, 0);
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(MAPCMD::ROUTE_PICK));
    EXPECT_EQ(View().Pointer().Mode(), MAPMODE::PICK);
    Answer(MAPMENU::ROUTE_EMP);
    ReleaseAt(40, 80);
    EXPECT_EQ(View().Pointer().Mode(), MAPMODE::IDLE);
    EXPECT_TRUE(OrdersHold(QStringLiteral("R Mine EMP #6\n")));
    // The kinds menu closed without a choice writes nothing.
    const QString before = Editor()->toPlainText();
    RightClick(70, 20, 0);
    ASSERT_TRUE(View().Commands().Execute(MAPCMD::ROUTE_PICK));
    Answer(0);
    ReleaseAt(5, 190);
    QTest::qWait(100);
    EXPECT_EQ(Editor()->toPlainText(), before);

    // A route of the routes table dropped on the map: the planet it is dropped on is its new destination.
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(GAMECMD::Routes));
    auto* routes = qobject_cast<CRoutesView*>(Host()->FindView(VIEWID::Routes));
    ASSERT_NE(routes, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return routes->State().ViewData() && !routes->State().Rows().empty(); }, 30000));
    const TableRow row = routes->State().Rows().front();
    const auto dragged = CRoutesTable::DraggedRoutes(games->Document(kGame)->GameData().Registry().Get(),
                                                     routes->State().ViewData()->key, {row});
    ASSERT_EQ(dragged.size(), 1u);
    ShowMap();
    ASSERT_TRUE(View().Picks().StartRouteDrag(dragged));
    EXPECT_EQ(View().Picks().RouteKind(), RouteKindOfWord(dragged[0].text, -1));
    ReleaseAt(40, 80);
    const char* kinds[] = {"CAP", "MAT", "COL", "EMP"};
    EXPECT_TRUE(OrdersHold(QStringLiteral("R %1 %2 #6\n")
                               .arg(QString::fromStdU16String(PlanetOrderWord(dragged[0].planets[0])),
                                    QLatin1String(kinds[View().Picks().RouteKind()]))));
}

TEST_F(MapMenuProgramTest, PlanetsMovedToAPointOfTheMapResearchItsTarget) {
    RightClick(70, 20, 0);
    ASSERT_TRUE(View().Commands().Execute(MAPCMD::MOVE_TARGET));
    ASSERT_EQ(View().Pointer().Mode(), MAPMODE::PICK);
    const QPoint target = At(150, 60);
    const QPointF point = View().Viewport().ScreenToMap(QPointF(target));
    Mouse(QEvent::MouseMove, target);
    Mouse(QEvent::MouseButtonRelease, target);
    const QString name = QString::fromStdU16String(MoveTargetName(point.x(), point.y()));
    EXPECT_TRUE(OrdersHold(QStringLiteral("P Mine %1\n").arg(name)));
    EXPECT_TRUE(Editor()->toPlainText().contains(QStringLiteral("H %1 ").arg(name)));
}

TEST_F(MapMenuProgramTest, TheMapsSidePanesShowItsTablesAndTheSelectedPlanet) {
    // The map over its tables: five tabs, the groups first, filled with the groups at the selected planet.
    ASSERT_TRUE(View().Selection().ShowPlanet(QStringLiteral("#1")));
    CMapTablesContainer* tables = Map()->Tables(0);
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(Map()->Tables(1), nullptr);
    EXPECT_EQ(Map()->PlanetPane(), nullptr);
    EXPECT_EQ(tables->Count(), 5);
    EXPECT_EQ(tables->TableIds(), CMapTablesContainer::kTableIds);
    auto* groups = qobject_cast<CTableView*>(tables->View(0));
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->TableId(), 40000);
    ASSERT_TRUE(WaitUntil([&] { return groups->State().ViewData() && !groups->State().Rows().empty(); }, 30000));
    tables->SelectView(4);
    auto* routes = qobject_cast<CTableView*>(tables->View(4));
    ASSERT_NE(routes, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return routes->State().ViewData() && !routes->State().Rows().empty(); }, 30000));
    ExpectPicture(*Map(), QStringLiteral("program_map_tables"));

    // The wide arrangement: tables, the planet pane and the second tables beside the map.
    CProfile::App()->WriteInt(QStringLiteral("Settings"), QStringLiteral("WideScreen"), 1);
    Reopen();
    CProfile::App()->WriteInt(QStringLiteral("Settings"), QStringLiteral("WideScreen"), 0);
    ASSERT_TRUE(Map()->WideScreen());
    ASSERT_NE(Map()->Tables(1), nullptr);
    EXPECT_EQ(Map()->Tables(1)->TableIds(), CMapTablesContainer::kSecondTableIds);
    EXPECT_EQ(qobject_cast<CTableView*>(Map()->Tables(1)->View(0))->TableId(), 40425);
    EXPECT_EQ(qobject_cast<CTableView*>(Map()->Tables(1)->View(4))->TableId(), 40429);
    CPlanetsInfo* pane = Map()->PlanetPane()->Panel();
    ASSERT_TRUE(View().Selection().ShowPlanet(QStringLiteral("#1")));
    ASSERT_TRUE(WaitUntil([&] { return pane->FieldText(1253) == QStringLiteral("Zorgonia"); }, 10000));
    EXPECT_EQ(pane->FieldText(1067), QStringLiteral("#1"));
    auto* wideGroups = qobject_cast<CTableView*>(Map()->Tables(0)->View(0));
    ASSERT_TRUE(
        WaitUntil([&] { return wideGroups->State().ViewData() && !wideGroups->State().Rows().empty(); }, 30000));
    ShowMap();
    ExpectPicture(*Map(), QStringLiteral("program_map_wide"));
    // No selection: an empty pane.
    std::list<S_SELECTIONITEM> selection;
    CZELKDoc* doc = games->Document(kGame);
    const S_GAMEKEY key = doc->Selection().Get(selection);
    ASSERT_EQ(selection.size(), 1u);
    doc->Selection().Toggle(selection.front().link, key);
    Map()->DocumentChanged(false);
    EXPECT_EQ(pane->FieldText(1253), QString());
    EXPECT_EQ(pane->FieldText(1050), QStringLiteral("0.00"));
}
