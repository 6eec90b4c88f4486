#pragma once
// CTableViewPainter: draws one table view in its bands: the header (an
// optional row of group captions over the column captions with the sort
// arrows, red for the first key and blue for the second), the corner box with
// the filter indicator, the strip of row headers, the rows with the totals
// row, and the status bar. A column drag shows the dragged captions and the
// drop marker. Made for one paint event; UI thread only.
#include <QRect>

class CDisplaySettings;
class CTableHeader;
class CTableView;
class QPainter;

class CTableViewPainter {
public:
    CTableViewPainter(CTableView& view, QPainter& painter) : m_view(view), m_p(painter) {}
    // Paints the view where it is dirty: a repaint of the status bar alone (its
    // line changed) leaves out the rows and the header, which it does not reach.
    void Paint(const QRect& dirty);

private:
    void PaintHeader(const CTableHeader& header);
    void PaintRows(const CTableHeader& header);
    void PaintStatusBar();
    void PaintDragImage(const CTableHeader& header);

    // The fonts and colours the view draws with (null: the built-in ones).
    const CDisplaySettings* Display() const;
    CTableView& m_view;
    QPainter& m_p;
};
