#include "client/tables/TableView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <set>

#include "client/script/ScriptGlobals.h"
#include "client/widgets/WindowHelpers.h"

namespace {

// The open views, to tell the others of a table when one of them sorts.
std::set<CTableView*>& OpenViews() {
    static std::set<CTableView*> views;
    return views;
}

QString CellText(const S_TABLECELL& cell) {
    if (cell.m_textValid) return QString::fromStdU16String(cell.m_text);
    S_TABLECELL copy = cell;
    copy.UpdateText();
    return QString::fromStdU16String(copy.m_text);
}

const QColor kEven(0xF0, 0xF4, 0xFA), kOdd(Qt::white), kMarked(0x33, 0x66, 0xCC), kHeader(0xE0, 0xE0, 0xE0);

}  // namespace

CTableView::CTableView(int32_t tableId, TABLE_RASTERIZATOR::FillRoutine fill, QWidget* parent)
    : QWidget(parent), m_state(tableId, reinterpret_cast<WindowId>(this), std::move(fill)) {
    OpenViews().insert(this);
    setFont(MakeProgramFont(FONT_TABLE_BODY));
}

CTableView::~CTableView() { OpenViews().erase(this); }

int CTableView::RowHeight() const { return fontMetrics().height() + 4; }
int CTableView::HeaderHeight() const { return fontMetrics().height() + 6; }

void CTableView::TakeViewData(const TableViewDataPtr& data) {
    if (m_state.TakeViewData(data)) QTimer::singleShot(0, this, [this] { ApplyPendingSelection(); });
    update();
}

void CTableView::AddTableTask(TableTaskList& tasks) { tasks.push_back(m_state.MakeFillContext()); }

void CTableView::TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task) {
    if (auto* context = dynamic_cast<TABLE_RASTERIZATOR::CTableFillContext*>(task.Get()))
        TakeTableData(context->Output());
}

void CTableView::AddReloadJob(ReloadJobMap& jobs) { jobs[m_state.Window()] = m_state.MakeViewPass(); }

void CTableView::TakeReloadOutput(const AUTO::CSmartPtr<CReloadJob>& job) {
    if (auto* pass = dynamic_cast<TABLE_RASTERIZATOR::CTableViewPass*>(job.Get())) TakeViewData(pass->ViewData());
}

void CTableView::ApplyPendingSelection() {
    const int first = m_state.ApplyPendingSelection();
    if (first >= 0) {
        const int visible = std::max(1, (height() - HeaderHeight()) / std::max(1, RowHeight()) - 1);
        if (first < m_state.FirstRow() || first >= m_state.FirstRow() + visible) m_state.SetFirstRow(first);
        m_state.UpdateStatusLine(nullptr);
    }
    update();
}

int CTableView::ColumnAt(int x) const {
    const CTableHeader header = CopyTableHeader(m_state.TableId());
    int left = 0;
    for (const auto& c : header.m_columns) {
        if (c.m_hidden) continue;
        if (x >= left && x < left + c.m_width) return c.m_cellIndex;
        left += c.m_width;
    }
    return -1;
}

void CTableView::SetStatusBarShown(bool shown) {
    m_statusBar = shown;
    update();
}

void CTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->position().y() >= HeaderHeight()) return;
    const int column = ColumnAt(int(event->position().x()));
    if (column < 0) {
        QApplication::beep();
        return;
    }
    if (m_state.SortByColumn(column, event->modifiers() & Qt::ShiftModifier)) SortChanged();
}

void CTableView::mousePressEvent(QMouseEvent* event) {
    const int y = int(event->position().y()) - HeaderHeight();
    if (y < 0) return;
    const int row = y / RowHeight() + m_state.FirstRow();
    if (!(event->modifiers() & Qt::ControlModifier)) m_state.ClearMarks();
    if (row < int(m_state.Rows().size())) m_state.SetMark(row, !m_state.Rows()[size_t(row)]->m_selected);
    m_state.UpdateStatusLine(nullptr);
    update();
}

void CTableView::SortChanged() {
    // The keys are copied first: a view pass asked for below may replace this view's data.
    const S_TABLEVIEWDATA keys = m_state.ViewData()->CopySettings();
    std::vector<CTableView*> views;
    for (CTableView* view : OpenViews())
        if (view->m_state.TableId() == m_state.TableId()) views.push_back(view);
    for (CTableView* view : views) {
        if (view != this)
            view->m_state.AdoptSort(keys.firstSortColumn, keys.firstSortMode, keys.secondSortColumn,
                                    keys.secondSortMode);
        if (view->m_requestPass) view->m_requestPass(*view);
        view->update();
    }
}

void CTableView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const CTableHeader header = CopyTableHeader(m_state.TableId());
    const S_TABLEVIEWDATA& v = *m_state.ViewData();
    const int rh = RowHeight(), hh = HeaderHeight();
    // Captions and sort arrows.
    int left = 0;
    for (const auto& c : header.m_columns) {
        if (c.m_hidden) continue;
        const QRect r(left, 0, c.m_width, hh);
        p.fillRect(r, kHeader);
        p.setPen(Qt::gray);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        p.drawText(r.adjusted(4, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, c.m_name);
        const bool first = c.m_cellIndex == v.firstSortColumn, second = c.m_cellIndex == v.secondSortColumn;
        if (first || second) {
            const bool down = (first ? v.firstSortMode : v.secondSortMode) == 1;
            const int cx = r.right() - 7, cy = r.center().y();
            QPainterPath arrow;
            arrow.moveTo(cx - 4, down ? cy - 2 : cy + 2);
            arrow.lineTo(cx + 4, down ? cy - 2 : cy + 2);
            arrow.lineTo(cx, down ? cy + 3 : cy - 3);
            arrow.closeSubpath();
            p.fillPath(arrow, first ? QColor(Qt::red) : QColor(Qt::blue));
        }
        left += c.m_width;
    }
    // Rows, then the totals row.
    const int bottom = height() - (m_statusBar ? rh : 0);
    int y = hh;
    const auto& rows = v.visibleRows;
    auto drawRow = [&](const CTableItem& row, int index, bool totals) {
        const bool marked = !totals && row.m_selected;
        int x = 0;
        for (const auto& c : header.m_columns) {
            if (c.m_hidden) continue;
            const QRect r(x, y, c.m_width, rh);
            QColor back = marked ? kMarked : (index % 2 ? kEven : kOdd);
            QColor text = marked ? QColor(Qt::white) : QColor(Qt::black);
            // The totals row shows only the columns that aggregate.
            if (c.m_cellIndex >= 0 && size_t(c.m_cellIndex) < row.m_cells.size() && (!totals || c.m_displayOption)) {
                const S_TABLECELL& cell = row.m_cells[size_t(c.m_cellIndex)];
                if (!marked && cell.m_defaultBackground == 0) back = ColorFromRef(cell.m_background);
                if (!marked && cell.m_defaultTextColor == 0) text = ColorFromRef(cell.m_textColor);
                p.fillRect(r, back);
                p.setPen(text);
                QFont f = font();
                f.setBold(totals);
                p.setFont(f);
                const int align = c.m_alignment == 1   ? Qt::AlignRight
                                  : c.m_alignment == 2 ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
                p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | align, CellText(cell));
            } else {
                p.fillRect(r, back);
            }
            x += c.m_width;
        }
    };
    int index = m_state.FirstRow();
    for (; index < int(rows.size()) && y < bottom; ++index, y += rh) drawRow(*rows[size_t(index)], index, false);
    if (y < bottom) drawRow(v.totalsRow, index, true);
    // Status bar.
    if (m_statusBar) {
        const QRect bar(0, height() - rh, width(), rh);
        p.fillRect(bar, kHeader);
        S_STATUSLINE& line = m_state.StatusLine();
        MeasureStatusLine(line, fontMetrics(), width());
        DrawStatusLine(line, p, kHeader, Qt::black, bar.adjusted(4, 2, -4, 0), width());
    }
}
