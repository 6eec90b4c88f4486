/*
 * Lets the user type a note's text directly on the map and reports the result once. The
 * constructor places an empty rectangle at the anchor, and FitToText enlarges it then and after
 * each change of the text. Escape and loss of focus both lead to Finish, which emits closed and
 * closes the widget.
 */
#include "client/mapview/windows/MapTextEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextDocument>

CMapTextEdit::CMapTextEdit(QWidget* parent, QPoint anchor, int32_t noteId, const QFont& font, const QString& text)
    : QPlainTextEdit(parent), m_Anchor(anchor), m_NoteId(noteId), m_Original(text) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("noteEditor"));
    setFont(font);
    document()->setDocumentMargin(0);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics metrics(font);
    // The width of one W is kept as spare room, so the next character typed still fits.
    m_W = QSize(metrics.horizontalAdvance(QLatin1Char('W')), metrics.height());
    setPlainText(text);
    selectAll();
    setGeometry(QRect(anchor, QSize(0, 0)));
    connect(this, &QPlainTextEdit::textChanged, this, &CMapTextEdit::FitToText);
    FitToText();
    show();
}

QSize CMapTextEdit::NeededSize() const {
    const QFontMetrics metrics(font());
    const QRect text = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop,
                                            toPlainText().isEmpty() ? QString() : toPlainText());
    // A text 100 wide with a W of 9 needs 113.
    const int width = std::max(text.width(), 40) + m_W.width() + 4;
    int height = text.height() + 4;
    if (height < m_W.height()) height = m_W.height() + 4;
    return QSize(width, height);
}

void CMapTextEdit::FitToText() {
    const QSize need = NeededSize();
    QRect r = geometry();
    // The width is kept while it is at most 30 too large, which avoids a resize for each deleted
    // character: a need of 113 accepts 113 to 143.
    if (r.width() < need.width() || r.width() > need.width() + 30) {
        r.moveLeft(m_Anchor.x());
        r.setWidth(need.width());
    }
    if (r.height() < need.height() || r.height() > need.height() + 20) {
        r.setHeight(need.height());
        // Moved after the height is set, so the bottom edge stays at the anchor and growth goes
        // upward.
        r.moveBottom(m_Anchor.y());
    }
    setGeometry(r);
}

void CMapTextEdit::keyPressEvent(QKeyEvent* e) {
    // Escape ends the editor as a loss of the focus does: what was typed is kept.
    if (e->key() == Qt::Key_Escape) {
        Finish();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void CMapTextEdit::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    // A context menu of the editor itself takes the focus for a while: that is no end.
    if (e->reason() != Qt::PopupFocusReason) Finish();
}

void CMapTextEdit::Finish() {
    if (m_Done) return;
    // Set before emitting and closing, since either may take the focus away and enter Finish
    // again.
    m_Done = true;
    const QString text = toPlainText();
    emit closed(m_NoteId, text != m_Original, text);
    close();
}
