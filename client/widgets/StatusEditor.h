#pragma once
// CStatusEditor: the dialog in which the user composes a status line item by
// item (texts, separators, spaces, expressions). It edits a private copy; the
// caller takes `line` back after OK and rebinds its expressions. Resizable;
// remembers its position and column widths (profile "Dialog\232"). Its
// expressions compile against the table's columns in the catalog it is
// handed, which outlives it.
// User-interface thread only.
#include <QTableWidget>

#include "client/widgets/Resizible.h"
#include "client/widgets/StatusLine.h"

class QPushButton;

class CStatusEditor : public CResizableDialog {
public:
    static constexpr uint32_t kDialogId = 232;
    enum Column { ColType = 0, ColText, ColExpression, ColColor, ColRowEnd, ColumnCount };

    CStatusEditor(CTableCatalog& catalog, const S_STATUSLINE& line, int32_t tableId, COLORREF defaultText,
                  COLORREF defaultBack, QWidget* parent = nullptr);

    // The commands of the dialog's buttons and menu.
    void InsertItem();
    void MoveUp();
    void MoveDown();
    void DeleteItem();
    // Compiles every expression again; false with the first failing item selected.
    bool CheckExpressions();
    void ToggleDefaultText();
    void ToggleDefaultBack();
    void SetItemTextColor(COLORREF color);
    void SetItemBackColor(COLORREF color);
    // The end of an in-place edit of a cell.
    void EndEdit(int row, int column, const QString& text);

    int SelectedRow() const;
    QTableWidget* List() const { return m_list; }
    static QString TypeName(int type);

    S_STATUSLINE line;
    int32_t tableId;
    COLORREF defaultTextColor, defaultBackColor;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Fill();
    void FillRow(int row);
    void Select(int row);
    void SaveColumnWidths();
    CTableCatalog& m_catalog;
    QTableWidget* m_list;
    bool m_filling = false;
};
