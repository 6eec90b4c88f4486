#pragma once
// CTableView: the owner-drawn grid of one report table over a
// CTableViewState. The view is the core that holds the pieces together: where
// its parts lie (Layout), how it is drawn (CTableViewPainter), what the mouse
// and keys do (Input), its column commands (Columns) and its filters
// (Filters). Its bands are the header with the sort arrows, the corner box
// with the filter indicator, the strip of row headers, the rows with the
// totals row (the "rows area"), and the status bar at the bottom.
//
// Dragging rows out: a window of the program that takes drops hands its drag
// enter, move and drop events to RouteRowsDrag, which asks the source view
// what a drop there does (QueryDropTarget, then DropRows).
//
// Column widths: each view keeps its own by position. With automatic widths
// on, the columns that are not fixed follow the texts of the rows on screen
// after every view pass; otherwise they only grow to fit. With
// keep-row-colours on, a marked row keeps its own text colour.
//
// Every open view of the same table follows a sort, a column change (move,
// hide, aggregate, alignment) and a status bar change at once, among the open
// views its host handed it (SetTableViews).
// TitleSuffixChanged tells the frame the text to append to its title.
//
// Subclasses (the special tables) override the virtual operations below; the
// view never parses or reads a database itself. UI thread only; the fill
// cycle's records reach it through the hand-over operations.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <mutex>

#include "client/document/DocumentRefresh.h"
#include "client/tables/MarkedRows.h"
#include "client/tables/TableColumnCommands.h"
#include "client/tables/TableColumnLayout.h"
#include "client/tables/TableScrollBars.h"
#include "client/tables/TableSideWindow.h"
#include "client/tables/TableStatusBar.h"
#include "client/tables/TableViewFilters.h"
#include "client/tables/TableViewInput.h"
#include "client/tables/TableViewLook.h"
#include "client/tables/TableViewState.h"
#include "client/tables/TableViews.h"
#include "client/widgets/WindowInterfaces.h"

class QDrag;
struct S_WINDOWCONTEXT;

class CTableView : public QWidget,
                   public IContextWindow,
                   public IHotKeyWindow,
                   public IFrameActivationListener,
                   public IOptionsListener,
                   public IRefreshSubscriber {
    Q_OBJECT
public:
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

    // catalog: the tables' catalog the view reads its columns and filters from; it outlives the view.
    CTableView(CTableCatalog& catalog, int32_t tableId, TABLE_RASTERIZATOR::FillRoutine fill,
               QWidget* parent = nullptr);
    ~CTableView() override;

    CTableViewState& State() { return m_state; }
    int32_t TableId() const { return m_state.TableId(); }
    // The pieces of the view.
    CTableColumnLayout& Layout() { return m_layout; }
    CTableColumnCommands& Columns() { return m_columns; }
    CTableViewFilters& Filters() { return m_filters; }
    CTableViewInput& Input() { return m_input; }
    CTableStatusBar& StatusBar() { return m_statusBar; }
    // How the view asks for a view pass of its own and for a refill with a view
    // pass (ConnectToDocument: through its subscription; the tests run them in line).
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
    void TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task);
    void TakeReloadOutput(const AUTO::CSmartPtr<CReloadJob>& job);
    // Subscribes the view to the document's passes: its refills and view passes
    // are made from its state's order, their results come back here.
    SubscriptionId SubscribeTo(CDocumentRefresh& refresh) override;
    const CDocumentRefresh::CSubscription& Subscription() const { return m_subscription; }
    // A view pass of this view (its subscription's reload).
    void RequestPass();
    // A refill with a view pass of this view (its subscription's update).
    void RequestRefill();

    // ---- the open views and their display options ---------------------------------------------
    // The program's open table views, handed by the view's host: the view joins them (leaving
    // those it was in) and shows their options; null: the view is alone, with the default options.
    // They outlive the view, or let go of it as they go.
    void SetTableViews(CTableViews* views);
    CTableViews* TableViews() const { return m_tableViews; }
    S_TABLEDISPLAYOPTIONS DisplayOptions() const;
    // The display options changed: fonts measured again, a refill, a repaint.
    void Refresh();
    // Its frame (or container tab) became active: the widths fit the rows on screen.
    void OnFrameActivated(bool active) override;
    // New colours, fonts and switches show at once.
    void OnOptionsChanged(bool) override { Refresh(); }

    // ---- geometry -----------------------------------------------------------------------------
    int RowHeight() const { return m_layout.RowHeight(); }
    // The rows area (rows and totals row) in widget coordinates.
    QRect RowsRect() const;
    int RowsPerPage() const;
    int HorizontalOffset() const { return m_layout.Offset(); }
    void SetHorizontalOffset(int offset);
    void ScrollToRow(int first);
    // Lays the scroll bars out again (a container hears the horizontal range).
    void UpdateLayout();

    // ---- marks --------------------------------------------------------------------------------
    void SelectRow(int row);
    void SelectAll();
    // Marks the row of this record (and unmarks every other) once a view pass has
    // shown the rows: for a record whose row is not there yet, as in a table just opened.
    void SetPendingSelection(const S_STORAGELINK& link);
    int CurrentRow() const { return m_currentRow; }
    // The marked rows on show, in display order.
    TableRows MarkedRows() const;
    // Their storage links, in one pass that holds no row: a menu over every
    // row of a large table reads tens of thousands of them.
    std::vector<S_STORAGELINK> MarkedLinks() const;

    // ---- saved state ------------------------------------------------------------
    // Writes sort keys, filters, the status line and the status bar flag into
    // the table's window context; RestoreState reads them back and asks for a refill.
    void SaveState();
    void RestoreState();
    void SaveToContext() override { SaveState(); }
    void RestoreFromContext() override { RestoreState(); }
    // The status line follows the marks. Tens of thousands of marked rows are summed
    // in steps, each a turn of the event loop (a change of the marks meanwhile starts
    // the sum afresh), so that a select-all never holds the windows for long.
    // Views that tell their neighbours about the marked rows add to it.
    virtual void UpdateStatusLine();
    // The rows the status line's sum walks in one step.
    static constexpr size_t kStatusLineRowsPerStep = 4096;
    QString TitleSuffix() const { return m_state.TitleSuffix(); }
    // Every open view of the table takes the state saved in the context.
    void BroadcastRestoreState();
    // The open views of the view's table (the view alone when it was handed none).
    std::vector<CTableView*> ViewsOfTable();

    // ---- the mode record -----------------------------------------------------------------------
    // Tells every table view below root (the document's windows) that the
    // mode record of the table changed; the views that follow modes take it.
    static void SendModeChange(QWidget* root, int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode);

    // ---- dragging rows out ----------------------------------------------------------------------
    // The rows of the last row drag (copied under its lock).
    S_MARKEDROWS DragRecord() const { return m_input.DragRecord(); }
    // For a window that takes drops: asks the source view of dragged rows what
    // a drop on target does, and does it (a drag enter, move or drop event of
    // target; other events and other data are left alone). Answers true when
    // the event carried rows of a table view.
    static bool RouteRowsDrag(QWidget* target, QEvent* event) { return CTableViewInput::RouteRowsDrag(target, event); }

    // ---- the mode dialog beside the view ------------------------------------------------------
    void ShowModeDialog();
    CTableSideWindow& SideWindow() { return m_sideWindow; }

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

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Also takes the filter hot keys and the drags of rows over the view.
    bool event(QEvent* event) override;

private:
    friend class CTableViewInput;

    void ApplyPendingSelection();
    // The next step of the status line's sum `run` (a later sum ends it).
    void StepStatusLine(uint64_t run);
    // Repaints the rows area only, for a change of the marks: the header, the row
    // headers and the scroll bars stay (a tall scroll bar costs as much to paint as the rows).
    void UpdateRows();

    CTableViewState m_state;
    CTableColumnLayout m_layout{*this};
    CTableColumnCommands m_columns{*this};
    CTableViewFilters m_filters{*this};
    CTableViewInput m_input{*this};
    CTableStatusBar m_statusBar{*this};
    CDocumentRefresh::CSubscription m_subscription;
    std::function<void(CTableView&)> m_requestPass;
    std::function<void(CTableView&)> m_requestRefill;
    IDescriptionsAccess* m_descriptions = nullptr;
    int m_frameMode = FRAME_ALONE;
    int m_currentRow = -1;
    CTableScrollBars m_scrollBars;
    CTableSideWindow m_sideWindow;
    CTableViews* m_tableViews = nullptr;
    uint64_t m_statusLineRun = 0;
};
