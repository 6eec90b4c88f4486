#pragma once
// CTableScrollBars: the two scroll bars of a table view, made as its children.
// The vertical bar scrolls the rows; its range has one line more than the
// rows, the line of the totals row. The horizontal bar scrolls the columns of
// a view of its own only: a container tab is scrolled by its container's bar.
// What the user chooses on a bar goes to the view's callbacks; what the view
// sets is not echoed back. Owned by its CTableView; UI thread only.
#include <functional>

class QScrollBar;
class QWidget;

class CTableScrollBars {
public:
    CTableScrollBars(QWidget* view, std::function<void(int first)> rowChosen,
                     std::function<void(int offset)> offsetChosen);
    CTableScrollBars(const CTableScrollBars&) = delete;
    CTableScrollBars& operator=(const CTableScrollBars&) = delete;

    // What the bars take from the rows area: the vertical bar's width while it is
    // visible, and the height of the horizontal bar.
    int VerticalWidth() const;
    int HorizontalHeight() const;
    // The vertical bar, shown, along the right edge from top down over height (less the
    // horizontal bar's height when that one is shown); the horizontal bar shown or hidden.
    void PlaceVertical(int right, int top, int height, bool horizontalShown);
    // The horizontal bar under the rows area, as wide as it.
    void PlaceHorizontal(int left, int top, int width);
    // The rows' range, the page and the first row on screen.
    void SetRows(int rows, int page, int first);
    void SetFirstRow(int first);
    // The columns' range for a rows area `visible` wide; answers the offset kept within it.
    int SetColumns(int total, int visible, int offset);

private:
    QScrollBar* m_vertical;
    QScrollBar* m_horizontal;
};
