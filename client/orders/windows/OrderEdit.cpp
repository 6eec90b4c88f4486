#include "client/orders/windows/OrderEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QTextBlock>
#include <QThread>
#include <utility>

#include "client/document/DocumentAIRunner.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentOrders.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/orders/windows/OrderValidator.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/widgets/CommandRegistry.h"
#include "client/widgets/ToolTip2.h"
#include "platform/Profile.h"

namespace {

// Command texts, in the order of the context menu (0: a separator).
struct S_MENUENTRY {
    int command;
    int text;
};
constexpr S_MENUENTRY kMenu[] = {
    {EDITCMD::Cut, STRID::OrdersCut},
    {EDITCMD::Copy, STRID::OrdersCopy},
    {EDITCMD::Paste, STRID::OrdersPaste},
    {0, 0},
    {ID_ORDERS_COPYALL, STRID::OrdersCopyAll},
    {ID_ORDERS_COPYSELECTION, STRID::OrdersCopySelected},
    {ID_ORDERS_SAVE, STRID::OrdersSaveToFile},
    {ID_ORDERS_LOAD, STRID::OrdersInsertFromFiles},
    {ID_ORDERS_OPENFILES, STRID::OrdersOpenFiles},
    {0, 0},
    {ID_ORDERS_NORMALIZEALL, STRID::OrdersValidateAll},
    {ID_ORDERS_NORMALIZESELECTION, STRID::OrdersValidateSelected},
    {0, 0},
    {ID_ORDERS_SENDNEW, STRID::OrdersSendNew},
    {ID_ORDERS_SENDALL, STRID::OrdersSendAll},
    {ID_ORDERS_ENDTURN, STRID::OrdersEndTurn},
    {ID_ORDERS_TRUSTON, STRID::OrdersTrustOn},
    {ID_ORDERS_RECALCULATE, STRID::OrdersRecalculate},
};

QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

S_FONTSETTING OrderFont(const CDisplaySettings* display) {
    S_FONTSETTING f = FontOf(display, FONT_ORDER);
    if (f.face.empty()) f = DefaultFont(FONT_ORDER);
    return f;
}

}  // namespace

COrderEdit::COrderEdit(CGameParts& doc, IDocumentHost& host, QWidget* parent, const CDisplaySettings* display)
    : QPlainTextEdit(parent), m_Doc(doc), m_Host(host) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setReadOnly(false);
    m_TextColor = palette().color(QPalette::Text);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    const S_FONTSETTING f = OrderFont(display);
    QFont font(WStringToCString(f.face));
    if (f.size > 0) font.setPointSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    setFont(font);
    m_FontBold = f.bold;
    // New text is blue until the checker has seen it.
    setCurrentCharFormat(Format(OC_EDITED, m_FontBold));
    m_Tip = new CToolTip2(viewport());
    m_TypingPause.setSingleShot(true);
    m_TypingPause.setInterval(kTypingPauseMs);
    connect(&m_TypingPause, &QTimer::timeout, this, [this] { CheckTypedText(); });
    m_Checker = std::make_unique<COrderChecker>(m_Doc, m_Core, m_Link, CheckerSetup());
    m_Checker->SignalReload();
    // The worker calls back into this object: it starts once construction (of any subclass too) is over.
    QMetaObject::invokeMethod(
        this, [this] { m_Checker->Start(); }, Qt::QueuedConnection);
}

COrderEdit::~COrderEdit() {
    // A checker waiting for the UI gives up at once; one at work finishes its job first.
    m_Closing.Set();
    m_Checker.reset();
    if (m_AIProbeThread.joinable()) m_AIProbeThread.join();
}

S_ORDERCHECKERSETUP COrderEdit::CheckerSetup() {
    S_ORDERCHECKERSETUP setup;
    setup.shutdown = &m_Host.ShutdownEvent();
    setup.aiDataFolder = m_Host.AIDataFolder();
    setup.aiFactory = PluginOrderProcessorFactory(m_Host.PluginFolder());
    IDocumentHost* host = &m_Host;
    setup.log = [host](const QString& line) { host->WriteLog(line); };
    return setup;
}

bool COrderEdit::AIHasDataCached() {
    constexpr int64_t kAskAgainMs = 3000;  // the automated player may have made its data since
    const S_GAMEKEY key = m_Core.SnapshotKey();
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    std::shared_ptr<S_AIPROBE> probe = m_AIProbe;
    {
        std::lock_guard lock(probe->lock);
        const bool same = probe->key == key;
        const bool answer = same && probe->known && probe->hasData;
        if (probe->running || (same && now - probe->askedMs < kAskAgainMs)) return answer;
        if (!same) probe->known = false;
        probe->key = key;
        probe->askedMs = now;
        probe->running = true;
    }
    if (m_AIProbeThread.joinable()) m_AIProbeThread.join();  // it ended: running was false
    S_ORDERCHECKERSETUP setup = CheckerSetup();
    setup.shutdown = &m_Closing;  // closing the editor ends the wait for the shared lock
    const QString game = WStringToCString(m_Doc.Paths().GetGameName());
    m_AIProbeThread = std::thread([probe, setup, game, key] {
        const bool has = COrderChecker::AIHasData(setup, game, key);
        std::lock_guard lock(probe->lock);
        probe->running = false;
        if (probe->key == key) {
            probe->known = true;
            probe->hasData = has;
        }
    });
    std::lock_guard lock(probe->lock);
    return probe->key == key && probe->known && probe->hasData;
}

void COrderEdit::OnDocumentChanged() {
    if (m_Typed) {
        // The import keeps lines stored after the shown ones and checks the player's text with them;
        // its verdict colours the player's text where it stands, as a pause in typing does.
        m_TypingCheck = true;
        ShareText();
        m_Checker->SignalImport();
        return;
    }
    m_TypingCheck = false;
    const S_GAMEKEY shownNow = m_Doc.Selection().Key();
    if (m_Shown->key.IsValid() && shownNow.IsValid() && !(shownNow == m_Shown->key)) {
        // The game shows another turn: the last turn's lines leave the window at once, so that
        // nothing the player types before the new turn's lines are loaded lands on them (or
        // takes them into the new turn). The text is the new turn's, empty until they come.
        auto empty = std::make_shared<S_DRAWING>();
        empty->snapshot.key = shownNow;
        empty->text = std::make_unique<QTextDocument>();
        empty->text->setUndoRedoEnabled(false);
        Redraw(false, std::move(empty));
        m_InSync = false;
    }
    m_Checker->SignalReload();
}

void COrderEdit::OnSendOrdersFinish() {
    // A game just opened may not have shown its turn's lines yet: the end of the turn waits
    // for them, instead of going out for no turn (and so never).
    if (!m_Shown->key.IsValid()) {
        m_FinishWhenShown = true;
        return;
    }
    m_FinishWhenShown = false;
    PostRequest(COrderEditorCore::LastMarkerPosition(toPlainText()), -1, EOrderReply::Send, true);
}

uint32_t COrderEdit::GameOptions() const {
    auto registry = m_Doc.GameData().Registry();
    return registry ? registry->GetOptions() : 0;
}

// ---- the checker's side ------------------------------------------------------------------------

bool COrderEdit::CLink::TakeText(QString& text) {
    COrderEdit& e = m_Edit;
    if (e.m_Closing.IsSet()) return false;
    std::lock_guard lock(e.m_SharedLock);
    text = e.m_SharedText;
    e.m_TakenRevision = e.m_SharedRevision;
    return true;
}

bool COrderEdit::CLink::TakeShownText(QString& text, std::optional<S_ORDERSNAPSHOT>& shown) {
    COrderEdit& e = m_Edit;
    if (e.m_Closing.IsSet()) return false;
    std::shared_ptr<const S_ORDERSNAPSHOT> drawnFrom;
    {
        std::lock_guard lock(e.m_SharedLock);
        text = e.m_SharedText;
        drawnFrom = e.m_SharedShown;
        e.m_TakenRevision = e.m_SharedRevision;
    }
    // Copied here, outside the lock the window takes to share its text.
    shown = *drawnFrom;
    return true;
}

void COrderEdit::CLink::OrdersReady(bool changed, bool sameKey) {
    COrderEdit& e = m_Edit;
    const int revision = e.m_TakenRevision;
    // Drawn here, so the window only swaps the drawing in.
    std::shared_ptr<S_DRAWING> drawing = e.Draw(e.m_Core.Snapshot());
    QMetaObject::invokeMethod(
        &e, [&e, changed, sameKey, revision, drawing] { e.SnapshotArrived(changed, sameKey, revision, drawing); },
        Qt::QueuedConnection);
}

void COrderEdit::CLink::RequestAnswered(S_ORDERREQUEST& request) {
    COrderEdit& e = m_Edit;
    QMetaObject::invokeMethod(
        &e, [&e, answered = request]() mutable { e.Answer(answered); }, Qt::QueuedConnection);
}

void COrderEdit::ShareText() {
    std::lock_guard lock(m_SharedLock);
    m_SharedText = toPlainText();
    m_SharedShown = m_Shown;
    m_SharedRevision = m_EditRevision;
}

void COrderEdit::SnapshotArrived(bool changed, bool sameKey, int textRevision, std::shared_ptr<S_DRAWING> drawing) {
    if (changed) {
        // The verdict on the text of a turn the editor no longer shows (it moved on to the
        // game's new turn meanwhile): the lines are in their turn, and this text is another's.
        if (m_Shown->key.IsValid() && drawing->snapshot.key != m_Shown->key) return;
        // The last check asked for says how its verdict shows: a check of the player's text asked
        // for twice (a pause, then a change of the document) answers twice, both in place. So does
        // a verdict that finds the player in the editor again: a window the program opened beside it
        // took the focus for a moment and gave it back, and the check leaving asked for is his text's.
        const bool typingCheck = m_TypingCheck || hasFocus();
        if (textRevision != m_EditRevision) {
            // Typed on since the checker took the text: keep the player's text (the
            // next pause or leaving the editor checks it again). The checker knows which
            // lines its import took from the text, so lines another road added then are not lost.
            return;
        }
        // Checked while typing, or read again for the same turn with just the lines the text
        // shows (the check's own lines coming back): the player stays where he is, in his text.
        if ((typingCheck || sameKey) && RecolourInPlace(drawing->snapshot)) return;
        Redraw(typingCheck, std::move(drawing));
        return;
    }
    if (m_Typed) {
        // Lines came from elsewhere while the player types: they join his text instead of
        // replacing it. The checker adds them, as it knows what its imports took from the text.
        // Its verdict is on the player's own text, so it colours that text where it stands
        // rather than redrawing it under the caret.
        m_TypingCheck = true;
        ShareText();
        m_Checker->SignalImport();
        return;
    }
    // Read again for the same turn with just the lines the text shows (the verdict on the
    // player's text came first, the notice of the lines it wrote after): nothing to redraw.
    if (sameKey && RecolourInPlace(drawing->snapshot)) return;
    Redraw(sameKey, std::move(drawing));
}

// ---- drawing ------------------------------------------------------------------------------------

QTextCharFormat COrderEdit::Format(uint32_t color, bool bold, const QColor& text) {
    QTextCharFormat f;
    f.setForeground(color == OC_TEXT ? text : FromColorRef(color));
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

QTextCharFormat COrderEdit::Format(uint32_t color, bool bold) const {
    return Format(color, bold, palette().color(QPalette::Text));
}

std::shared_ptr<COrderEdit::S_DRAWING> COrderEdit::Draw(S_ORDERSNAPSHOT snapshot) const {
    QColor text;
    {
        std::lock_guard lock(m_SharedLock);
        text = m_TextColor;
    }
    auto drawing = std::make_shared<S_DRAWING>();
    drawing->snapshot = std::move(snapshot);
    // No layout yet: the window gives it one when it shows the text.
    drawing->text = std::make_unique<QTextDocument>();
    QTextDocument& document = *drawing->text;
    document.setUndoRedoEnabled(false);
    QTextCursor c(&document);
    c.beginEditBlock();
    for (const S_ORDERLINE& line : drawing->snapshot.lines) {
        uint32_t lineColor = OC_TEXT;
        for (const S_ORDERRUN& run : COrderEditorCore::LineRuns(line, m_FontBold)) {
            c.insertText(run.text, Format(run.color, run.bold, text));
            if (lineColor == OC_TEXT) lineColor = run.color;
        }
        c.insertText(QStringLiteral("\n"), Format(lineColor, m_FontBold, text));
    }
    c.endEditBlock();
    // Each line's layout object is made here too (the window only lays them out): a
    // text of thousands of lines made them one by one on the UI thread as it took the text.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) (void)block.layout();
    if (document.thread() != thread()) document.moveToThread(thread());
    return drawing;
}

void COrderEdit::Redraw(bool sameKey, std::shared_ptr<S_DRAWING> drawing) {
    if (!drawing) drawing = Draw(m_Core.Snapshot());
    m_TypingPause.stop();
    m_LineOfBlock.clear();
    // The drawing is shown once: its snapshot moves rather than being copied line by line.
    m_Shown = std::make_shared<const S_ORDERSNAPSHOT>(std::move(drawing->snapshot));
    const QTextCursor saved = textCursor();
    const int anchor = saved.anchor(), position = saved.position();
    m_Tip->Hide();
    // The drawing becomes the window's text; the text it replaces goes (the first,
    // the window's own, goes with the swap).
    QTextDocument* shown = drawing->text.release();
    shown->setDefaultFont(font());
    shown->setDocumentLayout(new QPlainTextDocumentLayout(shown));
    shown->setUndoRedoEnabled(true);
    shown->setModified(false);
    QPointer<QTextDocument> replaced = document();
    const bool ownedHere = replaced && replaced->parent() == this;
    shown->setParent(this);
    setDocument(shown);
    if (ownedHere && replaced) replaced->deleteLater();
    setCurrentCharFormat(Format(OC_EDITED, m_FontBold));
    m_Typed = false;
    ShareText();
    const uint64_t redraw = ++m_Redraws;
    const int revision = m_EditRevision;
    auto placeCaret = [this, sameKey, anchor, position, redraw, revision] {
        // A later drawing took the window meanwhile: it places its own caret.
        if (redraw != m_Redraws) return;
        setUpdatesEnabled(true);
        // The player typed into the new text meanwhile: his caret stays where he typed.
        if (revision == m_EditRevision) {
            QTextCursor caret(document());
            const int end = document()->characterCount() - 1;
            if (sameKey) {
                caret.setPosition(std::min(anchor, end));
                caret.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
            } else {
                caret.setPosition(end);
            }
            setTextCursor(caret);
            setCurrentCharFormat(Format(OC_EDITED, m_FontBold));
            m_InSync = true;
        }
        if (ordersShown) ordersShown();
        viewport()->update();
        if (m_FinishWhenShown && m_Shown->key.IsValid() && !m_Finished) OnSendOrdersFinish();
    };
    if (shown->blockCount() <= kLinesShownAtOnce) {
        placeCaret();
        return;
    }
    // Thousands of lines: taking the text lays out the lines at its top, placing the
    // caret those it brings into view; each takes a turn of the event loop of its own.
    // The window shows the text once the caret is in place.
    m_InSync = false;
    setUpdatesEnabled(false);
    QTimer::singleShot(0, this, placeCaret);
}

bool COrderEdit::RecolourInPlace(S_ORDERSNAPSHOT& snapshot) {
    const QString text = toPlainText();
    std::vector<int> match = COrderEditorCore::MatchTextLines(text.split(QLatin1Char('\n')), snapshot.lines);
    if (match.empty()) return false;
    m_Tip->Hide();
    QTextCursor c(document());
    c.beginEditBlock();
    QTextBlock block = document()->begin();
    for (size_t i = 0; i < match.size() && block.isValid(); ++i, block = block.next()) {
        int at = block.position();
        const std::vector<S_ORDERRUN> runs =
            match[i] < 0 ? std::vector<S_ORDERRUN>{{block.text(), OC_TEXT, false}}
                         : COrderEditorCore::LineRuns(snapshot.lines[size_t(match[i])], m_FontBold);
        for (const S_ORDERRUN& run : runs) {
            c.setPosition(at);
            c.setPosition(at + int(run.text.size()), QTextCursor::KeepAnchor);
            c.setCharFormat(Format(run.color, run.bold));
            at += int(run.text.size());
        }
    }
    c.endEditBlock();
    // New text is blue until the checker has seen it.
    setCurrentCharFormat(Format(OC_EDITED, m_FontBold));
    m_Shown = std::make_shared<const S_ORDERSNAPSHOT>(std::move(snapshot));
    m_LineOfBlock = std::move(match);
    m_InSync = true;
    m_Typed = false;
    ShareText();
    if (ordersShown) ordersShown();
    viewport()->update();
    return true;
}

void COrderEdit::CheckTypedText() {
    if (!m_Typed || m_Finished) return;
    m_TypingCheck = true;
    ShareText();
    m_Checker->SignalImport();
}

void COrderEdit::MarkEditedLine() {
    m_InSync = false;
    m_Typed = true;
    ++m_EditRevision;
    if (!m_Finished) m_TypingPause.start();
    m_Tip->Hide();
    QTextCursor c = textCursor();
    const QTextBlock first = document()->findBlock(c.selectionStart());
    const QTextBlock last = document()->findBlock(c.selectionEnd());
    QTextCursor line(document());
    line.setPosition(first.position());
    line.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    line.mergeCharFormat(Format(OC_EDITED, m_FontBold));
    setCurrentCharFormat(Format(OC_EDITED, m_FontBold));
}

// ---- window events ------------------------------------------------------------------------------

void COrderEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (activeView && event->reason() != Qt::PopupFocusReason) activeView(false);
    // A menu of the editor itself does not end the editing.
    if (event->reason() != Qt::PopupFocusReason) {
        m_TypingPause.stop();
        m_TypingCheck = false;
        ShareText();
        m_Checker->SignalImport();
    }
}

void COrderEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;
    const QString before = toPlainText();
    QPlainTextEdit::keyPressEvent(event);
    const bool typed = !event->text().isEmpty() && event->text()[0].isPrint();
    const bool erased = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (typed || erased || newLine || toPlainText() != before) MarkEditedLine();
}

void COrderEdit::mouseMoveEvent(QMouseEvent* event) {
    ShowTipAt(event->position().toPoint());
    QPlainTextEdit::mouseMoveEvent(event);
}

void COrderEdit::mousePressEvent(QMouseEvent* event) {
    m_Tip->Hide();
    QPlainTextEdit::mousePressEvent(event);
    if (activeView && event->button() == Qt::LeftButton) activeView(true);
}

void COrderEdit::leaveEvent(QEvent* event) {
    m_Tip->Hide();
    QPlainTextEdit::leaveEvent(event);
}

void COrderEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        std::lock_guard lock(m_SharedLock);
        m_TextColor = palette().color(QPalette::Text);
    }
}

void COrderEdit::ShowTipAt(const QPoint& point) {
    if (!m_InSync || !viewport()->rect().contains(point)) {
        m_Tip->Hide();
        return;
    }
    const QTextCursor at = cursorForPosition(point);
    const QRect lineRect = cursorRect(at);
    const bool onText = point.y() >= lineRect.top() && point.y() <= lineRect.bottom();
    int line = at.blockNumber();
    if (!m_LineOfBlock.empty()) line = size_t(line) < m_LineOfBlock.size() ? m_LineOfBlock[size_t(line)] : -1;
    const QString tip = onText ? m_Core.TipOfLine(line) : QString();
    if (tip.isEmpty()) {
        m_Tip->Hide();
        return;
    }
    m_Tip->SetText(tip);
    m_Tip->Track(viewport()->mapToGlobal(point + QPoint(5, 5)));
}

void COrderEdit::contextMenuEvent(QContextMenuEvent* event) {
    m_Tip->Hide();
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    menu->exec(event->globalPos());
}

QMenu* COrderEdit::BuildContextMenu() {
    auto* menu = new QMenu(this);
    for (const S_MENUENTRY& e : kMenu) {
        if (!e.command) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(LoadResString(e.text));
        a->setData(e.command);
        a->setEnabled(IsCommandEnabled(e.command));
        const int command = e.command;
        connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
    return menu;
}

// ---- commands ------------------------------------------------------------------------------------

bool COrderEdit::IsCommandEnabled(int command) {
    switch (command) {
        case ID_ORDERS_COPYSELECTION:
        case ID_ORDERS_NORMALIZESELECTION:
        case EDITCMD::Copy:
        case EDITCMD::Cut:
            return textCursor().hasSelection();
        case EDITCMD::Paste:
            return canPaste();
        case ID_ORDERS_TRUSTON:
            return (GameOptions() & GO_OPTIONSREAD) != 0;
        case ID_ORDERS_OPENFILES:
            return bool(openFile);
        // The same rule as the program's send commands: orders after the last send, or any at all.
        case ID_ORDERS_SENDNEW:
            return CanSend(true);
        case ID_ORDERS_SENDALL:
            return CanSend(false);
        case ID_ORDERS_RECALCULATE: {
            const S_AISETTINGS ai = m_Doc.AIRunner().GetAISettings();
            if (!ai.Enable || ai.ModeAI != 0) return false;
            return AIHasDataCached();
        }
        default:
            return true;
    }
}

void COrderEdit::RunCommand(int command) {
    if (!IsCommandEnabled(command)) return;
    const QTextCursor c = textCursor();
    switch (command) {
        case ID_ORDERS_COPYALL:
            PostRequest(-1, -1, EOrderReply::Clipboard, false);
            break;
        case ID_ORDERS_COPYSELECTION:
            PostRequest(c.selectionStart(), c.selectionEnd(), EOrderReply::Clipboard, false);
            break;
        case ID_ORDERS_SAVE:
            PostRequest(-1, -1, EOrderReply::File, false);
            break;
        case ID_ORDERS_LOAD:
            LoadFiles();
            break;
        case ID_ORDERS_OPENFILES:
            for (const QString& path : AskOpenPaths()) openFile(path);
            break;
        // The menu sends as the program's commands do.
        case ID_ORDERS_SENDALL:
            Send(false);
            break;
        case ID_ORDERS_SENDNEW:
            Send(true);
            break;
        case ID_ORDERS_NORMALIZEALL:
            ReplaceByNormalized(-1, -1);
            break;
        case ID_ORDERS_NORMALIZESELECTION:
            ReplaceByNormalized(document()->findBlock(c.selectionStart()).blockNumber(),
                                document()->findBlock(c.selectionEnd()).blockNumber());
            break;
        case ID_ORDERS_RECALCULATE:
            m_Checker->SignalRecalculate();
            break;
        case ID_ORDERS_ENDTURN:
            AddOrderLine((GameOptions() & GO_OPTIONSREAD) ? u"Z Z" : u"Z L");
            break;
        case ID_ORDERS_TRUSTON:
            AddOrderLine(u"O TRUSTON");
            break;
        case EDITCMD::Copy:
            copy();
            CleanClipboard();
            break;
        case EDITCMD::Cut:
            cut();
            MarkEditedLine();
            CleanClipboard();
            break;
        case EDITCMD::Paste:
            paste();
            MarkEditedLine();
            break;
        default:
            break;
    }
}

namespace {
// The character position after the last line that marks a send, queued ("Marked to
// send at") or done ("Sent at"), 0 when there is none: the orders after it are the
// ones not yet sent, whoever wrote them.
// markStart: where that line starts when it marks a queued send (the new orders go
// out with it), -1 otherwise.
int AfterLastSentLine(const QString& text, int* markStart = nullptr) {
    int position = 0, after = 0, start = -1;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int lineStart = position;
        position += int(line.size()) + 1;
        const bool marked = COrderEditorCore::LastMarkerPosition(line) >= 0;
        if (marked || CDocumentOrders::IsSentMarker(line.toStdU16String())) {
            after = std::min(position, int(text.size()));
            start = marked ? lineStart : -1;
        }
    }
    if (markStart) *markStart = start;
    return after;
}
bool HoldsOrders(const QString& text, int from) {
    for (int i = from; i < text.size(); ++i)
        if (!text[i].isSpace()) return true;
    return false;
}
}  // namespace

bool COrderEdit::CanSend(bool newOnly) const {
    const QString text = toPlainText();
    return HoldsOrders(text, newOnly ? AfterLastSentLine(text) : 0);
}

bool COrderEdit::Send(bool newOnly) {
    if (m_Finished || !CanSend(newOnly)) return false;
    // New orders go with the mark of the last queued send before them, as the end of the turn sends them.
    int mark = -1;
    const int after = newOnly ? AfterLastSentLine(toPlainText(), &mark) : 0;
    const int first = mark >= 0 ? mark : after;
    PostRequest(first > 0 ? first : -1, -1, EOrderReply::Send, false);
    return true;
}

void COrderEdit::Finish() {
    if (m_Finished) return;
    m_Finished = true;
    m_TypingPause.stop();
    const bool unchecked = m_Typed;
    if (unchecked) ShareText();
    m_Checker->Stop();
    // Answers the worker gave before it ended run now; then what it left undone.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (m_RequestOpen)
        m_Checker->RunLeftJobs(false, true);  // the request imports the text too
    else if (unchecked && m_Typed)
        m_Checker->RunLeftJobs(true, false);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

S_GAMEKEY COrderEdit::TextKey() const {
    // The checker may have loaded the game's next turn that the window has not drawn yet:
    // what the player sees and sends is still the turn the text was drawn from.
    return m_Shown->key.IsValid() ? m_Shown->key : m_Core.SnapshotKey();
}

void COrderEdit::PostRequest(int first, int last, EOrderReply reply, bool finish) {
    m_RequestOpen = true;
    S_ORDERREQUEST r;
    r.key = TextKey();
    r.first = first;
    r.last = last;
    r.reply = reply;
    r.finish = finish;
    ShareText();
    m_Core.SetPendingRequest(r);
    m_Checker->SignalRequest();
}

void COrderEdit::ReplaceByNormalized(int first, int last) {
    m_Core.ReplaceByNormalized(first, last);
    Redraw(false);
    m_TypingCheck = false;
    ShareText();
    m_Checker->SignalImport();
}

void COrderEdit::AddOrderLine(const std::u16string& line) {
    // The line goes the way of every line written outside the text: through the game's
    // order writer. The checker's reload waits for the writer (the UI thread does not).
    m_Doc.Orders().PostOrders(TextKey(), line);
    m_TypingCheck = false;
    m_Checker->SignalReload();
}

void COrderEdit::CleanClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    const QString text = clipboard->text();
    if (text.isNull()) {
        QApplication::beep();
        return;
    }
    clipboard->setText(COrderEditorCore::CleanClipboardText(text));
}

void COrderEdit::LoadFiles() {
    const QStringList paths = AskLoadPaths();
    if (paths.isEmpty()) return;
    QString error;
    const std::optional<QString> text = COrderEditorCore::LoadOrderFiles(paths, error);
    if (!text) {
        ShowError(CStringTable::Format(STRID::FileError, {error}));
        return;
    }
    QApplication::clipboard()->setText(*text);
    if (QApplication::clipboard()->text() != *text) {
        QApplication::beep();
        return;
    }
    paste();
    MarkEditedLine();
}

// ---- answers -------------------------------------------------------------------------------------

void COrderEdit::Answer(S_ORDERREQUEST& request) {
    m_RequestOpen = false;
    S_PREPAREDTEXT prepared = COrderEditorCore::PrepareRequestText(request);
    if (prepared.differs) {
        const int choice = AskValidator(request);
        if (choice == COrderValidator::Abandon) return;
        if (choice == COrderValidator::UseNormalized) prepared = COrderEditorCore::PrepareRequestText(request, true);
    }
    switch (request.reply) {
        case EOrderReply::Clipboard: {
            const QString message = COrderEditorCore::BuildMessage(
                WStringToCString(m_Doc.Orders().FormatOrderHeader(request.key)), prepared.text);
            QApplication::clipboard()->setText(message);
            if (QApplication::clipboard()->text() != message) QApplication::beep();
            break;
        }
        case EOrderReply::File: {
            const QString path = AskSavePath(COrderEditorCore::DefaultFileName(request.key));
            if (path.isEmpty()) return;
            const QString message = COrderEditorCore::BuildMessage(
                WStringToCString(m_Doc.Orders().FormatOrderHeader(request.key)), prepared.text);
            QString error;
            if (!COrderEditorCore::SaveOrderFile(path, message, error))
                ShowError(CStringTable::Format(STRID::FileError, {error}));
            break;
        }
        case EOrderReply::Send: {
            // The document frames the text, refuses a race it cannot address, and marks what it queued.
            const ESendResult result = m_Doc.Orders().SendOrders(request.key, prepared.text.toStdU16String());
            switch (result) {
                case ESendResult::Queued:
                    m_TypingCheck = false;
                    m_Checker->SignalReload();
                    break;
                case ESendResult::RaceNotListed:
                    ShowError(
                        CStringTable::Format(STRID::OrdersRaceNotListed, {WStringToCString(request.key.raceName)}));
                    break;
                case ESendResult::NoPassword:
                    ShowError(CStringTable::Format(STRID::OrdersNoPassword, {WStringToCString(request.key.raceName)}));
                    break;
                case ESendResult::NotQueued:
                    ShowError(CStringTable::Format(STRID::OrdersNotQueued, {WStringToCString(request.key.raceName)}));
                    break;
            }
            break;
        }
    }
}

// ---- questions -----------------------------------------------------------------------------------

int COrderEdit::AskValidator(const S_ORDERREQUEST& request) {
    COrderValidator dialog(request, this);
    return dialog.exec();
}

namespace {
// The order file dialogs share the last filter chosen ("FFOIndex" of "Settings", counted from 1).
void ApplyFilterIndex(QFileDialog& dialog) {
    const QStringList filters = LoadResString(STRID::OrdersFileFilter).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    const int index =
        CProfile::App() ? CProfile::App()->GetInt(QStringLiteral("Settings"), QStringLiteral("FFOIndex"), 1) : 1;
    if (index >= 1 && index <= filters.size()) dialog.selectNameFilter(filters[index - 1]);
}
void StoreFilterIndex(const QFileDialog& dialog) {
    const int index = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    if (index >= 1 && CProfile::App())
        CProfile::App()->WriteInt(QStringLiteral("Settings"), QStringLiteral("FFOIndex"), index);
}
QStringList AskOrderFiles(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(QStringLiteral("ord"));
    ApplyFilterIndex(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    StoreFilterIndex(dialog);
    return dialog.selectedFiles();
}
}  // namespace

QString COrderEdit::AskSavePath(const QString& defaultName) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ord"));
    ApplyFilterIndex(dialog);
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    StoreFilterIndex(dialog);
    return dialog.selectedFiles().first();
}

QStringList COrderEdit::AskLoadPaths() { return AskOrderFiles(this); }

QStringList COrderEdit::AskOpenPaths() { return AskOrderFiles(this); }

void COrderEdit::ShowError(const QString& text) { QMessageBox::warning(this, LoadResString(STRID::OrdersView), text); }
