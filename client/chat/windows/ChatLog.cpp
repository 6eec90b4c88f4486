/*
 * Displays what CChatLogCore writes into this widget's document and keeps the reader's place while
 * it does. Both notifications run the core through Update, which saves the selection and scroll
 * position, lets the core change the document, then either follows the end or puts the place back.
 * Mouse moves look up the text under the pointer and show its tip.
 */
#include "client/chat/windows/ChatLog.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>

#include "client/foundation/DisplaySettings.h"
#include "client/widgets/ToolTip2.h"

namespace CHAT {

CChatLog::CChatLog(QWidget* parent, const CDisplaySettings* display) : CExRichEditView(parent, display) {
    // The log shows no header strip: the input area below it carries the conversation's header.
    headerHeight = 0;
    setViewportMargins(0, 0, 0, 0);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The source is looked up at each request, so it can be set after construction; until then
    // every request answers false.
    m_core = std::make_unique<CChatLogCore>(document(),
                                            [this](S_CHAT_HISTORY_REQUEST& r) { return m_source && m_source(r); });
    m_tip = new CToolTip2(this);
    // Has to come after the core is created, since the style is read from it and written back to
    // it.
    ApplyStyle();
}

CChatLog::~CChatLog() = default;

void CChatLog::SetHistorySource(CChatLogCore::HistorySource source) { m_source = std::move(source); }

void CChatLog::ApplyStyle() {
    S_FONTSETTING font = FontOf(Display(), FONT_CHAT);
    if (font.face.empty()) font = DefaultFont(FONT_CHAT);
    // Starts from the core's present style, so fields not set below keep their values.
    S_CHAT_LOG_STYLE style = m_core->Style();
    style.face = QString::fromStdU16String(font.face);
    style.points = font.size > 0 ? font.size : 11;
    style.bold = font.bold;
    style.italic = font.italic;
    const QPalette p = palette();
    style.dateBackground = p.color(QPalette::Inactive, QPalette::Highlight).lighter(150);
    style.dateText = p.color(QPalette::Inactive, QPalette::Text);
    style.stamp = p.color(QPalette::Active, QPalette::Highlight);
    m_core->SetStyle(style);
    document()->setDefaultFont(m_core->DefaultFormat().font());
}

template <class F>
void CChatLog::Update(F&& run) {
    // Qt moves this cursor along with edits to the document, so its anchor and position are read
    // again after the run.
    QTextCursor saved = textCursor();
    const int length = document()->characterCount() - 1;
    // Decided before the run, which can change the length. At length 100, a caret at 100 follows
    // the new text, while a selection from 20 to 30 is restored.
    const bool atEnd = m_core->LastShownTime() == 0 || saved.selectionEnd() >= length;
    const int scroll = verticalScrollBar()->value();
    setUpdatesEnabled(false);
    const bool shown = run();
    setUpdatesEnabled(true);
    if (!shown) return;
    document()->setModified(false);
    if (atEnd) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
        ensureCursorVisible();
    } else {
        QTextCursor restore(document());
        // Setting the anchor first and then the position keeps the direction of the selection.
        restore.setPosition(saved.anchor());
        restore.setPosition(saved.position(), QTextCursor::KeepAnchor);
        setTextCursor(restore);
        verticalScrollBar()->setValue(scroll);
    }
}

long CChatLog::OnChannelCurrent(const S_CHAT_CHANNEL* channel) {
    if (!channel) return 0;
    Update([&] { return m_core->MakeCurrent(channel); });
    return 0;
}

long CChatLog::OnMessagesStored(const void* marker) {
    if (!marker) return 0;
    Update([&] { return m_core->ShowNewMessages(marker); });
    return 0;
}

void CChatLog::HideTip() {
    if (m_tip->IsShown()) m_tip->Hide();
}

void CChatLog::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The layout counts from the top of the document: a pointer at y 40 in a view scrolled by 300
    // tests y 340.
    const QPoint inDocument = point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // ExactHit gives -1 away from text, so empty space hides the tip.
    const int hit = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    const QString tip = hit >= 0 ? CChatLogCore::TipAt(document(), hit) : QString();
    if (tip.isEmpty()) {
        HideTip();
    } else {
        m_tip->SetText(tip);
        m_tip->Track(viewport()->mapToGlobal(point) + QPoint(5, 5));
    }
    CExRichEditView::mouseMoveEvent(event);
}

// Once the pointer is outside, no move event comes to hide the tip.
void CChatLog::leaveEvent(QEvent* event) {
    HideTip();
    CExRichEditView::leaveEvent(event);
}

}  // namespace CHAT
