#pragma once
// CTableModeDlg: the filters panel shown over the top of a table view: the
// table's named filters (choosing one filters the view, the clear button
// switches it off) and the manual expression with its history. A typed
// expression is applied as soon as it compiles; an incomplete one leaves the
// view filtered by the last one that compiled. Leaving the field adds a
// compiling expression to the table's history. The right mouse button drags
// the panel; its position is kept in the table's window context ("mode_x",
// "mode_y"). Enter or Escape closes it. The filters button opens the filter
// manager on the panel's own filters and the table's shared ones; OK stores
// the shared ones for the table, and every open view of the table offers them
// at once. A child of its view; UI thread only.
#include <QFrame>
#include <QPoint>

#include "client/script/statements/TableFilters.h"
#include "client/widgets/WindowInterfaces.h"

class CTableView;
class CInputHistory;
struct S_TABLEEDITORS;
class QComboBox;
class QGridLayout;
class QPushButton;

class CTableModeDlg : public QFrame, public IContextWindow {
    Q_OBJECT
public:
    explicit CTableModeDlg(CTableView* view);

    QComboBox* NamedFilters() const { return m_named; }
    QComboBox* Expression() const { return m_expression; }
    // The text of the expression field was edited (applied when empty or compiling).
    void ExpressionEdited(const QString& text);
    // The expression field lost the focus: a compiling text joins the history.
    void ExpressionFinished();
    // The filter manager over the panel's filters (OK stores the table's
    // shared filters and tells the table's views); answers whether OK was pressed.
    bool OpenFilterManager();
    // The expression editor on the manual expression; OK applies the edited
    // text when it compiles and adds it to the history.
    void OpenExpressionEditor();
    // The named-filter drop-down again from the panel's and the table's filters.
    void FillNamedFilters();
    // The panel's own filters, kept only while the panel lives.
    const FILTER_SET& CommonFilters() const { return m_common; }
    QPushButton* FilterManagerButton() const { return m_manager; }
    // Moves the panel, an edge closer than 20 pixels to the view's rows area lying on it.
    void MoveTo(QPoint position);
    // Where a panel of this size at this position lies in a client area of that size.
    static QPoint SnapPosition(QPoint position, QSize panel, QRect client);

    // The panel's position over the view is kept in the table's context; restoring also shows the panel.
    void SaveToContext() override;
    void RestoreFromContext() override;

protected:
    // The grid of the panel's controls; the tables' own panels add their rows below the filters.
    QGridLayout* Grid() const { return m_grid; }
    CTableView* View() const { return m_view; }

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void AddToHistory(const QString& text);
    // What the view's open views hand the panel (null: none).
    const S_TABLEEDITORS* Editors() const;
    CInputHistory* History() const;

    CTableView* m_view;
    int m_tableId;
    QGridLayout* m_grid;
    QComboBox* m_named;
    QPushButton* m_clear;
    QPushButton* m_manager;
    QPushButton* m_edit;
    FILTER_SET m_common;
    QComboBox* m_expression;
    bool m_dragging = false;
    QPoint m_dragOrigin, m_panelOrigin;
};
