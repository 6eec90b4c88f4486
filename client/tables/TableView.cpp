/*
 * Joins the rows and settings held in m_state to the widget's layout, scroll bars, input and
 * painter. Requests leave through RequestPass and RequestRefill, which publish the state before
 * they ask; results return through TakeTaskOutput and TakeReloadOutput, which unpack them for
 * TakeTableData and TakeViewData. New rows, widths or frame modes then go through UpdateLayout,
 * which derives the scroll ranges from RowsRect. Changes of the marks repaint the rows area and
 * restart the status line's stepwise sum. SaveState and RestoreState exchange settings with the
 * window context of the table id, so the open views of one table can restore from the same record.
 */
#include "client/tables/TableView.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <optional>

#include "client/foundation/GlobalHotKeys.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/tables/TableModeDlg.h"
#include "client/tables/TableViewPainter.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/WindowContext.h"

using namespace TABLE_RASTERIZATOR;

CTableView::CTableView(CTableCatalog& catalog, int32_t tableId, FillRoutine fill, QWidget* parent)
    : QWidget(parent),
      m_state(catalog, tableId, 0, std::move(fill)),
      m_scrollBars(
          this,
          [this](int first) {
              // A report of the row already on top ends here, before ScrollToRow could clamp it to
              // a different row.
              if (first != m_state.FirstRow()) ScrollToRow(first);
          },
          [this](int offset) {
              // A container tab is scrolled by its container, through SetHorizontalOffset, so the
              // view's own bar must not set the offset then.
              if (m_frameMode != FRAME_CONTAINER_TAB) SetHorizontalOffset(offset);
          }) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the background before a paint event, so the painter has to cover every
    // pixel of the area it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    m_layout.Measure();
    m_layout.SyncWidths(m_state.Header());
    m_layout.FitColumnWidths();
    UpdateLayout();
}

// The registry was given this view as the receiver of the filter hot keys, so a view destroyed
// with the focus withdraws them here; otherwise focusOutEvent has done it already. All of this
// runs in the body, while m_filters and the other members still exist.
CTableView::~CTableView() {
    if (m_tableViews) m_tableViews->Remove(*this);
    m_sideWindow.Close();
    if (hasFocus()) m_filters.RegisterFilterHotKeys(false);
}

// Leaves the old set before joining the new one, and returns early for the same set so that the
// view is not added twice. Whether to measure again is decided by the address of the display
// settings, not their contents: two sets that share one settings object cost no new measuring.
void CTableView::SetTableViews(CTableViews* views) {
    if (views == m_tableViews) return;
    const CDisplaySettings* before = DisplayOptions().display;
    if (m_tableViews) m_tableViews->Remove(*this);
    m_tableViews = views;
    if (views) views->Add(*this);
    // The lines are measured again in the fonts the views draw with.
    const bool remeasured = DisplayOptions().display != before;
    if (remeasured) m_layout.Measure();
    // The widths follow the options as they would have from the view's start.
    const bool fitted = views && m_layout.FitColumnWidths();
    if (fitted || remeasured) {
        UpdateLayout();
        update();
    }
}

S_TABLEDISPLAYOPTIONS CTableView::DisplayOptions() const {
    return m_tableViews ? m_tableViews->DisplayOptions() : S_TABLEDISPLAYOPTIONS{};
}

std::vector<CTableView*> CTableView::ViewsOfTable() {
    if (!m_tableViews) return {this};
    return m_tableViews->OfTable(TableId());
}

void CTableView::Refresh() {
    m_layout.Measure();
    RequestRefill();
    UpdateLayout();
    update();
}

void CTableView::SetFrameMode(int mode) {
    m_frameMode = mode;
    UpdateLayout();
}

void CTableView::SetGroupingRowShown(bool shown) {
    m_layout.SetGroupingRow(shown);
    UpdateLayout();
    update();
}

// ---- layout -------------------------------------------------------------------------------------

QRect CTableView::RowsRect() const {
    // A shown status bar takes its height plus 2 pixels; without it a tab or pane still keeps 2
    // pixels free, and a view of its own none. UpdateLayout works out the same band for the
    // vertical bar, so the two expressions must change together.
    const int statusBand = m_statusBar.Shown() ? m_layout.StatusHeight() + 2 : (m_frameMode != FRAME_ALONE ? 2 : 0);
    const int vsb = m_scrollBars.VerticalWidth();
    const int hsb = m_frameMode == FRAME_ALONE ? m_scrollBars.HorizontalHeight() : 0;
    const int top = m_layout.HeaderHeight();
    const int margin = CTableColumnLayout::kMarginWidth;
    // For example, a height of 300 with a header of 40, a status line of 20 (22 with its gap) and
    // a horizontal bar of 16 leaves 222 for the rows. A widget smaller than its bands gets a size
    // of 0, not a negative one.
    return QRect(margin, top, std::max(0, width() - margin - vsb), std::max(0, height() - top - statusBand - hsb));
}

// Counts whole rows only: 222 pixels at a row height of 18 give 12, and the 6 pixels left over do
// not count. The answer is 0 when the area is lower than one row, so callers must not divide by it
// or take it for at least 1.
int CTableView::RowsPerPage() const {
    const int rowHeight = m_layout.RowHeight();
    return rowHeight > 0 ? RowsRect().height() / rowHeight : 0;
}

// Works inwards: the widths take over the header's columns, the vertical bar is placed between
// header and status band, and what RowsRect then leaves sizes the horizontal bar and both ranges.
// With table id 0 nothing is laid out.
void CTableView::UpdateLayout() {
    if (TableId() == 0) return;
    m_layout.SyncWidths(m_state.Header());
    const int statusBand = m_statusBar.Shown() ? m_layout.StatusHeight() + 2 : (m_frameMode != FRAME_ALONE ? 2 : 0);
    const int headerHeight = m_layout.HeaderHeight();
    m_scrollBars.PlaceVertical(width(), headerHeight, height() - headerHeight - statusBand, m_frameMode == FRAME_ALONE);
    const QRect rows = RowsRect();
    // QRect::bottom() is the last row of pixels inside the rectangle, so the 1 puts the bar
    // directly below the rows: top 40 and height 222 give a bottom of 261 and a bar at 262.
    m_scrollBars.PlaceHorizontal(CTableColumnLayout::kMarginWidth, rows.bottom() + 1, rows.width());
    m_scrollBars.SetRows(int(m_state.Rows().size()), RowsPerPage(), m_state.FirstRow());
    const int total = m_layout.TotalColumnsWidth();
    // SetColumns answers the offset that goes with the new range, and the layout takes it over so
    // that bar and columns agree. A container tab keeps its offset and only reports the range,
    // since the scroll bar is the container's.
    if (m_frameMode != FRAME_CONTAINER_TAB)
        m_layout.SetOffset(m_scrollBars.SetColumns(total, rows.width(), m_layout.Offset()));
    else
        emit HorizontalRangeChanged(m_layout.Offset(), total, rows.width());
}

// Only the lower end is limited here; the caller answers for the upper one.
void CTableView::SetHorizontalOffset(int offset) {
    offset = std::max(0, offset);
    if (offset == m_layout.Offset()) return;
    m_layout.SetOffset(offset);
    update();
}

void CTableView::ScrollToRow(int first) {
    const int n = int(m_state.Rows().size());
    // The 1 counts the totals row below the data. With 100 rows and 12 to a page the last top row
    // is 89: rows 89 to 99 fill eleven lines and the totals the twelfth. When everything fits, the
    // inner max gives 0, which also keeps the bounds in the order std::clamp requires.
    first = std::clamp(first, 0, std::max(0, n + 1 - RowsPerPage()));
    if (first == m_state.FirstRow()) return;
    // The state changes before the bar, so if the bar reports the move back, its callback finds
    // the row already on top and stops.
    m_state.SetFirstRow(first);
    m_scrollBars.SetFirstRow(first);
    // The widths follow the rows that came on screen.
    if (m_layout.FitColumnWidths()) UpdateLayout();
    update();
}

// A new height brings other rows on screen, so the widths are fitted before the layout. Qt sends
// the paint event after a resize itself.
void CTableView::resizeEvent(QResizeEvent*) {
    m_layout.FitColumnWidths();
    UpdateLayout();
}

void CTableView::OnFrameActivated(bool active) {
    if (!active || !m_layout.FitColumnWidths()) return;
    UpdateLayout();
    update();
}

// ---- hand-overs ---------------------------------------------------------------------------------

void CTableView::TakeViewData(const TableViewDataPtr& data) {
    // Posted, so the selection is applied after the widths, the layout and OnRowsShown below are
    // done and RowsPerPage matches the new rows. With the view as the timer's context, the call is
    // dropped if the view is destroyed first.
    if (m_state.TakeViewData(data)) QTimer::singleShot(0, this, [this] { ApplyPendingSelection(); });
    m_layout.ResetColumnWidths();
    UpdateLayout();
    update();
    OnRowsShown();
}

// Only a CTableFillContext carries table data; a task of another type, or none, is passed over
// silently. TakeReloadOutput treats jobs that are not a CTableViewPass the same way.
void CTableView::TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task) {
    if (auto* context = dynamic_cast<CTableFillContext*>(task.Get())) TakeTableData(context->Output());
}

void CTableView::TakeReloadOutput(const AUTO::CSmartPtr<CReloadJob>& job) {
    if (auto* pass = dynamic_cast<CTableViewPass*>(job.Get())) TakeViewData(pass->ViewData());
}

// Marks nothing yet: the link waits in the state, and the pass requested here leads through
// TakeViewData to ApplyPendingSelection.
void CTableView::SetPendingSelection(const S_STORAGELINK& link) {
    m_state.SetPendingSelection({link});
    RequestPass();
}

void CTableView::ApplyPendingSelection() {
    const int first = m_state.ApplyPendingSelection();
    if (first >= 0) {
        // At least 1, so that the top row counts as on screen even in a view too low for a whole
        // row. With row 20 on top and 12 to a page, rows 20 to 31 are marked in place and row 32
        // makes the view scroll.
        const int page = std::max(1, RowsPerPage());
        // Rows already on screen are marked where they are; otherwise the first becomes the top row.
        if (first < m_state.FirstRow() || first >= m_state.FirstRow() + page) ScrollToRow(first);
    }
    UpdateStatusLine();
    UpdateRows();
}

// Subscribes once: a later call answers the existing id and ignores its argument.
SubscriptionId CTableView::SubscribeTo(CDocumentRefresh& refresh) {
    if (m_subscription.Id() != 0) return m_subscription.Id();
    m_columns.SetTableSettings(refresh.TableSettings());
    // The make callbacks share ownership of the order and do not capture the view, so they can
    // build their work without it. The take callbacks do capture the view and may run only while
    // it lives.
    const std::shared_ptr<const CTableOrder> order = m_state.Order();
    m_subscription = refresh.Subscribe({
        .makeTask = [order] { return order->MakeTask(); },
        .makeJob = [order] { return order->MakeJob(); },
        .takeTask = [this](const AUTO::CSmartPtr<CTableTask>& task) { TakeTaskOutput(task); },
        .takeJob = [this](const AUTO::CSmartPtr<CReloadJob>& job) { TakeReloadOutput(job); },
    });
    m_state.SetSubscription(m_subscription.Id());
    return m_subscription.Id();
}

void CTableView::RequestPass() {
    m_state.Publish();
    if (m_requestPass) m_requestPass(*this);
}

// Without a refill request of its own the view asks for a plain view pass instead, and without
// that either, the state is merely published.
void CTableView::RequestRefill() {
    m_state.Publish();
    if (m_requestRefill)
        m_requestRefill(*this);
    else
        RequestPass();
}

// ---- marks and the status line ------------------------------------------------------------------

TableRows CTableView::MarkedRows() const { return MarkedOf(m_state.ViewData()->visibleRows); }

std::vector<S_STORAGELINK> CTableView::MarkedLinks() const {
    std::vector<S_STORAGELINK> links;
    // Rows are visited by reference, so no handle is copied, and empty entries are skipped. Of a
    // marked row only its S_STORAGELINK base is copied.
    for (const TableRow& row : m_state.ViewData()->visibleRows)
        if (row && row->m_selected) links.push_back(static_cast<const S_STORAGELINK&>(*row));
    return links;
}

// The new run number retires steps still queued for an older sum: if run 5 has a step waiting and
// the marks change, run 6 starts and the waiting step ends at the comparison in StepStatusLine.
// The first step runs within this call; 10,000 rows split into 4096, 4096 and 1808.
void CTableView::UpdateStatusLine() {
    m_state.StartStatusLine();
    StepStatusLine(++m_statusLineRun);
}

void CTableView::StepStatusLine(uint64_t run) {
    if (run != m_statusLineRun) return;
    if (!m_state.StepStatusLine(kStatusLineRowsPerStep, m_descriptions)) {
        QTimer::singleShot(0, this, [this, run] { StepStatusLine(run); });
        return;
    }
    // Reached only when the sum is complete, so the unfinished steps cause no repaint of the bar.
    update(m_statusBar.Rect());
}

void CTableView::UpdateRows() { update(RowsRect()); }

void CTableView::SelectRow(int row) {
    m_state.ClearMarks();
    const int n = int(m_state.Rows().size());
    if (row >= 0 && row < n) {
        m_state.SetMark(row, true);
        m_currentRow = row;
        if (row < m_state.FirstRow() || row >= m_state.FirstRow() + RowsPerPage()) ScrollToRow(row);
        UpdateStatusLine();
    }
    UpdateRows();
}

void CTableView::SelectAll() {
    for (int i = 0; i < int(m_state.Rows().size()); ++i) m_state.SetMark(i, true);
    UpdateStatusLine();
    UpdateRows();
}

// ---- saved state --------------------------------------------------------------------------------

void CTableView::SaveState() {
    S_WINDOWCONTEXT& context = WindowContext(TableId());
    const S_TABLEVIEWDATA& v = *m_state.ViewData();
    // RestoreState looks these keys up by the same strings, and CTableViewFilters writes the
    // filter keys too, so a key can only be renamed in all these places at once.
    context.values[QStringLiteral("FirstSort")] = v.firstSortColumn;
    context.values[QStringLiteral("SecondSort")] = v.secondSortColumn;
    context.values[QStringLiteral("FirstMode")] = v.firstSortMode;
    context.values[QStringLiteral("SecondMode")] = v.secondSortMode;
    context.texts[QStringLiteral("FiltersName")] = v.namedFilterName;
    context.texts[QStringLiteral("Filter")] = QString::fromStdU16String(v.namedFilter.m_text);
    context.texts[QStringLiteral("ManualFilter")] = QString::fromStdU16String(v.manualFilter.m_text);
    // The text above is saved even for a filter that is off; this flag decides whether
    // RestoreState compiles it again.
    context.values[QStringLiteral("FilterEnabled")] = v.namedFilter.m_compiled == 1 ? 1 : 0;
    context.values[QStringLiteral("ManualFilterEnabled")] =
        v.manualFilter.m_compiled == 1 && !v.manualFilter.m_text.empty() ? 1 : 0;
    context.SetStatusLines({&m_state.StatusLine()});
    SaveModeState(context);
    context.values[QStringLiteral("Statusbar")] = m_statusBar.Shown() ? 1 : 0;
}

void CTableView::RestoreState() {
    S_WINDOWCONTEXT& context = WindowContext(TableId());
    // For a missing key it answers false and leaves the target alone, so a partial record keeps
    // the view's present sort settings.
    auto value = [&](const char* key, int32_t& out) {
        auto it = context.values.find(QString::fromLatin1(key));
        if (it == context.values.end()) return false;
        out = it->second;
        return true;
    };
    S_TABLEVIEWDATA& v = const_cast<S_TABLEVIEWDATA&>(*m_state.ViewData());
    int32_t n = 0;
    if (value("FirstSort", n)) v.firstSortColumn = n;
    if (value("SecondSort", n)) v.secondSortColumn = n;
    if (value("FirstMode", n)) v.firstSortMode = n > 0 ? 1 : 0;
    if (value("SecondMode", n)) v.secondSortMode = n > 0 ? 1 : 0;
    auto text = [&](const char* key) {
        auto it = context.texts.find(QString::fromLatin1(key));
        return it == context.texts.end() ? std::optional<QString>() : std::optional<QString>(it->second);
    };
    if (auto name = text("FiltersName")) v.namedFilterName = *name;
    n = 0;
    // A filter returns only if its flag is present and not zero and its text is present. Otherwise
    // it is switched off, unlike the sort keys, which keep their present value when nothing was
    // saved.
    if (value("ManualFilterEnabled", n) && n != 0 && text("ManualFilter"))
        v.manualFilter.SetExpression(&m_state.Catalog(), text("ManualFilter")->toStdU16String(), TableId(), true);
    else
        v.manualFilter.m_compiled = 0;
    n = 0;
    if (value("FilterEnabled", n) && n != 0 && text("Filter"))
        v.namedFilter.SetExpression(&m_state.Catalog(), text("Filter")->toStdU16String(), TableId(), true);
    else
        v.namedFilter.m_compiled = 0;
    m_filters.ReadFilterHotKeys();
    context.GetStatusLines({&m_state.StatusLine()});
    RestoreModeState(context);
    BindStatusLineExpressions(m_state.Catalog(), m_state.StatusLine(), TableId());
    if (value("Statusbar", n)) m_statusBar.SetShown(n != 0);
    // ReadFilterHotKeys has just rebuilt the key map, so a focused view registers again; any other
    // view does so in focusInEvent.
    if (hasFocus()) m_filters.RegisterFilterHotKeys(true);
    emit TitleSuffixChanged(TitleSuffix());
    RequestRefill();
    update();
}

void CTableView::BroadcastRestoreState() {
    for (CTableView* v : ViewsOfTable()) v->RestoreState();
}

// ---- events -------------------------------------------------------------------------------------

void CTableView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    CTableViewPainter(*this, p).Paint(event->rect());
}

void CTableView::mousePressEvent(QMouseEvent* event) { m_input.Press(event); }
void CTableView::mouseMoveEvent(QMouseEvent* event) { m_input.Move(event); }
void CTableView::mouseReleaseEvent(QMouseEvent* event) { m_input.Release(event); }
void CTableView::mouseDoubleClickEvent(QMouseEvent* event) { m_input.DoubleClick(event); }
void CTableView::contextMenuEvent(QContextMenuEvent* event) { m_input.ContextMenu(event); }

void CTableView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    // Each event moves three rows whatever the size of its delta, so 120 and 15 count alike.
    // ScrollToRow limits the result at both ends of the table.
    ScrollToRow(m_state.FirstRow() + (delta > 0 ? -3 : 3));
    event->accept();
}

void CTableView::keyPressEvent(QKeyEvent* event) {
    if (!m_input.KeyPress(event)) QWidget::keyPressEvent(event);
}

void CTableView::keyReleaseEvent(QKeyEvent* event) {
    m_input.KeyRelease(event);
    QWidget::keyReleaseEvent(event);
}

void CTableView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_filters.RegisterFilterHotKeys(true);
}

void CTableView::focusOutEvent(QFocusEvent* event) {
    m_input.EndMouseOperation();
    m_filters.RegisterFilterHotKeys(false);
    QWidget::focusOutEvent(event);
}

// Hot keys are tried first because they arrive as a custom event type that has no handler of its
// own. Drag events end here in either case; those RouteRowsDrag does not recognise are ignored,
// which tells Qt the view does not want them.
bool CTableView::event(QEvent* event) {
    if (m_filters.TakeHotKey(event)) return true;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (!RouteRowsDrag(this, event)) event->ignore();
            return true;
        default:
            return QWidget::event(event);
    }
}

// ---- the mode dialog ----------------------------------------------------------------------------

QWidget* CTableView::CreateModeDialog() { return new CTableModeDlg(this); }

void CTableView::ShowModeDialog() {
    QWidget* dialog = CreateModeDialog();
    if (!dialog) return;
    dialog->adjustSize();
    const QRect client = RowsRect();
    // The extra size is what the dialog needs beyond the rows area: 300 wide over rows of 200
    // gives 100, and a dialog that fits gives 0.
    const int extraWidth = std::max(0, dialog->width() - client.width());
    const int extraHeight = std::max(0, dialog->height() - client.height());
    m_sideWindow.Show(dialog, this, extraWidth, extraHeight);
}

// ---- subclass defaults --------------------------------------------------------------------------

void CTableView::OnActivateCell(int, const TableRows& marked, const S_GAMEKEY& key) { OnActivateRows(marked, key); }
void CTableView::OnActivateRows(const TableRows&, const S_GAMEKEY&) { QApplication::beep(); }
void CTableView::OnCheckCellClick(CTableItem&, int32_t) {}
void CTableView::OnRowsContextMenu(const TableRows&, const S_GAMEKEY&, const QPoint&) {}
void CTableView::SaveModeState(S_WINDOWCONTEXT&) {}
void CTableView::RestoreModeState(S_WINDOWCONTEXT&) {}
bool CTableView::OnModeChanged(int32_t, const AUTO::CSmartPtr<IBaseViewMode>&) { return false; }

int CTableView::QueryDropTarget(QWidget* target, const QPoint& globalPos) {
    // Child widgets count as the view itself, so rows dragged over them are not refused.
    if (!target || target == this || isAncestorOf(target)) return DROP_NONE;
    if (auto* container = qobject_cast<CViewTablesContainer*>(target)) {
        // Posted: the container switches to the tab under the rows after this step of the drag.
        const QPoint at = container->mapFromGlobal(globalPos);
        // The point is mapped now and copied into the call; the container as context cancels it if
        // the container is destroyed first.
        QTimer::singleShot(0, container, [container, at] { container->SelectTabAt(at); });
        return DROP_NOT_HERE;
    }
    return DROP_REFUSED;
}

void CTableView::DropRows(QWidget*, const S_MARKEDROWS&) {}

Qt::DropAction CTableView::ExecRowDrag(QDrag* drag) { return drag->exec(Qt::CopyAction | Qt::MoveAction); }

// ---- the mode record ----------------------------------------------------------------------------

void CTableView::SendModeChange(QWidget* root, int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) {
    if (!root) return;
    // A copy: a view may replace the caller's mode while it takes it.
    const AUTO::CSmartPtr<IBaseViewMode> copy = mode;
    // The search covers all levels below root but not root itself. Views of other tables are
    // called too, so an override has to compare the table id.
    for (CTableView* view : root->findChildren<CTableView*>()) view->OnModeChanged(tableId, copy);
}

// ---- dragging rows out --------------------------------------------------------------------------
