// The ship calculator and the game's selection in the running program, over
// the sample report: a planet clicked on the star map that builds ships puts
// its ship type into the calculator when it opens; the planet list shows its
// number, name and owner columns; the menu's two settings reach every open
// calculator; the docked calculator follows the planet chosen on the map; and
// the calculator window keeps its splitters' sizes.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include "client/document/ZELKDoc.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/shell/frame/MainFrame.h"
#include "client/simulator/windows/ShipCalcFrame.h"
#include "client/simulator/windows/ShipCalcPlanetCombo.h"
#include "client/simulator/windows/ShipCalcView.h"
#include "client/simulator/windows/ShipCalculatorForm.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseBar.h"
#include "e2e/program/ProgramFixture.h"

namespace {

struct ShipCalcSelectionProgramTest : ProgramFixture {
    const QString game = QStringLiteral("Galaxy7");
    CZELKDoc* doc = nullptr;
    CGameWindowHost* host = nullptr;

    void SetUp() override {
        StartProgram(QStringLiteral("zelk-shipcalc-selection"));
        app->MainFrame()->resize(1400, 950);
        app->MainFrame()->activateWindow();
        QApplication::setActiveWindow(app->MainFrame());
        doc = ImportReport(QStringLiteral("g7.rep"), SampleGameReport(), game);
        ASSERT_NE(doc, nullptr);
        host = games->Host(game);
        ASSERT_TRUE(WaitUntil([&] { return Map() != nullptr; }, 30000));
    }
    CMapWindow* Map() { return qobject_cast<CMapWindow*>(host->FindView(VIEWID::Map)); }
    // A click on the star map at a planet's place, as the user picks it.
    void ClickPlanet(float x, float y) {
        ASSERT_TRUE(host->ActivateView(VIEWID::Map));
        host->WindowOf(VIEWID::Map)->showMaximized();
        CZELKView& view = Map()->View();
        ASSERT_TRUE(WaitUntil([&] { return view.Store().Count() > 0 && view.Canvas().HasPicture(); }, 30000));
        QCoreApplication::processEvents();
        const QPoint at = view.Viewport().MapToScreen(QPointF(x, y));
        // Not a double click with the click before.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::list<S_SELECTIONITEM> selection;
                doc->Selection().Get(selection);
                if (selection.size() != 1) return false;
                auto db = doc->GameData().Registry()->Find(doc->Selection().Key());
                CObjectLock<CGameDB> lock(db.Get());
                DROP::S_DROPPLANET planet;
                return CTurnReader(*db).GetPlanet(selection.front().link, planet) && planet.planet.x == x &&
                       planet.planet.y == y;
            },
            10000))
            << "the planet at " << x << "," << y << " was not selected";
    }
    CShipCalcFrame* OpenCalculator() {
        if (!app->MainFrame()->ExecuteCommand(GAMECMD::ShipCalculator)) return nullptr;
        return qobject_cast<CShipCalcFrame*>(host->FindView(VIEWID::ShipCalculator));
    }
    CShipCalcView* Docked() {
        QDockWidget* bar = app->MainFrame()->Bar(MAINFRAME::kShipCalcBar);
        return ShownViewOf<CShipCalcView>(bar);
    }
    // The ship type of the race by name, as the turn holds it.
    DROP::S_DROPSHIPTYPE ShipType(const std::u16string& race, const QString& name) {
        DROP::S_DROPSHIPTYPE found;
        auto db = doc->GameData().Registry()->Find(doc->Selection().Key());
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        std::list<S_STORAGELINK> links;
        reader.GetRaceShipTypeLinks(race, links);
        for (const S_STORAGELINK& link : links) {
            DROP::S_DROPSHIPTYPE t;
            if (reader.GetShipType(link, t) && QString::fromStdU16String(t.name) == name) found = t;
        }
        return found;
    }
    static CShipCalcPlanetCombo* PlanetList(CShipCalcView& view) {
        return view.findChild<CShipCalcPlanetCombo*>(QStringLiteral("Planet"));
    }
    static QString CurrentPlanet(CShipCalcView& view) { return PlanetList(view)->currentText(); }
};

}  // namespace

TEST_F(ShipCalcSelectionProgramTest, APlanetChosenOnTheMapThatBuildsShipsGivesItsShipTypeToTheCalculator) {
    ClickPlanet(10, 10);  // Zorgonia, which builds Cruisers
    const DROP::S_DROPSHIPTYPE cruiser = ShipType(doc->Selection().Key().raceName, QStringLiteral("Cruiser"));
    ASSERT_EQ(cruiser.name, u"Cruiser");
    CShipCalcFrame* frame = OpenCalculator();
    ASSERT_NE(frame, nullptr);
    CShipCalcView& view = frame->View();
    ASSERT_TRUE(WaitUntil([&] { return view.DesignName() == QStringLiteral("Cruiser"); }, 10000))
        << view.DesignName().toStdString();
    EXPECT_EQ(CurrentPlanet(view), QStringLiteral("1"));
    CShipCalculatorForm& form = view.Form();
    EXPECT_NEAR(form.FloatField(CShipCalculatorForm::IDC_DRIVE)->value(), cruiser.shipType.drive, 0.01);
    EXPECT_NEAR(form.FloatField(CShipCalculatorForm::IDC_WEAPONS)->value(), cruiser.shipType.weapons, 0.01);
    EXPECT_NEAR(form.FloatField(CShipCalculatorForm::IDC_SHIELDS)->value(), cruiser.shipType.shields, 0.01);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(view.Model().tech.tech[i], cruiser.owner.race.tech[i]) << i;
    // The name is the race's own type: it cannot be ordered again.
    EXPECT_FALSE(view.OrderButton(false)->isEnabled());

    // A dropped ship type stays until the selection is applied again: the next refresh after the drop.
    DROP::S_DROPSHIPTYPE probe = cruiser;
    probe.name = u"Probe";
    probe.shipType.drive = 2;
    view.DropShipType(probe);
    EXPECT_EQ(view.DesignName(), QStringLiteral("Probe_N"));
    ClickPlanet(10, 10);
    view.Refresh();
    EXPECT_EQ(view.DesignName(), QStringLiteral("Cruiser"));
}

TEST_F(ShipCalcSelectionProgramTest, PlanetColumnsSettingsForEveryCalculatorAndTheDockedOneFollowingTheMap) {
    CShipCalcFrame* frame = OpenCalculator();
    ASSERT_NE(frame, nullptr);
    CShipCalcView& view = frame->View();
    CShipCalcView* docked = Docked();
    ASSERT_NE(docked, nullptr);
    ASSERT_EQ(docked->Document(), doc);

    // Zorgons' and Krell planets: number, name and owner.
    CShipCalcPlanetCombo* list = PlanetList(view);
    ASSERT_EQ(list->count(), 8);
    EXPECT_TRUE(list->Columns().showOwner);
    EXPECT_EQ(list->CellTexts(0), (QStringList{QStringLiteral("1"), QStringLiteral("Zorgonia"),
                                               QString::fromStdU16String(doc->Selection().Key().raceName)}));
    EXPECT_EQ(list->CellTexts(6).value(1), QStringLiteral("Krellhome"));
    EXPECT_EQ(list->Columns().number, list->fontMetrics().horizontalAdvance(QStringLiteral("8")));
    EXPECT_GE(list->Columns().name, list->fontMetrics().horizontalAdvance(QStringLiteral("Krellhome")) + 2);

    // Own planets only, switched in the window: every calculator takes it, and one owner needs no column.
    view.RunCommand(CShipCalcView::CMD_OWN_PLANETS);
    EXPECT_TRUE(docked->OwnPlanetsOnly());
    EXPECT_EQ(list->count(), 6);
    EXPECT_FALSE(list->Columns().showOwner);
    EXPECT_EQ(list->CellTexts(0).size(), 2);
    EXPECT_EQ(PlanetList(*docked)->count(), 6);
    view.RunCommand(CShipCalcView::CMD_OWN_PLANETS);
    EXPECT_FALSE(docked->OwnPlanetsOnly());
    EXPECT_EQ(PlanetList(*docked)->count(), 8);

    // AutoSelection switched in the docked one reaches the window's; the docked one follows the map.
    docked->RunCommand(CShipCalcView::CMD_AUTO_SELECTION);
    EXPECT_TRUE(view.AutoSelection());
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(STRID::DockedShipCalculator));
    ASSERT_TRUE(WaitUntil([&] { return !host->FindView(VIEWID::ShipCalculator); }, 10000));
    ASSERT_NE(CurrentPlanet(*docked), QStringLiteral("7"));
    ClickPlanet(100, 100);  // Krellhome
    ASSERT_TRUE(WaitUntil([&] { return CurrentPlanet(*docked) == QStringLiteral("7"); }, 10000))
        << CurrentPlanet(*docked).toStdString();
}

TEST_F(ShipCalcSelectionProgramTest, TheCalculatorWindowKeepsItsSplittersSizes) {
    CShipCalcFrame* frame = OpenCalculator();
    ASSERT_NE(frame, nullptr);
    host->WindowOf(VIEWID::ShipCalculator)->showMaximized();
    QCoreApplication::processEvents();
    // The user drags both splitter handles.
    auto drag = [](QSplitter* splitter, QPoint by) {
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseMove(handle, middle + by / 2);
        QTest::mouseMove(handle, middle + by);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, middle + by);
    };
    const QList<int> rowsBefore = frame->findChild<QSplitter*>(QStringLiteral("horz"))->sizes();
    drag(frame->findChild<QSplitter*>(QStringLiteral("horz")), QPoint(0, -60));
    drag(frame->findChild<QSplitter*>(QStringLiteral("vert")), QPoint(-80, 0));
    const QList<int> rows = frame->findChild<QSplitter*>(QStringLiteral("horz"))->sizes();
    const QList<int> columns = frame->findChild<QSplitter*>(QStringLiteral("vert"))->sizes();
    ASSERT_NE(rows, rowsBefore) << "the drag moved the splitter";
    host->WindowOf(VIEWID::ShipCalculator)->close();
    ASSERT_TRUE(WaitUntil([&] { return !host->FindView(VIEWID::ShipCalculator); }, 10000));
    frame = OpenCalculator();
    ASSERT_NE(frame, nullptr);
    host->WindowOf(VIEWID::ShipCalculator)->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->findChild<QSplitter*>(QStringLiteral("horz"))->sizes(), rows);
    EXPECT_EQ(frame->findChild<QSplitter*>(QStringLiteral("vert"))->sizes(), columns);
}
