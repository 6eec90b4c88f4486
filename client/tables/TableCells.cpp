/*
 * Looks up cells through the header, which maps a column's string id to a cell index, and collects
 * marked rows and storage links. The lookups return pointers into the row itself, while texts and
 * links come back as copies.
 */
#include "client/tables/TableCells.h"

#include "client/foundation/ObjectLock.h"
#include "client/script/TableCatalog.h"
#include "client/tables/MarkedRows.h"
#include "client/tables/TableView.h"

CTableHeader MakeTableColumns(std::span<const S_BUILTINCOLUMN> columns) {
    CTableHeader header;
    int position = 0;
    for (const S_BUILTINCOLUMN& c : columns) header.SetColumn(position++, c);
    // Rebuild runs once, after the last column is in place at positions 0, 1, 2 and so on.
    header.Rebuild();
    return header;
}

const S_TABLECELL* CellOfColumn(const CTableHeader& header, const CTableItem& row, int columnId) {
    const int index = header.GetCellIndex(columnId);
    // A row may hold fewer cells than the header has columns, so the index is checked against the
    // row as well.
    if (index < 0 || size_t(index) >= row.m_cells.size()) return nullptr;
    return &row.m_cells[size_t(index)];
}

S_TABLECELL* CellOfColumn(const CTableHeader& header, CTableItem& row, int columnId) {
    // The static_cast selects the const overload; without it this function would call itself. The
    // row came in non-const, so the const can be taken off the result.
    return const_cast<S_TABLECELL*>(CellOfColumn(header, static_cast<const CTableItem&>(row), columnId));
}

std::u16string CellText(const S_TABLECELL& cell) {
    if (cell.m_textValid) return cell.m_text;
    // UpdateText writes into the cell it is called on, so it gets a copy.
    S_TABLECELL copy = cell;
    copy.UpdateText();
    return copy.m_text;
}

std::u16string CellTextOfColumn(const CTableHeader& header, const CTableItem& row, int columnId) {
    const S_TABLECELL* cell = CellOfColumn(header, row, columnId);
    return cell ? CellText(*cell) : std::u16string();
}

TableRows MarkedOf(const TableRows& rows) {
    TableRows marked;
    for (const TableRow& row : rows)
        if (row && row->m_selected) marked.push_back(row);
    return marked;
}

std::vector<S_STORAGELINK> LinksOf(const TableRows& rows) {
    std::vector<S_STORAGELINK> links;
    for (const TableRow& r : rows)
        if (r) links.push_back(static_cast<const S_STORAGELINK&>(*r));
    return links;
}

std::vector<S_STORAGELINK> LinksOf(const std::vector<S_NAMEDLINK>& rows) {
    std::vector<S_STORAGELINK> links;
    for (const S_NAMEDLINK& r : rows) links.push_back(r.link);
    return links;
}
