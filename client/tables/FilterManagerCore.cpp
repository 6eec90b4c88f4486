/*
 * Keeps a list of rows beside two filter sets and applies each edit to both, so that a row's name
 * and its local flag lead to its entry through SetOf. Rows are addressed by position. Positions
 * stay valid across a rename or a change of hot key or expression, new rows go to the end, and
 * deletion moves later rows up.
 */
#include "client/tables/FilterManagerCore.h"

#include <QKeySequence>
#include <algorithm>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/NamedExpressions.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/TableFilters.h"

CFilterManagerCore::CFilterManagerCore(CTableCatalog& catalog, int32_t viewId, FILTER_SET local, FILTER_SET shared)
    : m_catalog(catalog), m_viewId(viewId), m_local(std::move(local)), m_shared(std::move(shared)) {
    QStringList names;
    CollectFilterNames(m_local, names);
    CollectFilterNames(m_shared, names);
    names.sort();
    // A name found in the local set makes a local row, even if the shared set has it too. The sort
    // happens only here; later additions and renames leave the order alone.
    for (const QString& name : names) m_rows.push_back(S_ROW{name, m_local.count(name) != 0});
}

S_COMPILEDEXPRESSION* CFilterManagerCore::Entry(size_t row) {
    if (row >= m_rows.size()) return nullptr;
    return &SetOf(m_rows[row])[m_rows[row].name];
}

size_t CFilterManagerCore::New() {
    S_NUMBEREDNAME name(QStringLiteral("Filter"));
    while (m_shared.count(name.candidate)) name.Next();
    m_shared[name.candidate] = S_COMPILEDEXPRESSION();
    m_rows.push_back(S_ROW{name.candidate, false});
    return m_rows.size() - 1;
}

void CFilterManagerCore::Delete(std::vector<size_t> rows) {
    // Highest row first, so an erase never shifts a row still to come: {1, 3, 1} becomes {3, 1}.
    // Without removing duplicates, the second 1 would hit the row that moved up, or the shared
    // filter just uncovered.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (size_t row : rows) {
        if (row >= m_rows.size()) continue;
        S_ROW& r = m_rows[row];
        if (r.local) {
            DeleteFilter(m_local, r.name);
            if (m_shared.count(r.name)) {
                r.local = false;
                continue;
            }
        } else {
            DeleteFilter(m_shared, r.name);
        }
        m_rows.erase(m_rows.begin() + std::ptrdiff_t(row));
    }
}

void CFilterManagerCore::Copy(std::vector<size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The sources are taken first: the copies are appended behind them.
    std::vector<S_ROW> sources;
    for (size_t row : rows)
        if (row < m_rows.size()) sources.push_back(m_rows[row]);
    for (const S_ROW& source : sources) {
        FILTER_SET& own = SetOf(source);
        S_NUMBEREDNAME name(source.name);
        while (own.count(name.candidate) || (!source.local && m_local.count(name.candidate))) name.Next();
        // Copied to a local value first, so inserting the new name cannot disturb a reference to
        // the source entry.
        S_COMPILEDEXPRESSION copy = own[source.name];
        own[name.candidate] = copy;
        m_rows.push_back(S_ROW{name.candidate, source.local});
    }
}

void CFilterManagerCore::Clear() {
    m_rows.clear();
    m_local.clear();
    m_shared.clear();
}

bool CFilterManagerCore::Rename(size_t row, const QString& name) {
    if (row >= m_rows.size()) return false;
    S_ROW& r = m_rows[row];
    if (name.isEmpty() || name == r.name || m_local.count(name) || m_shared.count(name)) return false;
    // The set is changed first, while r.name still holds the old key.
    RenameFilter(r.name, SetOf(r), name);
    r.name = name;
    return true;
}

void CFilterManagerCore::SetHotKey(size_t row, int32_t value) {
    if (S_COMPILEDEXPRESSION* entry = Entry(row)) entry->m_userValue = value;
}

QString CFilterManagerCore::SetExpression(size_t row, const QString& text) {
    S_COMPILEDEXPRESSION* entry = Entry(row);
    if (!entry) return QString();
    // The entry is reset so that nothing of the earlier compilation remains; the hot key lives in
    // the same entry and is carried across the reset. A row out of range also answers an empty
    // string, just like a successful compile.
    const int32_t hotKey = entry->m_userValue;
    *entry = S_COMPILEDEXPRESSION();
    entry->m_userValue = hotKey;
    entry->SetExpression(&m_catalog, text.toStdU16String(), m_viewId, true);
    return entry->m_message;
}

QString CFilterManagerCore::HotKeyText(int32_t value) {
    if (value == 0) return QString();
    // The value is made unsigned before the shift so that no sign bits enter the flags. For
    // 0x00020046 the high word 2 is HOTKEYF_CONTROL and the low word 0x46 is the F key, giving
    // Ctrl+F. HOTKEYF_EXT stands for the Meta modifier here.
    const uint32_t flags = uint32_t(value) >> 16;
    const int key = VirtualKeyToQtKey(uint32_t(value) & 0xFFFF);
    if (key == 0) return QString();
    int combined = key;
    if (flags & HOTKEYF_SHIFT) combined |= Qt::SHIFT;
    if (flags & HOTKEYF_CONTROL) combined |= Qt::CTRL;
    if (flags & HOTKEYF_ALT) combined |= Qt::ALT;
    if (flags & HOTKEYF_EXT) combined |= Qt::META;
    return QKeySequence(combined).toString(QKeySequence::NativeText);
}
