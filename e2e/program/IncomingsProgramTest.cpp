// The incomings window in the running program: opened from the Game menu its
// table shows the turn's incoming groups; the corner of the table's header
// opens the mode panel, whose boxes hide the light groups and keep only the
// groups bound for the selected planets; the window opened again keeps the
// mode; a double click on a row hands the group to the suggest pane; the
// map's incomings tab is the same kind of table.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QTest>

#include "client/document/ZELKDoc.h"
#include "client/document/windows/IncomingsView.h"
#include "client/document/windows/IncomingsWindow.h"
#include "client/foundation/ViewIds.h"
#include "client/program/GameWindowHost.h"
#include "client/program/MapWindow.h"
#include "client/program/ViewIds.h"
#include "client/tables/IncomingModeDialog.h"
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
        app->MainFrame()->UpdateCommands();
        QAction* action = app->MainFrame()->Action(GAMECMD::Incomings);
        if (!action || !action->isEnabled()) return nullptr;
        action->trigger();
        return qobject_cast<CIncomingsWindow*>(games->Host(kGame)->FindView(VIEWID::Incomings));
    }
    // A click on the box itself, as the user clicks it.
    static void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    static bool ShowsRows(CTableView& table, size_t rows) {
        return WaitUntil([&] { return table.State().ViewData() && table.State().Rows().size() == rows; }, 30000);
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
