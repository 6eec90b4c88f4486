#pragma once
// CTableViewInput: what the mouse and the keys do in a table view. A click
// marks a row alone, Ctrl toggles one row, Shift marks the range from the
// anchor; dragging with the button held marks the range under the pointer and
// scrolls every 100 ms while the pointer is above or below the rows. A caption
// double click sorts (Shift: the second key), a caption drag moves the column,
// a drag on a caption's right border resizes it. A drag on a group caption
// moves the whole group. In a view that lets rows be dragged, a press on a
// marked row and a move of 3 pixels drags the marked rows out (see
// RouteRowsDrag). Owned by its CTableView; UI thread only.
#include <QPoint>
#include <mutex>

#include "client/tables/MarkedRows.h"

class CTableView;
class QContextMenuEvent;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWidget;

class CTableViewInput {
public:
    // Modes of the pointer state machine.
    enum EMouseMode : int {
        MM_IDLE = 0,
        MM_CAPTION_PRESSED = 1,
        MM_DRAG_COLUMN = 2,
        MM_GROUP_PRESSED = 3,
        MM_DRAG_GROUP = 4,
        MM_RESIZE_COLUMN = 5,
        MM_ROW_PRESSED = 6,
        MM_MARK_RANGE = 7,
        MM_MARK_AUTOSCROLL = 8,
        MM_DRAG_ROWS = 9,
    };
    // The captions being dragged, for the painter: positions first..last, the
    // image's left edge from the margin, and the position they would drop before.
    struct S_CAPTIONDRAG {
        bool group = false;
        int first = -1, last = -1, imageX = 0, dropPosition = -1;
    };

    explicit CTableViewInput(CTableView& view);

    int MouseMode() const { return m_mouseMode; }
    // The captions being dragged; false when none are.
    bool CaptionDrag(S_CAPTIONDRAG& drag) const;
    // The cell index of the column last clicked in the rows, -1 when none.
    int ClickedCell() const { return m_clickedCell; }
    void SetClickedCell(int cellIndex) { m_clickedCell = cellIndex; }

    void Press(QMouseEvent* event);
    void Move(QMouseEvent* event);
    void Release(QMouseEvent* event);
    void DoubleClick(QMouseEvent* event);
    // Answers whether the key was the view's.
    bool KeyPress(QKeyEvent* event);
    void KeyRelease(QKeyEvent* event);
    void ContextMenu(QContextMenuEvent* event);
    // Ends a press, a column drag or a range marking (never a row drag, which its own loop ends).
    void EndMouseOperation();

    // The rows of the last row drag (copied under its lock).
    S_MARKEDROWS DragRecord() const;
    // See CTableView::RouteRowsDrag.
    static bool RouteRowsDrag(QWidget* target, QEvent* event);

private:
    void AutoScrollStep();
    void MarkRange(int anchor, int end, bool mark);
    void StartRowDrag();
    // A drop of the drag record on target (the source's side of RouteRowsDrag).
    void DropDragRecord(QWidget* target);
    // The sort keys changed: every view of the table takes them and a view pass.
    void SortChanged();

    CTableView& m_view;
    int m_mouseMode = MM_IDLE;
    int m_anchorRow = -1, m_endRow = -1;
    int m_clickedCell = -1;
    QPoint m_pressPoint, m_lastPointer;
    int m_clickedColumn = -1, m_lastGroupColumn = -1, m_dropPosition = -1, m_pressWidth = 0;
    int m_dragImageX = 0;  // left edge of the dragged caption image, from the margin
    // The rows being dragged; written on the UI thread at the drag start, copied before a drop.
    mutable std::mutex m_dragLock;
    S_MARKEDROWS m_dragRecord;
    int m_lastDropAnswer = 0;
    bool m_droppedAtOnce = false;
    bool m_keyA = false, m_keyX = false;
    QTimer* m_scrollTimer = nullptr;
};
