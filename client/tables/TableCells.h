#pragma once
// Small helpers every report table and its view share: the columns a table
// starts with, reading the cell of a column in a row, the storage links of
// rows, and the mode record a view keeps (a fresh record per change, so a fill
// that still reads the old one is never disturbed). Display-free, any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/TableHeader.h"
#include "client/script/TableRasterizatorsContext.h"
#include "client/tables/TableData.h"

struct S_NAMEDLINK;

// ---- columns ------------------------------------------------------------------------------------
// The built-in columns in the order given, as a column set.
CTableHeader MakeTableColumns(std::span<const S_BUILTINCOLUMN> columns);

// ---- cells --------------------------------------------------------------------------------------
// The cell of the row that shows the column (string id), null when the set has no such column.
const S_TABLECELL* CellOfColumn(const CTableHeader& header, const CTableItem& row, int columnId);
S_TABLECELL* CellOfColumn(const CTableHeader& header, CTableItem& row, int columnId);
// The display text of a cell, the cell left untouched (rows are shared with the views).
std::u16string CellText(const S_TABLECELL& cell);
// The display text of the column's cell in the row (empty without the column).
std::u16string CellTextOfColumn(const CTableHeader& header, const CTableItem& row, int columnId);

// ---- rows ---------------------------------------------------------------------------------------
// The rows marked in a list of rows, in their order.
TableRows MarkedOf(const TableRows& rows);
// The records the rows stand for, in their order (empty rows left out).
std::vector<S_STORAGELINK> LinksOf(const TableRows& rows);
std::vector<S_STORAGELINK> LinksOf(const std::vector<S_NAMEDLINK>& rows);

// ---- mode records -------------------------------------------------------------------------------
// A new record holding a copy of the mode.
template <class Mode>
AUTO::CSmartPtr<IBaseViewMode> MakeModeRecord(const Mode& mode) {
    AUTO::CSmartPtr<IBaseViewMode> record;
    record.Attach(new Mode(mode));
    return record;
}
// A copy of the mode the record holds (the default mode for a record of another kind).
template <class Mode>
Mode ModeOfRecord(const AUTO::CSmartPtr<IBaseViewMode>& record) {
    if (const auto* mode = dynamic_cast<const Mode*>(record.Get())) return *mode;
    return {};
}
