#pragma once
// CTableView: the owner-drawn grid of one report table over a
// CTableViewState. The widget is split into bands: the header (an optional
// row of group captions over the column captions with the sort arrows, red
// for the first key and blue for the second), the corner box with the filter
// indicator, a strip of row headers at the left, the rows with the totals row
// (the "rows area"), and the status bar at the bottom.
//
// Interaction: a click marks a row alone, Ctrl toggles one row, Shift marks
// the range from the anchor; dragging with the button held marks the range
// under the pointer and scrolls every 100 ms while the pointer is above or
// below the rows. A caption double click sorts (Shift: the second key), a
// caption drag moves the column, a drag on a caption's right border resizes
// it; the wheel scrolls three rows. A drag on a group caption moves the whole
// group. In a view that lets rows be dragged (CanDragRows), a press on a
// marked row and a move of 3 pixels drags the marked rows out: the drag
// carries them as CMarkedRowsMime (our own type and the names as plain text),
// and a window of the program that takes drops hands its drag enter, move
// and drop events to RouteRowsDrag, which asks the source view what a drop
// there does (QueryDropTarget, then DropRows).
//
// Column widths: each view keeps its own by position. With automatic widths
// on, the columns that are not fixed follow the texts of the rows on screen
// after every view pass; otherwise they only grow to fit. With
// keep-row-colours on, a marked row keeps its own text colour.
//
// Every open view of the same table follows a sort, a column change (move,
// hide, aggregate, alignment) and a status bar change at once. Named filters
// with a hot key toggle while the view has the focus; TitleSuffixChanged
// tells the frame the text to append to its title.
//
// Subclasses (the special tables) override the virtual operations below; the
// view never parses or reads a database itself. UI thread only; the fill
// cycle's records reach it through the hand-over operations.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <mutex>

#include "client/tables/MarkedRows.h"
#include "client/tables/TableSideWindow.h"
#include "client/tables/TableViewState.h"
#include "client/widgets/WindowInterfaces.h"

class QDrag;
class QDropEvent;
class QScrollBar;
class QTimer;
class QMenu;
struct S_WINDOWCONTEXT;

// The font a table draws one of its parts in (FONT_TABLE_HEADER ... FONT_TABLE_BODY;
// heavy: the bolder body of totals rows): the user's choice, else the desktop's font.
QFont TableViewFont(int fontIndex, bool heavy = false);

// The two display options of the program that the table views read.
struct S_TABLEDISPLAYOPTIONS {
    bool autoWidths = false;     // the columns that are not fixed follow the shown texts
    bool keepRowColors = false;  // marked rows keep their own text colour
};

class CTableView : public QWidget, public IContextWindow, public IFrameActivationListener, public IOptionsListener {
    Q_OBJECT
public:
    // Mouse modes of the pointer state machine.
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
    // What a window under dragged rows does with them (QueryDropTarget):
    // nothing (the source itself), take them at once, take them on release
    // (two cursors), refuse them, or nothing but a tab switch of a container.
    enum EDropAnswer : int {
        DROP_NONE = 0,
        DROP_AT_ONCE = 1,
        DROP_ON_RELEASE = 2,
        DROP_ON_RELEASE_ALT = 3,
        DROP_REFUSED = 4,
        DROP_NOT_HERE = 5,
    };
    // Frame modes: 0 a view of its own (own horizontal scroll bar), 1 a tab of
    // a tables container (the container scrolls it), 2 a pane of its owner.
    enum EFrameMode : int { FRAME_ALONE = 0, FRAME_CONTAINER_TAB = 1, FRAME_PANE = 2 };

    CTableView(int32_t tableId, TABLE_RASTERIZATOR::FillRoutine fill, QWidget* parent = nullptr);
    ~CTableView() override;

    CTableViewState& State() { return m_state; }
    int32_t TableId() const { return m_state.TableId(); }
    // The document's services the view uses: a view pass of this view
    // (RequestTableReload) and a refill with a view pass (RequestViewUpdate).
    void SetViewPassRequest(std::function<void(CTableView&)> request) { m_requestPass = std::move(request); }
    void SetRefillRequest(std::function<void(CTableView&)> request) { m_requestRefill = std::move(request); }
    // The evaluation variables of the status line (may be null).
    void SetDescriptions(IDescriptionsAccess* descriptions) { m_descriptions = descriptions; }
    void SetFrameMode(int mode);
    int FrameMode() const { return m_frameMode; }
    void SetGroupingRowShown(bool shown);

    // ---- the fill cycle's hand-overs (UI thread) ----------------------------------------------
    void TakeTableData(const TableDataPtr& data) { m_state.TakeTableData(data); }
    void TakeViewData(const TableViewDataPtr& data);
    void AddTableTask(TableTaskList& tasks);
    void TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task);
    void AddReloadJob(ReloadJobMap& jobs);
    void TakeReloadOutput(const AUTO::CSmartPtr<CReloadJob>& job);

    // ---- display options (every open view follows a change) -----------------------------------
    static void SetDisplayOptions(const S_TABLEDISPLAYOPTIONS& options);
    static S_TABLEDISPLAYOPTIONS DisplayOptions();
    // The display options changed: fonts measured again, a refill, a repaint.
    void Refresh();

    // ---- column widths ------------------------------------------------------------------------
    // Widens the columns that are not fixed to the texts of the rows on screen
    // and the totals row (never narrower); answers whether a width changed.
    bool FitColumnWidths();
    // With automatic widths on: the columns that are not fixed start from 3
    // pixels (when there are rows) and are fitted again.
    bool ResetColumnWidths();
    // The view's own width of the column at this position.
    int ColumnWidth(int position) const;
    // Its frame (or container tab) became active: the widths fit the rows on screen.
    void FrameActivated();
    void OnFrameActivated(bool active) override {
        if (active) FrameActivated();
    }
    // New colours, fonts and switches show at once.
    void OnOptionsChanged(bool) override { Refresh(); }

    // ---- geometry -----------------------------------------------------------------------------
    int RowHeight() const { return m_rowHeight; }
    // The whole header band: the group row (when shown) and the captions.
    int HeaderHeight() const { return m_captionHeight + (m_groupingRow ? m_groupRowHeight : 0); }
    int MarginWidth() const { return kMarginWidth; }
    // The rows area (rows and totals row) in widget coordinates.
    QRect RowsRect() const;
    QRect StatusBarRect() const;
    // The caption of the column at this position, in widget coordinates (empty when hidden).
    QRect CaptionRect(int position) const;
    // The cell index of the column whose caption lies under x, -1 when none.
    int ColumnAt(int x) const;
    int RowsPerPage() const;
    int HorizontalOffset() const { return m_hOffset; }
    void SetHorizontalOffset(int offset);
    int TotalColumnsWidth() const;
    void ScrollToRow(int first);

    // ---- marks --------------------------------------------------------------------------------
    void SelectRow(int row);
    void SelectAll();
    int CurrentRow() const { return m_currentRow; }
    // The marked rows on show, in display order.
    TableRows MarkedRows() const;

    // ---- status bar and saved state ------------------------------------------------------------
    void SetStatusBarShown(bool shown);
    bool StatusBarShown() const { return m_statusBar; }
    // Writes sort keys, filters, the status line and the status bar flag into
    // the table's window context; RestoreState reads them back and asks for a refill.
    void SaveState();
    void RestoreState();
    void SaveToContext() override { SaveState(); }
    void RestoreFromContext() override { RestoreState(); }
    // Views that tell their neighbours about the marked rows add to it.
    virtual void UpdateStatusLine();
    // The status line editor; OK shows the status bar in every view of the table.
    void EditStatusLine();

    // ---- filters ------------------------------------------------------------------------------
    void SetNamedFilter(const QString& name);
    void SetManualFilter(const QString& text);
    // The filter hot keys of the table's named filters, registered while the view has the focus.
    void RegisterFilterHotKeys(bool focused);
    const std::map<int, QString>& FilterHotKeys() const { return m_filterHotKeys; }
    // The table's named filters changed: every open view of the table takes
    // their hot keys and its chosen filter again, and its open filters panel
    // offers the new names.
    static void BroadcastFiltersChanged(int32_t tableId);
    // The values of the marked rows in the last clicked column go into the first
    // (rows must show one of them) or second manual list; the three menu commands.
    void AddMarkedToManualList(bool second);
    void AppendManualFilterCommands(QMenu& menu);
    QString TitleSuffix() const { return m_state.TitleSuffix(); }

    // ---- column commands (every view of the table follows) --------------------------------------
    void HideColumn(int position);
    void ShowAllColumns();
    void RestoreColumnOrder();
    void ToggleColumn(int position);
    void SetColumnAlignment(int position, int alignment);
    // Choosing the kind a column already has sets it to none.
    void SetColumnAggregate(int position, int kind);
    // Moves the column to stand before the drop position (nothing for its own position or the next).
    void MoveColumn(int position, int dropPosition);
    void RenameColumns(bool groups, int position);
    void EditColumnColors();
    void EditCustomColumns();
    // Every open view of the table takes a column change (flag: widths to be reset).
    static void BroadcastColumnChange(int32_t tableId, bool flag);
    // Every open view of the table takes the state saved in the context.
    static void BroadcastRestoreState(int32_t tableId);
    // The open views of a table.
    static std::vector<CTableView*> ViewsOfTable(int32_t tableId);

    // ---- the mode record -----------------------------------------------------------------------
    // Tells every table view below root (the document's windows) that the
    // mode record of the table changed; the views that follow modes take it.
    static void SendModeChange(QWidget* root, int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode);

    // ---- dragging rows out ----------------------------------------------------------------------
    // The rows of the last row drag (copied under its lock).
    S_MARKEDROWS DragRecord() const;
    // For a window that takes drops: asks the source view of dragged rows what
    // a drop on target does, and does it (a drag enter, move or drop event of
    // target; other events and other data are left alone). Answers true when
    // the event carried rows of a table view.
    static bool RouteRowsDrag(QWidget* target, QEvent* event);

    // ---- the mode dialog beside the view ------------------------------------------------------
    void ShowModeDialog();
    CTableSideWindow& SideWindow() { return m_sideWindow; }
    int MouseMode() const { return m_mouseMode; }

signals:
    // The text the frame appends to its title changed.
    void TitleSuffixChanged(const QString& suffix);
    // Escape: the frame may close.
    void CloseRequested();
    // In a tables container: the horizontal offset, the width of the shown
    // columns and the width of the rows area, for the container's scroll bar.
    void HorizontalRangeChanged(int offset, int total, int page);

protected:
    // ---- what subclasses may change -----------------------------------------------------------
    // The mode dialog of this table (a plain filters panel by default).
    virtual QWidget* CreateModeDialog();
    // A double click on an ordinary cell (by default the rows' activation).
    virtual void OnActivateCell(int columnId, const TableRows& marked, const S_GAMEKEY& key);
    // A double click elsewhere in the rows, or Enter (by default a beep).
    virtual void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key);
    // A click on a check cell (alignment 3) of the row.
    virtual void OnCheckCellClick(CTableItem& row, int32_t cellIndex);
    // The context menu over the marked rows (nothing by default).
    virtual void OnRowsContextMenu(const TableRows& marked, const S_GAMEKEY& key, const QPoint& globalPos);
    // The rows of a refill are shown (after TakeViewData).
    virtual void OnRowsShown() {}
    // Whether the marked rows can be dragged out of the view (not by default).
    virtual bool CanDragRows() const { return false; }
    // What a drop of this view's rows on target at the global point does (an
    // EDropAnswer). By default: nothing over the view itself, a tab switch over
    // a tables container, refused anywhere else.
    virtual int QueryDropTarget(QWidget* target, const QPoint& globalPos);
    // The rows dropped on target (a copy of the drag record); nothing by default.
    virtual void DropRows(QWidget* target, const S_MARKEDROWS& rows);
    // Runs the drag of rows (QDrag::exec); the answer is the drop's action.
    virtual Qt::DropAction ExecRowDrag(QDrag* drag);
    // The table's part of the saved state in the window context (nothing by default).
    virtual void SaveModeState(S_WINDOWCONTEXT& context);
    virtual void RestoreModeState(S_WINDOWCONTEXT& context);
    // The document changed the mode record of a table; answers whether this
    // view took it (by default views keep their mode).
    virtual bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode);
    // A refill with a view pass of this view (the document's RequestViewUpdate).
    void RequestRefill();

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int kMarginWidth = 12;

    void Measure();
    void UpdateLayout();
    void SortChanged();
    void ApplyPendingSelection();
    void RequestPass();
    void ColumnsChanged(bool flag);
    // Widths by position, grown from the stored widths when columns were added.
    int WidthAt(const CTableHeader& header, int position) const;
    void SyncWidths(const CTableHeader& header);
    // The rows hit test: 0 nothing, 1 the totals row, 2 a row cell, 3 a check cell.
    int HitTestRows(const QPoint& p, int& row, int& cellIndex) const;
    // The header hit test: 0 nothing, 1 caption, 2 group caption, 3 past the columns, 4 corner box, 5 border.
    int HitTestHeader(const QPoint& p, int& position) const;
    int DropPosition(int x) const;
    // Moves the columns first..last to stand before the drop position (every view of the table follows).
    void MoveColumnBlock(int first, int last, int dropPosition);
    void StartRowDrag();
    // A drop of the drag record on target (the source's side of RouteRowsDrag).
    void DropDragRecord(QWidget* target);
    void MarkRange(int anchor, int end, bool mark);
    void EndMouseOperation();
    void AutoScrollStep();
    void ShowHeaderMenu(int hit, int position, const QPoint& globalPos);
    bool WriteColumns(const std::function<bool(CTableHeader&)>& edit, bool flag);
    void ReadFilterHotKeys();
    void FiltersChanged();

    void PaintHeader(QPainter& p, const CTableHeader& header);
    void PaintRows(QPainter& p, const CTableHeader& header);
    void PaintStatusBar(QPainter& p);
    void PaintDragImage(QPainter& p, const CTableHeader& header);

    CTableViewState m_state;
    std::function<void(CTableView&)> m_requestPass;
    std::function<void(CTableView&)> m_requestRefill;
    IDescriptionsAccess* m_descriptions = nullptr;
    int m_frameMode = FRAME_ALONE;
    bool m_groupingRow = true;
    bool m_statusBar = true;
    int m_captionHeight = 0, m_groupRowHeight = 0, m_rowHeight = 0, m_statusHeight = 0;
    int m_hOffset = 0;
    std::vector<int> m_widths;
    int m_currentRow = -1, m_anchorRow = -1, m_endRow = -1;
    int m_clickedCell = -1;
    int m_mouseMode = MM_IDLE;
    QPoint m_pressPoint, m_lastPointer;
    int m_clickedColumn = -1, m_lastGroupColumn = -1, m_dropPosition = -1, m_pressWidth = 0;
    int m_dragImageX = 0;  // left edge of the dragged caption image, from the margin
    // The rows being dragged; written on the UI thread at the drag start, copied before a drop.
    mutable std::mutex m_dragLock;
    S_MARKEDROWS m_dragRecord;
    int m_lastDropAnswer = DROP_NONE;
    bool m_droppedAtOnce = false;
    bool m_keyA = false, m_keyX = false;
    QTimer* m_scrollTimer = nullptr;
    QScrollBar* m_vScroll = nullptr;
    QScrollBar* m_hScroll = nullptr;
    std::map<int, QString> m_filterHotKeys;  // hot-key value -> filter name
    CTableSideWindow m_sideWindow;
};
