#pragma once
// CTableSideWindow: the window a table view shows beside its rows (its mode
// dialog). When the view is smaller than that window and sits in a splitter,
// the view's pane grows by the missing size for as long as the window is
// shown, taken from the panes before it down to their minimums, and every
// pane gets its old ideal and minimum size back when the window closes.
// Owns the shown window. UI thread only.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "client/widgets/ExSplitterWnd.h"

// What one Show changed in the nearest splitter.
struct S_SPLITTERGROWTH {
    int extraWidth = 0;
    int extraHeight = 0;
    QPointer<CExSplitterWnd> splitter;  // null once the splitter is going
    QMetaObject::Connection going;
    std::vector<S_ROWCOLINFO> oldSizes;  // ideal and minimum size of each row (or column) before
    int paneIndex = -1;
    bool rows = false;

    // Gives the pane `extra` more ideal size, taken from the panes before it,
    // nearest first, each down to its minimum at most.
    static void Grow(std::vector<S_ROWCOLINFO>& sizes, int pane, int extra);

    S_SPLITTERGROWTH() = default;
    ~S_SPLITTERGROWTH() { QObject::disconnect(going); }
    S_SPLITTERGROWTH(const S_SPLITTERGROWTH&) = delete;
    S_SPLITTERGROWTH& operator=(const S_SPLITTERGROWTH&) = delete;
};

class CEvent;

class CTableSideWindow {
public:
    CTableSideWindow() = default;
    ~CTableSideWindow();
    CTableSideWindow(const CTableSideWindow&) = delete;
    CTableSideWindow& operator=(const CTableSideWindow&) = delete;

    // Closes what was shown, keeps the window, grows the view's pane and
    // shows the window (it restores its saved position first) with the focus.
    void Show(QWidget* window, QWidget* view, int extraWidth, int extraHeight);
    // Saves and destroys the shown window and gives the panes their sizes back.
    void Close();
    QWidget* Window() const { return m_window; }
    const S_SPLITTERGROWTH* Growth() const { return m_growth.get(); }
    // The program's shutdown event, handed by the view's host: once it is set the splitter's
    // windows may already be going away, and Close leaves the panes alone (null: none).
    void SetShutdownEvent(const CEvent* shutdown) { m_shutdown = shutdown; }

private:
    const CEvent* m_shutdown = nullptr;
    QPointer<QWidget> m_window;
    std::unique_ptr<S_SPLITTERGROWTH> m_growth;
};
