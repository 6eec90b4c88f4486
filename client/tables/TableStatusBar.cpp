/*
 * Tracks whether a view's status bar is shown, computes its rectangle and runs the status line
 * editor. An accepted edit is bound to the table, saved and then broadcast.
 */
#include "client/tables/TableStatusBar.h"

#include "client/tables/TableView.h"
#include "client/widgets/StatusEditor.h"
#include "client/widgets/WindowHelpers.h"

void CTableStatusBar::SetShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    m_view.UpdateLayout();
    m_view.update();
}

QRect CTableStatusBar::Rect() const {
    if (!m_shown) return {};
    const int height = m_view.Layout().StatusHeight();
    // Two pixels are added to the line height: a height of 16 in a view 300 high gives a bar from
    // y = 282, 18 high.
    return QRect(0, m_view.height() - height - 2, m_view.width(), height + 2);
}

void CTableStatusBar::EditStatusLine() {
    CTableViewState& state = m_view.State();
    CStatusEditor editor(state.Catalog(), state.StatusLine(), m_view.TableId(),
                         ColorToRef(m_view.palette().color(QPalette::ButtonText)),
                         ColorToRef(m_view.palette().color(QPalette::Base)), &m_view);
    if (editor.exec() != QDialog::Accepted) return;
    state.StatusLine() = editor.line;
    // The new line's expressions are bound before the state is saved and broadcast.
    BindStatusLineExpressions(state.Catalog(), state.StatusLine(), m_view.TableId());
    m_shown = true;
    m_view.SaveState();
    m_view.BroadcastRestoreState();
}
