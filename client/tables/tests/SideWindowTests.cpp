// The side window: a mode dialog larger than its table grows the table's
// splitter pane at the expense of the panes before it, and closing it gives
// every pane its sizes back.
#include <QTest>

#include "client/script/TableCatalog.h"
#include "client/tables/TableSideWindow.h"
#include "client/tables/tests/TableTestFixture.h"
#include "platform/Event.h"

using namespace tabletest;

namespace {

TEST(SplitterGrowth, TakesFromTheNearestPanesDownToTheirMinimums) {
    struct Case {
        std::vector<S_ROWCOLINFO> before;
        int pane, extra;
        std::vector<int> ideals;
    } cases[] = {
        // 100 more for the third column: 60 from the second (down to its minimum 40), 40 from the first.
        {{{20, 200, 0}, {40, 100, 0}, {10, 150, 0}}, 2, 100, {160, 40, 250}},
        // The nearest pane can give everything.
        {{{20, 200, 0}, {40, 300, 0}, {10, 150, 0}}, 2, 100, {200, 200, 250}},
        // Nobody can give: the pane grows all the same.
        {{{200, 200, 0}, {10, 150, 0}}, 1, 30, {200, 180}},
        // Nothing to grow.
        {{{20, 200, 0}, {10, 150, 0}}, 1, 0, {200, 150}},
    };
    for (const auto& c : cases) {
        std::vector<S_ROWCOLINFO> sizes = c.before;
        S_SPLITTERGROWTH::Grow(sizes, c.pane, c.extra);
        std::vector<int> ideals;
        for (const auto& s : sizes) ideals.push_back(s.ideal);
        EXPECT_EQ(ideals, c.ideals);
        for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i].minimum, c.before[i].minimum);
    }
}

TEST(TableSideWindow, GrowsTheViewsPaneWhileShownAndRestoresItOnClose) {
    App();
    CExSplitterWnd splitter(1, 3);
    splitter.resize(600, 300);
    for (int i = 0; i < 3; ++i) splitter.SetPane(0, i, new QWidget);
    QWidget* holder = splitter.Pane(0, 2);
    auto* view = new QWidget(holder);
    splitter.SetColumnInfo(0, 200, 20);
    splitter.SetColumnInfo(1, 100, 40);
    splitter.SetColumnInfo(2, 300, 10);
    splitter.RecalcLayout();
    const std::vector<S_ROWCOLINFO> before = {splitter.ColumnInfo(0), splitter.ColumnInfo(1), splitter.ColumnInfo(2)};

    CTableSideWindow side;
    QPointer<QWidget> dialog = new QWidget(view);
    side.Show(dialog, view, 100, 0);
    ASSERT_NE(side.Growth(), nullptr);
    EXPECT_EQ(side.Growth()->paneIndex, 2);
    EXPECT_EQ(splitter.ColumnInfo(0).ideal, 160);
    EXPECT_EQ(splitter.ColumnInfo(1).ideal, 40);
    EXPECT_TRUE(dialog->isVisibleTo(view));
    side.Close();
    EXPECT_TRUE(dialog.isNull());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(splitter.ColumnInfo(i).ideal, before[size_t(i)].ideal);
        EXPECT_EQ(splitter.ColumnInfo(i).minimum, before[size_t(i)].minimum);
    }
    // A window that fits changes no pane.
    side.Show(new QWidget(view), view, 0, 0);
    EXPECT_EQ(splitter.ColumnInfo(0).ideal, before[0].ideal);
    EXPECT_EQ(side.Growth()->splitter, nullptr);
}

// Two rows of 200 (minimum 50) in a 300 x 400 splitter; the table is the lower pane.
struct TwoRows {
    TwoRows() {
        splitter.resize(300, 400);
        splitter.SetPane(0, 0, new QWidget);
        splitter.SetPane(1, 0, new QWidget);
        view = splitter.Pane(1, 0);
        splitter.SetRowInfo(0, 200, 50);
        splitter.SetRowInfo(1, 200, 50);
        splitter.RecalcLayout();
    }
    bool app = (App(), true);  // the application before any widget
    CExSplitterWnd splitter{2, 1};
    QWidget* view = nullptr;
};

TEST(TableSideWindow, InTwoRowsOnlyRowsGrowAndOnlyForAHigherWindow) {
    TwoRows rows;
    CExSplitterWnd& splitter = rows.splitter;
    QWidget* view = rows.view;
    CTableSideWindow side;
    side.Show(new QWidget(view), view, 80, 0);  // wider only: nothing to do in rows
    EXPECT_EQ(splitter.RowInfo(0).ideal, 200);
    side.Show(new QWidget(view), view, 0, 60);
    EXPECT_EQ(splitter.RowInfo(0).ideal, 140);
    EXPECT_EQ(splitter.RowInfo(1).ideal, 260);
    side.Close();
    EXPECT_EQ(splitter.RowInfo(0).ideal, 200);
}

TEST(TableSideWindow, OnceTheProgramShutsDownClosingLeavesThePanesAlone) {
    TwoRows rows;
    CExSplitterWnd& splitter = rows.splitter;
    QWidget* view = rows.view;
    CEvent shutdown = CEvent::ManualReset();
    CTableSideWindow side;
    side.SetShutdownEvent(&shutdown);
    QPointer<QWidget> dialog = new QWidget(view);
    side.Show(dialog, view, 0, 60);
    ASSERT_EQ(splitter.RowInfo(0).ideal, 140);
    shutdown.Set();  // the splitter's windows may be going away now
    side.Close();
    EXPECT_TRUE(dialog.isNull()) << "the window goes all the same";
    EXPECT_EQ(splitter.RowInfo(0).ideal, 140);
    EXPECT_EQ(splitter.RowInfo(1).ideal, 260);
}

// A table view whose mode dialog grew its pane: closed alone it gives the panes their sizes
// back; gone with its window (a game closed while the program runs on), it goes inside the
// splitter's own destruction and must leave the going splitter alone (a memory checker sees it).
TEST(TableSideWindow, AViewGoingWithItsWindowLeavesTheGoingSplitterAlone) {
    CTableCatalog catalog;
    App();
    constexpr int32_t kTable = 9841;
    MakeTable(catalog, kTable);
    auto* window = new QWidget;
    auto* splitter = new CExSplitterWnd(2, 1, window);
    splitter->resize(300, 400);
    splitter->SetPane(0, 0, new QWidget);
    splitter->SetPane(1, 0, new QWidget);
    QWidget* below = splitter->Pane(1, 0);
    const auto showViewBelow = [&] {
        splitter->SetRowInfo(0, 340, 50);
        splitter->SetRowInfo(1, 60, 20);
        splitter->RecalcLayout();
        auto* view = new CTableView(catalog, kTable, Rows(), below);
        view->resize(300, 60);
        view->ShowModeDialog();
        return view;
    };
    CTableView* view = showViewBelow();
    ASSERT_NE(view->SideWindow().Growth(), nullptr);
    ASSERT_LT(splitter->RowInfo(0).ideal, 340) << "the dialog is higher than the view: its pane grew";
    delete view;
    EXPECT_EQ(splitter->RowInfo(0).ideal, 340);
    EXPECT_EQ(splitter->RowInfo(1).ideal, 60);

    QPointer<QWidget> dialog = showViewBelow()->SideWindow().Window();
    ASSERT_LT(splitter->RowInfo(0).ideal, 340);
    delete window;
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace
