#pragma once
// CTableViewState: what a table view knows, without a window: its table id,
// the table data and view data the fill cycle handed it, the marks of its
// rows, its sort keys with the double-click cycle, the pending selection and
// the status line over the marked rows. The Qt view (CTableView) is a thin
// shell over it. User-interface thread only; every change that the next
// refill or view pass depends on is handed on at once to its order
// (CTableOrder), from which the worker makes them. The tables' catalog it is
// handed (columns, named filters) outlives the state and its order.
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "client/tables/TableFill.h"
#include "client/tables/TableOrder.h"
#include "client/widgets/StatusLine.h"

class CTableViewState {
public:
    CTableViewState(CTableCatalog& catalog, int32_t tableId, SubscriptionId subscription,
                    TABLE_RASTERIZATOR::FillRoutine fill);

    int32_t TableId() const { return m_tableId; }
    // The catalog the view reads its table's columns and named filters from.
    CTableCatalog& Catalog() const { return m_catalog; }
    // A copy of the view's table's column set.
    CTableHeader Header() const;
    // The view's subscription to the document's passes (0 before it has one).
    SubscriptionId Subscription() const { return m_subscription; }
    void SetSubscription(SubscriptionId subscription);
    // What the worker makes the view's refills and view passes from.
    std::shared_ptr<const CTableOrder> Order() const { return m_order; }
    // Hands the order what the state holds now (after the view data was changed from outside).
    void Publish();
    const TableDataPtr& TableData() const { return m_tableData; }
    const TableViewDataPtr& ViewData() const { return m_viewData; }
    const TableRows& Rows() const { return m_viewData->visibleRows; }

    // Views that keep marks across refills give their fill contexts the marks.
    void SetKeepsMarks(bool keep);
    void SetMode(AUTO::CSmartPtr<IBaseViewMode> mode);
    const AUTO::CSmartPtr<IBaseViewMode>& Mode() const { return m_mode; }

    // ---- the fill cycle's hand-overs ---------------------------------------------------------
    // A fill context of this view (with the marks of its visible rows when it keeps them).
    AUTO::CSmartPtr<CTableTask> MakeFillContext() const { return m_order->MakeTask(); }
    void TakeTableData(const TableDataPtr& data);
    AUTO::CSmartPtr<CReloadJob> MakeViewPass() const { return m_order->MakeJob(); }
    // Takes the new view data; the first shown row goes back to 0 when it lies
    // beyond the rows. Answers true when a pending selection waits to be marked.
    bool TakeViewData(const TableViewDataPtr& data);
    // Marks the rows of the pending selection (only those) and empties it;
    // answers the index of the first marked row, -1 when none.
    int ApplyPendingSelection();
    void SetPendingSelection(std::list<S_STORAGELINK> links);

    int FirstRow() const { return m_firstRow; }
    void SetFirstRow(int row) { m_firstRow = row; }

    // ---- sorting ----------------------------------------------------------------------------
    // A double click on the caption of the column with this cell index (Shift:
    // the second key). Answers whether the keys changed.
    bool SortByColumn(int32_t cellIndex, bool second);
    // Adopts keys another view of the table set (its view data's settings).
    void AdoptSort(int32_t first, uint8_t firstMode, int32_t second, uint8_t secondMode);

    // ---- filters (each change wants a view pass) ------------------------------------------
    // Takes the table's named filter of that name (an empty expression when
    // there is none); an empty name switches the named filter off.
    void SetNamedFilter(const QString& name);
    // Compiles the text against the table's columns; a text that does not
    // compile stays inactive. An empty text switches the manual filter off.
    void SetManualFilter(const std::u16string& text);
    // Adds the clicked column's values of the marked rows to the first or
    // second manual list; false (nothing changed) without a clicked column or marks.
    bool AddToManualList(bool second, int32_t clickedCell);
    void ClearManualLists();
    // The corner box's indicator: 2 both lists, 0 the first, 1 the second,
    // 4 the manual filter, 3 the named filter, -1 none.
    int GetFilterState() const;
    // What the frame appends to its title: the active named filter's name.
    QString TitleSuffix() const { return m_viewData->namedFilterName; }

    // ---- marks and the status line ----------------------------------------------------------
    void SetMark(int row, bool marked);
    void ClearMarks();
    int MarkedCount() const;
    std::set<S_STORAGELINK> MarkedLinks() const;
    // Recomputes the marked summary row and evaluates the status line over it, in steps
    // for tens of thousands of marked rows: StartStatusLine begins the summary afresh,
    // each StepStatusLine walks up to `rows` more of the visible rows and answers true
    // once the summary row and the status line are written (the ones before stand until
    // then). Rows that changed meanwhile (a pass's new view data) start it afresh.
    void StartStatusLine();
    bool StepStatusLine(size_t rows, IDescriptionsAccess* descriptions);
    S_STATUSLINE& StatusLine() { return m_statusLine; }

private:
    void PublishView();
    void PublishMarks();

    CTableCatalog& m_catalog;
    int32_t m_tableId;
    SubscriptionId m_subscription;
    const std::shared_ptr<CTableOrder> m_order;
    AUTO::CSmartPtr<IBaseViewMode> m_mode;
    TableDataPtr m_tableData;
    TableViewDataPtr m_viewData;
    bool m_keepsMarks = false;
    int m_firstRow = 0;
    S_STATUSLINE m_statusLine;
    // The marked summary under way: the view data whose rows it walks (which keeps
    // them), the next row, and the totals so far.
    TableViewDataPtr m_summing;
    size_t m_summedTo = 0;
    std::optional<TABLE_RASTERIZATOR::CTotalsBuilder> m_totals;
};
