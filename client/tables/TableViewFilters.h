#pragma once
// CTableViewFilters: the filters of a table view. It chooses the named or the
// manual filter (each change asks for a view pass and is written into the
// table's window context), fills the two manual lists from the marked rows,
// and keeps the hot keys of the table's named filters, which toggle their
// filter while the view has the focus. Owned by its CTableView; UI thread only.
#include <QString>
#include <cstdint>
#include <map>

class CTableView;
class QEvent;
class QMenu;

class CTableViewFilters {
public:
    explicit CTableViewFilters(CTableView& view) : m_view(view) {}

    void SetNamedFilter(const QString& name);
    void SetManualFilter(const QString& text);
    // The values of the marked rows in the last clicked column go into the first
    // (rows must show one of them) or second manual list; the three menu commands.
    void AddMarkedToManualList(bool second);
    void ClearManualLists();
    void AppendManualFilterCommands(QMenu& menu);

    // The filter hot keys of the table's named filters, registered while the view has the focus.
    void RegisterFilterHotKeys(bool focused);
    const std::map<int, QString>& FilterHotKeys() const { return m_hotKeys; }
    // Reads the hot keys of the table's named filters again.
    void ReadFilterHotKeys();
    // A hot key of one of the filters toggles it; answers whether the event was one.
    bool TakeHotKey(QEvent* event);
    // The table's named filters changed: every open view of the table takes
    // their hot keys and its chosen filter again, and its open filters panel
    // offers the new names.
    void BroadcastFiltersChanged();

private:
    void FiltersChanged();

    CTableView& m_view;
    std::map<int, QString> m_hotKeys;  // hot-key value -> filter name
};
