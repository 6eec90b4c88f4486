/*
 * Shows either one turn's note for editing or all notes joined together for reading. m_turn tells
 * which: a turn number for a single note, -1 for the joined view. Edits leave through SaveNote,
 * which passes turn and text to onNoteText; it runs when the focus is lost, before other content
 * is shown and on destruction. Loading a text resets the modified flag, so that only the user's
 * changes are reported.
 */
#include "client/mail/windows/notes/NotesEditor.h"

#include <QDateTime>
#include <QMimeData>
#include <QTextCursor>

#include "client/foundation/DisplaySettings.h"
#include "client/widgets/StatusLine.h"

namespace {
// Takes seconds since the epoch and gives local time in the long form of the default locale.
QString FormatTime(int64_t t) { return QLocale().toString(QDateTime::fromSecsSinceEpoch(t), QLocale::LongFormat); }
}  // namespace

CNotesEditor::CNotesEditor(QWidget* parent, const CDisplaySettings* display) : CExRichEditView(parent, display) {
    setObjectName(QStringLiteral("NotesEditor"));
    setLineWrapMode(QTextEdit::NoWrap);
    setAcceptRichText(false);
    m_header = QStringLiteral("Choose a turn to see its note, or Turns to see them all");
    SetHeaderText(m_header);
    setCurrentCharFormat(NotesFormat());
    setReadOnly(true);
}

// The handler may be called from here, so whatever onNoteText refers to must still exist when the
// editor is destroyed.
CNotesEditor::~CNotesEditor() { SaveNote(); }

QTextCharFormat CNotesEditor::NotesFormat() const {
    S_FONTSETTING f = FontOf(Display(), FONT_NOTES);
    if (f.face.empty()) f = DefaultFont(FONT_NOTES);
    QTextCharFormat format;
    QFont font(QString::fromStdU16String(f.face).left(31));
    if (f.size > 0) font.setPixelSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    format.setFont(font);
    format.setForeground(Qt::black);
    return format;
}

void CNotesEditor::SaveNote() {
    // The joined text of ShowAllNotes has turn -1 and is not taken for a note.
    if (m_turn < 0 || !document()->isModified()) return;
    QString text = toPlainText();
    text.remove(u'\r');
    // Reset before the handler runs: if that leads back here, for instance through ShowNote, the
    // text is not reported twice.
    document()->setModified(false);
    if (onNoteText) onNoteText(m_turn, text.toStdU16String());
}

void CNotesEditor::ShowNote(const S_NOTE& note) {
    // Has to come before m_turn changes, or the old note's text would be saved under the new turn.
    SaveNote();
    m_turn = note.turn;
    setReadOnly(false);
    const QString turn =
        note.type == CNotesStore::kUrgent ? QStringLiteral("%1 (urgent)").arg(note.turn) : QString::number(note.turn);
    const QString created = FormatTime(note.created), modified = FormatTime(note.lastModified);
    m_header = QStringLiteral("Turn: %1 Created: %2 Modified: %3").arg(turn, created, modified);
    const std::u16string texts[6] = {u"Turn:",     turn.toStdU16String(),    u"Created:", created.toStdU16String(),
                                     u"Modified:", modified.toStdU16String()};
    const COLORREF shadow = RGB(palette().color(QPalette::Dark).red(), palette().color(QPalette::Dark).green(),
                                palette().color(QPalette::Dark).blue());
    S_STATUSITEMDESCRIPTION items[6];
    for (int i = 0; i < 6; ++i) {
        items[i].text = texts[i].c_str();
        items[i].useDefaultText = i % 2 ? 1 : 0;
        items[i].textColor = shadow;
    }
    SetHeaderItems(items, 6);
    clear();
    // clear() can reset the current format, and insertPlainText uses whatever format is current,
    // so the notes font is set again in between.
    setCurrentCharFormat(NotesFormat());
    insertPlainText(QString::fromStdU16String(note.text));
    // Inserting leaves the cursor at the end; a long note should open at its beginning.
    moveCursor(QTextCursor::Start);
    document()->clearUndoRedoStacks();
    // The insertion has marked the document as modified, and the next SaveNote would report a note
    // nobody edited.
    document()->setModified(false);
}

void CNotesEditor::ShowAllNotes(const std::vector<S_NOTE>& notes) {
    SaveNote();
    m_turn = -1;
    m_header = QStringLiteral("All notes: %1").arg(notes.size());
    SetHeaderText(m_header);
    setReadOnly(false);
    clear();
    QTextCursor cursor(document());
    const QTextCharFormat text = NotesFormat();
    QTextCharFormat banner = text;
    banner.setForeground(Qt::white);
    banner.setBackground(QColor(150, 150, 150));
    QTextCharFormat urgent = text;
    urgent.setForeground(QColor(128, 0, 0));
    for (const S_NOTE& note : notes) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n *** Turn %1 *** \n").arg(note.turn), banner);
        // Each piece names its own format, so the banner's colours don't run on into the note. An
        // urgent note differs by its dark red text.
        cursor.insertText(QString::fromStdU16String(note.text) + u'\n',
                          note.type == CNotesStore::kUrgent ? urgent : text);
    }
    setReadOnly(true);
    moveCursor(QTextCursor::Start);
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

void CNotesEditor::focusOutEvent(QFocusEvent* event) {
    SaveNote();
    CExRichEditView::focusOutEvent(event);
}

bool CNotesEditor::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void CNotesEditor::insertFromMimeData(const QMimeData* source) {
    // Pasted or dropped content goes in as bare text, so it takes the note's font and colour
    // instead of bringing its own.
    if (source->hasText()) insertPlainText(source->text());
}
