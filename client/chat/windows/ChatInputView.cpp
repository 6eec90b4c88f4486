/*
 * Shows the header, the input and the Send button, and moves text between them and the core. Enter
 * or the button reaches CChatInputArea::Send, which disables the input once the core reports the
 * text as taken. OnTextSent then empties and enables it again through Restore, which
 * OnChannelCurrent also uses to put back a conversation's unsent text. The view owns the core and
 * the area works on it by reference, so both see the same header and waiting flag.
 */
#include "client/chat/windows/ChatInputView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>
#include <algorithm>

#include "client/chat/RtfReader.h"
#include "client/chat/RtfWriter.h"
#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringTable.h"

namespace CHAT {

namespace {
constexpr int kSendText = 1480;  // the Send button's control id names its text

// An empty face replaces the whole setting with the default font, not the face alone; a size of
// zero or less becomes 11 points.
QTextCharFormat ChatFormat(const CDisplaySettings* display) {
    S_FONTSETTING font = FontOf(display, FONT_CHAT);
    if (font.face.empty()) font = DefaultFont(FONT_CHAT);
    QTextCharFormat f;
    f.setFontFamilies({QString::fromStdU16String(font.face)});
    f.setFontPointSize(font.size > 0 ? font.size : 11);
    f.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(font.italic);
    return f;
}
}  // namespace

CChatRichEditCtrl::CChatRichEditCtrl(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(true);
    setTabChangesFocus(false);
}

void CChatRichEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        // With sendWithCtrlEnter false, plain Enter gives false == false and sends, while
        // Ctrl+Enter breaks the line; with true the two swap. Shift is not looked at.
        if (ctrl == sendWithCtrlEnter) {
            if (onSend) onSend();
            return;
        }
        // The other combination breaks the line, as plain Enter would.
        textCursor().insertBlock();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

CChatInputArea::CChatInputArea(CChatInputCore& core, QWidget* parent, const CDisplaySettings* display)
    : QWidget(parent), m_core(core), m_display(display) {
    m_input = new CChatRichEditCtrl(this);
    m_send = new QPushButton(LoadResString(kSendText), this);
    // The character format covers what is typed next, the default font covers text that has no
    // font of its own.
    m_input->setCurrentCharFormat(ChatFormat(m_display));
    m_input->document()->setDefaultFont(ChatFormat(m_display).font());
    m_input->onSend = [this] { Send(); };
    connect(m_send, &QPushButton::clicked, this, [this] { Send(); });
    m_headerFont = font();
    m_headerFont.setPixelSize(10);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change over the user.
    setMouseTracking(true);
}

// A refused text leaves the input enabled, so the user can go on editing it.
void CChatInputArea::Send() {
    if (!m_core.Send(*m_input->document())) return;
    m_input->setEnabled(false);
}

void CChatInputArea::resizeEvent(QResizeEvent*) {
    const int buttonWidth = 70;
    m_input->setGeometry(0, kHeaderHeight, std::max(0, width() - buttonWidth - 2),
                         std::max(0, height() - kHeaderHeight));
    m_send->setGeometry(width() - buttonWidth, kHeaderHeight, buttonWidth, std::max(0, height() - kHeaderHeight));
    Measure();
}

void CChatInputArea::Measure() { MeasureStatusLine(m_core.Header(), QFontMetrics(m_headerFont), std::max(1, width())); }

// Measures first because the core can rebuild the header text at any time without measuring it,
// which would leave old widths in the placement.
QRect CChatInputArea::UserItemRect() {
    Measure();
    const auto places = PlaceStatusLine(m_core.Header(), QRect(0, 0, width(), kHeaderHeight), width());
    for (const S_STATUSPLACE& p : places)
        if (p.item == size_t(CChatInputCore::kHeaderUserItem)) return p.rect;
    // An empty rectangle contains no point, so there is neither a hand cursor nor a click.
    return {};
}

void CChatInputArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect header(0, 0, width(), kHeaderHeight);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(header, face);
    painter.setFont(m_headerFont);
    Measure();
    DrawStatusLine(m_core.Header(), painter, face, palette().color(QPalette::WindowText), header, width());
}

void CChatInputArea::mouseMoveEvent(QMouseEvent* event) {
    // Over the user the cursor says that clicking does something.
    setCursor(UserItemRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CChatInputArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && UserItemRect().contains(event->position().toPoint())) {
        if (sink) sink->OnChooseIdentity(m_core.Key());
    }
    QWidget::mouseReleaseEvent(event);
}

CChatInputView::CChatInputView(QWidget* parent, const CDisplaySettings* display) : QWidget(parent) {
    m_area = new CChatInputArea(m_core, this, display);
}

// The core needs the sink for sending and the area for clicks on the user, so both have to change
// together.
void CChatInputView::SetSink(IChatFrameSink* sink) {
    m_sink = sink;
    m_core.SetSink(sink);
    m_area->sink = sink;
}

void CChatInputView::resizeEvent(QResizeEvent*) { m_area->setGeometry(rect()); }

void CChatInputView::Restore(bool enabled, const std::string& text, int32_t start, int32_t end) {
    CChatRichEditCtrl* input = m_area->Input();
    // Enabling comes before setFocus, since Qt gives no focus to a disabled widget.
    input->setEnabled(enabled);
    m_core.SetWaiting(false);
    QWidget* focus = QApplication::focusWidget();
    // Disabling the focused input makes Qt pass the focus on or drop it. These two cases bring it
    // back after a send; focus in another widget is left alone.
    if (!focus || focus == m_area->SendButton()) {
        m_area->activateWindow();
        input->setFocus();
    }
    input->clear();
    QTextCursor cursor(input->document());
    const QTextCharFormat base = ChatFormat(m_area->Display());
    if (!text.empty()) CRtfReader::Insert(text, cursor, base);
    // The last valid caret position. Saved positions may lie beyond it, and Qt refuses a position
    // out of range: with 2 characters, a saved 5 becomes 2.
    const int last = input->document()->characterCount() - 1;
    QTextCursor caret(input->document());
    caret.setPosition(std::clamp(start, 0, last));
    caret.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    input->setTextCursor(caret);
    // The core rebuilt the header text without painting it, so the area has to be redrawn here.
    m_area->update();
}

long CChatInputView::OnChannelCurrent(int32_t room, const S_CHAT_CHANNEL* channel) {
    if (!channel) return 0;
    m_core.SetChannel(room, *channel);
    Restore(channel->Idle != 0, channel->InputText, channel->CaretStart, channel->CaretEnd);
    return 0;
}

long CChatInputView::OnSaveInput(S_CHAT_UNSENT_INPUT& input) {
    CChatRichEditCtrl* edit = m_area->Input();
    const QTextCursor cursor = edit->textCursor();
    // Read before Trim, which rewrites the document and moves its cursors. The offsets therefore
    // count in the untrimmed text, and the direction of the selection is not kept.
    input.CaretStart = cursor.selectionStart();
    input.CaretEnd = cursor.selectionEnd();
    CChatInputCore::Trim(*edit->document());
    // An empty document is saved as an empty string rather than as RTF without text, so that
    // Restore skips the reader.
    input.Text = edit->document()->isEmpty() ? std::string() : CRtfWriter::Write(*edit->document());
    return 0;
}

long CChatInputView::OnTextSent() {
    m_core.TextSent();
    Restore(true, std::string(), 0, 0);
    return 0;
}

}  // namespace CHAT
