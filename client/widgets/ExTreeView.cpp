/*
 * Shows a tree under an optional caption strip and has a worker thread fill it. The worker sleeps
 * until an event wakes it: rebuildEvent leads to Rebuild, requestEvent to ProcessRequest, and the
 * stop or shutdown event ends it. InitialUpdate starts the worker and asks for the first build;
 * StopWorker ends it and waits. On the user-interface side, a drag started with BeginDrag grabs
 * the mouse, follows the item under it and ends in OnDrop, or without a drop when the focus is
 * lost.
 */
#include "client/widgets/ExTreeView.h"

#include <qdrawutil.h>

#include <QMouseEvent>
#include <QPainter>

#include "client/foundation/FontsAndColors.h"
#include "client/widgets/WindowHelpers.h"

class CExTreeView::CCaptionStrip : public QWidget {
public:
    explicit CCaptionStrip(CExTreeView* view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, palette().button());
        p.setFont(MakeProgramFont(FontOf(m_view->Display(), FONT_LISTS_HEADER)));
        p.setPen(palette().buttonText().color());
        // The 2 above and below the text are the 4 that UpdateHeader adds to the font height.
        const QRect text = r.adjusted(6, 2, -2, -2);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(m_view->caption, Qt::ElideRight, text.width()));
        qDrawShadeRect(&p, r, palette(), false, 1);
    }

private:
    CExTreeView* m_view;
};

CExTreeView::CExTreeView(QWidget* parent, const CDisplaySettings* display)
    : CBaseViewOf<QTreeWidget>(parent), m_display(display), m_strip(new CCaptionStrip(this)) {
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setMouseTracking(true);
    m_strip->hide();
    UpdateColors();
}

// The worker uses this object, so it must have ended before the members are destroyed.
CExTreeView::~CExTreeView() { StopWorker(); }

// Does nothing while a worker exists. The stop event is reset first, since one left set by
// StopWorker would end the new worker at once.
void CExTreeView::InitialUpdate() {
    if (m_worker.IsValid()) return;
    stopEvent.Reset();
    m_worker.Start([this] { WorkerProc(); }, QStringLiteral("the tree view worker"), CThreadHandle::Priority::Idle);
    rebuildEvent.Set();
}

void CExTreeView::StopWorker() {
    stopEvent.Set();
    m_worker.Join();
}

void CExTreeView::WorkerProc() {
    for (;;) {
        // The result is the position in this list, so the case numbers below depend on its order.
        switch (CEvent::WaitForAny({m_shutdown, &stopEvent, &rebuildEvent, &requestEvent})) {
            case 0:
            case 1:
                return;
            case 2:
                if (Rebuild() == 0) {
                    // Not ready: try again in about a second unless the view or the program ends meanwhile.
                    if (WaitToRetry({m_shutdown, &stopEvent}, uint32_t(rebuildRetryMs)) != WAIT_TIMEOUT_INDEX) return;
                    // Goes back through the wait above instead of calling Rebuild directly, so a
                    // stop is still noticed before the next try.
                    rebuildEvent.Set();
                }
                break;
            case 3:
                ProcessRequest();
                break;
            default:
                break;
        }
    }
}

void CExTreeView::SetCaption(const QString& text) {
    caption = text;
    UpdateHeader();
}

// An empty caption gives height 0, which hides the strip and returns its room to the tree; a font
// 15 high gives 19.
void CExTreeView::UpdateHeader() {
    headerHeight =
        caption.isEmpty() ? 0 : QFontMetrics(MakeProgramFont(FontOf(m_display, FONT_LISTS_HEADER))).height() + 4;
    setViewportMargins(0, headerHeight, 0, 0);
    m_strip->setVisible(headerHeight > 0);
    const int f = frameWidth();
    m_strip->setGeometry(f, f, width() - 2 * f, headerHeight);
    m_strip->update();
}

void CExTreeView::resizeEvent(QResizeEvent* event) {
    CBaseViewOf<QTreeWidget>::resizeEvent(event);
    const int f = frameWidth();
    m_strip->setGeometry(f, f, width() - 2 * f, headerHeight);
}

void CExTreeView::UpdateColors() {
    const COLORREF text = ScreenColorOf(m_display, COLOR_TABLE_FOREGROUND);
    const COLORREF back = ScreenColorOf(m_display, COLOR_TABLE_EVEN);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, ColorFromRef(text));
    pal.setColor(QPalette::Base, ColorFromRef(back));
    setPalette(pal);
}

// Reads the colours from the display settings again, so a change there shows without making a new
// view.
void CExTreeView::Refresh() {
    UpdateColors();
    viewport()->update();
}

void CExTreeView::BeginDrag() {
    if (dragging) return;
    dragging = true;
    dragCursorId = kDragCursor;
    viewport()->setCursor(Qt::DragMoveCursor);
    grabMouse();
}

// Also callable with no drag under way; the mouse is released only if BeginDrag grabbed it, so the
// flag is cleared after that test.
void CExTreeView::EndDrag() {
    dragCursorId = 0;
    viewport()->unsetCursor();
    if (dragging) releaseMouse();
    dragging = false;
    m_dropTarget = nullptr;
}

void CExTreeView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging) {
        QTreeWidgetItem* target = itemAt(viewport()->mapFrom(this, mapFromGlobal(event->globalPosition().toPoint())));
        if (target != m_dropTarget) {
            m_dropTarget = target;
            // Over empty space the target is null and the last item stays current.
            if (target) setCurrentItem(target);
        }
    }
    CBaseViewOf<QTreeWidget>::mouseMoveEvent(event);
}

void CExTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging) {
        // Found before EndDrag, and the drag is ended before OnDrop so that the drop handler runs
        // without the mouse grab. The target is null when the release is not over an item.
        QTreeWidgetItem* target = itemAt(viewport()->mapFromGlobal(event->globalPosition().toPoint()));
        EndDrag();
        OnDrop(target);
    }
    CBaseViewOf<QTreeWidget>::mouseReleaseEvent(event);
}

void CExTreeView::focusOutEvent(QFocusEvent* event) {
    // Losing the focus ends a drag without a drop.
    if (dragging) EndDrag();
    dragCursorId = 0;
    CBaseViewOf<QTreeWidget>::focusOutEvent(event);
}
