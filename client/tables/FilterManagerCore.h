#pragma once
// CFilterManagerCore: the edits of the filter manager on copies of two filter
// sets: the local filters (those the caller keeps for itself) and the shared
// filters (those the application keeps for the table and stores in its
// settings). One row per name, sorted by name when made; a name in both sets
// is one local row. Each row knows which set holds its entry. A filter's
// user value is its hot key (high word the HOTKEYF_ flags, low word the
// virtual key; 0 none). Nothing reaches the application before the caller
// takes the sets back. Plain values; UI thread (the dialog's core, testable
// without a display).
#include <QString>
#include <cstdint>
#include <vector>

#include "client/script/statements/TableFilters.h"

class CTableCatalog;

class CFilterManagerCore {
public:
    struct S_ROW {
        QString name;
        bool local = false;
    };

    // catalog: what the filters compile against; it outlives the core.
    CFilterManagerCore(CTableCatalog& catalog, int32_t viewId, FILTER_SET local, FILTER_SET shared);

    int32_t ViewId() const { return m_viewId; }
    CTableCatalog& Catalog() const { return m_catalog; }
    const FILTER_SET& Local() const { return m_local; }
    const FILTER_SET& Shared() const { return m_shared; }
    const std::vector<S_ROW>& Rows() const { return m_rows; }
    // The row's entry in its own set (made empty when the set lacks it); null for a row out of range.
    S_COMPILEDEXPRESSION* Entry(size_t row);

    // A new empty shared filter "Filter.<n>" (the first number free among the
    // shared filters), appended; answers its row.
    size_t New();
    // Removes the rows' entries from their sets. A local row whose name is
    // also shared stays, now showing the shared filter.
    void Delete(std::vector<size_t> rows);
    // A copy of each row's entry under the next numbered name free in its set
    // (a shared copy's name must be free among the local filters too); the
    // copy stays in the set of its source.
    void Copy(std::vector<size_t> rows);
    void Clear();
    // False (nothing changes) for an empty name, the same name or a name of either set.
    bool Rename(size_t row, const QString& name);
    void SetHotKey(size_t row, int32_t value);
    // The text is kept even when it does not compile; answers the compile
    // message (empty when it compiled).
    QString SetExpression(size_t row, const QString& text);

    // The display name of a hot-key value ("Ctrl+Shift+F"), empty for none.
    static QString HotKeyText(int32_t value);

private:
    FILTER_SET& SetOf(const S_ROW& row) { return row.local ? m_local : m_shared; }

    CTableCatalog& m_catalog;
    int32_t m_viewId;
    FILTER_SET m_local, m_shared;
    std::vector<S_ROW> m_rows;
};
