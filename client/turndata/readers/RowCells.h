#pragma once
// CRowCells: writes a row's values into the cells of their columns, found by
// the columns' header string ids. The cells of every column the table has
// exist before the first value is written, so a value for a column the table
// lacks is appended after them and never takes another column's cell.
// Lives for one filling of one row, on the filling thread.
#include <string>

#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"

class CRowCells {
public:
    CRowCells(CTableItem& row, const CTableHeader& header) : m_Row(row), m_Header(header) {
        int last = -1;
        for (const S_TABLECELLHEADER& column : header.m_columns) last = std::max(last, int(column.m_cellIndex));
        if (last >= 0) row.GetCell(last);
    }
    S_TABLECELL& Cell(int id) { return m_Row.GetCell(m_Header.GetCellIndex(id)); }
    void Text(int id, const std::u16string& text) { Cell(id).SetText(text); }
    void Text(int id, std::u16string&& text) { Cell(id).SetText(std::move(text)); }
    void Int(int id, int32_t value) { Cell(id).SetInt(value); }
    void Float(int id, float value) { Cell(id).SetFloat(value); }
    void Float(int id, double value) { Cell(id).SetFloat(float(value)); }
    void Empty(int id) { Cell(id).SetText(std::u16string()); }

private:
    CTableItem& m_Row;
    const CTableHeader& m_Header;
};
