// The view's display-free state: the double-click sort cycles, marks kept
// across a refill of the same turn, the pending selection, the status line
// over the marked rows, and a full hand-over through the fill cycle.
#include <gtest/gtest.h>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableViewState.h"

using namespace TABLE_RASTERIZATOR;

namespace {

constexpr int32_t kTable = 9751;

class ViewStateTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override {
        CTableHeader h;
        CStringTable::Set(9761, "Num");
        CStringTable::Set(9762, "Mass");
        h.SetColumn(0, S_BUILTINCOLUMN{9761, 0, 0, 0, 0, 0, 40});
        h.SetColumn(1, S_BUILTINCOLUMN{9762, 0, 0, 0, 0, AG_SUM, 40});
        h.Rebuild();
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[kTable] = h;
    }

    // A fill routine of count rows: row i has link (i, 0), Num i, Mass i * 1.5.
    static FillRoutine Rows(int count) {
        return [count](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
            ctx.SetGameKey(params);
            for (int i = 0; i < count; ++i) {
                TableRow r;
                r.CreateNew();
                r->page = i;
                r->GetCell(0).SetInt(i);
                r->GetCell(1).SetFloat(float(i) * 1.5f);
                ctx.AddItem(r);
            }
        };
    }

    // One refill and view pass as the document's worker runs them.
    static void Refill(CTableViewState& view, const S_GAMEKEY& key) {
        auto task = view.MakeFillContext();
        S_TABLEFILLPARAMS params;
        params.key = key;
        task->Run(params, nullptr);
        view.TakeTableData(static_cast<CTableFillContext*>(task.Get())->Output());
        auto job = view.MakeViewPass();
        job->Run({}, nullptr, nullptr);
        view.TakeViewData(static_cast<CTableViewPass*>(job.Get())->ViewData());
    }

    static std::vector<int> Nums(const CTableViewState& view) {
        std::vector<int> out;
        for (auto& r : view.Rows()) out.push_back(r->m_cells[0].m_int);
        return out;
    }
};

TEST_F(ViewStateTest, DoubleClicksCycleTheSortKeys) {
    CTableViewState view(catalog, kTable, 1, Rows(0));
    struct Step {
        int32_t cell;
        bool shift;
        int32_t first, firstMode, second, secondMode;
    } steps[] = {
        {1, false, 1, 1, -1, 1},  // larger first
        {1, false, 1, 0, -1, 1},  // smaller first
        {1, false, 1, 1, -1, 1},  // larger first again
        {0, true, 1, 1, 0, 1},    // Shift: second key, larger first
        {0, true, 1, 1, 0, 0},    // smaller first
        {0, true, 1, 1, -1, 1},   // off
        {0, false, 0, 1, -1, 1},  // another column starts larger first
    };
    int i = 0;
    for (const auto& s : steps) {
        EXPECT_TRUE(view.SortByColumn(s.cell, s.shift));
        const S_TABLEVIEWDATA& v = *view.ViewData();
        EXPECT_EQ(v.firstSortColumn, s.first) << i;
        EXPECT_EQ(v.firstSortMode, s.firstMode) << i;
        EXPECT_EQ(v.secondSortColumn, s.second) << i;
        EXPECT_EQ(v.secondSortMode, s.secondMode) << i;
        ++i;
    }
    EXPECT_FALSE(view.SortByColumn(-1, false));
}

TEST_F(ViewStateTest, RefillsSortAndKeepMarksForTheSameTurnOnly) {
    CTableViewState view(catalog, kTable, 1, Rows(5));
    view.SetKeepsMarks(true);
    const S_GAMEKEY turn12(12, 0, u"Zorgons"), turn13(13, 0, u"Zorgons");
    view.SortByColumn(0, false);
    Refill(view, turn12);
    EXPECT_EQ(Nums(view), (std::vector<int>{4, 3, 2, 1, 0}));
    view.SetMark(1, true);  // Num 3
    view.SetMark(3, true);  // Num 1
    view.SortByColumn(0, false);
    Refill(view, turn12);
    EXPECT_EQ(Nums(view), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(view.MarkedLinks(), (std::set<S_STORAGELINK>{S_STORAGELINK(1, 0), S_STORAGELINK(3, 0)}));
    Refill(view, turn13);
    EXPECT_EQ(view.MarkedCount(), 0);

    // A view that does not keep marks loses them on every refill.
    CTableViewState plain(catalog, kTable, 2, Rows(3));
    Refill(plain, turn12);
    plain.SetMark(0, true);
    Refill(plain, turn12);
    EXPECT_EQ(plain.MarkedCount(), 0);
}

TEST_F(ViewStateTest, PendingSelectionMarksItsRowsAndNamesTheFirst) {
    CTableViewState view(catalog, kTable, 1, Rows(6));
    view.SortByColumn(0, false);
    Refill(view, S_GAMEKEY(12, 0, u"Z"));
    view.SetMark(0, true);
    view.SetPendingSelection({S_STORAGELINK(1, 0), S_STORAGELINK(2, 0), S_STORAGELINK(40, 0)});
    // Rows 5..0: Num 2 is at index 3, Num 1 at index 4.
    EXPECT_EQ(view.ApplyPendingSelection(), 3);
    EXPECT_EQ(view.MarkedLinks(), (std::set<S_STORAGELINK>{S_STORAGELINK(1, 0), S_STORAGELINK(2, 0)}));
    EXPECT_EQ(view.ApplyPendingSelection(), -1);  // served once
}

// A selection asked for before the view's first rows came waits for them; a
// pass made before the table was filled and ending after the filled one does
// not empty the view.
TEST_F(ViewStateTest, APendingSelectionWaitsForRowsAndAnEarlierEmptyPassEndingLateIsDropped) {
    CTableViewState view(catalog, kTable, 1, Rows(4));
    view.SetPendingSelection({S_STORAGELINK(2, 0)});
    auto early = view.MakeViewPass();  // asked for before any rows
    early->Run({}, nullptr, nullptr);
    EXPECT_EQ(view.ApplyPendingSelection(), -1);
    Refill(view, S_GAMEKEY(12, 0, u"Z"));
    ASSERT_EQ(view.Rows().size(), 4u);
    EXPECT_FALSE(view.TakeViewData(static_cast<CTableViewPass*>(early.Get())->ViewData()));
    EXPECT_EQ(view.Rows().size(), 4u);
    EXPECT_GE(view.ApplyPendingSelection(), 0);
    EXPECT_EQ(view.MarkedLinks(), std::set<S_STORAGELINK>{S_STORAGELINK(2, 0)});
}

TEST_F(ViewStateTest, FirstRowReturnsToTheTopWhenRowsShrink) {
    CTableViewState view(catalog, kTable, 1, Rows(10));
    Refill(view, S_GAMEKEY(12, 0, u"Z"));
    view.SetFirstRow(8);
    Refill(view, S_GAMEKEY(12, 0, u"Z"));
    EXPECT_EQ(view.FirstRow(), 8);
    CTableViewState small(catalog, kTable, 1, Rows(3));
    small.SetFirstRow(5);
    Refill(small, S_GAMEKEY(12, 0, u"Z"));
    EXPECT_EQ(small.FirstRow(), 0);
}

TEST_F(ViewStateTest, StatusLineSumsTheMarkedRows) {
    CTableViewState view(catalog, kTable, 1, Rows(6));
    Refill(view, S_GAMEKEY(12, 0, u"Z"));
    const S_STATUSITEMDESCRIPTION items[] = {
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"Mass:", nullptr},
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"{Mass}"},
    };
    SetStatusLineItems(view.StatusLine(), items, 2, &catalog, kTable, 0);
    for (int row : {1, 2, 5}) view.SetMark(row, true);  // masses 1.5 + 3 + 7.5
    view.StartStatusLine();
    ASSERT_TRUE(view.StepStatusLine(view.ViewData()->visibleRows.size(), nullptr));
    EXPECT_EQ(view.StatusLine().items[1].text, "12");
    EXPECT_EQ(view.ViewData()->markedSummaryRow.m_cells.at(1).m_int, 12);
    view.ClearMarks();
    view.StartStatusLine();
    ASSERT_TRUE(view.StepStatusLine(view.ViewData()->visibleRows.size(), nullptr));
    EXPECT_EQ(view.StatusLine().items[1].text, "0");
}

TEST_F(ViewStateTest, FiltersShowInTheIndicatorAndTheTitle) {
    {
        CObjectLock lock(&catalog.filters);
        catalog.filters.Value()[kTable][QStringLiteral("heavy")].SetExpression(&catalog, u"{Mass}>5", kTable, false);
    }
    CTableViewState view(catalog, kTable, 1, Rows(6));
    const S_GAMEKEY key(12, 0, u"Z");
    Refill(view, key);
    EXPECT_EQ(view.GetFilterState(), -1);
    view.SetNamedFilter("heavy");
    Refill(view, key);
    EXPECT_EQ(Nums(view), (std::vector<int>{4, 5}));
    EXPECT_EQ(view.TitleSuffix(), "heavy");
    EXPECT_EQ(view.GetFilterState(), 3);
    view.SetManualFilter(u"{Num}<5");
    Refill(view, key);
    EXPECT_EQ(Nums(view), (std::vector<int>{4}));
    EXPECT_EQ(view.GetFilterState(), 4);
    view.SetManualFilter(u"(1,2)");  // does not compile: inactive
    EXPECT_EQ(view.GetFilterState(), 3);
    view.SetManualFilter(u"");
    view.SetNamedFilter("");
    Refill(view, key);
    EXPECT_EQ(view.TitleSuffix(), "");
    EXPECT_EQ(view.Rows().size(), 6u);

    // Manual lists from the marked rows of a clicked column.
    EXPECT_FALSE(view.AddToManualList(false, 0));  // nothing marked
    view.SetMark(1, true);
    view.SetMark(3, true);
    EXPECT_FALSE(view.AddToManualList(false, -1));  // no clicked column
    EXPECT_TRUE(view.AddToManualList(false, 0));
    EXPECT_TRUE(view.AddToManualList(false, 0));  // the same values are not added twice
    ASSERT_EQ(view.ViewData()->firstManualList.size(), 1u);
    EXPECT_EQ(view.ViewData()->firstManualList[0].values.size(), 2u);
    EXPECT_EQ(view.GetFilterState(), 0);
    Refill(view, key);
    EXPECT_EQ(Nums(view), (std::vector<int>{1, 3}));
    view.SetMark(0, true);
    EXPECT_TRUE(view.AddToManualList(true, 40));  // a column the rows lack: the second list hides them all
    EXPECT_EQ(view.GetFilterState(), 2);
    Refill(view, key);
    EXPECT_TRUE(view.Rows().empty());
    view.ClearManualLists();
    Refill(view, key);
    EXPECT_EQ(view.Rows().size(), 6u);
    EXPECT_EQ(view.GetFilterState(), -1);
}

}  // namespace
