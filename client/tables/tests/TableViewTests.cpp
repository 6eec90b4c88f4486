// The Qt view, offscreen: the caption double-click sort cycles, a sort
// mirrored in a second view of the same table, the filter hot keys and the
// title suffix, marks (range marking with auto-scroll) and the status line,
// the wheel, column commands reaching every view of the table, and the
// pending selection.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

#include "client/foundation/GlobalHotKeys.h"
#include "client/script/TableCatalog.h"
#include "client/tables/tests/TableTestFixture.h"
#include "client/widgets/HotKeySystem.h"
#include "client/widgets/ToolTip2.h"
#include "client/widgets/WindowContext.h"

using namespace TABLE_RASTERIZATOR;
using namespace tabletest;

namespace {

constexpr int32_t kTable = 9771;

class TableViewTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    // Where the test's views keep their state, and the open views they follow.
    CWindowContexts contexts;
    CTableViews views;
    void SetUp() override {
        App();
        MakeTable(catalog, kTable);
        CObjectLock lock(&catalog.filters);
        catalog.filters.Value().erase(kTable);
    }

    static QPoint RowPoint(CTableView& view, int visibleIndex, int x = 30) {
        const QRect rows = view.RowsRect();
        return QPoint(x, rows.top() + visibleIndex * view.RowHeight() + view.RowHeight() / 2);
    }
};

TEST_F(TableViewTest, CaptionDoubleClicksSortEveryViewOfTheTable) {
    CTableView a(catalog, kTable, Rows()), b(catalog, kTable, Rows());
    for (CTableView* v : {&a, &b}) {
        v->resize(240, 200);
        Wire(*v, contexts, views);
        RefillInLine(*v);
    }
    const QPoint mass = a.Layout().CaptionRect(1).center(), name = a.Layout().CaptionRect(0).center();
    QTest::mouseDClick(&a, Qt::LeftButton, Qt::NoModifier, mass);
    EXPECT_EQ(Masses(a), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(Masses(b), (std::vector<int>{5, 4, 3, 2, 1}));  // mirrored
    QTest::mouseDClick(&b, Qt::LeftButton, Qt::NoModifier, mass);
    EXPECT_EQ(Masses(a), (std::vector<int>{1, 2, 3, 4, 5}));
    QTest::mouseDClick(&a, Qt::LeftButton, Qt::NoModifier, mass);
    EXPECT_EQ(Masses(b), (std::vector<int>{5, 4, 3, 2, 1}));
    // Shift cycles the second key: larger first, smaller first, off; the other view follows.
    const int expected[][2] = {{0, 1}, {0, 0}, {-1, 1}};
    for (const auto& e : expected) {
        QTest::mouseDClick(&a, Qt::LeftButton, Qt::ShiftModifier, name);
        EXPECT_EQ(b.State().ViewData()->secondSortColumn, e[0]);
        EXPECT_EQ(b.State().ViewData()->secondSortMode, e[1]);
    }
    // The keys went into the table's context for views opened later.
    EXPECT_EQ(contexts.Get(kTable).values[QStringLiteral("FirstSort")], 1);
    // Outside the captions a double click sorts nothing.
    QTest::mouseDClick(&a, Qt::LeftButton, Qt::NoModifier, QPoint(235, mass.y()));
    EXPECT_EQ(a.State().ViewData()->firstSortMode, 1);
}

TEST_F(TableViewTest, FilterHotKeyTogglesTheNamedFilterAndTheTitleSuffix) {
    {
        S_COMPILEDEXPRESSION heavy;
        heavy.SetExpression(&catalog, u"{Mass} > 2", kTable, false);
        heavy.m_userValue = MakeHotKeyValue(MOD_CONTROL, 'H');
        CObjectLock lock(&catalog.filters);
        catalog.filters.Value()[kTable][QStringLiteral("heavy")] = heavy;
    }
    CGlobalHotKeys hotKeys;
    CTableView view(catalog, kTable, Rows());
    view.resize(240, 200);
    Wire(view, contexts);
    HandGlobalHotKeys(&view, &hotKeys);
    QStringList suffixes;
    QObject::connect(&view, &CTableView::TitleSuffixChanged, [&](const QString& s) { suffixes << s; });
    view.RestoreState();
    ASSERT_EQ(view.Filters().FilterHotKeys().size(), 1u);
    view.Filters().RegisterFilterHotKeys(true);  // what gaining the focus does
    auto registered = hotKeys.byOwner.find(7711);
    ASSERT_NE(registered, hotKeys.byOwner.end());
    const int id = registered->second;
    auto press = [&] {
        CHotKeyEvent e(id, MOD_CONTROL, 'H');
        QApplication::sendEvent(&view, &e);
    };
    press();
    EXPECT_EQ(Masses(view), (std::vector<int>{3, 5, 4}));
    EXPECT_EQ(view.TitleSuffix(), "heavy");
    EXPECT_EQ(view.State().GetFilterState(), 3);
    press();
    EXPECT_EQ(Masses(view).size(), 5u);
    EXPECT_EQ(view.TitleSuffix(), "");
    EXPECT_EQ(suffixes.mid(suffixes.size() - 2), (QStringList{"heavy", ""}));
    view.Filters().RegisterFilterHotKeys(false);  // losing the focus
    EXPECT_EQ(hotKeys.byOwner.count(7711), 0u);
}

// A view works from the catalog it was handed: its columns, named filters and
// column edits are that catalog's, whatever another catalog holds for the
// same table id.
TEST_F(TableViewTest, AViewReadsAndWritesTheCatalogItWasHanded) {
    CTableCatalog other;
    {
        CTableHeader nameOnly;
        nameOnly.SetColumn(0, S_BUILTINCOLUMN{9781, 0, 0, 0, 0, 0, 90});
        nameOnly.Rebuild();
        other.SetHeader(kTable, nameOnly);
    }
    S_COMPILEDEXPRESSION heavy;
    heavy.SetExpression(&catalog, u"{Mass} > 2", kTable, false);
    catalog.SetFilters(kTable, {{QStringLiteral("heavy"), heavy}});
    CTableView own(catalog, kTable, Rows()), foreign(other, kTable, Rows());
    for (CTableView* v : {&own, &foreign}) {
        v->resize(240, 200);
        Wire(*v);
        RefillInLine(*v);
    }
    EXPECT_EQ(&own.State().Catalog(), &catalog);
    EXPECT_EQ(&foreign.State().Catalog(), &other);
    EXPECT_EQ(own.Layout().Widths().size(), 2u);
    EXPECT_EQ(foreign.Layout().Widths().size(), 1u);
    // The totals row sums Mass where the catalog's column set says so.
    EXPECT_EQ(own.State().ViewData()->totalsRow.m_cells.at(1).m_int, 15);
    EXPECT_TRUE(foreign.State().ViewData()->totalsRow.m_cells.size() < 2 ||
                foreign.State().ViewData()->totalsRow.m_cells[1].m_int == 0);
    // Only the own catalog has the named filter.
    for (CTableView* v : {&own, &foreign}) {
        v->State().SetNamedFilter(QStringLiteral("heavy"));
        ViewPassInLine(*v);
    }
    EXPECT_EQ(Masses(own), (std::vector<int>{3, 5, 4}));
    EXPECT_EQ(foreign.State().Rows().size(), 5u);
    // A column edit goes into the view's own catalog only.
    own.Columns().SetColumnAggregate(0, AG_COUNT);
    EXPECT_EQ(catalog.FindHeader(kTable).m_columns[0].m_displayOption, AG_COUNT);
    EXPECT_EQ(other.FindHeader(kTable).m_columns[0].m_displayOption, AG_NONE);
}

TEST_F(TableViewTest, TipsTellOfACaptionOrTheMarkedAggregateUntilThePointerLeavesOrPresses) {
    CTableView view(catalog, kTable, Rows());
    view.resize(240, 190);
    Wire(view, contexts);
    RefillInLine(view);
    view.show();
    const QPoint caption = view.Layout().CaptionRect(1).center();
    QTest::mouseMove(&view, caption);
    auto* tip = view.findChild<CToolTip2*>();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->Text(), QStringLiteral("Mass"));
    EXPECT_EQ(tip->geometry().topLeft(), caption + QPoint(10, 4)) << "beside the pointer, at once";
    // An unmarked row tells nothing; a marked row's summed column tells the aggregate of the marks.
    QTest::mouseMove(&view, RowPoint(view, 0, 120));
    EXPECT_FALSE(tip->IsShown());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, RowPoint(view, 0, 120));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, RowPoint(view, 1, 120));
    QTest::mouseMove(&view, RowPoint(view, 1, 121));
    EXPECT_TRUE(tip->IsShown());
    EXPECT_FALSE(tip->Text().isEmpty());
    // A press, or the pointer leaving the view, takes the tip away.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, RowPoint(view, 1, 121));
    EXPECT_FALSE(tip->IsShown());
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, RowPoint(view, 1, 121));
    QTest::mouseMove(&view, caption);
    EXPECT_TRUE(tip->IsShown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(TableViewTest, MarkedRowsSumInTheStatusLine) {
    CTableView view(catalog, kTable, Rows());
    view.resize(240, 190);
    Wire(view, contexts);
    RefillInLine(view);
    view.State().SortByColumn(1, false);
    ViewPassInLine(view);
    const S_STATUSITEMDESCRIPTION items[] = {
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"Sum: ", nullptr},
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"{Mass}"},
    };
    SetStatusLineItems(view.State().StatusLine(), items, 2, &catalog, kTable, 0);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, RowPoint(view, 0));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, RowPoint(view, 1));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, RowPoint(view, 3));
    EXPECT_EQ(view.State().MarkedCount(), 3);
    EXPECT_EQ(view.State().StatusLine().items[1].text, "11");  // 5 + 4 + 2
    // A plain click marks one row alone; Shift marks the range from the anchor.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, RowPoint(view, 1));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 3));
    EXPECT_EQ(view.State().MarkedCount(), 3);
    EXPECT_EQ(view.State().StatusLine().items[1].text, "9");  // 4 + 3 + 2
    EXPECT_EQ(view.State().ViewData()->totalsRow.m_cells[1].m_int, 15);
}

// Marking tens of thousands of rows sums them for the status line in steps, a
// turn of the event loop each: the line ends as the sum in one go gives it, and a
// change of the marks or of the rows while the steps run starts the sum afresh
// (a step of the stale sum never writes the line).
TEST_F(TableViewTest, AStatusLineOfManyMarkedRowsSumsInStepsToTheSameTotals) {
    const int count = int(CTableView::kStatusLineRowsPerStep) * 2 + 123;
    CTableView view(catalog, kTable, Rows(count));
    view.resize(240, 190);
    Wire(view, contexts);
    RefillInLine(view);
    const S_STATUSITEMDESCRIPTION items[] = {
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"{Mass}"},
    };
    SetStatusLineItems(view.State().StatusLine(), items, 1, &catalog, kTable, 0);
    view.UpdateStatusLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.State().StatusLine().items[0].text == "0"; }));
    const QString all = QString::number(view.State().ViewData()->totalsRow.m_cells[1].m_int);
    auto line = [&] { return view.State().StatusLine().items[0].text; };

    view.SelectAll();
    EXPECT_EQ(line(), "0") << "the first step does not finish the sum";
    ASSERT_TRUE(QTest::qWaitFor([&] { return line() == all; }));
    // The same as the sum in one go.
    const CTableItem stepped = view.State().ViewData()->markedSummaryRow;
    view.State().StartStatusLine();
    ASSERT_TRUE(view.State().StepStatusLine(view.State().ViewData()->visibleRows.size(), nullptr));
    EXPECT_EQ(line(), all);
    ASSERT_EQ(view.State().ViewData()->markedSummaryRow.m_cells.size(), stepped.m_cells.size());
    EXPECT_EQ(view.State().ViewData()->markedSummaryRow.m_cells[1].m_int, stepped.m_cells[1].m_int);

    // One row marked while the sum of all runs: the line ends as that row alone.
    view.SelectAll();
    view.SelectRow(count - 1);
    const QString last = QString::number(view.State().Rows().back()->m_cells[1].m_int);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line() == last; }));
    QTest::qWait(50);
    EXPECT_EQ(line(), last);

    // The same rows shown anew by a pass while the sum runs: it walks them again.
    view.SelectAll();
    ViewPassInLine(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line() == all; }));
    // New rows of a refill (none of them marked) while the sum runs: it walks the new rows.
    view.SelectRow(0);
    view.SelectAll();
    RefillInLine(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line() == "0"; }));
    QTest::qWait(50);
    EXPECT_EQ(line(), "0");
}

TEST_F(TableViewTest, DraggingMarksTheRangeAndScrollsWhenThePointerLeavesTheRows) {
    CTableView view(catalog, kTable, Rows(30));
    view.resize(240, view.Layout().HeaderHeight() + 6 * view.RowHeight() + 40);
    Wire(view, contexts);
    RefillInLine(view);
    const int page = view.RowsPerPage();
    ASSERT_GT(page, 2);
    Mouse(&view, QEvent::MouseButtonPress, RowPoint(view, 1), Qt::LeftButton);
    Mouse(&view, QEvent::MouseMove, RowPoint(view, 3), Qt::LeftButton);
    EXPECT_EQ(view.State().MarkedCount(), 3);
    EXPECT_EQ(view.Input().MouseMode(), CTableViewInput::MM_MARK_RANGE);
    // Below the rows: the auto-scroll timer moves one row every 100 ms and the range follows.
    Mouse(&view, QEvent::MouseMove, QPoint(30, view.RowsRect().bottom() + 5), Qt::LeftButton);
    EXPECT_EQ(view.Input().MouseMode(), CTableViewInput::MM_MARK_AUTOSCROLL);
    for (int waited = 0; view.State().FirstRow() < 2 && waited < 3000; waited += 20) QTest::qWait(20);
    const int first = view.State().FirstRow();
    ASSERT_GE(first, 2);
    // Rows 1 .. E stay marked, E reaching the bottom of the rows on screen.
    int last = -1;
    for (int i = 0; i < 30; ++i)
        if (view.State().Rows()[size_t(i)]->m_selected) last = i;
    EXPECT_EQ(view.State().MarkedCount(), last);
    EXPECT_GE(last, first + page - 2);
    // Back over the rows the scrolling stops; the release ends the marking.
    Mouse(&view, QEvent::MouseMove, RowPoint(view, 0), Qt::LeftButton);
    EXPECT_EQ(view.Input().MouseMode(), CTableViewInput::MM_MARK_RANGE);
    QTest::qWait(150);
    EXPECT_EQ(view.State().FirstRow(), first);  // the timer stopped
    Mouse(&view, QEvent::MouseButtonRelease, RowPoint(view, 0), Qt::NoButton);
    EXPECT_EQ(view.Input().MouseMode(), CTableViewInput::MM_IDLE);
    EXPECT_EQ(view.State().MarkedCount(), first);  // rows 1 .. first
}

TEST_F(TableViewTest, TheWheelScrollsThreeRows) {
    CTableView view(catalog, kTable, Rows(30));
    view.resize(240, view.Layout().HeaderHeight() + 6 * view.RowHeight() + 40);
    Wire(view, contexts);
    RefillInLine(view);
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(RowPoint(view, 1)), QPointF(view.mapToGlobal(RowPoint(view, 1))), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    };
    wheel(-120);
    EXPECT_EQ(view.State().FirstRow(), 3);
    wheel(-120);
    EXPECT_EQ(view.State().FirstRow(), 6);
    wheel(120);
    EXPECT_EQ(view.State().FirstRow(), 3);
    wheel(120);
    wheel(120);
    EXPECT_EQ(view.State().FirstRow(), 0);  // never above the first row
    for (int i = 0; i < 20; ++i) wheel(-120);
    EXPECT_EQ(view.State().FirstRow(), 30 + 1 - view.RowsPerPage());  // the totals row is the last line
}

TEST_F(TableViewTest, ColumnMovesHidesAndAggregatesReachTheSecondView) {
    CTableView a(catalog, kTable, Rows()), b(catalog, kTable, Rows());
    int passesOfB = 0;
    for (CTableView* v : {&a, &b}) {
        v->resize(240, 200);
        Wire(*v, contexts, views);
        RefillInLine(*v);
    }
    b.SetViewPassRequest([&](CTableView& v) {
        ++passesOfB;
        ViewPassInLine(v);
    });
    // Dragging the Mass caption onto the left half of Name moves it first.
    const QPoint from = a.Layout().CaptionRect(1).center(), to = a.Layout().CaptionRect(0).topLeft() + QPoint(5, 5);
    Mouse(&a, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(&a, QEvent::MouseMove, to, Qt::LeftButton);
    EXPECT_EQ(a.Input().MouseMode(), CTableViewInput::MM_DRAG_COLUMN);
    Mouse(&a, QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(catalog.Header(kTable).m_columns[0].m_name, "Mass");
    EXPECT_EQ(b.Layout().ColumnAt(b.Layout().CaptionRect(0).center().x()), 1);  // b draws Mass first too
    EXPECT_EQ(a.Layout().CaptionRect(0).width(), 70);                           // the widths moved with the column
    // Dropping a column onto its own place changes nothing.
    a.Columns().MoveColumn(0, 1);
    EXPECT_EQ(catalog.Header(kTable).m_columns[0].m_name, "Mass");

    a.Columns().HideColumn(0);
    EXPECT_TRUE(b.Layout().CaptionRect(0).isEmpty());
    EXPECT_EQ(b.Layout().ColumnAt(b.Layout().CaptionRect(1).center().x()), 0);
    a.Columns().ShowAllColumns();
    EXPECT_FALSE(b.Layout().CaptionRect(0).isEmpty());

    // Choosing the kind a column has switches it off; every view recomputes its totals.
    a.Columns().SetColumnAggregate(0, AG_SUM);
    EXPECT_EQ(passesOfB, 1);
    EXPECT_TRUE(b.State().ViewData()->totalsRow.m_cells.size() < 2 ||
                b.State().ViewData()->totalsRow.m_cells[1].m_kind == S_TABLECELL::CK_EMPTY ||
                b.State().ViewData()->totalsRow.m_cells[1].m_int == 0);
    a.Columns().SetColumnAggregate(0, AG_MAX);
    EXPECT_EQ(b.State().ViewData()->totalsRow.m_cells[1].m_int, 5);
    a.Columns().RestoreColumnOrder();
    EXPECT_EQ(catalog.Header(kTable).m_columns[0].m_name, "Name");
}

TEST_F(TableViewTest, HidingTheStatusBarHidesItInEveryViewOfTheTable) {
    CTableView a(catalog, kTable, Rows()), b(catalog, kTable, Rows());
    for (CTableView* v : {&a, &b}) {
        v->resize(240, 200);
        Wire(*v, contexts, views);
    }
    const int rowsHeight = a.RowsRect().height();
    a.StatusBar().SetShown(false);
    a.SaveState();
    a.BroadcastRestoreState();
    EXPECT_FALSE(b.StatusBar().Shown());
    EXPECT_GT(b.RowsRect().height(), rowsHeight);
}

TEST_F(TableViewTest, OnlyTheViewsAmongTheSameOpenViewsFollowEachOther) {
    CTableViews others;
    auto going = std::make_unique<CTableViews>();
    CTableView a(catalog, kTable, Rows()), b(catalog, kTable, Rows()), elsewhere(catalog, kTable, Rows()),
        alone(catalog, kTable, Rows()), orphan(catalog, kTable, Rows());
    Wire(a, contexts, views);
    Wire(b, contexts, views);
    Wire(elsewhere, contexts, others);
    Wire(alone, contexts);
    Wire(orphan, contexts, *going);
    for (CTableView* v : {&a, &b, &elsewhere, &alone, &orphan}) v->resize(240, 200);
    a.StatusBar().SetShown(false);
    a.SaveState();
    a.BroadcastRestoreState();
    EXPECT_FALSE(b.StatusBar().Shown());
    EXPECT_TRUE(elsewhere.StatusBar().Shown());
    EXPECT_TRUE(alone.StatusBar().Shown());
    EXPECT_TRUE(orphan.StatusBar().Shown());
    // A view handed none is one of its own.
    alone.BroadcastRestoreState();
    EXPECT_FALSE(alone.StatusBar().Shown());
    EXPECT_TRUE(elsewhere.StatusBar().Shown());
    // Open views that go before their views leave them alone.
    going.reset();
    ASSERT_EQ(orphan.ViewsOfTable(), std::vector<CTableView*>{&orphan});
    orphan.BroadcastRestoreState();
    EXPECT_FALSE(orphan.StatusBar().Shown());
    EXPECT_TRUE(elsewhere.StatusBar().Shown());
}

TEST_F(TableViewTest, PendingSelectionIsMarkedAndScrolledIntoViewOnceShown) {
    CTableView view(catalog, kTable, Rows());
    view.resize(240, 300);
    view.resize(240, 300 - (view.RowsRect().height() - 2 * view.RowHeight()));  // room for two rows
    auto task = view.State().MakeFillContext();
    task->Run(S_TABLEFILLPARAMS(), nullptr);
    view.TakeTaskOutput(task);
    auto pass = [&] {
        auto job = view.State().MakeViewPass();
        job->Run({}, nullptr, nullptr);
        view.TakeReloadOutput(job);
    };
    view.State().SetPendingSelection({S_STORAGELINK(4, 0)});
    pass();
    EXPECT_EQ(view.State().MarkedCount(), 0);  // marked once the pass has been shown
    QApplication::processEvents();
    EXPECT_EQ(view.State().MarkedLinks(), (std::set<S_STORAGELINK>{S_STORAGELINK(4, 0)}));
    EXPECT_EQ(view.State().FirstRow(), 4);
    // A selection already on screen is marked where it is.
    view.State().SetPendingSelection({S_STORAGELINK(4, 0)});
    pass();
    QApplication::processEvents();
    EXPECT_EQ(view.State().FirstRow(), 4);
    EXPECT_EQ(view.State().MarkedCount(), 1);
}

}  // namespace

namespace {

TEST_F(TableViewTest, EditingTheStatusLineShowsTheBarInEveryViewOfTheTable) {
    CTableView a(catalog, kTable, Rows()), b(catalog, kTable, Rows());
    for (CTableView* v : {&a, &b}) {
        v->resize(240, 200);
        Wire(*v, contexts, views);
        v->StatusBar().SetShown(false);
    }
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    a.StatusBar().EditStatusLine();
    EXPECT_TRUE(a.StatusBar().Shown());
    EXPECT_TRUE(b.StatusBar().Shown());
}

TEST_F(TableViewTest, MarkedValuesOfTheClickedColumnFilterThroughTheManualLists) {
    CTableView view(catalog, kTable, Rows());
    view.resize(240, 200);
    Wire(view, contexts);
    RefillInLine(view);
    // Rows Beta (3) and Eps (4): a click in the Mass column, a Ctrl click.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, RowPoint(view, 1, 120));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, RowPoint(view, 4, 120));
    view.Filters().AddMarkedToManualList(false);
    EXPECT_EQ(Masses(view), (std::vector<int>{3, 4}));
    EXPECT_EQ(view.State().GetFilterState(), 0);
    QTest::keyClick(&view, Qt::Key_Backspace);  // both lists cleared
    EXPECT_EQ(Masses(view).size(), 5u);
    EXPECT_EQ(view.State().GetFilterState(), -1);
}

}  // namespace
