#pragma once
// CTableColumnsColor: the dialog of a table's column colours. Each column has
// a foreground and a background rule: the table's default colour (mode 1) or
// the column's own colour (mode 0), which an expression may replace per cell
// with a colour it names ("#RRGGBB", "r,g,b" or a colour name). Works on a
// copy of the column set; OK writes it back under the column lock, Cancel
// changes nothing. Its list column widths and window rectangle are kept in
// the profile. UI thread.
#include "client/foundation/FontsAndColors.h"
#include "client/script/TableHeader.h"
#include "client/widgets/Resizible.h"

class CTableCatalog;
struct S_TABLEEDITORS;
class QLabel;
class QTreeWidget;

class CTableColumnsColor : public CResizableDialog {
public:
    // catalog: where the table's column set is read from and written back to; it outlives the dialog.
    // editors: the program's colour-rules editor (null: none), which outlives the dialog.
    CTableColumnsColor(CTableCatalog& catalog, int32_t tableId, COLORREF defaultText, COLORREF defaultBackground,
                       const S_TABLEEDITORS* editors, QWidget* parent = nullptr);

    const CTableHeader& Columns() const { return m_header; }
    QTreeWidget* List() const { return m_list; }
    // A chosen colour becomes the column's own colour (mode 0).
    void SetColor(int position, bool foreground, COLORREF color);
    // Between the column's own colour and the table's default; the colour is kept.
    void ToggleMode(int position, bool foreground);
    // A rule expression; compile errors are kept in it when asked (the rules editor's way).
    void SetRule(int position, bool foreground, const QString& text, bool keepErrors);
    // The rule through the colour-rules editor (a double click on a rule):
    // an edited text that compiles becomes the rule and switches it on; one
    // that does not is shown as an error and the rule stays as it was.
    void EditRule(int position, bool foreground);
    bool SetEditedRule(int position, bool foreground, const QString& text);
    QLabel* Error() const { return m_error; }
    // The sample's colours as the list shows them.
    COLORREF SampleText(int position) const;
    COLORREF SampleBackground(int position) const;

    void accept() override;

private:
    void Refill();

    CTableCatalog& m_catalog;
    int32_t m_tableId;
    COLORREF m_defaultText, m_defaultBackground;
    const S_TABLEEDITORS* m_editors;
    CTableHeader m_header;
    QTreeWidget* m_list;
    QLabel* m_error;
    bool m_filling = false;
};
