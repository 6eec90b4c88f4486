#pragma once
// CItemsList: the values of the selected columns of every row a query found,
// walked by scripts forwards and backwards as map variables (column name to
// value). Filled by the game document, then kept by one script run in a
// shared pointer; no lock (one thread at a time).
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/StringIds.h"
#include "client/script/ListAccess.h"
#include "client/script/Variable.h"

class CTableHeader;
class CTableItem;

class CItemsList : public IListAccess {
public:
    CItemsList() = default;
    // Selects the columns whose names equal one of the names ignoring case,
    // in display order; every column when the list is empty.
    CItemsList(const CTableHeader& header, const std::vector<std::u16string>& names);
    CItemsList(const CItemsList&) = delete;
    CItemsList& operator=(const CItemsList&) = delete;

    // Appends the row's values of the selected columns; both cursors restart.
    void AddRow(CTableItem& row);
    // Forward: the entries first to last, then false once, then again.
    // Backward: last to first, then false once, then again from the last.
    bool ReadNext(S_VARIABLE& variable, QString& error) override;
    bool ReadPrev(S_VARIABLE& variable, QString& error) override;
    // Moves the forward cursor on and writes the entry's texts into the row's cells.
    bool StoreNext(CTableItem& row);
    // (cell index, name) of each selected column, in name order.
    void GetColumns(std::vector<std::pair<int, std::u16string>>& list) const;
    // Drops from names those that are not selected; appends (cell index, name) for the rest.
    void SelectColumns(std::vector<std::u16string>& names, std::vector<std::pair<int, std::u16string>>& list) const;

    size_t Size() const { return m_entries.size(); }
    int32_t SelectedCount() const { return m_selectedCount; }
    // String id of the error text for a variable that is not a map.
    static constexpr int kNotMapTextId = STRID::ListNotMap;

    int32_t m_tableId = 0;

private:
    using Entries = std::list<std::vector<S_VARIABLE>>;
    void Fill(S_VARIABLE& target, const std::vector<S_VARIABLE>& entry) const;

    Entries m_entries;
    Entries::iterator m_forward = m_entries.end();
    Entries::iterator m_backward = m_entries.end();
    std::map<std::u16string, int> m_columnMap;
    std::vector<int> m_cellIndexes;
    std::vector<std::u16string> m_names;
    int32_t m_selectedCount = 0;
};
