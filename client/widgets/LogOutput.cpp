/*
 * Shows log text in a read-only view, coloured by the first character of each piece added. Append
 * cuts incoming text at line feeds, inserts each piece at the end of the document, and tracks the
 * widest line, which it reports through extentChanged. The context menu works on the user's
 * selection, which SaveSelection writes to a file in the Windows-1251 code page.
 */
#include "client/widgets/LogOutput.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>

#include "client/foundation/Text.h"
#include "client/widgets/WindowHelpers.h"

CLogOutput::CLogOutput(QWidget* parent, const CDisplaySettings* display)
    : CBaseViewOf<QTextEdit>(parent), m_display(display) {
    setReadOnly(true);
    setLineWrapMode(QTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    setFrameShadow(QFrame::Sunken);
    setFont(MakeProgramFont(FontOf(m_display, FONT_LOG_VIEWER)));
}

QColor CLogOutput::LineColor(const QString& line, const QColor& windowText) {
    if (line.startsWith(QLatin1Char('!'))) return QColor(225, 0, 0);
    if (line.startsWith(QLatin1Char('*'))) return QColor(0, 0, 225);
    return windowText;
}

// Text may arrive in any portions; a line feed stays with the piece it ends. "!a\nb" becomes
// "!a\n" in red and "b" in the normal colour. A piece that continues an unfinished line is
// coloured by its own first character, not the line's.
void CLogOutput::Append(QString text) {
    text.remove(QLatin1Char('\r'));
    const QFont font = MakeProgramFont(FontOf(m_display, FONT_LOG_VIEWER));
    // A cursor of its own, so inserting does not depend on where the user's cursor or selection
    // is.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const QFontMetrics metrics(font);
    while (!text.isEmpty()) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'));
        const QString piece = lf < 0 ? text : text.left(lf + 1);
        text.remove(0, piece.size());
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(LineColor(piece, palette().color(QPalette::Text)));
        // The line's end: what the line holds before this piece, plus the piece.
        const QString before = cursor.block().text();
        cursor.insertText(piece, format);
        // Measures the whole line, not just the piece: "ab" followed by "cd\n" is measured as
        // "abcd". The earlier part has to be read before the insertion, because a line feed moves
        // the cursor to a new, empty block.
        const QString lineText = before + (piece.endsWith(QLatin1Char('\n')) ? piece.chopped(1) : piece);
        maxLineWidth = std::max(maxLineWidth, metrics.horizontalAdvance(lineText));
    }
    // Keep the end in view; never scroll up.
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() < bar->maximum()) bar->setValue(bar->maximum());
    document()->clearUndoRedoStacks();
    document()->setModified(false);
    emit extentChanged(maxLineWidth + 10);
}

void CLogOutput::Clear() { clear(); }

// Qt separates the paragraphs of a selection with U+2029, which becomes a line feed here. An
// existing file is replaced, an empty selection gives an empty file, and a short write counts as
// failure.
bool CLogOutput::SaveSelection(const QString& path) {
    const QString selected = textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const std::string bytes = WideToCp1251(selected);
    return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

void CLogOutput::keyPressEvent(QKeyEvent* event) {
    // Returning without ignoring the event leaves it accepted, so Escape does not travel on to the
    // parent widget.
    if (event->key() == Qt::Key_Escape) return;
    CBaseViewOf<QTextEdit>::keyPressEvent(event);
}

void CLogOutput::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const bool selection = textCursor().hasSelection();
    QAction* copyAction = menu.addAction(tr("Copy"), this, &QTextEdit::copy);
    QAction* saveAction = menu.addAction(tr("Save selection..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QString(), QString(), QStringLiteral("Log files (*.log *.dmp);;Text files (*.txt);;All files (*)"));
        if (path.isEmpty()) return;
        // A name without an extension gets one: "run" becomes "run.log", while "run.txt" stays as
        // it is.
        const QString file = QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".log") : path;
        if (!SaveSelection(file)) QMessageBox::warning(this, QString(), tr("Cannot write %1").arg(file).left(255));
    });
    copyAction->setEnabled(selection);
    saveAction->setEnabled(selection);
    menu.addAction(tr("Clear"), this, &CLogOutput::Clear);
    menu.exec(event->globalPos());
}
