/*
 * Edits a private copy of a table's custom expressions together with the matching columns in a
 * copied header. List position is what ties an entry to its column, so each operation that adds,
 * removes or renames an entry does the same to the header. Nothing reaches the catalog or the
 * settings until Apply.
 */
#include "client/tables/CustomColumnsEditor.h"

#include <algorithm>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/tables/TableStrings.h"

CCustomColumnsEditor::CCustomColumnsEditor(CTableCatalog& catalog, CTableSettings& settings, int32_t tableId)
    : m_catalog(catalog), m_settings(settings), m_tableId(tableId), m_header(catalog.FindHeader(tableId)) {
    m_list = settings.CustomColumns(tableId);
}

int32_t CCustomColumnsEditor::NextNumber() const {
    int32_t next = 0;
    // Numbers 0, 4 and 2 give 5, whatever their order in the list.
    for (const auto& e : m_list) next = std::max(next, e.id + 1);
    return next;
}

size_t CCustomColumnsEditor::Append(size_t position) {
    // A new entry (or a copy) gets the next number and a column of its own.
    m_list[position].id = NextNumber();
    m_header.AddCustomColumn(m_list[position].name, int(position));
    return position;
}

size_t CCustomColumnsEditor::Add() {
    const size_t position = AddCustomExpression(m_list);
    const QString name = LoadResString(STRID::TableCustomName);
    // Without a resource string the entry keeps the name AddCustomExpression gave it.
    if (!name.isEmpty()) m_list[position].name = name;
    return Append(position);
}

void CCustomColumnsEditor::Copy(std::vector<size_t> positions) {
    std::sort(positions.begin(), positions.end());
    const size_t count = m_list.size();
    // Checked against the count before copying, so a fresh copy is never taken as a source: with
    // three entries, {1, 3} copies only entry 1.
    for (size_t p : positions)
        if (p < count) Append(DuplicateExpression(m_list, p));
}

void CCustomColumnsEditor::Delete(std::vector<size_t> positions) {
    // Highest first, so removing one column does not shift those still to go; {1, 3, 1} becomes 3,
    // 1. Duplicates must go too, or the second removal would hit the column that moved into the
    // gap.
    std::sort(positions.rbegin(), positions.rend());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::erase_if(positions, [this](size_t p) { return p >= m_list.size(); });
    for (size_t p : positions) m_header.RemoveCustomColumn(int(p));
    RemoveExpressions(m_list, positions);
}

void CCustomColumnsEditor::DeleteAll() {
    m_list.clear();
    m_header.RemoveCustomColumns();
}

bool CCustomColumnsEditor::Rename(size_t position, const QString& name) {
    if (position >= m_list.size() || name.trimmed().isEmpty()) return false;
    m_list[position].name = name;
    m_header.RenameCustomColumn(int(position), name);
    return true;
}

void CCustomColumnsEditor::SetExpression(size_t position, const std::u16string& text) {
    if (position < m_list.size()) m_list[position].expression = text;
}

void CCustomColumnsEditor::Apply() const {
    m_settings.SetCustomColumns(m_tableId, m_list);
    m_catalog.SetHeader(m_tableId, m_header);
}
