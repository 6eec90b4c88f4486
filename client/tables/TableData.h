#pragma once
// The records one table's fill cycle passes between the document's worker and
// its view: the rows of a refill (S_TABLEDATA), what a view shows after a view
// pass (S_TABLEVIEWDATA) and the value lists of the manual filters.
//
// Ownership: records travel in AUTO::CSmartPtr (atomic counts). A record that
// has been handed to a view is never written by the worker again; rows are
// shared between the table data, the view data and the view. The rows a
// record held alone when it goes are kept for the next refill to fill again
// (KeepRowsForRefill in TableFill.h).
#include <QString>
#include <cstdint>
#include <list>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/CompiledExpression.h"
#include "client/script/GameKey.h"
#include "client/script/TableItem.h"
#include "client/tables/CompactColumns.h"

using TableRow = AUTO::CSmartPtr<CTableItem>;
using TableRows = std::vector<TableRow>;

// The values one column must match (one entry per column of a manual list).
struct S_MANUALFILTER {
    std::vector<S_TABLECELL> values;
    int32_t cellIndex = -1;
};

// The result of one refill: rows in the order the fill routine added them.
struct S_TABLEDATA {
    S_TABLEDATA() = default;
    S_TABLEDATA(const S_TABLEDATA&) = default;
    S_TABLEDATA(S_TABLEDATA&&) = default;
    S_TABLEDATA& operator=(const S_TABLEDATA&) = default;
    S_TABLEDATA& operator=(S_TABLEDATA&&) = default;
    ~S_TABLEDATA();

    TableRows rows;
    S_GAMEKEY key;
    S_STORAGELINK link;
    S_COMPACTCOLUMNS compact;  // what filters read, kept once asked for
};

// What a table view shows, and the settings a view pass applies.
struct S_TABLEVIEWDATA {
    S_TABLEVIEWDATA() = default;
    S_TABLEVIEWDATA(const S_TABLEVIEWDATA&) = default;
    S_TABLEVIEWDATA(S_TABLEVIEWDATA&&) = default;
    S_TABLEVIEWDATA& operator=(const S_TABLEVIEWDATA&) = default;
    S_TABLEVIEWDATA& operator=(S_TABLEVIEWDATA&&) = default;
    ~S_TABLEVIEWDATA();

    S_GAMEKEY key;
    S_STORAGELINK link;
    TableRows visibleRows;
    CTableItem totalsRow;
    CTableItem markedSummaryRow;
    QString namedFilterName;
    S_COMPILEDEXPRESSION namedFilter;
    S_COMPILEDEXPRESSION manualFilter;
    int32_t firstSortColumn = -1;
    int32_t secondSortColumn = -1;
    uint8_t firstSortMode = 1;  // 1: larger values first
    uint8_t secondSortMode = 1;
    std::vector<S_MANUALFILTER> firstManualList;   // a column the row lacks lets it pass
    std::vector<S_MANUALFILTER> secondManualList;  // a column the row lacks rejects it
    std::list<S_STORAGELINK> pendingSelection;

    // A new record holding only the settings of this one (filters, sort keys,
    // manual lists, pending selection): what a view pass starts from.
    S_TABLEVIEWDATA CopySettings() const;
};

using TableDataPtr = AUTO::CSmartPtr<S_TABLEDATA>;
using TableViewDataPtr = AUTO::CSmartPtr<S_TABLEVIEWDATA>;
