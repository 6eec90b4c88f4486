/*
 * Collects the values of chosen columns from table rows and plays them back one entry at a time,
 * into a script's map variable or into a row's cells. The constructor fixes the columns, AddRow
 * then takes one entry per row, and the read methods walk the entries. Column k has the same
 * position in the cell indexes, the names and every entry, so these must stay in step. ReadNext
 * and StoreNext share the forward cursor, while ReadPrev has its own.
 */
#include "client/script/ItemsList.h"

#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"

CItemsList::CItemsList(const CTableHeader& header, const std::vector<std::u16string>& names) {
    for (const auto& column : header.m_columns) {
        bool selected = names.empty();
        // A requested name that matches no column is passed over without an error.
        for (const auto& n : names)
            if (column.m_name.compare(WStringToCString(n), Qt::CaseInsensitive) == 0) {
                selected = true;
                break;
            }
        if (!selected) continue;
        std::u16string name = CStringToWString(column.m_name);
        // If two columns have the same name, the map keeps the later position, while both vectors
        // keep the two of them.
        m_columnMap[name] = m_selectedCount++;
        m_cellIndexes.push_back(column.m_cellIndex);
        m_names.push_back(std::move(name));
    }
}

void CItemsList::AddRow(CTableItem& row) {
    std::vector<S_VARIABLE> entry;
    entry.reserve(m_cellIndexes.size());
    for (int index : m_cellIndexes) entry.emplace_back(row.GetCell(index));
    m_entries.push_back(std::move(entry));
    // The cursors are placed once the entry is in, so a list of one entry is
    // read backwards like any other.
    m_forward = m_entries.end();
    m_backward = m_entries.begin();
}

void CItemsList::Fill(S_VARIABLE& target, const std::vector<S_VARIABLE>& entry) const {
    // Nothing is cleared first, so pairs the map holds under other names stay as they are.
    for (size_t k = 0; k < m_names.size() && k < entry.size(); ++k) {
        S_VARIABLE value = entry[k];
        target.GetPairs()[m_names[k]] = value.GetString();
    }
}

bool CItemsList::ReadNext(S_VARIABLE& variable, QString& error) {
    S_VARIABLE& target = variable.Target();
    // A wrong kind returns before the cursor moves, so no entry is lost.
    if (target.Kind() != VK_MAP) {
        error = LoadResString(kNotMapTextId);
        return false;
    }
    // The end position is both start and finish. In an empty list begin equals end, so the read
    // gives false.
    m_forward = m_forward == m_entries.end() ? m_entries.begin() : std::next(m_forward);
    if (m_forward == m_entries.end()) return false;
    Fill(target, *m_forward);
    return true;
}

bool CItemsList::ReadPrev(S_VARIABLE& variable, QString& error) {
    S_VARIABLE& target = variable.Target();
    if (target.Kind() != VK_MAP) {
        error = LoadResString(kNotMapTextId);
        return false;
    }
    if (m_entries.empty()) return false;
    // The cursor stands one past the entry last read, and begin is its rest position. With entries
    // A, B, C it goes from begin to end (reads C), to C (reads B), to B (reads A), then to A,
    // which is begin, and the read gives false.
    m_backward = m_backward == m_entries.begin() ? m_entries.end() : std::prev(m_backward);
    if (m_backward == m_entries.begin()) return false;
    Fill(target, *std::prev(m_backward));
    return true;
}

bool CItemsList::StoreNext(CTableItem& row) {
    m_forward = m_forward == m_entries.end() ? m_entries.begin() : std::next(m_forward);
    if (m_forward == m_entries.end()) return false;
    for (size_t k = 0; k < m_cellIndexes.size() && k < m_forward->size(); ++k) {
        S_VARIABLE value = (*m_forward)[k];
        row.GetCell(m_cellIndexes[k]).SetText(value.GetString());
    }
    return true;
}

void CItemsList::GetColumns(std::vector<std::pair<int, std::u16string>>& list) const {
    for (const auto& [name, k] : m_columnMap) list.emplace_back(m_cellIndexes[size_t(k)], name);
}

void CItemsList::SelectColumns(std::vector<std::u16string>& names,
                               std::vector<std::pair<int, std::u16string>>& list) const {
    for (auto it = names.begin(); it != names.end();) {
        // This match is exact, unlike the constructor's, because the map holds the column's own
        // spelling.
        auto c = m_columnMap.find(*it);
        if (c == m_columnMap.end()) {
            it = names.erase(it);
            continue;
        }
        list.emplace_back(m_cellIndexes[size_t(c->second)], *it);
        ++it;
    }
}
