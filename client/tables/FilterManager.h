#pragma once
// CFilterManager: the dialog of a table's named filters over a
// CFilterManagerCore. One row per filter: name, hot key and expression, the
// row's icon telling whether the filter is the caller's own (local) or one
// the application keeps for the table (shared). Names are edited in place, a
// hot key in place with a key-sequence editor, the expression with the
// expression editor (double click); the context menu makes, copies and
// deletes filters. An expression that does not compile is shown as an error
// and the filter keeps its last good expression. OK leaves the edited sets
// for the caller; Cancel discards them. Its list column widths and window
// rectangle are kept in the profile. UI thread.
#include <optional>

#include "client/tables/FilterManagerCore.h"
#include "client/widgets/Resizible.h"

struct S_TABLEEDITORS;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CFilterManager : public CResizableDialog {
public:
    static constexpr uint32_t kTemplate = 196;

    // editors: the program's expression editors (null: none), which outlive the dialog.
    CFilterManager(CTableCatalog& catalog, int32_t viewId, FILTER_SET local, FILTER_SET shared,
                   const S_TABLEEDITORS* editors, QWidget* parent = nullptr);

    CFilterManagerCore& Core() { return m_core; }
    QTreeWidget* List() const { return m_list; }
    QLabel* Error() const { return m_error; }

    void NewFilter();
    void CopySelected();
    void DeleteSelected();
    void ClearAll();
    // The expression of the row through the expression editor (nothing without one).
    void EditExpression(int row);
    // An edited expression: kept when it compiles; otherwise the error is shown and the filter keeps its text.
    bool SetExpression(int row, const QString& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Refill();
    std::vector<size_t> SelectedRows() const;

    CFilterManagerCore m_core;
    const S_TABLEEDITORS* m_editors;
    QTreeWidget* m_list;
    QLabel* m_error;
    bool m_filling = false;
};
