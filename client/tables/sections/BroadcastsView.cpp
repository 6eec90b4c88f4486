/*
 * Draws the broadcast text and keeps the scroll model in m_content, the Qt scroll bars and the
 * painted pane in step. Text comes from a refresh pass through TakeTaskOutput into SetText. Keys,
 * the wheel and resizing change the model first, and SyncBars then copies it to the bars; a user's
 * move of a bar goes the other way, through scrollContentsBy. The m_syncing flag tells these two
 * directions apart.
 */
#include "client/tables/sections/BroadcastsView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "client/document/DocumentRefresh.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/foundation/DisplaySettings.h"
#include "client/widgets/ChildFrame.h"
#include "client/widgets/WindowHelpers.h"

namespace {
// Tabs expanded, an ampersand drawn as it stands.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
}  // namespace

CBroadcastsView::CBroadcastsView(CGameParts* document, QWidget* parent, const CDisplaySettings* display)
    : CBaseViewOf<QAbstractScrollArea>(parent), m_document(document) {
    viewId = CBroadcastsText::kViewId;
    setFont(MakeProgramFont(FontOf(display, FONT_BROADCASTS)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    if (m_document) SubscribeTo(m_document->Refresh());
}

void CBroadcastsView::SetText(const QString& text) {
    // Set for an empty text too: this is how paintEvent tells a turn without broadcasts from a
    // view that has not been filled yet.
    m_filled = true;
    // Font and flags must match those in paintEvent, or the scroll range would not fit the text as
    // drawn.
    const QRect measured = QFontMetrics(font()).boundingRect(QRect(), kTextFlags, text);
    m_content.SetText(text, text.isEmpty() ? 0 : measured.width(), text.isEmpty() ? 0 : measured.height());
    SyncBars();
    viewport()->update();
}

SubscriptionId CBroadcastsView::SubscribeTo(CDocumentRefresh& refresh) {
    // A second call answers the existing id, so the view is not subscribed twice.
    if (m_subscription.Id() != 0) return m_subscription.Id();
    m_subscription = refresh.Subscribe({
        .makeTask =
            [] {
                AUTO::CSmartPtr<CTableTask> task;
                task.Attach(new CBroadcastsTask(0));
                return task;
            },
        .makeJob = {},
        .takeTask = [this](const AUTO::CSmartPtr<CTableTask>& task) { TakeTaskOutput(task); },
        .takeJob = {},
    });
    return m_subscription.Id();
}

void CBroadcastsView::TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task) {
    // A null task or one of another kind casts to null and leaves the present text alone.
    auto* broadcasts = dynamic_cast<CBroadcastsTask*>(task.Get());
    if (!broadcasts) return;
    m_turn = int(broadcasts->Key().turn);
    SetText(broadcasts->Text());
}

QString CBroadcastsView::EmptyCaption() const {
    // The turn is -1 until a task's output arrives, so a view fed by hand gets the caption without
    // a number.
    return m_turn >= 0 ? QStringLiteral("Broadcasts of turn %1").arg(m_turn) : QStringLiteral("Broadcasts");
}

QString CBroadcastsView::EmptyText() { return QStringLiteral("No broadcasts this turn."); }

void CBroadcastsView::RequestRefill() { m_subscription.RequestUpdate(); }

void CBroadcastsView::SyncBars() {
    // Changing a bar can make Qt call scrollContentsBy at once. Without the flag, setting the
    // horizontal bar would read the vertical bar's old value back into the model before its turn
    // in the loop.
    m_syncing = true;
    for (auto bar : {CBroadcastsText::Horizontal, CBroadcastsText::Vertical}) {
        QScrollBar* sb = bar == CBroadcastsText::Horizontal ? horizontalScrollBar() : verticalScrollBar();
        sb->setRange(0, m_content.Maximum(bar));
        // The page is 0 until the client size is known; the bar still gets a step of at least 1.
        sb->setPageStep(std::max(1, m_content.Page(bar)));
        sb->setSingleStep(CBroadcastsText::kLineStep);
        sb->setValue(m_content.Position(bar));
    }
    m_syncing = false;
}

void CBroadcastsView::scrollContentsBy(int, int) {
    // A move of a bar by the user (dragging its thumb or clicking it).
    if (!m_syncing) {
        // The bars already hold their new values here, so both are read and the call's deltas are
        // not needed.
        m_content.Scroll(CBroadcastsText::Horizontal, CBroadcastsText::ThumbTrack, horizontalScrollBar()->value());
        m_content.Scroll(CBroadcastsText::Vertical, CBroadcastsText::ThumbTrack, verticalScrollBar()->value());
    }
    viewport()->update();
}

void CBroadcastsView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    if (m_content.Text().isEmpty()) {
        if (!m_filled) return;
        // Nothing to scroll: a caption and what the turn holds, so the pane is not taken for broken.
        const int margin = QFontMetrics(font()).averageCharWidth() * 2;
        QRect r = viewport()->rect().adjusted(margin, margin, -margin, -margin);
        QFont caption = font();
        caption.setBold(true);
        p.setFont(caption);
        const QRect used = p.boundingRect(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, EmptyCaption());
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, EmptyCaption());
        // The second line starts below the caption as wrapped: with a margin of 16, the gap adds 8
        // pixels.
        r.setTop(used.bottom() + margin / 2);
        p.setFont(font());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, EmptyText());
        return;
    }
    const QRect measured = QFontMetrics(font()).boundingRect(QRect(), kTextFlags, m_content.Text());
    // A position of 30 draws the text 30 pixels further left or up, and the viewport cuts off the
    // rest.
    p.drawText(measured.translated(-m_content.Position(CBroadcastsText::Horizontal),
                                   -m_content.Position(CBroadcastsText::Vertical)),
               kTextFlags, m_content.Text());
}

void CBroadcastsView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The viewport's size is used, not the widget's, because the bars that are always on take up
    // part of the widget.
    m_content.SetClientSize(viewport()->width(), viewport()->height());
    SyncBars();
}

void CBroadcastsView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // An ordinary child frame stays open; a frame of its own closes.
        CBaseFrame* frame = Frame();
        if (frame && !dynamic_cast<CChildFrame*>(frame)) {
            // Closing waits for the event loop, since it could destroy this view while its key
            // handler still runs. The guard covers a frame that is gone by then.
            QPointer<CBaseFrame> guard(frame);
            QTimer::singleShot(0, frame, [guard] {
                if (guard) guard->CloseFrame();
            });
        }
        return;
    }
    // Keys the model handles stop here; passed on, the base class could scroll for them a second
    // time.
    if (m_content.Key(event->key())) {
        SyncBars();
        viewport()->update();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CBroadcastsView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    m_content.Wheel(delta);
    SyncBars();
    viewport()->update();
    event->accept();
}

void CBroadcastsView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Showing the view again after hiding it asks for no further refill; later texts come with the
    // document's passes.
    if (!m_shown) {
        m_shown = true;
        RequestRefill();
    }
}
