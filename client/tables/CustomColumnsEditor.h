#pragma once
// CCustomColumnsEditor: the edits of a table's custom expression columns, on
// copies of the table's column set and of its custom column list in the
// table settings, taken when it is made; Apply writes both back, each under
// its store's lock. A custom column's number is one more than the largest
// number in the list when it is made (0 for the first), so numbers are never
// reused while others remain; its column in the set is found by its position
// in the list. Plain values;
// UI thread (the dialog's core, testable without a display).
#include <vector>

#include "client/foundation/NamedExpressions.h"
#include "client/script/TableHeader.h"

class CTableCatalog;
class CTableSettings;

class CCustomColumnsEditor {
public:
    // catalog and settings: the tables' column sets and the application's table settings,
    // which hold the lists and outlive the editor.
    CCustomColumnsEditor(CTableCatalog& catalog, CTableSettings& settings, int32_t tableId);

    const std::vector<S_NAMEDEXPRESSION>& Entries() const { return m_list; }
    const CTableHeader& Columns() const { return m_header; }
    int32_t TableId() const { return m_tableId; }
    CTableCatalog& Catalog() const { return m_catalog; }

    // Appends "Custom" with an empty expression; answers its position.
    size_t Add();
    // Appends a copy of each entry (from the first position down) with a new number.
    void Copy(std::vector<size_t> positions);
    // Removes the entries and their columns; the columns of later entries follow their entries.
    void Delete(std::vector<size_t> positions);
    void DeleteAll();
    // A blank name is refused (false): a column without a name would not be read back
    // from the settings, and the table would lose its column set to the defaults.
    bool Rename(size_t position, const QString& name);
    void SetExpression(size_t position, const std::u16string& text);
    // The edited list and column set replace the table's.
    void Apply() const;

private:
    int32_t NextNumber() const;
    // Numbers the entry at the position and gives it its column; answers the position.
    size_t Append(size_t position);

    CTableCatalog& m_catalog;
    CTableSettings& m_settings;
    int32_t m_tableId;
    CTableHeader m_header;
    std::vector<S_NAMEDEXPRESSION> m_list;
};
