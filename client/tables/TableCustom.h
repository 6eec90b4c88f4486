#pragma once
// CTableCustom: the dialog of a table's custom expression columns (number,
// name, expression), over a CCustomColumnsEditor. Names and expressions are
// edited in place; the context menu adds, copies and deletes. OK writes the
// edits into the application's tables and their settings; Cancel discards
// them. Its list column widths and window rectangle are kept in the profile.
// UI thread.
#include "client/tables/CustomColumnsEditor.h"
#include "client/widgets/Resizible.h"

struct S_TABLEEDITORS;
class QLabel;
class QTreeWidget;

class CTableCustom : public CResizableDialog {
public:
    // editors: the program's expression editors (null: none), which outlive the dialog.
    CTableCustom(CTableCatalog& catalog, CTableSettings& settings, int32_t tableId, const S_TABLEEDITORS* editors,
                 QWidget* parent = nullptr);

    CCustomColumnsEditor& Editor() { return m_editor; }
    QTreeWidget* List() const { return m_list; }
    void AddColumn();
    void CopySelected();
    void DeleteSelected();
    void DeleteAll();

    // The expression of the entry through the expression editor (a double
    // click on it): an edited text that compiles replaces it; one that does
    // not is shown as an error and the entry keeps its expression.
    void EditExpression(int position);
    bool SetEditedExpression(int position, const QString& text);
    QLabel* Error() const { return m_error; }

    void accept() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Refill();
    std::vector<size_t> SelectedPositions() const;

    CCustomColumnsEditor m_editor;
    const S_TABLEEDITORS* m_editors;
    QTreeWidget* m_list;
    QLabel* m_error;
    bool m_filling = false;
};
