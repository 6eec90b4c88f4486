#include "client/tables/TableView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <optional>
#include <set>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/ScriptGlobals.h"
#include "client/tables/RenameTableHeader.h"
#include "client/tables/TableCells.h"
#include "client/tables/TableColumnsColor.h"
#include "client/tables/TableCustom.h"
#include "client/tables/TableModeDlg.h"
#include "client/tables/TableStrings.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/HotKeySystem.h"
#include "client/widgets/StatusEditor.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/WindowHelpers.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// The command of a filter hot key in the registry of registered keys.
constexpr int kFilterHotKeyOwner = 7711;

std::set<CTableView*>& OpenViews() {
    static std::set<CTableView*> views;
    return views;
}

S_TABLEDISPLAYOPTIONS& Options() {
    static S_TABLEDISPLAYOPTIONS options;
    return options;
}

QString CellQText(const S_TABLECELL& cell) { return QString::fromStdU16String(CellText(cell)); }

// A program colour, its default while the colour table has no entry for it.
QColor TableColor(int32_t id) {
    {
        CObjectLock lock(&g_Colors);
        auto it = g_Colors.Value().find(id);
        if (it != g_Colors.Value().end()) return ColorFromRef(it->second.screen);
    }
    for (const S_COLORDEFAULT& d : g_ColorDefaults)
        if (d.item.id == id) return ColorFromRef(d.item.screen);
    return Qt::white;
}

QFont TableFont(int index, bool heavy = false) {
    S_FONTSETTING s = ProgramFont(index).Get();
    const S_FONTSETTING d = DefaultFont(index);
    if (s.face.empty() || s.size == 0) s = d;
    QFont f;
    if (s.face == d.face && s.size == d.size) {
        // No font of the user's own: the desktop's, at its size, so that table
        // text reads as the rest of the desktop does (the built-in faces and
        // pixel sizes are those of another system and come out tiny here).
        f = QApplication::font();
        f.setBold(s.bold);
        f.setItalic(s.italic);
    } else {
        f = MakeProgramFont(s);
    }
    if (heavy) f.setWeight(s.bold ? QFont::ExtraBold : QFont::DemiBold);
    return f;
}

int LineHeight(const QFont& font) {
    const QFontMetrics m(font);
    return m.height() + m.leading();
}

void Draw3DFrame(QPainter& p, const QRect& r, const QPalette& pal) {
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// Room beside a caption's text: the frame's inset on both sides and a little air, as cells have.
constexpr int kCaptionPadding = 10;

QString CaptionOf(const CTableHeader& header, const S_TABLECELLHEADER& c) {
    const QString s = header.GetSubstitution(c.m_name);
    return s.isEmpty() ? c.m_name : s;
}

QString GroupTextOf(const CTableHeader& header, int32_t groupId) {
    auto it = header.m_groupTexts.find(groupId);
    if (it == header.m_groupTexts.end() || it->second.isEmpty()) return {};
    const QString s = header.GetSubstitution(it->second);
    return s.isEmpty() ? it->second : s;
}

// The filter indicator: nothing, or a small funnel in the colour of the filter kind.
void DrawFilterIndicator(QPainter& p, int x, int y, int image) {
    static const QColor kColors[] = {Qt::transparent,     QColor(0, 0, 200),   QColor(0, 140, 0),
                                     QColor(128, 0, 160), QColor(160, 120, 0), QColor(200, 0, 0)};
    if (image <= 0 || image > 5) return;
    const QPoint funnel[] = {{x, y}, {x + 7, y}, {x + 4, y + 3}, {x + 4, y + 6}, {x + 3, y + 6}, {x + 3, y + 3}};
    p.setPen(Qt::NoPen);
    p.setBrush(kColors[image]);
    p.drawPolygon(funnel, 6);
    p.setBrush(Qt::NoBrush);
}

// A check image: a 16-pixel box, ticked when set, on the marked colours when marked.
void DrawCheck(QPainter& p, int x, int y, bool set, bool marked) {
    const QRect box(x + 2, y + 2, 11, 11);
    p.fillRect(box, marked ? QColor(220, 220, 240) : QColor(Qt::white));
    p.setPen(QColor(80, 80, 80));
    p.drawRect(box);
    if (set) {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawLine(box.left() + 2, box.center().y(), box.center().x() - 1, box.bottom() - 3);
        p.drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 2, box.top() + 2);
    }
}

}  // namespace

QFont TableViewFont(int fontIndex, bool heavy) { return TableFont(fontIndex, heavy); }

CTableView::CTableView(int32_t tableId, FillRoutine fill, QWidget* parent)
    : QWidget(parent), m_state(tableId, reinterpret_cast<WindowId>(this), std::move(fill)) {
    OpenViews().insert(this);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_vScroll = new QScrollBar(Qt::Vertical, this);
    m_hScroll = new QScrollBar(Qt::Horizontal, this);
    connect(m_vScroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (v != m_state.FirstRow()) ScrollToRow(v);
    });
    connect(m_hScroll, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_frameMode != FRAME_CONTAINER_TAB) SetHorizontalOffset(v);
    });
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(100);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] { AutoScrollStep(); });
    setAcceptDrops(true);
    Measure();
    SyncWidths(CopyTableHeader(tableId));
    FitColumnWidths();
    UpdateLayout();
}

CTableView::~CTableView() {
    OpenViews().erase(this);
    m_sideWindow.Close();
    if (hasFocus()) UnregisterGlobalHotKeys(kFilterHotKeyOwner);
}

std::vector<CTableView*> CTableView::ViewsOfTable(int32_t tableId) {
    std::vector<CTableView*> views;
    for (CTableView* v : OpenViews())
        if (v->TableId() == tableId) views.push_back(v);
    return views;
}

void CTableView::SetDisplayOptions(const S_TABLEDISPLAYOPTIONS& options) {
    Options() = options;
    for (CTableView* v : OpenViews()) v->Refresh();
}

S_TABLEDISPLAYOPTIONS CTableView::DisplayOptions() { return Options(); }

void CTableView::Refresh() {
    Measure();
    RequestRefill();
    UpdateLayout();
    update();
}

void CTableView::SetFrameMode(int mode) {
    m_frameMode = mode;
    UpdateLayout();
}

void CTableView::SetGroupingRowShown(bool shown) {
    m_groupingRow = shown;
    UpdateLayout();
    update();
}

// ---- metrics and layout -------------------------------------------------------------------------

void CTableView::Measure() {
    m_captionHeight = LineHeight(TableFont(FONT_TABLE_HEADER)) + 4;
    m_groupRowHeight = LineHeight(TableFont(FONT_TABLE_GROUPING)) + 4;
    m_statusHeight = LineHeight(TableFont(FONT_TABLE_FOOTER));
    m_rowHeight = LineHeight(TableFont(FONT_TABLE_BODY)) + 4;
}

QRect CTableView::RowsRect() const {
    const int statusBand = m_statusBar ? m_statusHeight + 2 : (m_frameMode != FRAME_ALONE ? 2 : 0);
    const int vsb = m_vScroll->isVisible() ? m_vScroll->sizeHint().width() : 0;
    const int hsb = m_frameMode == FRAME_ALONE ? m_hScroll->sizeHint().height() : 0;
    const int top = HeaderHeight();
    return QRect(kMarginWidth, top, std::max(0, width() - kMarginWidth - vsb),
                 std::max(0, height() - top - statusBand - hsb));
}

QRect CTableView::StatusBarRect() const {
    if (!m_statusBar) return {};
    return QRect(0, height() - m_statusHeight - 2, width(), m_statusHeight + 2);
}

int CTableView::RowsPerPage() const { return m_rowHeight > 0 ? RowsRect().height() / m_rowHeight : 0; }

int CTableView::WidthAt(const CTableHeader& header, int position) const {
    if (position >= 0 && size_t(position) < m_widths.size()) return m_widths[size_t(position)];
    if (position >= 0 && size_t(position) < header.m_columns.size()) return header.m_columns[size_t(position)].m_width;
    return 0;
}

void CTableView::SyncWidths(const CTableHeader& header) {
    for (size_t i = m_widths.size(); i < header.m_columns.size(); ++i) m_widths.push_back(header.m_columns[i].m_width);
    if (m_widths.size() > header.m_columns.size()) m_widths.resize(header.m_columns.size());
}

int CTableView::TotalColumnsWidth() const {
    const CTableHeader header = CopyTableHeader(TableId());
    int total = 0;
    for (size_t i = 0; i < header.m_columns.size(); ++i)
        if (!header.m_columns[i].m_hidden) total += WidthAt(header, int(i));
    return total;
}

void CTableView::UpdateLayout() {
    if (TableId() == 0) return;
    SyncWidths(CopyTableHeader(TableId()));
    const int vsbWidth = m_vScroll->sizeHint().width();
    const int hsbHeight = m_hScroll->sizeHint().height();
    const int statusBand = m_statusBar ? m_statusHeight + 2 : (m_frameMode != FRAME_ALONE ? 2 : 0);
    m_vScroll->setGeometry(
        width() - vsbWidth, HeaderHeight(), vsbWidth,
        std::max(0, height() - HeaderHeight() - statusBand - (m_frameMode == FRAME_ALONE ? hsbHeight : 0)));
    m_vScroll->setVisible(true);
    m_hScroll->setVisible(m_frameMode == FRAME_ALONE);
    const QRect rows = RowsRect();
    m_hScroll->setGeometry(kMarginWidth, rows.bottom() + 1, rows.width(), hsbHeight);
    // The range has one line more than the rows: the line of the totals row.
    const int n = int(m_state.Rows().size());
    const int page = RowsPerPage();
    const QSignalBlocker block(m_vScroll);
    m_vScroll->setRange(0, std::max(0, n + 1 - page));
    m_vScroll->setPageStep(std::max(1, page));
    m_vScroll->setValue(m_state.FirstRow());
    const int total = TotalColumnsWidth();
    if (m_frameMode != FRAME_CONTAINER_TAB) {
        const QSignalBlocker hblock(m_hScroll);
        m_hScroll->setRange(0, std::max(0, total - rows.width()));
        m_hScroll->setPageStep(std::max(1, rows.width()));
        m_hOffset = std::clamp(m_hOffset, 0, m_hScroll->maximum());
        m_hScroll->setValue(m_hOffset);
    } else {
        emit HorizontalRangeChanged(m_hOffset, total, rows.width());
    }
}

void CTableView::SetHorizontalOffset(int offset) {
    offset = std::max(0, offset);
    if (offset == m_hOffset) return;
    m_hOffset = offset;
    update();
}

void CTableView::ScrollToRow(int first) {
    const int n = int(m_state.Rows().size());
    first = std::clamp(first, 0, std::max(0, n + 1 - RowsPerPage()));
    if (first == m_state.FirstRow()) return;
    m_state.SetFirstRow(first);
    const QSignalBlocker block(m_vScroll);
    m_vScroll->setValue(first);
    // The widths follow the rows that came on screen.
    if (FitColumnWidths()) UpdateLayout();
    update();
}

void CTableView::resizeEvent(QResizeEvent*) {
    FitColumnWidths();
    UpdateLayout();
}

// ---- column widths ------------------------------------------------------------------------------

int CTableView::ColumnWidth(int position) const { return WidthAt(CopyTableHeader(TableId()), position); }

bool CTableView::FitColumnWidths() {
    if (m_rowHeight <= 0) return false;
    const CTableHeader header = CopyTableHeader(TableId());
    SyncWidths(header);
    const QFontMetrics metrics(TableFont(FONT_TABLE_BODY, true));
    bool changed = false;
    auto fit = [&](const CTableItem& row, bool totals) {
        for (size_t i = 0; i < header.m_columns.size() && i < m_widths.size(); ++i) {
            const S_TABLECELLHEADER& c = header.m_columns[i];
            if (c.m_keepWidth) continue;
            int& width = m_widths[i];
            if (c.m_alignment == 3) {
                changed = changed || width != c.m_width;
                width = c.m_width;
                continue;
            }
            // The totals row shows the aggregating columns only.
            if (totals && c.m_displayOption == AG_NONE) continue;
            if (c.m_cellIndex < 0 || size_t(c.m_cellIndex) >= row.m_cells.size()) continue;
            const QString text = CellQText(row.m_cells[size_t(c.m_cellIndex)]);
            if (text.isEmpty()) continue;
            const int measured = metrics.horizontalAdvance(text);
            if (measured != 0 && measured + 10 > width) {
                width = measured + 10;
                changed = true;
            }
        }
    };
    const auto& rows = m_state.Rows();
    const int last = std::min(int(rows.size()), m_state.FirstRow() + RowsPerPage() + 1);
    for (int i = m_state.FirstRow(); i < last; ++i) fit(*rows[size_t(i)], false);
    if (!rows.empty()) fit(m_state.ViewData()->totalsRow, true);
    // Automatic widths are wide enough for the captions too (with the sort arrow where there is one).
    if (Options().autoWidths) {
        const QFontMetrics captionMetrics(TableFont(FONT_TABLE_HEADER));
        const S_TABLEVIEWDATA* v = m_state.ViewData().Get();
        for (size_t i = 0; i < header.m_columns.size() && i < m_widths.size(); ++i) {
            const S_TABLECELLHEADER& c = header.m_columns[i];
            if (c.m_keepWidth || c.m_alignment == 3 || c.m_hidden) continue;
            const QString caption = CaptionOf(header, c);
            if (caption.isEmpty()) continue;
            const bool sorted = v && (c.m_cellIndex == v->firstSortColumn || c.m_cellIndex == v->secondSortColumn);
            const int needed = captionMetrics.horizontalAdvance(caption) + kCaptionPadding + (sorted ? 9 : 0);
            if (needed > m_widths[i]) {
                m_widths[i] = needed;
                changed = true;
            }
        }
    }
    return changed;
}

bool CTableView::ResetColumnWidths() {
    if (!Options().autoWidths) return false;
    const CTableHeader header = CopyTableHeader(TableId());
    SyncWidths(header);
    const std::vector<int> before = m_widths;
    if (!m_state.Rows().empty())
        for (size_t i = 0; i < header.m_columns.size() && i < m_widths.size(); ++i)
            if (!header.m_columns[i].m_keepWidth) m_widths[i] = 3;
    FitColumnWidths();
    return m_widths != before;
}

void CTableView::FrameActivated() {
    if (!FitColumnWidths()) return;
    UpdateLayout();
    update();
}

// ---- hand-overs ---------------------------------------------------------------------------------

void CTableView::TakeViewData(const TableViewDataPtr& data) {
    if (m_state.TakeViewData(data)) QTimer::singleShot(0, this, [this] { ApplyPendingSelection(); });
    ResetColumnWidths();
    UpdateLayout();
    update();
    OnRowsShown();
}

void CTableView::AddTableTask(TableTaskList& tasks) { tasks.push_back(m_state.MakeFillContext()); }

void CTableView::TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task) {
    if (auto* context = dynamic_cast<CTableFillContext*>(task.Get())) TakeTableData(context->Output());
}

void CTableView::AddReloadJob(ReloadJobMap& jobs) { jobs[m_state.Window()] = m_state.MakeViewPass(); }

void CTableView::TakeReloadOutput(const AUTO::CSmartPtr<CReloadJob>& job) {
    if (auto* pass = dynamic_cast<CTableViewPass*>(job.Get())) TakeViewData(pass->ViewData());
}

void CTableView::ApplyPendingSelection() {
    const int first = m_state.ApplyPendingSelection();
    if (first >= 0) {
        const int page = std::max(1, RowsPerPage());
        // Rows already on screen are marked where they are; otherwise the first becomes the top row.
        if (first < m_state.FirstRow() || first >= m_state.FirstRow() + page) ScrollToRow(first);
    }
    UpdateStatusLine();
    update();
}

void CTableView::RequestPass() {
    if (m_requestPass) m_requestPass(*this);
}

void CTableView::RequestRefill() {
    if (m_requestRefill)
        m_requestRefill(*this);
    else
        RequestPass();
}

// ---- marks and the status line ------------------------------------------------------------------

TableRows CTableView::MarkedRows() const { return MarkedOf(m_state.ViewData()->visibleRows); }

void CTableView::UpdateStatusLine() {
    m_state.UpdateStatusLine(m_descriptions);
    update(StatusBarRect());
}

void CTableView::SelectRow(int row) {
    m_state.ClearMarks();
    const int n = int(m_state.Rows().size());
    if (row >= 0 && row < n) {
        m_state.SetMark(row, true);
        m_currentRow = row;
        if (row < m_state.FirstRow() || row >= m_state.FirstRow() + RowsPerPage()) ScrollToRow(row);
        UpdateStatusLine();
    }
    update();
}

void CTableView::SelectAll() {
    for (int i = 0; i < int(m_state.Rows().size()); ++i) m_state.SetMark(i, true);
    UpdateStatusLine();
    update();
}

void CTableView::MarkRange(int anchor, int end, bool mark) {
    if (anchor < 0 || end < 0) return;
    const int n = int(m_state.Rows().size());
    for (int i = std::min(anchor, end); i <= std::max(anchor, end) && i < n; ++i) m_state.SetMark(i, mark);
}

void CTableView::SetStatusBarShown(bool shown) {
    if (shown == m_statusBar) return;
    m_statusBar = shown;
    UpdateLayout();
    update();
}

// ---- saved state --------------------------------------------------------------------------------

void CTableView::SaveState() {
    S_WINDOWCONTEXT& context = GetWindowContext(TableId());
    const S_TABLEVIEWDATA& v = *m_state.ViewData();
    context.values[QStringLiteral("FirstSort")] = v.firstSortColumn;
    context.values[QStringLiteral("SecondSort")] = v.secondSortColumn;
    context.values[QStringLiteral("FirstMode")] = v.firstSortMode;
    context.values[QStringLiteral("SecondMode")] = v.secondSortMode;
    context.texts[QStringLiteral("FiltersName")] = v.namedFilterName;
    context.texts[QStringLiteral("Filter")] = QString::fromStdU16String(v.namedFilter.m_text);
    context.texts[QStringLiteral("ManualFilter")] = QString::fromStdU16String(v.manualFilter.m_text);
    context.values[QStringLiteral("FilterEnabled")] = v.namedFilter.m_compiled == 1 ? 1 : 0;
    context.values[QStringLiteral("ManualFilterEnabled")] =
        v.manualFilter.m_compiled == 1 && !v.manualFilter.m_text.empty() ? 1 : 0;
    context.SetStatusLines({&m_state.StatusLine()});
    SaveModeState(context);
    context.values[QStringLiteral("Statusbar")] = m_statusBar ? 1 : 0;
}

void CTableView::RestoreState() {
    S_WINDOWCONTEXT& context = GetWindowContext(TableId());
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
    if (value("ManualFilterEnabled", n) && n != 0 && text("ManualFilter"))
        v.manualFilter.SetExpression(text("ManualFilter")->toStdU16String(), TableId(), true);
    else
        v.manualFilter.m_compiled = 0;
    n = 0;
    if (value("FilterEnabled", n) && n != 0 && text("Filter"))
        v.namedFilter.SetExpression(text("Filter")->toStdU16String(), TableId(), true);
    else
        v.namedFilter.m_compiled = 0;
    ReadFilterHotKeys();
    context.GetStatusLines({&m_state.StatusLine()});
    RestoreModeState(context);
    BindStatusLineExpressions(m_state.StatusLine(), TableId());
    if (value("Statusbar", n)) SetStatusBarShown(n != 0);
    if (hasFocus()) RegisterFilterHotKeys(true);
    emit TitleSuffixChanged(TitleSuffix());
    RequestRefill();
    update();
}

void CTableView::ReadFilterHotKeys() {
    m_filterHotKeys.clear();
    CObjectLock lock(&g_TableFilters);
    auto it = g_TableFilters.Value().find(TableId());
    if (it != g_TableFilters.Value().end())
        for (const auto& [name, filter] : it->second)
            if (filter.m_userValue != 0) m_filterHotKeys[filter.m_userValue] = name;
}

void CTableView::FiltersChanged() {
    ReadFilterHotKeys();
    if (hasFocus()) RegisterFilterHotKeys(true);
    // The chosen filter may have a new expression, or be gone.
    const QString chosen = m_state.ViewData()->namedFilterName;
    if (!chosen.isEmpty()) SetNamedFilter(chosen);
    if (auto* panel = qobject_cast<CTableModeDlg*>(m_sideWindow.Window())) panel->FillNamedFilters();
}

void CTableView::BroadcastFiltersChanged(int32_t tableId) {
    for (CTableView* v : ViewsOfTable(tableId)) v->FiltersChanged();
}

void CTableView::BroadcastRestoreState(int32_t tableId) {
    for (CTableView* v : ViewsOfTable(tableId)) v->RestoreState();
}

// ---- filters ------------------------------------------------------------------------------------

void CTableView::SetNamedFilter(const QString& name) {
    m_state.SetNamedFilter(name);
    S_WINDOWCONTEXT& context = GetWindowContext(TableId());
    const S_TABLEVIEWDATA& v = *m_state.ViewData();
    context.texts[QStringLiteral("FiltersName")] = v.namedFilterName;
    context.values[QStringLiteral("FilterEnabled")] = name.isEmpty() ? 0 : 1;
    if (!name.isEmpty()) context.texts[QStringLiteral("Filter")] = QString::fromStdU16String(v.namedFilter.m_text);
    RequestPass();
    emit TitleSuffixChanged(TitleSuffix());
    update();
}

void CTableView::SetManualFilter(const QString& text) {
    m_state.SetManualFilter(text.toStdU16String());
    S_WINDOWCONTEXT& context = GetWindowContext(TableId());
    context.values[QStringLiteral("ManualFilterEnabled")] = text.isEmpty() ? 0 : 1;
    if (!text.isEmpty()) context.texts[QStringLiteral("ManualFilter")] = text;
    RequestPass();
    update();
}

void CTableView::RegisterFilterHotKeys(bool focused) {
    UnregisterGlobalHotKeys(kFilterHotKeyOwner);
    if (!focused) return;
    for (const auto& [value, name] : m_filterHotKeys) {
        const uint32_t flags = uint32_t(value) >> 16;
        uint32_t mods = 0;
        if (flags & HOTKEYF_SHIFT) mods |= MOD_SHIFT;
        if (flags & HOTKEYF_CONTROL) mods |= MOD_CONTROL;
        if (flags & HOTKEYF_ALT) mods |= MOD_ALT;
        if (flags & HOTKEYF_EXT) mods |= MOD_WIN;
        RegisterGlobalHotKey(this, kFilterHotKeyOwner, mods, uint32_t(value) & 0xFFFF);
    }
}

void CTableView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    RegisterFilterHotKeys(true);
}

void CTableView::focusOutEvent(QFocusEvent* event) {
    EndMouseOperation();
    RegisterFilterHotKeys(false);
    QWidget::focusOutEvent(event);
}

bool CTableView::event(QEvent* event) {
    if (event->type() == CHotKeyEvent::EventType()) {
        auto* key = static_cast<CHotKeyEvent*>(event);
        if (HotKeyOwner(key->Id()) == kFilterHotKeyOwner) {
            auto it = m_filterHotKeys.find(key->HotKeyValue());
            if (it != m_filterHotKeys.end())
                SetNamedFilter(it->second == m_state.ViewData()->namedFilterName ? QString() : it->second);
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- sorting ------------------------------------------------------------------------------------

void CTableView::SortChanged() {
    SaveState();
    // The keys are copied first: a view pass asked for below may replace this view's data.
    const S_TABLEVIEWDATA keys = m_state.ViewData()->CopySettings();
    for (CTableView* view : ViewsOfTable(TableId())) {
        if (view != this)
            view->m_state.AdoptSort(keys.firstSortColumn, keys.firstSortMode, keys.secondSortColumn,
                                    keys.secondSortMode);
        view->RequestPass();
        view->update();
    }
}

// ---- column commands ----------------------------------------------------------------------------

bool CTableView::WriteColumns(const std::function<bool(CTableHeader&)>& edit, bool flag) {
    bool changed = false;
    {
        CObjectLock lock(&g_TableHeaders);
        CTableHeader& header = g_TableHeaders.Value()[TableId()];
        changed = edit(header);
    }
    if (changed) BroadcastColumnChange(TableId(), flag);
    return changed;
}

void CTableView::BroadcastColumnChange(int32_t tableId, bool flag) {
    for (CTableView* v : ViewsOfTable(tableId)) v->ColumnsChanged(flag);
}

void CTableView::ColumnsChanged(bool flag) {
    if (flag) ResetColumnWidths();
    UpdateLayout();
    update();
}

void CTableView::HideColumn(int position) {
    WriteColumns(
        [&](CTableHeader& h) {
            if (position < 0 || size_t(position) >= h.m_columns.size() || h.m_columns[size_t(position)].m_hidden)
                return false;
            h.m_columns[size_t(position)].m_hidden = 1;
            return true;
        },
        false);
}

void CTableView::ShowAllColumns() {
    WriteColumns(
        [](CTableHeader& h) {
            bool any = false;
            for (auto& c : h.m_columns) {
                any = any || c.m_hidden;
                c.m_hidden = 0;
            }
            return any;
        },
        false);
}

void CTableView::RestoreColumnOrder() {
    WriteColumns([](CTableHeader& h) { return h.RestoreOrder(); }, false);
}

void CTableView::ToggleColumn(int position) {
    WriteColumns(
        [&](CTableHeader& h) {
            if (position < 0 || size_t(position) >= h.m_columns.size()) return false;
            auto& c = h.m_columns[size_t(position)];
            c.m_hidden = c.m_hidden ? 0 : 1;
            return true;
        },
        false);
}

void CTableView::SetColumnAlignment(int position, int alignment) {
    WriteColumns(
        [&](CTableHeader& h) {
            if (position < 0 || size_t(position) >= h.m_columns.size()) return false;
            auto& c = h.m_columns[size_t(position)];
            if (c.m_alignment == 3 || c.m_alignment == alignment) return false;
            c.m_alignment = alignment;
            return true;
        },
        false);
}

void CTableView::SetColumnAggregate(int position, int kind) {
    const bool changed = WriteColumns(
        [&](CTableHeader& h) {
            if (position < 0 || size_t(position) >= h.m_columns.size()) return false;
            auto& c = h.m_columns[size_t(position)];
            c.m_displayOption = c.m_displayOption == kind ? AG_NONE : kind;
            return true;
        },
        false);
    // The totals rows are recomputed by a view pass of every view of the table.
    if (changed)
        for (CTableView* v : ViewsOfTable(TableId())) v->RequestPass();
}

void CTableView::MoveColumn(int position, int dropPosition) { MoveColumnBlock(position, position, dropPosition); }

void CTableView::MoveColumnBlock(int first, int last, int dropPosition) {
    // Onto its own place (or just after it) nothing moves.
    if (dropPosition >= first && dropPosition <= last + 1) return;
    // Every view of the table keeps its own widths with the moved columns, before
    // the views hear of the move (else a view would show a column in another's width).
    const bool moved = WriteColumns(
        [&](CTableHeader& h) {
            const int n = int(h.m_columns.size());
            if (first < 0 || last < first || last >= n || dropPosition < 0 || dropPosition > n) return false;
            h.MoveColumns(first, last, dropPosition);
            const int at = dropPosition > last ? dropPosition - (last - first + 1) : dropPosition;
            for (CTableView* view : ViewsOfTable(TableId())) {
                std::vector<int>& widths = view->m_widths;
                if (size_t(last) >= widths.size()) continue;
                const std::vector<int> block(widths.begin() + first, widths.begin() + last + 1);
                widths.erase(widths.begin() + first, widths.begin() + last + 1);
                widths.insert(widths.begin() + at, block.begin(), block.end());
            }
            return true;
        },
        true);
    if (moved) update();
}

void CTableView::RenameColumns(bool groups, int position) {
    const CTableHeader header = CopyTableHeader(TableId());
    QString start;
    if (position >= 0 && size_t(position) < header.m_columns.size()) {
        const auto& c = header.m_columns[size_t(position)];
        start = groups
                    ? (header.m_groupTexts.count(c.m_groupTextId) ? header.m_groupTexts.at(c.m_groupTextId) : QString())
                    : c.m_name;
    }
    CRenameTableHeader dialog(header, start, groups ? 1 : 0, this);
    if (dialog.exec() != QDialog::Accepted) return;
    {
        CObjectLock lock(&g_TableHeaders);
        g_TableHeaders.Value()[TableId()].m_substitutions = dialog.Columns().m_substitutions;
    }
    BroadcastRestoreState(TableId());
    BroadcastColumnChange(TableId(), false);
}

void CTableView::EditColumnColors() {
    CTableColumnsColor dialog(TableId(), ColorToRef(TableColor(COLOR_TABLE_FOREGROUND)),
                              ColorToRef(TableColor(COLOR_TABLE_ODD)), this);
    if (dialog.exec() == QDialog::Accepted) RequestRefill();
}

void CTableView::EditCustomColumns() {
    CTableCustom dialog(TableId(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    SaveState();
    BroadcastRestoreState(TableId());
    BroadcastColumnChange(TableId(), true);
}

// ---- hit tests ----------------------------------------------------------------------------------

int CTableView::HitTestRows(const QPoint& p, int& row, int& cellIndex) const {
    row = -1;
    cellIndex = -1;
    const QRect rows = RowsRect();
    if (m_rowHeight <= 0) return 0;
    const CTableHeader header = CopyTableHeader(TableId());
    int x = p.x() - kMarginWidth + m_hOffset;
    if (x < 0) return 0;
    int alignment = 0;
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        if (header.m_columns[i].m_hidden) continue;
        x -= WidthAt(header, int(i));
        if (x < 0) {
            cellIndex = header.m_columns[i].m_cellIndex;
            alignment = header.m_columns[i].m_alignment;
            break;
        }
    }
    if (cellIndex < 0) return 0;
    const int y = p.y() - rows.top();
    const int index = (y < 0 ? -1 - (-y - 1) / m_rowHeight : y / m_rowHeight) + m_state.FirstRow();
    row = index;
    const int n = int(m_state.Rows().size());
    if (index >= 0 && index < n) return alignment == 3 ? 3 : 2;
    if (index == n) return 1;
    return 0;
}

int CTableView::HitTestHeader(const QPoint& p, int& position) const {
    position = -1;
    if (p.y() < 0 || p.y() >= HeaderHeight()) return 0;
    if (p.x() < kMarginWidth) return p.x() >= 0 ? 4 : 0;
    const CTableHeader header = CopyTableHeader(TableId());
    int x = p.x() - kMarginWidth + m_hOffset;
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        const auto& c = header.m_columns[i];
        if (c.m_hidden) continue;
        const int w = WidthAt(header, int(i));
        if (x - w < 3) {
            position = int(i);
            if (m_groupingRow && p.y() < m_groupRowHeight && !GroupTextOf(header, c.m_groupTextId).isEmpty()) return 2;
            return std::abs(x - w) < 4 ? 5 : 1;
        }
        x -= w;
    }
    return 3;
}

QRect CTableView::CaptionRect(int position) const {
    const CTableHeader header = CopyTableHeader(TableId());
    if (position < 0 || size_t(position) >= header.m_columns.size() || header.m_columns[size_t(position)].m_hidden)
        return {};
    int x = kMarginWidth - m_hOffset;
    for (int i = 0; i < position; ++i)
        if (!header.m_columns[size_t(i)].m_hidden) x += WidthAt(header, i);
    const int top = m_groupingRow ? m_groupRowHeight : 0;
    return QRect(x, top, WidthAt(header, position), m_captionHeight);
}

int CTableView::ColumnAt(int x) const {
    int position = -1;
    const int hit = HitTestHeader(QPoint(x, HeaderHeight() - 1), position);
    if ((hit != 1 && hit != 5) || position < 0) return -1;
    return CopyTableHeader(TableId()).m_columns[size_t(position)].m_cellIndex;
}

int CTableView::DropPosition(int px) const {
    const CTableHeader header = CopyTableHeader(TableId());
    int x = px + m_hOffset - kMarginWidth;
    if (x < 0) return 0;
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        if (header.m_columns[i].m_hidden) continue;
        const int w = WidthAt(header, int(i));
        if (w > x) return int(i) + (x > w / 2 ? 1 : 0);
        x -= w;
    }
    return int(header.m_columns.size());
}

// ---- mouse --------------------------------------------------------------------------------------

void CTableView::EndMouseOperation() {
    // A row drag is ended by its own drag loop.
    if (m_mouseMode == MM_DRAG_ROWS) return;
    if (m_mouseMode == MM_MARK_AUTOSCROLL) m_scrollTimer->stop();
    if (m_mouseMode == MM_DRAG_COLUMN || m_mouseMode == MM_DRAG_GROUP) update();
    m_mouseMode = MM_IDLE;
    unsetCursor();
}

void CTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_sideWindow.Close();
    if (m_mouseMode != MM_IDLE) return;
    const QPoint p = event->position().toPoint();
    m_lastPointer = p;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (RowsRect().contains(p)) {
        int row = -1, cell = -1;
        const int hit = HitTestRows(p, row, cell);
        m_clickedCell = cell;
        if (hit == 2) {
            const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
            // A press on a marked row of a view whose rows can be dragged may start a row drag.
            if (!shift && !ctrl && m_state.Rows()[size_t(row)]->m_selected && CanDragRows()) {
                m_pressPoint = p;
                m_mouseMode = MM_ROW_PRESSED;
                m_currentRow = row;
                update();
                return;
            }
            if (!shift && !ctrl) {
                m_state.ClearMarks();
                m_mouseMode = MM_MARK_RANGE;
            }
            const auto& rows = m_state.Rows();
            m_state.SetMark(row, !rows[size_t(row)]->m_selected);
            if (!shift || m_anchorRow < 0) {
                m_anchorRow = m_endRow = row;
            } else {
                MarkRange(m_anchorRow, m_endRow, false);
                m_endRow = row;
                MarkRange(m_anchorRow, row, true);
            }
            m_currentRow = row;
            UpdateStatusLine();
            update();
        } else if (hit == 3) {
            const auto& rows = m_state.Rows();
            CTableItem& clicked = *rows[size_t(row)];
            if (clicked.m_selected) {
                const bool set = size_t(cell) < clicked.m_cells.size() && clicked.m_cells[size_t(cell)].m_int != 0;
                for (const TableRow& r : MarkedRows()) {
                    r->GetCell(cell).SetInt(set ? 1 : 0);
                    OnCheckCellClick(*r, cell);
                }
            } else {
                OnCheckCellClick(clicked, cell);
            }
            // The rows' cells may have changed in place: copies a filter made of them are stale.
            if (const TableDataPtr& data = m_state.TableData()) data->compact.columns->Drop();
            update();
        } else {
            QApplication::beep();
        }
        return;
    }
    int position = -1;
    switch (HitTestHeader(p, position)) {
        case 1:
            m_pressPoint = p;
            m_clickedColumn = position;
            m_mouseMode = MM_CAPTION_PRESSED;
            break;
        case 2: {
            // The group: the run of adjacent columns (hidden ones included) of the hit column's group.
            const CTableHeader header = CopyTableHeader(TableId());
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
            QTimer::singleShot(0, this, [this] { ShowModeDialog(); });
            break;
        case 5:
            m_pressPoint = p;
            m_clickedColumn = position;
            m_pressWidth = WidthAt(CopyTableHeader(TableId()), position);
            m_mouseMode = MM_RESIZE_COLUMN;
            break;
        default:
            break;
    }
}

void CTableView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    m_lastPointer = p;
    const QRect rows = RowsRect();
    switch (m_mouseMode) {
        case MM_CAPTION_PRESSED:
        case MM_GROUP_PRESSED:
            if (std::abs(p.x() - m_pressPoint.x()) >= 3) {
                const bool group = m_mouseMode == MM_GROUP_PRESSED;
                if (!group) m_lastGroupColumn = m_clickedColumn;
                m_mouseMode = group ? MM_DRAG_GROUP : MM_DRAG_COLUMN;
                m_dropPosition = DropPosition(p.x());
                // The image starts over the dragged captions and then follows the pointer.
                const CTableHeader header = CopyTableHeader(TableId());
                m_dragImageX = -m_hOffset;
                for (int i = 0; i < m_clickedColumn && size_t(i) < header.m_columns.size(); ++i)
                    if (!header.m_columns[size_t(i)].m_hidden) m_dragImageX += WidthAt(header, i);
                m_dragImageX += p.x() - m_pressPoint.x();
                update();
            }
            break;
        case MM_DRAG_COLUMN:
        case MM_DRAG_GROUP:
            m_dropPosition = DropPosition(p.x());
            m_dragImageX += p.x() - m_pressPoint.x();
            m_pressPoint = p;
            update();
            break;
        case MM_ROW_PRESSED:
            if (std::abs(p.x() - m_pressPoint.x()) >= 3 || std::abs(p.y() - m_pressPoint.y()) >= 3) StartRowDrag();
            break;
        case MM_RESIZE_COLUMN: {
            const int w = std::max(3, m_pressWidth + p.x() - m_pressPoint.x());
            if (m_clickedColumn >= 0 && size_t(m_clickedColumn) < m_widths.size() &&
                m_widths[size_t(m_clickedColumn)] != w) {
                m_widths[size_t(m_clickedColumn)] = w;
                {
                    // With automatic widths a column that is not fixed keeps no stored width.
                    CObjectLock lock(&g_TableHeaders);
                    auto& h = g_TableHeaders.Value()[TableId()];
                    if (size_t(m_clickedColumn) < h.m_columns.size()) {
                        auto& c = h.m_columns[size_t(m_clickedColumn)];
                        if (c.m_keepWidth || !Options().autoWidths) c.m_width = w;
                    }
                }
                UpdateLayout();
                update();
            }
            break;
        }
        case MM_MARK_AUTOSCROLL:
            if (!(p.y() >= rows.top() && p.y() <= rows.bottom())) break;
            m_scrollTimer->stop();
            m_mouseMode = MM_MARK_RANGE;
            [[fallthrough]];
        case MM_MARK_RANGE: {
            if (p.y() < rows.top() || p.y() > rows.bottom()) {
                m_mouseMode = MM_MARK_AUTOSCROLL;
                m_scrollTimer->start();
                break;
            }
            int row = -1, cell = -1;
            if (HitTestRows(p, row, cell) == 2 && row != m_endRow) {
                MarkRange(m_anchorRow, m_endRow, false);
                m_endRow = row;
                MarkRange(m_anchorRow, m_endRow, true);
                UpdateStatusLine();
                update();
            }
            break;
        }
        default: {
            int position = -1;
            const int hit = rows.contains(p) ? 0 : HitTestHeader(p, position);
            if (hit == 5)
                setCursor(Qt::SplitHCursor);
            else if (hit == 4)
                setCursor(Qt::PointingHandCursor);
            else
                unsetCursor();
            // A caption shows its whole text, a summed column of marked rows the aggregate.
            QString tip;
            if (hit == 1) {
                const CTableHeader header = CopyTableHeader(TableId());
                tip = CaptionOf(header, header.m_columns[size_t(position)]);
            } else if (rows.contains(p)) {
                int row = -1, cell = -1;
                if (HitTestRows(p, row, cell) == 2 && m_state.Rows()[size_t(row)]->m_selected) {
                    const CTableHeader header = CopyTableHeader(TableId());
                    const auto& summary = m_state.ViewData()->markedSummaryRow;
                    if (header.FindColumnByCellIndex(cell).m_displayOption != AG_NONE &&
                        size_t(cell) < summary.m_cells.size())
                        tip = CellQText(summary.m_cells[size_t(cell)]);
                }
            }
            setToolTip(tip);
        }
    }
}

void CTableView::AutoScrollStep() {
    if (m_mouseMode != MM_MARK_AUTOSCROLL || m_rowHeight <= 0) return;
    const QRect rows = RowsRect();
    const QPoint p = m_lastPointer;
    const int n = int(m_state.Rows().size());
    if (n == 0) return;
    const int y = p.y() - rows.top();
    const int under = (y < 0 ? -1 - (-y - 1) / m_rowHeight : y / m_rowHeight) + m_state.FirstRow();
    MarkRange(m_anchorRow, m_endRow, false);
    if (p.y() > rows.bottom())
        m_endRow = under < n ? under : n - 1;
    else if (p.y() < rows.top())
        m_endRow = std::max(0, under);
    else
        m_endRow = std::clamp(under, 0, n - 1);
    MarkRange(m_anchorRow, m_endRow, true);
    UpdateStatusLine();
    if (p.y() < rows.top())
        ScrollToRow(m_state.FirstRow() - 1);
    else if (p.y() > rows.bottom())
        ScrollToRow(m_state.FirstRow() + 1);
    update();
}

void CTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    switch (m_mouseMode) {
        case MM_DRAG_COLUMN:
            MoveColumn(m_clickedColumn, m_dropPosition);
            break;
        case MM_DRAG_GROUP:
            MoveColumnBlock(m_clickedColumn, m_lastGroupColumn, m_dropPosition);
            break;
        case MM_ROW_PRESSED: {
            // The press did not become a drag: the row under the pointer is the only marked row.
            int row = -1, cell = -1;
            if (HitTestRows(event->position().toPoint(), row, cell) == 2) {
                bool changed = false;
                for (int i = 0; i < int(m_state.Rows().size()); ++i) {
                    const bool mark = i == row;
                    if (bool(m_state.Rows()[size_t(i)]->m_selected) != mark) {
                        m_state.SetMark(i, mark);
                        changed = true;
                    }
                }
                if (changed) UpdateStatusLine();
            }
            break;
        }
        case MM_MARK_RANGE:
        case MM_MARK_AUTOSCROLL:
            // A or X held: the marked values of the clicked column go into a manual list.
            if (m_keyA != m_keyX) AddMarkedToManualList(m_keyX);
            break;
        default:
            break;
    }
    EndMouseOperation();
    update();
}

void CTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (RowsRect().contains(p)) {
        int row = -1, cell = -1;
        const int hit = HitTestRows(p, row, cell);
        const TableRows marked = MarkedRows();
        if (hit == 2)
            OnActivateCell(CopyTableHeader(TableId()).FindColumnByCellIndex(cell).m_nameId, marked,
                           m_state.ViewData()->key);
        else
            OnActivateRows(marked, m_state.ViewData()->key);
        return;
    }
    if (m_mouseMode != MM_IDLE && m_mouseMode != MM_CAPTION_PRESSED) return;
    EndMouseOperation();
    int position = -1;
    if (HitTestHeader(p, position) != 1 || position < 0) {
        QApplication::beep();
        return;
    }
    const int cell = CopyTableHeader(TableId()).m_columns[size_t(position)].m_cellIndex;
    if (m_state.SortByColumn(cell, event->modifiers() & Qt::ShiftModifier)) SortChanged();
}

void CTableView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    ScrollToRow(m_state.FirstRow() + (delta > 0 ? -3 : 3));
    event->accept();
}

// ---- keyboard -----------------------------------------------------------------------------------

void CTableView::keyPressEvent(QKeyEvent* event) {
    const int n = int(m_state.Rows().size());
    const int first = m_state.FirstRow();
    const int bound = first + RowsPerPage();
    switch (event->key()) {
        case Qt::Key_A:
            m_keyA = true;
            return;
        case Qt::Key_X:
            m_keyX = true;
            return;
        case Qt::Key_Backspace:
            m_state.ClearManualLists();
            RequestPass();
            update();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_currentRow >= first && m_currentRow < bound && m_currentRow < n)
                OnActivateRows(MarkedRows(), m_state.ViewData()->key);
            else
                QApplication::beep();
            return;
        case Qt::Key_Space:
            if (m_currentRow >= first && m_currentRow < bound && m_currentRow < n) {
                m_state.SetMark(m_currentRow, !m_state.Rows()[size_t(m_currentRow)]->m_selected);
                update();
            }
            return;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (n == 0) return;
            if (event->key() == Qt::Key_Up) {
                if (m_currentRow < 0 || m_currentRow >= bound)
                    m_currentRow = std::min(bound - 1, n - 1);
                else if (m_currentRow < first)
                    m_currentRow = first;
                else
                    m_currentRow = std::max(0, m_currentRow - 1);
                if (m_currentRow < m_state.FirstRow()) ScrollToRow(m_currentRow);
            } else {
                if (m_currentRow < first)
                    m_currentRow = first;
                else
                    m_currentRow = std::min(m_currentRow + 1, n - 1);
                if (m_currentRow >= bound) ScrollToRow(m_currentRow + 1 - RowsPerPage());
            }
            if ((event->modifiers() & Qt::ShiftModifier) && m_currentRow >= 0 && m_currentRow < n)
                m_state.SetMark(m_currentRow, true);
            update();
            return;
        }
        case Qt::Key_Escape:
            emit CloseRequested();
            return;
        default:
            if (event->matches(QKeySequence::SelectAll)) {
                SelectAll();
                return;
            }
            QWidget::keyPressEvent(event);
    }
}

void CTableView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_A) m_keyA = false;
    if (event->key() == Qt::Key_X) m_keyX = false;
    QWidget::keyReleaseEvent(event);
}

// ---- menus --------------------------------------------------------------------------------------

void CTableView::contextMenuEvent(QContextMenuEvent* event) {
    m_sideWindow.Close();
    const QPoint p = event->pos();
    if (RowsRect().contains(p)) {
        int row = -1, cell = -1;
        const int hit = HitTestRows(p, row, cell);
        m_clickedCell = cell;
        if (hit == 2 || hit == 3) {
            if (!m_state.Rows()[size_t(row)]->m_selected) {
                m_state.ClearMarks();
                m_state.SetMark(row, true);
                UpdateStatusLine();
            }
        } else {
            m_state.ClearMarks();
            UpdateStatusLine();
        }
        update();
        OnRowsContextMenu(MarkedRows(), m_state.ViewData()->key, event->globalPos());
        return;
    }
    int position = -1;
    const int hit = HitTestHeader(p, position);
    if (hit != 0) {
        ShowHeaderMenu(hit, position, event->globalPos());
        return;
    }
    if (StatusBarRect().contains(p)) {
        QMenu menu(this);
        QAction* toggle = menu.addAction(LoadResString(kStrStatusBar));
        toggle->setCheckable(true);
        toggle->setChecked(m_statusBar);
        QAction* hide = menu.addAction(LoadResString(kStrHideStatusBar));
        menu.addAction(LoadResString(kStrEditStatusLine), this, [this] { EditStatusLine(); });
        QAction* chosen = menu.exec(event->globalPos());
        if (chosen == toggle || chosen == hide) {
            SetStatusBarShown(chosen == toggle ? !m_statusBar : false);
            SaveState();
            BroadcastRestoreState(TableId());
        }
        return;
    }
    QApplication::beep();
}

void CTableView::ShowHeaderMenu(int hit, int position, const QPoint& globalPos) {
    const CTableHeader header = CopyTableHeader(TableId());
    QMenu menu(this);
    QMenu* list = new QMenu(LoadResString(STRID::TableColumnList), &menu);
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        QAction* a = list->addAction(CaptionOf(header, header.m_columns[i]), this, [this, i] { ToggleColumn(int(i)); });
        a->setCheckable(true);
        a->setChecked(!header.m_columns[i].m_hidden);
    }
    if (hit == 4) {
        QAction* bar = menu.addAction(LoadResString(kStrStatusBar), this, [this] {
            SetStatusBarShown(!m_statusBar);
            SaveState();
            BroadcastRestoreState(TableId());
        });
        bar->setCheckable(true);
        bar->setChecked(m_statusBar);
        menu.addAction(LoadResString(STRID::TableModeDialog), this, [this] { ShowModeDialog(); });
    } else if (hit == 3) {
        menu.addActions(list->actions());
    } else if (hit == 2) {
        menu.addAction(LoadResString(kStrRenameGroup), this, [this, position] { RenameColumns(true, position); });
    } else if (hit == 1 || hit == 5) {
        const auto& c = header.m_columns[size_t(position)];
        menu.addAction(LoadResString(kStrHideColumn), this, [this, position] { HideColumn(position); });
        menu.addAction(LoadResString(kStrShowAllColumns), this, [this] { ShowAllColumns(); });
        menu.addAction(LoadResString(kStrRestoreOrder), this, [this] { RestoreColumnOrder(); });
        menu.addMenu(list);
        menu.addSeparator();
        const int alignIds[] = {kStrAlignLeft, kStrAlignRight, kStrAlignCentre};
        for (int a = 0; a < 3; ++a) {
            QAction* act = menu.addAction(LoadResString(alignIds[a]), this,
                                          [this, position, a] { SetColumnAlignment(position, a); });
            act->setCheckable(true);
            act->setChecked(c.m_alignment == a);
            act->setEnabled(c.m_alignment != 3);
        }
        menu.addSeparator();
        const int kinds[] = {AG_SUM, AG_MIN, AG_MAX, AG_AVERAGE, AG_COUNT};
        const int kindIds[] = {kStrSum, kStrMinimum, kStrMaximum, kStrAverage, kStrCount};
        for (int k = 0; k < 5; ++k) {
            QAction* act = menu.addAction(LoadResString(kindIds[k]), this,
                                          [this, position, kind = kinds[k]] { SetColumnAggregate(position, kind); });
            act->setCheckable(true);
            act->setChecked(c.m_displayOption == kinds[k]);
        }
        menu.addSeparator();
        menu.addAction(LoadResString(kStrRenameColumn), this, [this, position] { RenameColumns(false, position); });
        menu.addAction(LoadResString(kStrRenameGroup), this, [this, position] { RenameColumns(true, position); });
        menu.addAction(LoadResString(kStrColumnColors), this, [this] { EditColumnColors(); });
        menu.addAction(LoadResString(kStrCustomColumns), this, [this] { EditCustomColumns(); });
    }
    menu.exec(globalPos);
}

void CTableView::EditStatusLine() {
    CStatusEditor editor(m_state.StatusLine(), TableId(), ColorToRef(palette().color(QPalette::ButtonText)),
                         ColorToRef(palette().color(QPalette::Base)), this);
    if (editor.exec() != QDialog::Accepted) return;
    m_state.StatusLine() = editor.line;
    BindStatusLineExpressions(m_state.StatusLine(), TableId());
    m_statusBar = true;
    SaveState();
    BroadcastRestoreState(TableId());
}

void CTableView::AppendManualFilterCommands(QMenu& menu) {
    menu.addSeparator();
    menu.addAction(LoadResString(STRID::TableAddToFirstList), this, [this] { AddMarkedToManualList(false); });
    menu.addAction(LoadResString(STRID::TableAddToSecondList), this, [this] { AddMarkedToManualList(true); });
    menu.addAction(LoadResString(STRID::TableClearLists), this, [this] {
        m_state.ClearManualLists();
        RequestPass();
        update();
    });
}

void CTableView::AddMarkedToManualList(bool second) {
    if (!m_state.AddToManualList(second, m_clickedCell)) return;
    m_clickedCell = -1;
    RequestPass();
    update();
}

// ---- the mode dialog ----------------------------------------------------------------------------

QWidget* CTableView::CreateModeDialog() { return new CTableModeDlg(this); }

void CTableView::ShowModeDialog() {
    QWidget* dialog = CreateModeDialog();
    if (!dialog) return;
    dialog->adjustSize();
    const QRect client = RowsRect();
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
    if (!target || target == this || isAncestorOf(target)) return DROP_NONE;
    if (auto* container = qobject_cast<CViewTablesContainer*>(target)) {
        // Posted: the container switches to the tab under the rows after this step of the drag.
        const QPoint at = container->mapFromGlobal(globalPos);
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
    for (CTableView* view : root->findChildren<CTableView*>()) view->OnModeChanged(tableId, copy);
}

// ---- dragging rows out --------------------------------------------------------------------------

S_MARKEDROWS CTableView::DragRecord() const {
    std::lock_guard<std::mutex> lock(m_dragLock);
    return m_dragRecord;
}

void CTableView::StartRowDrag() {
    m_mouseMode = MM_DRAG_ROWS;
    S_MARKEDROWS record;
    record.key = m_state.TableData()->key;
    for (int i = 0; i < int(m_state.Rows().size()); ++i) {
        const TableRow& r = m_state.Rows()[size_t(i)];
        if (!r->m_selected) continue;
        record.rows.push_back(S_NAMEDLINK{S_STORAGELINK(r->page, r->slot), r->m_appendix});
        m_state.SetMark(i, false);
    }
    m_currentRow = -1;
    UpdateStatusLine();
    update();
    {
        std::lock_guard<std::mutex> lock(m_dragLock);
        m_dragRecord = record;
    }
    m_lastDropAnswer = DROP_NONE;
    m_droppedAtOnce = false;
    QPointer<CTableView> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(new CMarkedRowsMime(record, this));
    const Qt::DropAction action = ExecRowDrag(drag);
    drag->deleteLater();
    if (!self) return;
    m_mouseMode = MM_IDLE;
    unsetCursor();
    // A window of the program that refused the rows at the release: a beep, nothing else.
    if (!m_droppedAtOnce && action == Qt::IgnoreAction && m_lastDropAnswer != DROP_NONE) QApplication::beep();
}

void CTableView::DropDragRecord(QWidget* target) { DropRows(target, DragRecord()); }

bool CTableView::RouteRowsDrag(QWidget* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const auto* mime = qobject_cast<const CMarkedRowsMime*>(drop->mimeData());
    CTableView* source = mime ? mime->Source() : nullptr;
    if (!source) return false;
    if (source->m_droppedAtOnce) {
        drop->ignore();
        return true;
    }
    const int answer = source->QueryDropTarget(target, target->mapToGlobal(drop->position().toPoint()));
    source->m_lastDropAnswer = answer;
    const bool takes = answer == DROP_ON_RELEASE || answer == DROP_ON_RELEASE_ALT;
    if (type == QEvent::Drop) {
        if (takes) {
            drop->setDropAction(answer == DROP_ON_RELEASE ? Qt::CopyAction : Qt::MoveAction);
            drop->accept();
            source->DropDragRecord(target);
        } else {
            drop->ignore();
        }
        return true;
    }
    if (answer == DROP_AT_ONCE) {
        // The target takes the rows now: the drag ends, and the rows are handed over
        // once the drag's own loop has returned.
        source->m_droppedAtOnce = true;
        drop->ignore();
        QDrag::cancel();
        QPointer<QWidget> to(target);
        QTimer::singleShot(0, source, [source, to] {
            if (to) source->DropDragRecord(to);
        });
        return true;
    }
    if (takes) {
        drop->setDropAction(answer == DROP_ON_RELEASE ? Qt::CopyAction : Qt::MoveAction);
        drop->accept();
    } else if (type == QEvent::DragEnter) {
        // Entered but not taken: the moves keep coming (a container switches tabs under them).
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
    } else {
        drop->ignore();
    }
    return true;
}

void CTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (!RouteRowsDrag(this, event)) event->ignore();
}

void CTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (!RouteRowsDrag(this, event)) event->ignore();
}

void CTableView::dropEvent(QDropEvent* event) {
    if (!RouteRowsDrag(this, event)) event->ignore();
}

// ---- drawing ------------------------------------------------------------------------------------

void CTableView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const CTableHeader header = CopyTableHeader(TableId());
    PaintRows(p, header);
    PaintHeader(p, header);
    PaintStatusBar(p);
}

void CTableView::PaintHeader(QPainter& p, const CTableHeader& header) {
    const QPalette& pal = palette();
    const int hh = HeaderHeight();
    const int captionTop = m_groupingRow ? m_groupRowHeight : 0;
    p.fillRect(QRect(0, 0, width(), hh), pal.color(QPalette::Button));
    const S_TABLEVIEWDATA& v = *m_state.ViewData();
    p.save();
    p.setClipRect(QRect(kMarginWidth, 0, std::max(0, width() - kMarginWidth), hh));
    const QFont captionFont = TableFont(FONT_TABLE_HEADER), groupFont = TableFont(FONT_TABLE_GROUPING);
    struct S_GROUP {
        int32_t id = 0;
        QRect rect;
    } group;
    auto closeGroup = [&] {
        if (group.rect.isEmpty()) return;
        const QString text = GroupTextOf(header, group.id);
        QRect r = group.rect;
        if (r.left() < kMarginWidth) r.setLeft(kMarginWidth);
        if (!text.isEmpty() && !r.isEmpty()) {
            p.setFont(groupFont);
            p.setPen(pal.color(QPalette::ButtonText));
            const QFontMetrics fm(groupFont);
            p.drawText(r, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, r.width() - 4));
            Draw3DFrame(p, r, pal);
        }
        group = S_GROUP();
    };
    int x = kMarginWidth - m_hOffset;
    for (size_t i = 0; i < header.m_columns.size(); ++i) {
        const auto& c = header.m_columns[i];
        if (c.m_hidden) continue;
        const int w = WidthAt(header, int(i));
        if (x >= width()) break;
        const bool grouped = m_groupingRow && !GroupTextOf(header, c.m_groupTextId).isEmpty();
        if (group.id != c.m_groupTextId || !grouped) closeGroup();
        QRect caption(x, 0, w, hh);
        if (grouped) {
            group.id = c.m_groupTextId;
            const QRect band(x, 0, w, m_groupRowHeight);
            group.rect = group.rect.isEmpty() ? band : group.rect.united(band);
            caption = QRect(x, captionTop, w, hh - captionTop);
        }
        if (x + w > kMarginWidth) {
            QRect small = caption.adjusted(2, 2, -2, -2);
            const bool first = c.m_cellIndex == v.firstSortColumn, second = c.m_cellIndex == v.secondSortColumn;
            if (first || second) {
                const int l = small.left(), t = small.top(), b = small.bottom() + 1;
                const bool down = (first ? v.firstSortMode : v.secondSortMode) == 1;
                const QPoint downArrow[] = {{l + 1, b - 7}, {l + 3, b - 7}, {l + 3, t + 2}, {l + 5, t + 2},
                                            {l + 5, b - 7}, {l + 7, b - 7}, {l + 4, b - 2}};
                const QPoint upArrow[] = {{l + 3, b - 2}, {l + 3, t + 7}, {l + 1, t + 7}, {l + 4, t + 2},
                                          {l + 7, t + 7}, {l + 5, t + 7}, {l + 5, b - 2}};
                p.setPen(Qt::black);
                p.setBrush(first ? QColor(255, 0, 0) : QColor(0, 0, 255));
                p.drawPolygon(down ? downArrow : upArrow, 7);
                p.setBrush(Qt::NoBrush);
                small.setLeft(small.left() + 9);
            }
            p.setFont(captionFont);
            p.setPen(pal.color(QPalette::ButtonText));
            const QFontMetrics fm(captionFont);
            p.drawText(small, Qt::AlignCenter, fm.elidedText(CaptionOf(header, c), Qt::ElideRight, small.width()));
            QRect frame = caption;
            if (frame.left() < kMarginWidth) frame.setLeft(kMarginWidth);
            Draw3DFrame(p, frame, pal);
        }
        x += w;
    }
    closeGroup();
    // The dragged captions and the drop marker.
    if ((m_mouseMode == MM_DRAG_COLUMN || m_mouseMode == MM_DRAG_GROUP) && m_dropPosition >= 0) {
        PaintDragImage(p, header);
        int mx = kMarginWidth - m_hOffset;
        for (int i = 0; i < m_dropPosition && size_t(i) < header.m_columns.size(); ++i)
            if (!header.m_columns[size_t(i)].m_hidden) mx += WidthAt(header, i);
        p.fillRect(QRect(mx - 1, 0, 2, hh), pal.color(QPalette::Highlight));
    }
    p.restore();
    // The corner box with the filter indicator.
    const QRect corner(0, 0, kMarginWidth, hh);
    p.fillRect(corner, pal.color(QPalette::Button));
    DrawFilterIndicator(p, 2, (hh - 6) / 2, m_state.GetFilterState() + 1);
    Draw3DFrame(p, corner, pal);
    // The row headers.
    const QRect rows = RowsRect();
    p.fillRect(QRect(0, rows.top(), kMarginWidth, rows.height()), pal.color(QPalette::Button));
    if (m_rowHeight > 0) {
        const int n = int(m_state.Rows().size());
        for (int i = m_state.FirstRow(), y = rows.top(); i < n && y < rows.bottom(); ++i, y += m_rowHeight)
            Draw3DFrame(p, QRect(0, y, kMarginWidth, m_rowHeight), pal);
    }
}

void CTableView::PaintDragImage(QPainter& p, const CTableHeader& header) {
    const int first = m_clickedColumn, last = m_mouseMode == MM_DRAG_GROUP ? m_lastGroupColumn : m_clickedColumn;
    if (first < 0 || last < first || size_t(last) >= header.m_columns.size()) return;
    const int hh = HeaderHeight();
    const bool group = m_mouseMode == MM_DRAG_GROUP;
    const int captionTop = group && m_groupingRow ? m_groupRowHeight : 0;
    int total = 0;
    for (int i = first; i <= last; ++i)
        if (!header.m_columns[size_t(i)].m_hidden) total += WidthAt(header, i);
    const QRect image(kMarginWidth + m_dragImageX, 0, total, hh);
    p.save();
    // Grey multiplied into the header, as an image combined with AND.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(image, QColor(160, 160, 160));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::black);
    if (group) {
        const QRect band(image.left(), 0, total, captionTop);
        p.setFont(TableFont(FONT_TABLE_GROUPING));
        const QString text = GroupTextOf(header, header.m_columns[size_t(first)].m_groupTextId);
        p.drawText(band.adjusted(2, 2, -2, -2), Qt::AlignCenter,
                   QFontMetrics(p.font()).elidedText(text, Qt::ElideRight, std::max(0, total - 4)));
        p.drawLine(band.bottomLeft(), band.bottomRight());
    }
    p.setFont(TableFont(FONT_TABLE_HEADER));
    int x = image.left();
    for (int i = first; i <= last; ++i) {
        const auto& c = header.m_columns[size_t(i)];
        if (c.m_hidden) continue;
        const int w = WidthAt(header, i);
        const QRect r = QRect(x, captionTop, w, hh - captionTop).adjusted(2, 2, -2, -2);
        p.drawText(r, Qt::AlignCenter,
                   QFontMetrics(p.font()).elidedText(CaptionOf(header, c), Qt::ElideRight, r.width()));
        x += w;
    }
    p.restore();
}

void CTableView::PaintRows(QPainter& p, const CTableHeader& header) {
    const QRect rows = RowsRect();
    const QColor odd = TableColor(COLOR_TABLE_ODD), even = TableColor(COLOR_TABLE_EVEN),
                 markedBack = TableColor(COLOR_TABLE_SELECTED), grid = TableColor(COLOR_TABLE_GRID),
                 text = TableColor(COLOR_TABLE_FOREGROUND), markedText = TableColor(COLOR_TABLE_FOREGROUND_SELECTED);
    p.fillRect(rect(), odd);
    if (m_rowHeight <= 0) return;
    p.save();
    p.setClipRect(rows);
    const QFont normal = TableFont(FONT_TABLE_BODY), heavy = TableFont(FONT_TABLE_BODY, true);
    const bool keepColors = Options().keepRowColors;
    const auto& visible = m_state.Rows();
    const int n = int(visible.size());
    auto drawRow = [&](const CTableItem& row, int index, int y, bool totals) {
        const bool marked = !totals && row.m_selected;
        QColor rowText = marked ? markedText : text;
        // A row's own colour; on a marked row only with the keep-row-colours option.
        if (row.flag == 1 && (!marked || keepColors)) rowText = ColorFromRef(row.values[0]);
        const bool filled = marked || index % 2 == 1;
        const QColor rowBack = marked ? markedBack : (index % 2 == 1 ? even : odd);
        // A row whose second colour value is 1 is drawn bold (the groups table marks groups in orbit so).
        p.setFont(totals || row.values[1] == 1 ? heavy : normal);
        int x = kMarginWidth - m_hOffset;
        for (size_t i = 0; i < header.m_columns.size(); ++i) {
            const auto& c = header.m_columns[i];
            if (c.m_hidden) continue;
            const int w = WidthAt(header, int(i));
            if (x >= rows.right() + 1) break;
            if (x + w > rows.left()) {
                const QRect cellRect(x, y, w, m_rowHeight);
                // The totals row shows the columns that aggregate only.
                const S_TABLECELL* cell = c.m_cellIndex >= 0 && size_t(c.m_cellIndex) < row.m_cells.size() &&
                                                  (!totals || c.m_displayOption != AG_NONE)
                                              ? &row.m_cells[size_t(c.m_cellIndex)]
                                              : nullptr;
                if (cell && cell->m_defaultBackground == 0)
                    p.fillRect(cellRect, ColorFromRef(cell->m_background));
                else if (filled)
                    p.fillRect(cellRect, rowBack);
                if (cell) {
                    const QRect content = cellRect.adjusted(2, 2, -2, -2);
                    if (c.m_alignment == 3) {
                        if (!totals && content.width() > 15)
                            DrawCheck(p, content.center().x() - 8, content.center().y() - 8, cell->m_int != 0, marked);
                    } else {
                        p.setPen(cell->m_defaultTextColor == 0 && !marked ? ColorFromRef(cell->m_textColor) : rowText);
                        const int align = c.m_alignment == 1   ? Qt::AlignRight
                                          : c.m_alignment == 2 ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
                        p.drawText(content, Qt::AlignTop | Qt::TextSingleLine | align, CellQText(*cell));
                    }
                }
                p.setPen(grid);
                const QRect g = cellRect.translated(-1, -1);
                p.drawLine(g.topLeft(), g.topRight());
                p.drawLine(g.topRight(), g.bottomRight());
                p.drawLine(g.bottomLeft(), g.bottomRight());
                p.drawLine(g.topLeft(), g.bottomLeft());
            }
            x += w;
        }
    };
    int y = rows.top();
    int index = m_state.FirstRow();
    for (; index < n && y <= rows.bottom(); ++index, y += m_rowHeight) {
        drawRow(*visible[size_t(index)], index, y, false);
        if (index == m_currentRow && hasFocus()) {
            p.setPen(Qt::DotLine);
            p.drawRect(QRect(kMarginWidth - m_hOffset + 1, y + 2, std::min(rows.width(), TotalColumnsWidth()) - 3,
                             m_rowHeight - 5));
        }
    }
    if (n > 0 && index == n && y <= rows.bottom()) drawRow(m_state.ViewData()->totalsRow, index, y, true);
    p.restore();
}

void CTableView::PaintStatusBar(QPainter& p) {
    if (!m_statusBar) return;
    const QPalette& pal = palette();
    const QRect bar = StatusBarRect();
    p.fillRect(bar, pal.color(QPalette::Base));
    p.setFont(TableFont(FONT_TABLE_FOOTER));
    S_STATUSLINE& line = m_state.StatusLine();
    MeasureStatusLine(line, QFontMetrics(p.font()), width());
    DrawStatusLine(line, p, pal.color(QPalette::Base), pal.color(QPalette::Text), bar.adjusted(4, 2, -4, 0), width());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(bar.topLeft(), bar.topRight());
}
