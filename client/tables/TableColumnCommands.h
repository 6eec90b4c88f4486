#pragma once
// CTableColumnCommands: the column commands of a table view and the menu over
// its header. A column change is written into the table's column set, which
// every view of the table shares, and every open view of the table follows
// it at once. The custom columns are edited in the table settings the view's
// document hands it when the view subscribes to its refresh; a view without
// them offers no custom columns. Owned by its CTableView; UI thread only.
#include <QPoint>
#include <cstdint>
#include <functional>

class CTableHeader;
class CTableSettings;
class CTableView;

class CTableColumnCommands {
public:
    explicit CTableColumnCommands(CTableView& view) : m_view(view) {}

    // The application's table settings (they outlive the view); null: none.
    void SetTableSettings(CTableSettings* settings) { m_settings = settings; }

    void HideColumn(int position);
    void ShowAllColumns();
    void RestoreColumnOrder();
    void ToggleColumn(int position);
    void SetColumnAlignment(int position, int alignment);
    // Choosing the kind a column already has sets it to none.
    void SetColumnAggregate(int position, int kind);
    // Moves the column to stand before the drop position (nothing for its own position or the next).
    void MoveColumn(int position, int dropPosition) { MoveColumnBlock(position, position, dropPosition); }
    // Moves the columns first..last to stand before the drop position.
    void MoveColumnBlock(int first, int last, int dropPosition);
    void RenameColumns(bool groups, int position);
    void EditColumnColors();
    void EditCustomColumns();
    // The menu over the header; hit is the header hit test's answer at the point.
    void ShowHeaderMenu(int hit, int position, const QPoint& globalPos);
    // Every open view of the table takes a column change (flag: widths to be reset).
    void BroadcastColumnChange(bool flag);

private:
    // Edits the table's column set under its lock; a change reaches every view of the table.
    bool WriteColumns(const std::function<bool(CTableHeader&)>& edit, bool flag);

    CTableView& m_view;
    CTableSettings* m_settings = nullptr;
};
