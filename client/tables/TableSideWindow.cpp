/*
 * Shows one window for a view and, if asked for extra room, enlarges the view's pane in the
 * nearest enclosing splitter. Show records the old sizes in an S_SPLITTERGROWTH, and Close uses
 * that record to put them back. The window's context is restored before it is shown and saved
 * before it is deleted.
 */
#include "client/tables/TableSideWindow.h"

#include "client/widgets/WindowInterfaces.h"
#include "platform/Event.h"

// Raises one pane's ideal size and lowers those before it, nearest first. With ideals 100, 200,
// 300, minimums 50, 150 for the first two, and 80 extra for pane 2, pane 1 gives 50 and pane 0
// gives 30, so the result is 70, 150, 380.
void S_SPLITTERGROWTH::Grow(std::vector<S_ROWCOLINFO>& sizes, int pane, int extra) {
    if (pane < 0 || size_t(pane) >= sizes.size() || extra <= 0) return;
    const std::vector<S_ROWCOLINFO> old = sizes;
    int need = extra;
    for (int i = pane - 1; i >= 0 && need > 0; --i) {
        // A pane already below its minimum gives nothing instead of a negative amount.
        const int give = std::min(need, std::max(0, old[size_t(i)].ideal - old[size_t(i)].minimum));
        sizes[size_t(i)].ideal = old[size_t(i)].ideal - give;
        need -= give;
    }
    // The view's pane gets the whole extra even when the panes before it could not give it all.
    sizes[size_t(pane)].ideal = old[size_t(pane)].ideal + extra;
}

CTableSideWindow::~CTableSideWindow() { Close(); }

void CTableSideWindow::Show(QWidget* window, QWidget* view, int extraWidth, int extraHeight) {
    // Closing first puts the panes back, so the sizes recorded below are the original ones and not
    // those grown for the previous window.
    Close();
    m_window = window;
    auto growth = std::make_unique<S_SPLITTERGROWTH>();
    growth->extraWidth = std::max(0, extraWidth);
    growth->extraHeight = std::max(0, extraHeight);
    if ((growth->extraWidth || growth->extraHeight) && view) {
        for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
            if (auto* s = dynamic_cast<CExSplitterWnd*>(w)) {
                growth->splitter = s;
                break;
            }
    }
    if (CExSplitterWnd* s = growth->splitter) {
        // More than one row means the panes are stacked and height is added; otherwise the columns
        // are used and width is added.
        growth->rows = s->RowCount() > 1;
        const int panes = growth->rows ? s->RowCount() : s->ColumnCount();
        for (int i = 0; i < panes; ++i) {
            QWidget* pane = growth->rows ? s->Pane(i, 0) : s->Pane(0, i);
            // The view may sit deeper inside a pane, so ancestors count as well.
            if (pane && (pane == view || pane->isAncestorOf(view))) growth->paneIndex = i;
        }
        const int extra = growth->rows ? growth->extraHeight : growth->extraWidth;
        if (growth->paneIndex >= 0 && extra > 0) {
            std::vector<S_ROWCOLINFO> sizes;
            for (int i = 0; i < panes; ++i) sizes.push_back(growth->rows ? s->RowInfo(i) : s->ColumnInfo(i));
            // Saved before Grow changes the local list; Close restores from this copy.
            growth->oldSizes = sizes;
            S_SPLITTERGROWTH::Grow(sizes, growth->paneIndex, extra);
            for (int i = 0; i < panes; ++i) {
                const S_ROWCOLINFO& info = sizes[size_t(i)];
                if (growth->rows)
                    s->SetRowInfo(i, info.ideal, info.minimum);
                else
                    s->SetColumnInfo(i, info.ideal, info.minimum);
            }
            s->RecalcLayout();
            // The view goes inside the splitter's own destruction when the splitter's window
            // closes: the splitter is no longer whole then, and its panes keep what they have.
            growth->going = QObject::connect(s, &CExSplitterWnd::Going, [g = growth.get()] { g->splitter = nullptr; });
        } else {
            // Nothing was grown, so Close must find no splitter to restore.
            growth->splitter = nullptr;
        }
    }
    m_growth = std::move(growth);
    if (window) {
        // The window keeps its place in the store of the view it serves.
        if (auto* keeper = dynamic_cast<IContextWindow*>(view)) HandWindowContexts(window, &keeper->ContextStore());
        RestoreContextOf(window);
        window->show();
        window->raise();
        window->setFocus();
    }
}

void CTableSideWindow::Close() {
    // The pointer is a QPointer: if the window was destroyed elsewhere it is null, and only the
    // panes are restored.
    if (QWidget* window = m_window) {
        SaveContextOf(window);
        m_window = nullptr;
        delete window;
    }
    if (!m_growth) return;
    // Taken out of the member, so the record ends with this call and its destructor disconnects
    // the Going handler, which holds a raw pointer to it.
    std::unique_ptr<S_SPLITTERGROWTH> growth = std::move(m_growth);
    // During shut-down the splitter's windows may already be going away.
    if (m_shutdown && m_shutdown->IsSet()) return;
    if (CExSplitterWnd* s = growth->splitter; s && !growth->oldSizes.empty()) {
        for (size_t i = 0; i < growth->oldSizes.size(); ++i) {
            const S_ROWCOLINFO& info = growth->oldSizes[i];
            if (growth->rows)
                s->SetRowInfo(int(i), info.ideal, info.minimum);
            else
                s->SetColumnInfo(int(i), info.ideal, info.minimum);
        }
        s->RecalcLayout();
    }
}
