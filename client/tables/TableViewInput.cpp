/*
 * Turns the pointer, key, context menu and drag events of a table view into marks, sort keys,
 * column changes and row drags. The pointer part is a state machine on m_mouseMode: a press picks
 * the mode and keeps its starting point, moves advance it, and the release carries it out before
 * EndMouseOperation sets it back to idle. Header hits give positions in the header's column list
 * while row hits give cell indexes, and the two must not be mixed. A row drag leaves this pattern:
 * it runs in its own event loop, where RouteRowsDrag brings the events of the target widgets back
 * to the source view.
 */
#include "client/tables/TableViewInput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableStrings.h"
#include "client/tables/TableView.h"
#include "client/tables/TableViewLook.h"
#include "client/widgets/ToolTip2.h"

using namespace TABLE_RASTERIZATOR;

namespace {
// Hides the tip when the pointer leaves the view: nothing under it is told of any more.
class CTipLeaveFilter : public QObject {
public:
    // The filter is a child of the tip it hides, so it is deleted with the tip and m_tip cannot
    // outlive its object.
    explicit CTipLeaveFilter(CToolTip2* tip) : QObject(tip), m_tip(tip) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Leave) m_tip->Hide();
        // False lets the event go on to the view, which still handles its own leave.
        return false;
    }

private:
    CToolTip2* m_tip;
};

// Tells the table's tip apart from any other tip window that is a direct child of the same view.
const QString kTipName = QStringLiteral("TableTip");

// The view's tip window, when it has been made.
CToolTip2* ExistingTipOf(QWidget& view) { return view.findChild<CToolTip2*>(kTipName, Qt::FindDirectChildrenOnly); }

// The view's tip window for captions and the aggregates of the marked rows, made on first use.
CToolTip2& TipOf(QWidget& view) {
    if (auto* tip = ExistingTipOf(view)) return *tip;
    auto* tip = new CToolTip2(&view);
    tip->setObjectName(kTipName);
    // Reached only when the tip has just been made, so a view gets one filter however often a tip
    // is shown.
    view.installEventFilter(new CTipLeaveFilter(tip));
    return *tip;
}
}  // namespace

// The timer is a child of the view, and the view is also the context of the connection, so no tick
// can reach this object through a destroyed view. It is started only when a range marking leaves
// the rows.
CTableViewInput::CTableViewInput(CTableView& view) : m_view(view) {
    m_scrollTimer = new QTimer(&view);
    m_scrollTimer->setInterval(100);
    QObject::connect(m_scrollTimer, &QTimer::timeout, &view, [this] { AutoScrollStep(); });
}

// On false the record is left untouched. Both drag modes set the drop position as they begin, so a
// negative one means there is nothing to draw. A single column gives the same first and last,
// while a group over positions 2 to 4 gives 2 and 4.
bool CTableViewInput::CaptionDrag(S_CAPTIONDRAG& drag) const {
    if ((m_mouseMode != MM_DRAG_COLUMN && m_mouseMode != MM_DRAG_GROUP) || m_dropPosition < 0) return false;
    drag.group = m_mouseMode == MM_DRAG_GROUP;
    drag.first = m_clickedColumn;
    drag.last = drag.group ? m_lastGroupColumn : m_clickedColumn;
    drag.imageX = m_dragImageX;
    drag.dropPosition = m_dropPosition;
    return true;
}

// Called once this view's state already has the new keys. The other views of the table adopt them,
// and each view in the list, whether it adopted them or not, needs a pass to show its rows in the
// new order.
void CTableViewInput::SortChanged() {
    m_view.SaveState();
    // The keys are copied first: a view pass asked for below may replace this view's data.
    const S_TABLEVIEWDATA keys = m_view.State().ViewData()->CopySettings();
    for (CTableView* view : m_view.ViewsOfTable()) {
        if (view != &m_view)
            view->State().AdoptSort(keys.firstSortColumn, keys.firstSortMode, keys.secondSortColumn,
                                    keys.secondSortMode);
        view->RequestPass();
        view->update();
    }
}

// Takes the ends in either order and stops at the last row: anchor 7 and end 3 cover rows 3 to 7,
// or 3 to 5 when there are six rows. An end of -1 means no range yet and does nothing. Callers
// that move a range first unmark the old one and then mark the new one.
void CTableViewInput::MarkRange(int anchor, int end, bool mark) {
    if (anchor < 0 || end < 0) return;
    CTableViewState& state = m_view.m_state;
    const int n = int(state.Rows().size());
    for (int i = std::min(anchor, end); i <= std::max(anchor, end) && i < n; ++i) state.SetMark(i, mark);
}

void CTableViewInput::EndMouseOperation() {
    // Only a tip already shown is hidden: this also runs as focus leaves a closing
    // window, where a new child widget must not be made.
    if (CToolTip2* tip = ExistingTipOf(m_view)) tip->Hide();
    // A row drag is ended by its own drag loop.
    if (m_mouseMode == MM_DRAG_ROWS) return;
    if (m_mouseMode == MM_MARK_AUTOSCROLL) m_scrollTimer->stop();
    // The painter takes the dragged captions from CaptionDrag, which answers false once the mode
    // is idle. The repaint is only queued here, so it runs after the mode has changed and removes
    // the image.
    if (m_mouseMode == MM_DRAG_COLUMN || m_mouseMode == MM_DRAG_GROUP) m_view.update();
    m_mouseMode = MM_IDLE;
    m_view.unsetCursor();
}

void CTableViewInput::Press(QMouseEvent* event) {
    CTableViewState& state = m_view.m_state;
    CTableColumnLayout& L = m_view.m_layout;
    if (CToolTip2* tip = ExistingTipOf(m_view)) tip->Hide();
    if (event->button() != Qt::LeftButton) return;
    m_view.m_sideWindow.Close();
    // An operation already under way keeps its starting point and mode; a further press must not
    // replace them.
    if (m_mouseMode != MM_IDLE) return;
    const QPoint p = event->position().toPoint();
    m_lastPointer = p;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (m_view.RowsRect().contains(p)) {
        int row = -1, cell = -1;
        // An answer of 2 is an ordinary cell, which marks rows, and 3 is a check cell, which is
        // clicked without touching the marks. Any other answer has no row to work on and beeps.
        const int hit = L.HitTestRows(p, row, cell);
        m_clickedCell = cell;
        if (hit == 2) {
            const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
            // A press on a marked row of a view whose rows can be dragged may start a row drag.
            if (!shift && !ctrl && state.Rows()[size_t(row)]->m_selected && m_view.CanDragRows()) {
                // The marks stay as they are for now, because a drag needs all of them. If the
                // pointer does not move far enough, Release reduces them to the one row.
                m_pressPoint = p;
                m_mouseMode = MM_ROW_PRESSED;
                m_view.m_currentRow = row;
                m_view.update();
                return;
            }
            // Only a plain click starts a range that follows the pointer. With Shift or Ctrl the
            // mode stays idle, so moving with the button held does not change the marks further.
            if (!shift && !ctrl) {
                state.ClearMarks();
                m_mouseMode = MM_MARK_RANGE;
            }
            const auto& rows = state.Rows();
            // After a plain click all marks are cleared, so this flip marks the row; with Ctrl it
            // switches the row on or off. With Shift the flip does not last, since the range
            // marked below includes this row.
            state.SetMark(row, !rows[size_t(row)]->m_selected);
            if (!shift || m_anchorRow < 0) {
                m_anchorRow = m_endRow = row;
            } else {
                // The anchor stays and only the other end moves. With anchor 5 and end 9, a Shift
                // click on row 3 unmarks 5 to 9 and then marks 3 to 5.
                MarkRange(m_anchorRow, m_endRow, false);
                m_endRow = row;
                MarkRange(m_anchorRow, row, true);
            }
            m_view.m_currentRow = row;
            m_view.UpdateStatusLine();
            m_view.update();
        } else if (hit == 3) {
            const auto& rows = state.Rows();
            CTableItem& clicked = *rows[size_t(row)];
            if (clicked.m_selected) {
                // Read once before the loop, because the clicked row is itself among the marked
                // ones and its cell is rewritten there. Each marked row thus gets the same 0 or 1
                // before its click is handled. A clicked row too short to have the cell counts as
                // 0.
                const bool set = size_t(cell) < clicked.m_cells.size() && clicked.m_cells[size_t(cell)].m_int != 0;
                for (const TableRow& r : m_view.MarkedRows()) {
                    r->GetCell(cell).SetInt(set ? 1 : 0);
                    m_view.OnCheckCellClick(*r, cell);
                }
            } else {
                m_view.OnCheckCellClick(clicked, cell);
            }
            // The rows' cells may have changed in place: copies a filter made of them are stale.
            if (const TableDataPtr& data = state.TableData()) data->compact.columns->Drop();
            m_view.update();
        } else {
            QApplication::beep();
        }
        return;
    }
    int position = -1;
    switch (L.HitTestHeader(p, position)) {
        case 1:
            m_pressPoint = p;
            m_clickedColumn = position;
            m_mouseMode = MM_CAPTION_PRESSED;
            break;
        case 2: {
            // The group: the run of adjacent columns (hidden ones included) of the hit column's group.
            const CTableHeader header = m_view.State().Header();
            // Adjacent columns with the same group text id form the group. With ids 7, 7, 9, 9, 9
            // and a hit at position 3, the run is 2 to 4; a separate run with the same id
            // elsewhere is not included.
            const int32_t group = header.m_columns[size_t(position)].m_groupTextId;
            int first = position, last = position;
            while (first > 0 && header.m_columns[size_t(first - 1)].m_groupTextId == group) --first;
            while (size_t(last + 1) < header.m_columns.size() &&
                   header.m_columns[size_t(last + 1)].m_groupTextId == group)
                ++last;
            m_pressPoint = p;
            m_clickedColumn = first;
            m_lastGroupColumn = last;
            m_mouseMode = MM_GROUP_PRESSED;
            break;
        }
        case 4:
            // The dialog opens from the event loop after the press handler has returned, and not
            // at all if the view is destroyed before that.
            QTimer::singleShot(0, &m_view, [view = &m_view] { view->ShowModeDialog(); });
            break;
        case 5:
            m_pressPoint = p;
            m_clickedColumn = position;
            // Moves reckon the new width from this one and the whole distance since the press, so
            // the lower limit loses nothing: from 80, a move of -100 gives 3, and coming back to
            // the press point gives 80 again.
            m_pressWidth = L.WidthAt(m_view.State().Header(), position);
            m_mouseMode = MM_RESIZE_COLUMN;
            break;
        default:
            break;
    }
}

void CTableViewInput::Move(QMouseEvent* event) {
    CTableViewState& state = m_view.m_state;
    CTableColumnLayout& L = m_view.m_layout;
    const QPoint p = event->position().toPoint();
    m_lastPointer = p;
    const QRect rows = m_view.RowsRect();
    switch (m_mouseMode) {
        case MM_CAPTION_PRESSED:
        case MM_GROUP_PRESSED:
            if (std::abs(p.x() - m_pressPoint.x()) >= 3) {
                const bool group = m_mouseMode == MM_GROUP_PRESSED;
                // A single column is a run of one; without this the end of an earlier group press
                // would remain.
                if (!group) m_lastGroupColumn = m_clickedColumn;
                m_mouseMode = group ? MM_DRAG_GROUP : MM_DRAG_COLUMN;
                m_dropPosition = L.DropPosition(p.x());
                // The image starts over the dragged captions and then follows the pointer.
                const CTableHeader header = m_view.State().Header();
                // The left edge of the dragged captions as scrolled, hidden columns adding
                // nothing. With an offset of 20 and visible columns of 50 and 60 before them, it
                // is -20 + 50 + 60 = 90, to which the pointer's move is added.
                m_dragImageX = -L.Offset();
                for (int i = 0; i < m_clickedColumn && size_t(i) < header.m_columns.size(); ++i)
                    if (!header.m_columns[size_t(i)].m_hidden) m_dragImageX += L.WidthAt(header, i);
                m_dragImageX += p.x() - m_pressPoint.x();
                m_view.update();
            }
            break;
        case MM_DRAG_COLUMN:
        case MM_DRAG_GROUP:
            m_dropPosition = L.DropPosition(p.x());
            m_dragImageX += p.x() - m_pressPoint.x();
            m_pressPoint = p;
            m_view.update();
            break;
        case MM_ROW_PRESSED:
            // The call returns after the drag is over, when the view may already be gone, so
            // nothing in this handler may touch a member after it.
            if (std::abs(p.x() - m_pressPoint.x()) >= 3 || std::abs(p.y() - m_pressPoint.y()) >= 3) StartRowDrag();
            break;
        case MM_RESIZE_COLUMN: {
            const int w = std::max(3, m_pressWidth + p.x() - m_pressPoint.x());
            if (m_clickedColumn >= 0 && size_t(m_clickedColumn) < L.Widths().size() &&
                L.Widths()[size_t(m_clickedColumn)] != w) {
                // The layout takes the new width at once, whatever the options say; the shared
                // header below keeps it only under its own condition. Both lists are indexed by
                // header position.
                L.Widths()[size_t(m_clickedColumn)] = w;
                {
                    // With automatic widths a column that is not fixed keeps no stored width.
                    CObjectLock lock(&m_view.State().Catalog().headers);
                    auto& h = m_view.State().Catalog().headers.Value()[m_view.TableId()];
                    if (size_t(m_clickedColumn) < h.m_columns.size()) {
                        auto& c = h.m_columns[size_t(m_clickedColumn)];
                        if (c.m_keepWidth || !m_view.DisplayOptions().autoWidths) c.m_width = w;
                    }
                }
                // The inner block has ended, so the header lock is held only for the write and not
                // while the layout is worked out.
                m_view.UpdateLayout();
                m_view.update();
            }
            break;
        }
        case MM_MARK_AUTOSCROLL:
            // Only the height counts: a pointer beside the rows is still level with one. Once it
            // is back, the timer stops and this same event goes on as an ordinary range move.
            if (!(p.y() >= rows.top() && p.y() <= rows.bottom())) break;
            m_scrollTimer->stop();
            m_mouseMode = MM_MARK_RANGE;
            [[fallthrough]];
        case MM_MARK_RANGE: {
            if (p.y() < rows.top() || p.y() > rows.bottom()) {
                // From here the timer extends the range. Moves outside the rows then only refresh
                // m_lastPointer, which each tick reads.
                m_mouseMode = MM_MARK_AUTOSCROLL;
                m_scrollTimer->start();
                break;
            }
            int row = -1, cell = -1;
            // The end row is compared so that moves within one row do no work. Going from row 8
            // back to 6 with anchor 4 unmarks 4 to 8 and marks 4 to 6, so the range can shrink as
            // well as grow.
            if (L.HitTestRows(p, row, cell) == 2 && row != m_endRow) {
                MarkRange(m_anchorRow, m_endRow, false);
                m_endRow = row;
                MarkRange(m_anchorRow, m_endRow, true);
                m_view.UpdateStatusLine();
                m_view.update();
            }
            break;
        }
        default: {
            int position = -1;
            // The header is asked only when the pointer is outside the rows, so the border and
            // mode cursors cannot appear over a row.
            const int hit = rows.contains(p) ? 0 : L.HitTestHeader(p, position);
            if (hit == 5)
                m_view.setCursor(Qt::SplitHCursor);
            else if (hit == 4)
                m_view.setCursor(Qt::PointingHandCursor);
            else
                m_view.unsetCursor();
            // A caption shows its whole text, a summed column of marked rows the aggregate.
            QString tip;
            if (hit == 1) {
                const CTableHeader header = m_view.State().Header();
                tip = ColumnCaption(header, header.m_columns[size_t(position)]);
            } else if (rows.contains(p)) {
                int row = -1, cell = -1;
                if (L.HitTestRows(p, row, cell) == 2 && state.Rows()[size_t(row)]->m_selected) {
                    const CTableHeader header = m_view.State().Header();
                    const auto& summary = state.ViewData()->markedSummaryRow;
                    if (header.FindColumnByCellIndex(cell).m_displayOption != AG_NONE &&
                        size_t(cell) < summary.m_cells.size())
                        tip = CellDisplayText(summary.m_cells[size_t(cell)]);
                }
            }
            // Shown at once beside the pointer, gone as soon as the pointer leaves what it tells of.
            CToolTip2& tipWindow = TipOf(m_view);
            // The text is set even when empty, so that a caption told of earlier does not stay in
            // the window.
            tipWindow.SetText(tip);
            if (!tipWindow.Track(m_view.mapToGlobal(p + QPoint(10, 4)))) tipWindow.Hide();
        }
    }
}

void CTableViewInput::AutoScrollStep() {
    CTableViewState& state = m_view.m_state;
    CTableColumnLayout& L = m_view.m_layout;
    // The row height is a divisor below, so a layout without one must stop here.
    if (m_mouseMode != MM_MARK_AUTOSCROLL || L.RowHeight() <= 0) return;
    const QRect rows = m_view.RowsRect();
    const QPoint p = m_lastPointer;
    const int n = int(state.Rows().size());
    if (n == 0) return;
    const int y = p.y() - rows.top();
    // The row under the pointer, rounded down above the rows too, where plain division would round
    // towards zero. With a height of 20 and first row 10, y = 45 gives row 12, y = -5 and y = -20
    // give 9, and y = -21 gives 8. The result may lie outside the table and is limited next.
    const int under = (y < 0 ? -1 - (-y - 1) / L.RowHeight() : y / L.RowHeight()) + state.FirstRow();
    MarkRange(m_anchorRow, m_endRow, false);
    if (p.y() > rows.bottom())
        m_endRow = under < n ? under : n - 1;
    else if (p.y() < rows.top())
        m_endRow = std::max(0, under);
    else
        m_endRow = std::clamp(under, 0, n - 1);
    MarkRange(m_anchorRow, m_endRow, true);
    m_view.UpdateStatusLine();
    // Scrolling follows the marking, so the next tick reckons from the new first row. That is how
    // the range keeps growing while the pointer stands still.
    if (p.y() < rows.top())
        m_view.ScrollToRow(state.FirstRow() - 1);
    else if (p.y() > rows.bottom())
        m_view.ScrollToRow(state.FirstRow() + 1);
    m_view.update();
}

void CTableViewInput::Release(QMouseEvent* event) {
    CTableViewState& state = m_view.m_state;
    CTableColumnLayout& L = m_view.m_layout;
    if (event->button() != Qt::LeftButton) return;
    switch (m_mouseMode) {
        case MM_DRAG_COLUMN:
            // Uses the drop position of the last move. This must come before EndMouseOperation,
            // which ends the mode that chose the case.
            m_view.Columns().MoveColumn(m_clickedColumn, m_dropPosition);
            break;
        case MM_DRAG_GROUP:
            m_view.Columns().MoveColumnBlock(m_clickedColumn, m_lastGroupColumn, m_dropPosition);
            break;
        case MM_ROW_PRESSED: {
            // The press did not become a drag: the row under the pointer is the only marked row.
            int row = -1, cell = -1;
            if (L.HitTestRows(event->position().toPoint(), row, cell) == 2) {
                // Only rows whose mark differs are touched, and the status line is refreshed only
                // if one did. A release outside an ordinary cell leaves the marks alone.
                bool changed = false;
                for (int i = 0; i < int(state.Rows().size()); ++i) {
                    const bool mark = i == row;
                    if (bool(state.Rows()[size_t(i)]->m_selected) != mark) {
                        state.SetMark(i, mark);
                        changed = true;
                    }
                }
                if (changed) m_view.UpdateStatusLine();
            }
            break;
        }
        case MM_MARK_RANGE:
        case MM_MARK_AUTOSCROLL:
            // A or X held: the marked values of the clicked column go into a manual list.
            if (m_keyA != m_keyX) m_view.Filters().AddMarkedToManualList(m_keyX);
            break;
        default:
            break;
    }
    EndMouseOperation();
    m_view.update();
}

void CTableViewInput::DoubleClick(QMouseEvent* event) {
    CTableViewState& state = m_view.m_state;
    CTableColumnLayout& L = m_view.m_layout;
    const QPoint p = event->position().toPoint();
    if (m_view.RowsRect().contains(p)) {
        int row = -1, cell = -1;
        const int hit = L.HitTestRows(p, row, cell);
        // The first click of the pair has already set the marks, so the double click acts on those
        // rows. On an ordinary cell the column's name id goes along; elsewhere in the rows just
        // the rows are activated.
        const TableRows marked = m_view.MarkedRows();
        if (hit == 2)
            m_view.OnActivateCell(m_view.State().Header().FindColumnByCellIndex(cell).m_nameId, marked,
                                  state.ViewData()->key);
        else
            m_view.OnActivateRows(marked, state.ViewData()->key);
        return;
    }
    // A caption press may be pending and is dropped below, but a resize, group press or drag is
    // left to finish in its own way.
    if (m_mouseMode != MM_IDLE && m_mouseMode != MM_CAPTION_PRESSED) return;
    EndMouseOperation();
    int position = -1;
    if (L.HitTestHeader(p, position) != 1 || position < 0) {
        QApplication::beep();
        return;
    }
    // Sorting goes by cell index, not by header position. The state answers whether the sort
    // changed, and only then are it saved and the other views told.
    const int cell = m_view.State().Header().m_columns[size_t(position)].m_cellIndex;
    if (state.SortByColumn(cell, event->modifiers() & Qt::ShiftModifier)) SortChanged();
}

bool CTableViewInput::KeyPress(QKeyEvent* event) {
    int& current = m_view.m_currentRow;
    CTableViewState& state = m_view.m_state;
    const int n = int(state.Rows().size());
    const int first = state.FirstRow();
    // One past the last row of the page: with first row 10 and 20 rows a page, rows 10 to 29 are
    // in view and the bound is 30. The end of the table is tested separately, as the last page may
    // be partly empty.
    const int bound = first + m_view.RowsPerPage();
    switch (event->key()) {
        // A and X are only remembered as held, for the end of a range marking. A alone sends the
        // marked values to the first manual list, X alone to the second, and both together to
        // neither.
        case Qt::Key_A:
            m_keyA = true;
            return true;
        case Qt::Key_X:
            m_keyX = true;
            return true;
        case Qt::Key_Backspace:
            state.ClearManualLists();
            m_view.RequestPass();
            m_view.update();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The current row must be in view for the key to count, yet what is activated is the
            // marked rows, which need not include it.
            if (current >= first && current < bound && current < n)
                m_view.OnActivateRows(m_view.MarkedRows(), state.ViewData()->key);
            else
                QApplication::beep();
            return true;
        case Qt::Key_Space:
            if (current >= first && current < bound && current < n) {
                state.SetMark(current, !state.Rows()[size_t(current)]->m_selected);
                m_view.update();
            }
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (n == 0) return true;
            if (event->key() == Qt::Key_Up) {
                // A current row out of view is first brought to the nearer edge of the page. With
                // rows 10 to 14 in view, Up takes 40 to 14, 3 to 10 and 12 to 11; from 10 it goes
                // to 9 and scrolls there. A current row of -1 counts as below the page.
                if (current < 0 || current >= bound)
                    current = std::min(bound - 1, n - 1);
                else if (current < first)
                    current = first;
                else
                    current = std::max(0, current - 1);
                if (current < state.FirstRow()) m_view.ScrollToRow(current);
            } else {
                if (current < first)
                    current = first;
                else
                    current = std::min(current + 1, n - 1);
                // Scrolls just far enough to make the row the last one in view: with 5 rows a
                // page, row 15 gives a first row of 11.
                if (current >= bound) m_view.ScrollToRow(current + 1 - m_view.RowsPerPage());
            }
            // Shift only adds the row arrived at; going back over marked rows does not unmark
            // them.
            if ((event->modifiers() & Qt::ShiftModifier) && current >= 0 && current < n) state.SetMark(current, true);
            m_view.update();
            return true;
        }
        case Qt::Key_Escape:
            emit m_view.CloseRequested();
            return true;
        default:
            if (event->matches(QKeySequence::SelectAll)) {
                m_view.SelectAll();
                return true;
            }
            return false;
    }
}

void CTableViewInput::KeyRelease(QKeyEvent* event) {
    if (event->key() == Qt::Key_A) m_keyA = false;
    if (event->key() == Qt::Key_X) m_keyX = false;
}

void CTableViewInput::ContextMenu(QContextMenuEvent* event) {
    CTableViewState& state = m_view.m_state;
    CTableColumnLayout& L = m_view.m_layout;
    m_view.m_sideWindow.Close();
    const QPoint p = event->pos();
    if (m_view.RowsRect().contains(p)) {
        int row = -1, cell = -1;
        const int hit = L.HitTestRows(p, row, cell);
        m_clickedCell = cell;
        if (hit == 2 || hit == 3) {
            // A marked row keeps all marks, so the menu applies to the whole selection. An
            // unmarked row becomes the only one, and a click on no cell clears the marks, so the
            // menu is given no rows.
            if (!state.Rows()[size_t(row)]->m_selected) {
                state.ClearMarks();
                state.SetMark(row, true);
                m_view.UpdateStatusLine();
            }
        } else {
            state.ClearMarks();
            m_view.UpdateStatusLine();
        }
        m_view.update();
        m_view.OnRowsContextMenu(m_view.MarkedRows(), state.ViewData()->key, event->globalPos());
        return;
    }
    int position = -1;
    const int hit = L.HitTestHeader(p, position);
    if (hit != 0) {
        m_view.Columns().ShowHeaderMenu(hit, position, event->globalPos());
        return;
    }
    if (m_view.StatusBar().Rect().contains(p)) {
        QMenu menu(&m_view);
        QAction* toggle = menu.addAction(LoadResString(kStrStatusBar));
        toggle->setCheckable(true);
        toggle->setChecked(m_view.StatusBar().Shown());
        QAction* hide = menu.addAction(LoadResString(kStrHideStatusBar));
        menu.addAction(LoadResString(kStrEditStatusLine), &m_view, [this] { m_view.StatusBar().EditStatusLine(); });
        QAction* chosen = menu.exec(event->globalPos());
        if (chosen == toggle || chosen == hide) {
            // The bar is asked for its state because a checkable action has already flipped its
            // own check mark when chosen. A dismissed menu answers null and the edit command acts
            // by itself, so neither gets here.
            m_view.StatusBar().SetShown(chosen == toggle ? !m_view.StatusBar().Shown() : false);
            m_view.SaveState();
            m_view.BroadcastRestoreState();
        }
        return;
    }
    QApplication::beep();
}

// The copy is complete before the lock is released, so the caller works on its own record without
// holding it.
S_MARKEDROWS CTableViewInput::DragRecord() const {
    std::lock_guard<std::mutex> lock(m_dragLock);
    return m_dragRecord;
}

void CTableViewInput::StartRowDrag() {
    CTableViewState& state = m_view.m_state;
    m_mouseMode = MM_DRAG_ROWS;
    S_MARKEDROWS record;
    record.key = state.TableData()->key;
    for (int i = 0; i < int(state.Rows().size()); ++i) {
        const TableRow& r = state.Rows()[size_t(i)];
        if (!r->m_selected) continue;
        // A row is noted by its storage place and appendix instead of a pointer, so the record
        // does not depend on the view's list of rows. Its mark is cleared in the same step.
        record.rows.push_back(S_NAMEDLINK{S_STORAGELINK(r->page, r->slot), r->m_appendix});
        state.SetMark(i, false);
    }
    m_view.m_currentRow = -1;
    m_view.UpdateStatusLine();
    m_view.update();
    {
        std::lock_guard<std::mutex> lock(m_dragLock);
        // Must be in place before the drag runs, since a drop during its loop reads the record
        // from here.
        m_dragRecord = record;
    }
    m_lastDropAnswer = CTableView::DROP_NONE;
    m_droppedAtOnce = false;
    // The view can be destroyed while the drag's loop runs. The mode, the cursor and the answers
    // are touched afterwards only if this pointer still holds.
    QPointer<CTableView> self(&m_view);
    auto* drag = new QDrag(&m_view);
    drag->setMimeData(new CMarkedRowsMime(record, &m_view));
    const Qt::DropAction action = m_view.ExecRowDrag(drag);
    drag->deleteLater();
    if (!self) return;
    m_mouseMode = MM_IDLE;
    m_view.unsetCursor();
    // A window of the program that refused the rows at the release: a beep, nothing else.
    if (!m_droppedAtOnce && action == Qt::IgnoreAction && m_lastDropAnswer != CTableView::DROP_NONE)
        QApplication::beep();
}

void CTableViewInput::DropDragRecord(QWidget* target) { m_view.DropRows(target, DragRecord()); }

// Answers true when the event belonged to a row drag of a table view, even if the drop was
// refused, and false when the caller has to handle it. It is static because target may be any
// widget; the source view is found through the mime data.
bool CTableViewInput::RouteRowsDrag(QWidget* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const auto* mime = qobject_cast<const CMarkedRowsMime*>(drop->mimeData());
    CTableView* source = mime ? mime->Source() : nullptr;
    if (!source) return false;
    CTableViewInput& input = source->m_input;
    // The rows are already promised to a target, so events still arriving before the drag ends
    // must not hand them over a second time.
    if (input.m_droppedAtOnce) {
        drop->ignore();
        return true;
    }
    const int answer = source->QueryDropTarget(target, target->mapToGlobal(drop->position().toPoint()));
    // Kept for the source, which beeps after the drag if the last target asked had an answer but
    // the rows were not taken.
    input.m_lastDropAnswer = answer;
    const bool takes = answer == CTableView::DROP_ON_RELEASE || answer == CTableView::DROP_ON_RELEASE_ALT;
    if (type == QEvent::Drop) {
        if (takes) {
            drop->setDropAction(answer == CTableView::DROP_ON_RELEASE ? Qt::CopyAction : Qt::MoveAction);
            drop->accept();
            input.DropDragRecord(target);
        } else {
            drop->ignore();
        }
        return true;
    }
    if (answer == CTableView::DROP_AT_ONCE) {
        // The target takes the rows now: the drag ends, and the rows are handed over
        // once the drag's own loop has returned.
        input.m_droppedAtOnce = true;
        drop->ignore();
        QDrag::cancel();
        // Two lifetimes are covered: the target may go before the timer fires, which this pointer
        // shows, and the timer is dropped with the source, so the captured input is still alive
        // whenever it runs.
        QPointer<QWidget> to(target);
        QTimer::singleShot(0, source, [&input, to] {
            if (to) input.DropDragRecord(to);
        });
        return true;
    }
    if (takes) {
        drop->setDropAction(answer == CTableView::DROP_ON_RELEASE ? Qt::CopyAction : Qt::MoveAction);
        drop->accept();
    } else if (type == QEvent::DragEnter) {
        // Entered but not taken: the moves keep coming (a container switches tabs under them).
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
    } else {
        // A refused move shows the pointer as not droppable here; unlike a refused enter, it does
        // not stop later moves from being asked again.
        drop->ignore();
    }
    return true;
}
