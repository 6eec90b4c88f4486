#pragma once
// CTableStatusBar: the status bar at the bottom of a table view, which shows
// the view's status line over the marked rows. Every open view of the table
// follows when the user shows, hides or edits it. Owned by its CTableView;
// UI thread only.
#include <QRect>

class CTableView;

class CTableStatusBar {
public:
    explicit CTableStatusBar(CTableView& view) : m_view(view) {}

    bool Shown() const { return m_shown; }
    void SetShown(bool shown);
    // The bar in widget coordinates (empty when hidden).
    QRect Rect() const;
    // The status line editor; OK shows the status bar in every view of the table.
    void EditStatusLine();

private:
    CTableView& m_view;
    bool m_shown = true;
};
