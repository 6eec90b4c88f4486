/*
 * Holds what one table view knows and passes it to the CTableOrder from which its tasks and jobs
 * are made. Methods that change settings, filters or sort keys end in PublishView, and those that
 * change marks in PublishMarks when marks are kept; a new setter must do the same or the next pass
 * works from old values. Finished passes come back through TakeTableData and TakeViewData, after
 * which ApplyPendingSelection can mark the rows waiting for them. The marked summary is walked in
 * steps by StepStatusLine and tied to the view data it began with.
 */
#include "client/tables/TableViewState.h"

#include <algorithm>

#include "client/script/TableCatalog.h"

using namespace TABLE_RASTERIZATOR;

// The view data must exist before PublishView, which dereferences it. From here on m_viewData is
// not null, since TakeViewData refuses null, and the other methods use it unchecked.
CTableViewState::CTableViewState(CTableCatalog& catalog, int32_t tableId, SubscriptionId subscription, FillRoutine fill)
    : m_catalog(catalog),
      m_tableId(tableId),
      m_subscription(subscription),
      m_order(std::make_shared<CTableOrder>(catalog, tableId, subscription, std::move(fill))) {
    AUTO::CSmartPtr<IBaseViewMode> mode;
    mode.Attach(new S_DEFAULTMODE);
    SetMode(mode);
    m_tableData.CreateNew();
    m_viewData.CreateNew();
    PublishView();
}

CTableHeader CTableViewState::Header() const { return m_catalog.Header(m_tableId); }

void CTableViewState::SetSubscription(SubscriptionId subscription) {
    m_subscription = subscription;
    m_order->SetSubscription(subscription);
}

void CTableViewState::Publish() {
    PublishView();
    PublishMarks();
}

void CTableViewState::PublishView() { m_order->SetView(m_tableData, *m_viewData); }

// A view that does not keep marks sends an empty key and set, which replaces any marks handed over
// earlier; this is how SetKeepsMarks(false) drops them.
void CTableViewState::PublishMarks() {
    if (m_keepsMarks)
        m_order->SetMarks(m_viewData->key, MarkedLinks());
    else
        m_order->SetMarks(S_GAMEKEY(), {});
}

void CTableViewState::SetKeepsMarks(bool keep) {
    m_keepsMarks = keep;
    PublishMarks();
}

void CTableViewState::SetMode(AUTO::CSmartPtr<IBaseViewMode> mode) {
    m_mode = std::move(mode);
    // Passes the member, because the parameter has just been moved from.
    m_order->SetMode(m_mode);
}

void CTableViewState::TakeTableData(const TableDataPtr& data) {
    if (!data) return;
    m_tableData = data;
    PublishView();
}

void CTableViewState::SetPendingSelection(std::list<S_STORAGELINK> links) {
    m_viewData->pendingSelection = std::move(links);
    PublishView();
}

bool CTableViewState::TakeViewData(const TableViewDataPtr& data) {
    if (!data) return false;
    // A pass asked for before the table's rows came can end after a pass made from
    // them: its empty rows must not take their place.
    if (!data->key.IsValid() && m_viewData->key.IsValid() && m_tableData && m_tableData->key.IsValid()) return false;
    // The view's settings may have changed while the pass ran (it then asked
    // for another pass): the newest settings stay, the rows and totals are the pass's.
    S_TABLEVIEWDATA settings = m_viewData->CopySettings();
    // The order matters: the settings were copied from the old view data before this line replaces
    // it, and the new rows and totals are moved into that copy before it is written back, or the
    // assignment would wipe them.
    m_viewData = data;
    S_TABLEVIEWDATA& v = *m_viewData;
    settings.key = v.key;
    settings.link = v.link;
    settings.visibleRows = std::move(v.visibleRows);
    settings.totalsRow = std::move(v.totalsRow);
    v = std::move(settings);
    // With 50 rows a first row of 60 goes back to 0, while 49 stays.
    if (m_firstRow >= int(v.visibleRows.size())) m_firstRow = 0;
    Publish();
    return !v.pendingSelection.empty();
}

int CTableViewState::ApplyPendingSelection() {
    auto& pending = m_viewData->pendingSelection;
    auto& rows = m_viewData->visibleRows;
    // A pass made before the table's rows came shows none: the selection waits for the rows.
    if (pending.empty() || rows.empty()) return -1;
    // The links are copied before the list is emptied. The list is used up even when no row
    // matches, so a selection is tried against one set of rows only.
    const std::set<S_STORAGELINK> wanted(pending.begin(), pending.end());
    pending.clear();
    int first = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool mark = wanted.count(static_cast<const S_STORAGELINK&>(*rows[i])) != 0;
        // Rows outside the selection lose their mark. With rows A, B, C, D and D, B pending, B and
        // D end up marked and the answer is 1.
        rows[i]->m_selected = mark ? 1 : 0;
        if (mark && first < 0) first = int(i);
    }
    Publish();
    return first;
}

bool CTableViewState::SortByColumn(int32_t cellIndex, bool second) {
    if (cellIndex < 0) return false;
    S_TABLEVIEWDATA& v = *m_viewData;
    int32_t& column = second ? v.secondSortColumn : v.firstSortColumn;
    uint8_t& mode = second ? v.secondSortMode : v.firstSortMode;
    // A new column always starts at mode 1. After that the first key flips between 0 and 1, while
    // the second goes 1, 0, then off: double clicks with Shift on cell 4 give (4, 1), (4, 0), (-1,
    // 1) and then (4, 1) again.
    if (column != cellIndex) {
        column = cellIndex;
        mode = 1;
    } else if (!second) {
        mode = mode ? 0 : 1;
    } else if (mode) {
        mode = 0;
    } else {
        mode = 1;
        column = -1;
    }
    PublishView();
    return true;
}

void CTableViewState::AdoptSort(int32_t first, uint8_t firstMode, int32_t second, uint8_t secondMode) {
    S_TABLEVIEWDATA& v = *m_viewData;
    v.firstSortColumn = first;
    // Folds each positive mode to 1, as the header painter takes exactly 1 for the down arrow.
    v.firstSortMode = firstMode > 0 ? 1 : 0;
    v.secondSortColumn = second;
    v.secondSortMode = secondMode > 0 ? 1 : 0;
    PublishView();
}

void CTableViewState::SetMark(int row, bool marked) {
    auto& rows = m_viewData->visibleRows;
    if (row < 0 || size_t(row) >= rows.size()) return;
    rows[size_t(row)]->m_selected = marked ? 1 : 0;
    if (m_keepsMarks) PublishMarks();
}

void CTableViewState::ClearMarks() {
    for (auto& r : m_viewData->visibleRows) r->m_selected = 0;
    if (m_keepsMarks) PublishMarks();
}

int CTableViewState::MarkedCount() const {
    int n = 0;
    for (auto& r : m_viewData->visibleRows) n += r->m_selected ? 1 : 0;
    return n;
}

std::set<S_STORAGELINK> CTableViewState::MarkedLinks() const {
    std::set<S_STORAGELINK> links;
    for (auto& r : m_viewData->visibleRows)
        if (r->m_selected) links.insert(static_cast<const S_STORAGELINK&>(*r));
    return links;
}

void CTableViewState::StartStatusLine() {
    // Holding the view data keeps its rows for the walk and lets each step see whether another has
    // taken its place.
    m_summing = m_viewData;
    m_summedTo = 0;
    m_totals.emplace(Header());
}

bool CTableViewState::StepStatusLine(size_t rows, IDescriptionsAccess* descriptions) {
    // Also begins a new summary when the last one is finished. Marks changed on rows already
    // walked are not noticed here, since the view data is the same; that takes a call of
    // StartStatusLine.
    if (!m_totals || m_summing.Get() != m_viewData.Get()) StartStatusLine();
    const TableRows& visible = m_summing->visibleRows;
    // At least one row is taken, so a step of 0 still gets on. 2500 rows in steps of 1000 end at
    // 1000, 2000 and 2500, and the third call answers true; with no rows the first call does.
    const size_t end = std::min(visible.size(), m_summedTo + std::max<size_t>(rows, 1));
    // The marked rows go in runs of neighbours (a whole run at once when all are marked).
    for (size_t i = m_summedTo; i < end;) {
        if (!visible[i]->m_selected) {
            ++i;
            continue;
        }
        // A run stops at the end of the step; its rest is added to the same totals by the next
        // call.
        size_t run = i + 1;
        while (run < end && visible[run]->m_selected) ++run;
        m_totals->Add(visible.data() + i, visible.data() + run);
        i = run;
    }
    m_summedTo = end;
    if (end < visible.size()) return false;
    CTableItem& summary = m_viewData->markedSummaryRow;
    m_totals->Finish(summary);
    m_totals.reset();
    m_summing.Release();
    VARIABLE_SCOPE scope;
    if (descriptions) descriptions->FillScriptContext(scope);
    EvaluateStatusLine(m_statusLine, &summary, m_tableId, &scope);
    return true;
}

void CTableViewState::SetNamedFilter(const QString& name) {
    S_TABLEVIEWDATA& v = *m_viewData;
    if (name.isEmpty()) {
        // Clearing the flag is enough to switch the filter off for GetFilterState, which asks for
        // m_compiled == 1 and a text.
        v.namedFilter.m_compiled = 0;
        v.namedFilterName.clear();
    } else {
        S_COMPILEDEXPRESSION filter;
        if (!m_catalog.CopyFilter(m_tableId, name, filter)) filter = S_COMPILEDEXPRESSION();
        v.namedFilter = filter;
        v.namedFilterName = name;
    }
    PublishView();
}

void CTableViewState::SetManualFilter(const std::u16string& text) {
    S_TABLEVIEWDATA& v = *m_viewData;
    if (text.empty()) {
        v.manualFilter.m_compiled = 0;
    } else {
        S_COMPILEDEXPRESSION filter;
        filter.SetExpression(&m_catalog, text, m_tableId, false);
        v.manualFilter = filter;
    }
    PublishView();
}

bool CTableViewState::AddToManualList(bool second, int32_t clickedCell) {
    if (clickedCell < 0) return false;
    TableRows marked;
    // The marked rows are gathered before either list is touched, so the early return leaves the
    // lists as they were.
    for (auto& r : m_viewData->visibleRows)
        if (r->m_selected) marked.push_back(r);
    if (marked.empty()) return false;
    auto& list = second ? m_viewData->secondManualList : m_viewData->firstManualList;
    auto entry =
        std::find_if(list.begin(), list.end(), [&](const S_MANUALFILTER& e) { return e.cellIndex == clickedCell; });
    if (entry == list.end()) {
        list.push_back(S_MANUALFILTER{{}, clickedCell});
        // Taken anew because push_back may move the list's storage. Each list has one entry per
        // cell index, and later additions to the same column join it.
        entry = list.end() - 1;
    }
    for (auto& r : marked) {
        if (size_t(clickedCell) >= r->m_cells.size()) continue;
        const S_TABLECELL& cell = r->m_cells[size_t(clickedCell)];
        const S_TABLECELL* end = entry->values.data() + entry->values.size();
        // Keeps the values distinct: marked cells 5, 7, 5 add 5 and 7. The end is worked out again
        // for each row, because push_back changes it.
        if (FindEqualCell(entry->values.data(), end, cell) == end) entry->values.push_back(cell);
    }
    PublishView();
    return true;
}

void CTableViewState::ClearManualLists() {
    m_viewData->firstManualList.clear();
    m_viewData->secondManualList.clear();
    PublishView();
}

// Only one state is reported when several filters are set: the manual lists come before the manual
// filter, and that before the named one. The painter uses the number plus one as its image index,
// so the values must stay in step with its colours.
int CTableViewState::GetFilterState() const {
    const S_TABLEVIEWDATA& v = *m_viewData;
    const bool first = !v.firstManualList.empty(), second = !v.secondManualList.empty();
    if (first && second) return 2;
    if (first) return 0;
    if (second) return 1;
    if (v.manualFilter.m_compiled == 1 && !v.manualFilter.m_text.empty()) return 4;
    if (v.namedFilter.m_compiled == 1 && !v.namedFilter.m_text.empty()) return 3;
    return -1;
}
