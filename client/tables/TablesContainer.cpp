/*
 * Shows one of several views above a row of tabs and lets one horizontal scroll bar serve
 * whichever table is shown. The row's geometry sits in one layout object that painting, hit
 * testing and placement read; LayOut brings it up to date after a resize, an added tab, a grip
 * drag or a restored context. Table and scroll bar report to each other, so the bar is set under a
 * signal blocker when the table leads. Marks only set a flag; the blink timer repaints and stops
 * itself.
 */
#include "client/tables/TablesContainer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "client/foundation/StringTable.h"
#include "client/tables/TableView.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/WindowContext.h"

namespace {

// Half a blink period: a marked title is red for 500 ms, then plain for 500 ms.
constexpr int kBlinkMs = 500;

}  // namespace

// ---- layout of the bottom row --------------------------------------------------------------------

int CTabRowLayout::ScrollBarWidth() const { return std::max(2 * h, std::min(scrollBarWidth, width - 2 * h - 4)); }

int CTabRowLayout::TotalLength() const {
    // The 8 is the 4 pixels before the first tab (see FirstTabLeft) and 4 after the last, whose
    // slanted edge runs 3 pixels past its width.
    int total = 8;
    for (int w : tabWidths) total += w;
    return total;
}

// With h 16, width 300 and a 32 pixel bar, 232 pixels are visible; three tabs of 100 make 308, so
// the offset ends at 76. When the tabs fit, the difference is negative and the outer max gives 0.
void CTabRowLayout::ClampOffset() { tabOffset = std::max(0, std::min(tabOffset, TotalLength() - VisibleLength())); }

// With h 16, offset 0 and tabs of 50 and 60 the first tab starts at 36: x 85 gives 0, x 86 gives
// 1, and x 146 gives 2, the count, if the grip lies further right.
int CTabRowLayout::HitTest(int x) const {
    if (x < 2 * h || x >= GripLeft()) return -1;
    int left = FirstTabLeft();
    if (x < left) return -1;
    for (size_t i = 0; i < tabWidths.size(); ++i) {
        if (x < left + tabWidths[i]) return int(i);
        left += tabWidths[i];
    }
    return int(tabWidths.size());
}

// ---- the container ------------------------------------------------------------------------------

CViewTablesContainer::CViewTablesContainer(QWidget* parent) : QWidget(parent) {
    // Drag events reach event() only when the widget accepts drops.
    setAcceptDrops(true);
    // The row is as high as the style's scroll bar is thick; the two square arrow buttons then
    // take 2h at its left.
    m_layout.h = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_layout.scrollBarWidth = 2 * m_layout.h;
    m_left = new QToolButton(this);
    m_left->setArrowType(Qt::LeftArrow);
    m_right = new QToolButton(this);
    m_right->setArrowType(Qt::RightArrow);
    // Arrows alone say nothing to a screen reader.
    m_left->setAccessibleName(QStringLiteral("Scroll tabs left"));
    m_left->setToolTip(m_left->accessibleName());
    m_right->setAccessibleName(QStringLiteral("Scroll tabs right"));
    m_right->setToolTip(m_right->accessibleName());
    connect(m_left, &QToolButton::clicked, this, [this] { ScrollTabs(-1); });
    connect(m_right, &QToolButton::clicked, this, [this] { ScrollTabs(1); });
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setEnabled(false);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (auto* table = qobject_cast<CTableView*>(View(m_current))) table->SetHorizontalOffset(value);
    });
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(kBlinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] { Blink(); });
    // Without tracking, moves arrive only while a button is down and the cursor would not change
    // over the grip.
    setMouseTracking(true);
}

CViewTablesContainer::~CViewTablesContainer() = default;

void HandShutdownEvent(QWidget* window, const CEvent* shutdown) {
    const auto hand = [shutdown](QWidget* widget) {
        if (auto* table = qobject_cast<CTableView*>(widget)) table->SideWindow().SetShutdownEvent(shutdown);
        if (auto* container = qobject_cast<CViewTablesContainer*>(widget)) container->SetShutdownEvent(shutdown);
    };
    if (!window) return;
    hand(window);
    ForEachDescendant(window, hand);
}

QWidget* CViewTablesContainer::AddView(int viewId, const ViewFactory& factory) {
    QWidget* view = factory ? factory(viewId, this) : nullptr;
    if (!view) return nullptr;
    // Makes the container the owner even if the factory ignored the parent it was given.
    view->setParent(this);
    // A child hidden explicitly stays hidden when the container is shown; SelectView alone shows
    // it.
    view->hide();
    HandWindowContexts(view, &ContextStore());
    HandShutdownEvent(view, m_shutdown);
    HandTableViews(view, m_tableViews);
    HandGlobalHotKeys(view, GlobalHotKeys());
    if (auto* table = qobject_cast<CTableView*>(view)) {
        table->SetFrameMode(CTableView::FRAME_CONTAINER_TAB);
        ConnectTable(table);
    }
    S_TABLETAB tab;
    tab.title = LoadResString(viewId);
    if (tab.title.isEmpty()) tab.title = QString::number(viewId);
    tab.view = view;
    m_tabs.push_back(tab);
    const QFontMetrics fm(font());
    // All tabs are measured again, so older ones follow a changed font. Each width is kept twice,
    // for painting in the tab and for hit testing in the layout, and the two must agree. The extra
    // 8 is the 4 pixel margin on both sides of the title.
    m_layout.tabWidths.clear();
    for (auto& t : m_tabs) {
        t.width = fm.horizontalAdvance(t.title) + 8;
        m_layout.tabWidths.push_back(t.width);
    }
    LayOut();
    return view;
}

void CViewTablesContainer::ConnectTable(CTableView* view) {
    connect(view, &CTableView::HorizontalRangeChanged, this, [this, view](int offset, int total, int page) {
        // Hidden tables may report too, but only the shown one may move the shared bar.
        if (View(m_current) != view) return;
        const QSignalBlocker block(m_scrollBar);
        m_scrollBar->setRange(0, std::max(0, total - page));
        m_scrollBar->setPageStep(std::max(1, page));
        m_scrollBar->setValue(offset);
        m_scrollBar->setEnabled(total > page);
        // The bar may have limited the offset: with total 500 and page 300 its range ends at 200,
        // so an offset of 250 becomes 200. Its signals are blocked here, so the table is told
        // directly.
        if (m_scrollBar->value() != offset) view->SetHorizontalOffset(m_scrollBar->value());
    });
}

QWidget* CViewTablesContainer::View(int index) const {
    // The pointer turns null when a view is destroyed elsewhere while its tab stays, so callers
    // check for null even with a valid index.
    return index >= 0 && size_t(index) < m_tabs.size() ? m_tabs[size_t(index)].view.data() : nullptr;
}

void CViewTablesContainer::SelectView(int index) {
    if (index == m_current || index < 0 || size_t(index) >= m_tabs.size()) return;
    if (QWidget* old = View(m_current)) old->hide();
    // Set before the view is shown, because ConnectTable ignores range reports from a table that
    // is not current.
    m_current = index;
    S_TABLETAB& tab = m_tabs[size_t(index)];
    tab.marked = false;
    if (QWidget* view = tab.view) {
        // LayOut resizes the current view only, so one that was hidden during a resize gets its
        // size here.
        view->setGeometry(ViewRect());
        view->show();
        // The tab's frame became active: its widths fit the rows on screen.
        ForEachDescendantAs<IFrameActivationListener>(this, [](auto& window) { window.OnFrameActivated(true); });
        if (auto* table = qobject_cast<CTableView*>(view)) {
            const QSignalBlocker block(m_scrollBar);
            const int page = table->RowsRect().width(), total = table->Layout().TotalColumnsWidth();
            m_scrollBar->setRange(0, std::max(0, total - page));
            m_scrollBar->setPageStep(std::max(1, page));
            m_scrollBar->setValue(table->HorizontalOffset());
            m_scrollBar->setEnabled(total > page);
        } else {
            m_scrollBar->setEnabled(false);
        }
    }
    emit CurrentChanged(index);
    update();
}

void CViewTablesContainer::MarkView(int index) {
    if (index == m_current || index < 0 || size_t(index) >= m_tabs.size()) return;
    m_tabs[size_t(index)].marked = true;
    // A running timer is left alone, so a new mark joins the common phase instead of restarting
    // it.
    if (!m_blinkTimer->isActive()) m_blinkTimer->start();
}

bool CViewTablesContainer::IsMarked(int index) const {
    return index >= 0 && size_t(index) < m_tabs.size() && m_tabs[size_t(index)].marked;
}

bool CViewTablesContainer::BlinkRunning() const { return m_blinkTimer->isActive(); }

void CViewTablesContainer::Blink() {
    bool any = false;
    for (const auto& t : m_tabs) any = any || t.marked;
    // Choosing a tab clears its mark but not the timer; the next tick that finds no mark stops it.
    if (!any) m_blinkTimer->stop();
    m_blinkPhase = !m_blinkPhase;
    update();
}

int CViewTablesContainer::HitTestTab(const QPoint& point) const {
    if (point.y() < height() - m_layout.h || point.y() >= height()) return -1;
    return m_layout.HitTest(point.x());
}

void CViewTablesContainer::ScrollTabs(int step) {
    m_layout.tabOffset += 20 * step;
    m_layout.ClampOffset();
    update();
}

void CViewTablesContainer::DragGrip(int dx) {
    // Starts from the limited width, as the stored one may be too large after the window shrank.
    // Storing the limited result again keeps an overlong drag from piling up: at h 16 and width
    // 300, dragging far left stops at 264, and the next move right acts at once.
    m_layout.scrollBarWidth = m_layout.ScrollBarWidth() - dx;
    m_layout.scrollBarWidth = m_layout.ScrollBarWidth();
    LayOut();
}

// One pixel less than the row leaves, for the line painted along the top of the tabs.
QRect CViewTablesContainer::ViewRect() const { return QRect(0, 0, width(), std::max(0, height() - m_layout.h - 1)); }

QRect CViewTablesContainer::GripRect() const {
    return QRect(m_layout.GripLeft(), height() - m_layout.h, 4, m_layout.h);
}

void CViewTablesContainer::LayOut() {
    const int h = m_layout.h;
    // Comes first: the bar's width, the grip and the visible length all derive from it.
    m_layout.width = width();
    m_left->setGeometry(0, height() - h, h, h);
    m_right->setGeometry(h, height() - h, h, h);
    const int s = m_layout.ScrollBarWidth();
    m_scrollBar->setGeometry(width() - s, height() - h, s, h);
    if (QWidget* view = View(m_current)) view->setGeometry(ViewRect());
    // A wider row can show more, so an offset that was valid before may now be too large.
    m_layout.ClampOffset();
    const bool scrolls = m_layout.NeedsScrolling();
    m_left->setEnabled(scrolls);
    m_right->setEnabled(scrolls);
    update();
}

void CViewTablesContainer::resizeEvent(QResizeEvent*) { LayOut(); }

void CViewTablesContainer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int h = m_layout.h;
    const QPalette& pal = palette();
    const QRect row(0, height() - h - 1, width(), h + 1);
    p.fillRect(row, pal.color(QPalette::Button));
    p.save();
    // Keeps scrolled tabs off the arrow buttons and the grip. It is set before the translation, so
    // it is in widget coordinates.
    p.setClipRect(QRect(2 * h, row.top(), std::max(0, m_layout.GripLeft() - 2 * h), row.height()));
    p.translate(0, row.top());
    const QColor tabColour = pal.color(QPalette::Base);
    int x = m_layout.FirstTabLeft();
    int currentLeft = -1, currentRight = -1;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        const S_TABLETAB& tab = m_tabs[i];
        const int right = x + tab.width;
        const bool current = int(i) == m_current;
        if (current) {
            const QPoint trapezoid[] = {{x - 2, 0}, {x + 4, h}, {right - 4, h}, {right + 3, 0}};
            p.setPen(Qt::NoPen);
            p.setBrush(tabColour);
            p.drawPolygon(trapezoid, 4);
            p.setBrush(Qt::NoBrush);
            currentLeft = x;
            currentRight = right;
        }
        p.setPen(tab.marked && m_blinkPhase ? QColor(255, 0, 0) : pal.color(QPalette::ButtonText));
        p.drawText(QRect(x + 4, 1, std::max(0, tab.width - 8), h), Qt::AlignCenter | Qt::TextSingleLine, tab.title);
        p.setPen(pal.color(QPalette::ButtonText));
        // Where two tabs meet, one edge stops at half height so that the other seems to lie in
        // front; the current tab keeps both of its edges whole.
        const bool followsCurrent = int(i) == m_current + 1 && m_current >= 0;
        p.drawLine(x, followsCurrent ? h / 2 : 0, x + 4, h);
        p.drawLine(x + 4, h, right - 4, h);
        if (current || i + 1 == m_tabs.size())
            p.drawLine(right - 4, h, right + 3, 0);
        else
            p.drawLine(right - 4, h, right, h / 2);
        x = right;
    }
    p.setPen(pal.color(QPalette::ButtonText));
    // The top line is left open over the current tab, which so joins the view above it.
    if (currentLeft >= 0) {
        p.drawLine(0, 0, currentLeft - 2, 0);
        p.drawLine(currentRight + 3, 0, m_layout.GripLeft(), 0);
    } else {
        p.drawLine(0, 0, m_layout.GripLeft(), 0);
    }
    // Drops the clip and the translation; the grip lies just right of the clip, in widget
    // coordinates.
    p.restore();
    const QRect grip = GripRect();
    p.fillRect(grip, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(grip.topLeft(), grip.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(grip.topRight(), grip.bottomRight());
}

void CViewTablesContainer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    if (GripRect().contains(p)) {
        m_dragState = 1;
        m_dragX = p.x();
        return;
    }
    const int index = HitTestTab(p);
    // Both -1 and the count, the space after the last tab, end in the beep.
    if (index >= 0 && index < Count())
        SelectView(index);
    else
        QApplication::beep();
}

void CViewTablesContainer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_dragState == 1) {
        DragGrip(p.x() - m_dragX);
        // DragGrip takes the step since the last move, not the whole distance, so the start moves
        // along.
        m_dragX = p.x();
        return;
    }
    if (GripRect().contains(p))
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void CViewTablesContainer::mouseReleaseEvent(QMouseEvent*) { m_dragState = 0; }

S_WINDOWCONTEXT* CViewTablesContainer::Context() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CBaseFrame*>(w))
            return frame->viewId ? &frame->WindowContext(int(frame->viewId)) : nullptr;
    return nullptr;
}

void CViewTablesContainer::SaveContext() {
    if (S_WINDOWCONTEXT* context = Context()) {
        context->values[QStringLiteral("scrollsize")] = m_layout.scrollBarWidth;
        context->values[QStringLiteral("tilepos")] = m_layout.tabOffset;
    }
    // The views save their own contexts even when the container itself has none.
    for (const auto& t : m_tabs) SaveContextOf(t.view);
}

void CViewTablesContainer::RestoreContext() {
    if (S_WINDOWCONTEXT* context = Context()) {
        auto size = context->values.find(QStringLiteral("scrollsize"));
        if (size != context->values.end()) m_layout.scrollBarWidth = size->second;
        auto offset = context->values.find(QStringLiteral("tilepos"));
        if (offset != context->values.end()) m_layout.tabOffset = offset->second;
    }
    for (const auto& t : m_tabs) RestoreContextOf(t.view);
    // Applies the restored values and limits the offset to the present width; the bar's width is
    // limited whenever it is read.
    LayOut();
}

void CViewTablesContainer::SelectTabAt(const QPoint& point) {
    const int index = HitTestTab(point);
    if (index >= 0 && index < Count()) SelectView(index);
}

bool CViewTablesContainer::event(QEvent* event) {
    // Rows dragged over the tabs: their source view decides (a plain table view switches the tab).
    if (CTableView::RouteRowsDrag(this, event)) return true;
    return QWidget::event(event);
}
