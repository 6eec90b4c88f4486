// The incomings window in the running program: opened from the Game menu its
// table shows the turn's incoming groups; the corner of the table's header
// opens the mode panel, whose boxes hide the light groups and keep only the
// groups bound for the selected planets; the window opened again keeps the
// mode; a double click on a row hands the group to the suggest pane, and
// rows dragged onto the pane from the table and from the tables below it
// (groups, ship types, planets, races) set its figures; the map's incomings
// tab is the same kind of table.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>

#include "client/document/ZELKDoc.h"
#include "client/document/windows/IncomingsView.h"
#include "client/document/windows/IncomingsWindow.h"
#include "client/foundation/ViewIds.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/tables/IncomingModeDialog.h"
#include "client/tables/MarkedRows.h"
#include "client/tables/TablesContainer.h"
#include "e2e/program/ProgramFixture.h"

namespace {

const QString kGame = QStringLiteral("Galaxy7");

struct IncomingsProgramTest : ProgramFixture {
    void SetUp() override {
        StartProgram(QStringLiteral("zelk-incomings-program"));
        // The second incoming group weighs exactly 2: a light one.
        doc = ImportReport(QStringLiteral("g7.rep"),
                           SampleGameReport("Galaxy7", 12,
                                            {{" Nowhere    Zorgonia   10.00  5.00   5.00",
                                              " Nowhere    Zorgonia   10.00  5.00   2.00"}}),
                           kGame);
        ASSERT_NE(doc, nullptr);
    }
    CIncomingsWindow* OpenIncomings() {
        // The command is enabled once the turn is known to hold incoming groups: while the
        // game's worker still holds the new turn's database that is not known yet, and the
        // user sees the command enabled a moment later.
        QAction* action = app->MainFrame()->Action(GAMECMD::Incomings);
        if (!action || !WaitUntil([&] {
                app->MainFrame()->UpdateCommands();
                return action->isEnabled();
            }))
            return nullptr;
        action->trigger();
        return qobject_cast<CIncomingsWindow*>(games->Host(kGame)->FindView(VIEWID::Incomings));
    }
    // A click on the box itself, as the user clicks it.
    static void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    static bool ShowsRows(CTableView& table, size_t rows) {
        return WaitUntil([&] { return table.State().ViewData() && table.State().Rows().size() == rows; }, 30000);
    }
    // Drags the first row of the table onto the window as the user does: a click that marks
    // the row, a press on it, a move with the button held, and the drop over the window.
    static bool DragFirstRowOnto(CTableView& table, QWidget& target) {
        const QPoint row0(table.RowsRect().left() + 20, table.RowsRect().top() + table.RowHeight() / 2);
        QTest::mouseClick(&table, Qt::LeftButton, {}, row0);
        QTest::mousePress(&table, Qt::LeftButton, {}, row0);
        const QPoint to = row0 + QPoint(0, 8);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(table.mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&table, &move);
        if (table.DragRecord().rows.empty()) return false;
        CMarkedRowsMime mime(table.DragRecord(), &table);
        QDropEvent drop(QPointF(target.width() / 2, target.height() / 2), Qt::CopyAction | Qt::MoveAction, &mime,
                        Qt::LeftButton, Qt::NoModifier);
        return CTableView::RouteRowsDrag(&target, &drop) && drop.isAccepted();
    }
    CZELKDoc* doc = nullptr;
};

}  // namespace

TEST_F(IncomingsProgramTest, TheModePanelFiltersTheTableAndTheWindowKeepsItsMode) {
    CIncomingsWindow* window = OpenIncomings();
    ASSERT_NE(window, nullptr);
    CIncomingsView* table = window->Table();
    ASSERT_TRUE(ShowsRows(*table, 2));

    // The box at the corner of the header opens the table's mode panel.
    QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(2, 2));
    CIncomingModeDialog* panel = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (panel = table->findChild<CIncomingModeDialog*>()) != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }));
    EXPECT_FALSE(panel->First()->isChecked());
    EXPECT_FALSE(panel->Second()->isChecked());
    Tick(panel->Second());
    EXPECT_TRUE(ShowsRows(*table, 1)) << "the group of mass 2 stays";
    // Only the groups bound for the selected planets: none while nothing is selected.
    Tick(panel->First());
    EXPECT_TRUE(ShowsRows(*table, 0));
    Tick(panel->First());
    EXPECT_TRUE(ShowsRows(*table, 1));

    // A double click on the row hands its group to the suggest pane.
    const QPoint row(table->RowsRect().left() + 60, table->RowsRect().top() + table->RowHeight() / 2);
    QTest::mouseClick(table, Qt::LeftButton, {}, row);
    QTest::mouseDClick(table, Qt::LeftButton, {}, row);
    EXPECT_TRUE(WaitUntil([&] { return window->Suggest()->FieldText(1494) == QStringLiteral("45.00"); }))
        << window->Suggest()->FieldText(1494).toStdString();

    // Closed and opened again, the window keeps the table's mode.
    games->Host(kGame)->WindowOf(VIEWID::Incomings)->close();
    ASSERT_TRUE(WaitUntil([&] { return games->Host(kGame)->FindView(VIEWID::Incomings) == nullptr; }));
    window = OpenIncomings();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Table()->ViewMode().flags[0]);
    EXPECT_TRUE(window->Table()->ViewMode().flags[1]);
    EXPECT_TRUE(ShowsRows(*window->Table(), 1));
}

TEST_F(IncomingsProgramTest, TheMapsIncomingsTabIsTheIncomingsTable) {
    auto* map = qobject_cast<CMapWindow*>(games->Host(kGame)->ShowView(VIEWID::Map));
    ASSERT_NE(map, nullptr);
    CMapTablesContainer* tables = map->Tables(0);
    ASSERT_NE(tables, nullptr);
    tables->SelectView(2);
    CIncomingsView* incomings = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (CIncomingsView* v : tables->findChildren<CIncomingsView*>())
            if (v->TableId() == tables->TableIds()[2]) incomings = v;
        return incomings != nullptr;
    }));
    EXPECT_TRUE(ShowsRows(*incomings, 2));
}

// The planets table below the incomings is the planets table of the game: a
// double click on a planet shows it on the game's map.
TEST_F(IncomingsProgramTest, ADoubleClickOnAPlanetBelowShowsItOnTheMap) {
    CIncomingsWindow* window = OpenIncomings();
    ASSERT_NE(window, nullptr);
    games->Host(kGame)->WindowOf(VIEWID::Incomings)->showMaximized();
    auto* tabs = qobject_cast<CViewTablesContainer*>(window->Tables());
    ASSERT_NE(tabs, nullptr);
    tabs->SelectView(2);
    auto* planets = qobject_cast<CTableView*>(tabs->View(2));
    ASSERT_NE(planets, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] { return planets->isVisible() && planets->State().ViewData() && !planets->State().Rows().empty(); },
        30000));
    const S_GAMEKEY key = doc->Selection().Key();
    doc->Selection().SelectOne(S_STORAGELINK(-1, 0), key);
    const TableRow first = planets->State().Rows().front();
    const QPoint row0(planets->RowsRect().left() + 20, planets->RowsRect().top() + planets->RowHeight() / 2);
    QTest::mouseClick(planets, Qt::LeftButton, {}, row0);
    QTest::mouseDClick(planets, Qt::LeftButton, {}, row0);
    auto selected = [&] {
        std::list<S_SELECTIONITEM> selection;
        doc->Selection().Get(selection);
        return selection.empty() ? S_STORAGELINK(-1, 0) : selection.front().link;
    };
    ASSERT_TRUE(WaitUntil([&] { return selected().page != -1; }, 10000)) << "nothing selected";
    EXPECT_EQ(selected().page, first->page);
    EXPECT_EQ(selected().slot, first->slot);
}

TEST_F(IncomingsProgramTest, RowsDraggedOntoTheSuggestPaneSetItsFigures) {
    CIncomingsWindow* window = OpenIncomings();
    ASSERT_NE(window, nullptr);
    CIncomingsSuggest& pane = *window->Suggest();
    games->Host(kGame)->WindowOf(VIEWID::Incomings)->showMaximized();
    ASSERT_TRUE(ShowsRows(*window->Table(), 2));
    // The first incoming group, from Krellhome, 45 heavy at speed 10.
    ASSERT_TRUE(DragFirstRowOnto(*window->Table(), pane));
    EXPECT_EQ(pane.FieldText(1494), QStringLiteral("45.00"));
    EXPECT_EQ(pane.FieldText(1493), QStringLiteral("10.00"));

    // The tables below: groups, ship types, planets and races, in this order.
    auto* tabs = qobject_cast<CViewTablesContainer*>(window->Tables());
    ASSERT_NE(tabs, nullptr);
    auto tab = [&](int index) -> CTableView* {
        tabs->SelectView(index);
        CTableView* table = nullptr;
        WaitUntil(
            [&] {
                table = qobject_cast<CTableView*>(tabs->View(index));
                return table && table->isVisible() && table->State().ViewData() && !table->State().Rows().empty();
            },
            30000);
        return table;
    };
    // A ship type gives the design: its mass and figures replace the question marks.
    CTableView* types = tab(1);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(pane.FieldText(1489), QStringLiteral("???"));
    ASSERT_TRUE(DragFirstRowOnto(*types, pane));
    EXPECT_NE(pane.FieldText(1489), QStringLiteral("???"));
    // A planet gives its production and is chosen in the planet box.
    CTableView* planets = tab(2);
    ASSERT_NE(planets, nullptr);
    ASSERT_TRUE(DragFirstRowOnto(*planets, pane));
    EXPECT_FALSE(pane.findChild<QComboBox*>(QStringLiteral("1038"))->currentText().isEmpty());
    // A race gives its technologies.
    CTableView* races = tab(3);
    ASSERT_NE(races, nullptr);
    ASSERT_TRUE(DragFirstRowOnto(*races, pane));
    // A group becomes the candidate: the groups table shows those at the planet found on the map.
    auto* map = qobject_cast<CMapWindow*>(games->Host(kGame)->ShowView(VIEWID::Map));
    ASSERT_NE(map, nullptr);
    // The map takes in the turn on its render thread, in its own time.
    ASSERT_TRUE(WaitUntil([&] { return map->View().Selection().Search(QStringLiteral("Zorgonia"), true) > 0; }, 60000));
    ASSERT_TRUE(map->View().Selection().ShowNextHit());
    games->Host(kGame)->ActivateView(VIEWID::Incomings);
    CTableView* groups = tab(0);
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(DragFirstRowOnto(*groups, pane));
    EXPECT_NE(pane.FieldText(1489), QStringLiteral("???"));
}
