/*
 * Shows one mail at a time and writes the player's edits back to its file. SetRows hands the
 * marked rows to the loader, which answers through OnMailSelCount, OnMailHeader and OnMailText.
 * The shared state is the path in subclassText, the status and the document's modified flag: Save
 * writes only when the flag is set and a path is known, so loading must lower the flag and Format
 * must raise it. Inside the document lines end in "\n"; they become "\r\n" on the way to the file
 * and to Justify.
 */
#include "client/mail/windows/MailEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringTable.h"
#include "client/mail/MailCompose.h"
#include "client/script/TableItem.h"

namespace {
// An empty face means no usable setting, so the default font steps in. Qt does not accept a pixel
// size of 0 or less. The typewriter hint asks for a fixed-pitch substitute if the face is missing,
// which justified lines need to look even.
QFont MailEditorFont(const CDisplaySettings* display) {
    S_FONTSETTING f = FontOf(display, FONT_MAIL_EDITOR);
    if (f.face.empty()) f = DefaultFont(FONT_MAIL_EDITOR);
    QFont font(QString::fromStdU16String(f.face));
    if (f.size > 0) font.setPixelSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}
QString Text(int id, const QString& fallback) { return CStringTable::Has(id) ? CStringTable::Get(id) : fallback; }
COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
}  // namespace

// The loader starts last, when the error handler and the header it may lead to are in place.
CMailEditor::CMailEditor(const CTableCatalog& catalog, CEvent* shutdown, QWidget* parent,
                         const CDisplaySettings* display)
    : CExRichEditView(parent, display), m_loader(catalog, this, this, shutdown) {
    setObjectName(QStringLiteral("MailEditor"));
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(MailEditorFont(Display()));
    setReadOnly(true);
    showError = [this](const QString& text) { QMessageBox::critical(this, QString(), text); };
    OnMailSelCount(0);
    m_loader.Start();
}

// The edit is saved while the document and showError still exist, and the loader is stopped before
// the object it reports to is taken apart.
CMailEditor::~CMailEditor() {
    Save();
    m_loader.Stop();
}

// Work for the former selection is cancelled before the new rows go in. The text shown so far
// stays, along with its unsaved edits, until OnMailText replaces it.
void CMailEditor::SetRows(const std::list<AUTO::CSmartPtr<CTableItem>>& rows) {
    m_loader.Cancel();
    m_loader.SetSelection(rows);
}

// Changes only the header. The text, its path and its status remain those of the last message
// loaded.
void CMailEditor::OnMailSelCount(int count) {
    m_header =
        count == 0 ? QStringLiteral("No message is selected") : QStringLiteral("%1 messages are selected").arg(count);
    SetHeaderText(m_header);
}

void CMailEditor::OnMailHeader(const S_MAILHEADER* h) {
    // A missing header or an unknown kind leaves the previous header standing.
    if (!h || h->kind < 0 || h->kind > 6) return;
    const QString& type = h->texts[0];
    const QString& from = h->texts[1];
    const QString& to = h->texts[2];
    const QString& game = h->texts[3];
    const QString& toGame = h->texts[4];
    const QString& description = h->texts[5];
    const QString& race = h->texts[6];
    std::vector<std::pair<QString, QString>> items;  // label, value (a label alone is a warning)
    switch (h->kind) {
        case 1:
            items = {{"Type:", type}, {"Game:", game}, {"From:", from}, {"To:", to}, {"Description:", description}};
            break;
        case 2:
            // Each side is shown with its own game, as in "Ants (g1)", because the two games can
            // differ.
            items = {{"Type:", type},
                     {"From:", QStringLiteral("%1 (%2)").arg(from, game)},
                     {"To:", QStringLiteral("%1 (%2)").arg(to, toGame)},
                     {"Description:", description}};
            break;
        case 3:
            items = {{"Type:", type}, {"From:", from}, {"Description:", description}};
            break;
        case 4:
            items = {{"Type:", type},
                     {"Race:", race},
                     {"From planet:", from},
                     {"To planet:", to},
                     {"Description:", description}};
            break;
        case 5:
            items = {{"ATTENTION!!! This is broadcast message from GM.", QString()}, {"Description:", description}};
            break;
        case 6:
            items = {{"ATTENTION!!! This is private mail from GM.", QString()}, {"Description:", description}};
            break;
        default:
            items = {{"Type:", type}, {"Description:", description}};
            break;
    }
    const COLORREF shadow = ToColorRef(palette().color(QPalette::Dark));
    const COLORREF normal = ToColorRef(palette().color(QPalette::ButtonText));
    std::vector<std::u16string> texts;
    // The descriptions below keep raw pointers into these strings. Room for two strings per item
    // is reserved up front, because a growing vector would move them and leave the earlier
    // pointers dangling.
    texts.reserve(items.size() * 2);
    std::vector<S_STATUSITEMDESCRIPTION> described;
    m_header.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const bool warning = (h->kind == 5 || h->kind == 6) && i == 0;
        // Items stand side by side: a blank after a label and two after a value keep them apart.
        texts.push_back((items[i].first + u' ').toStdU16String());
        S_STATUSITEMDESCRIPTION label;
        label.text = texts.back().c_str();
        label.useDefaultText = 0;
        label.textColor = warning ? RGB(192, 0, 0) : shadow;
        described.push_back(label);
        // The same header as plain text with single blanks, such as "Type: wall From: Ants", for
        // HeaderText().
        m_header += (m_header.isEmpty() ? QString() : QStringLiteral(" ")) + items[i].first;
        if (warning) continue;
        texts.push_back((items[i].second + QStringLiteral("  ")).toStdU16String());
        S_STATUSITEMDESCRIPTION value;
        value.text = texts.back().c_str();
        value.useDefaultText = 0;
        value.textColor = normal;
        described.push_back(value);
        m_header += u' ' + items[i].second;
    }
    SetHeaderItems(described.data(), int(described.size()));
}

// Saves first, while subclassText still names the file the old text belongs to. After the path is
// changed, the old edit would land in the new message's file.
void CMailEditor::OnMailText(bool isNew, const S_MAILTEXT& text) {
    Save();
    subclassText = text.path;
    m_status = QString::fromStdU16String(text.status);
    setReadOnly(false);
    clear();
    QTextCursor cursor(document());
    QTextCharFormat plain, quoted;
    plain.setForeground(Qt::black);
    quoted.setForeground(QColor(0, 0, 192));
    for (size_t i = 0; i < text.lines.size(); ++i) {
        cursor.insertText(text.lines[i].text + u'\n', text.lines[i].quoted ? quoted : plain);
    }
    setReadOnly(!isNew);
    moveCursor(QTextCursor::Start);
    // Without this, undo could take the loaded text away again. The modified flag is lowered last
    // because the inserts raised it, and an untouched message would otherwise be rewritten.
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

// Returns true when there is nothing to write.
bool CMailEditor::Save() {
    if (!document()->isModified() || subclassText.isEmpty()) return true;
    // Lowered before writing, so a second call made while the error box is open does not write or
    // report again. After a failure the next edit raises it anew.
    document()->setModified(false);
    QString text = toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    bool ok = true;
    // An emptied message is stored by truncating its file to zero bytes.
    if (text.isEmpty()) {
        QFile f(subclassText);
        ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    } else {
        ok = CMailComposer::WriteMessageText(subclassText, text);
    }
    if (!ok && showError) showError(QStringLiteral("The message \"%1\" could not be saved.").arg(subclassText));
    return ok;
}

// "a\r\nb" becomes ">a\n>b". A "\r\n" pair counts as one line end, and a single "\r" or "\n"
// counts as one too.
QString CMailEditor::Quote(const QString& text) {
    // Every line of the clipboard, the empty one after a last line end too, gets ">".
    QString out = QStringLiteral(">");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += QStringLiteral("\n>");
        } else {
            out += c;
        }
    }
    return out;
}

void CMailEditor::PasteQuoted() {
    if (isReadOnly()) return;
    const QString clip = QApplication::clipboard()->text();
    // Quote makes ">" even from an empty text, so an empty clipboard is caught here.
    textCursor().insertText(clip.isEmpty() ? QString() : Quote(clip));
}

// Takes each line of the input as a paragraph: its first output line is indented by 3, the
// following ones by 0. Lines that are too long are filled with words and stretched, and the rest
// that fits is written as it is. Output lines end in "\r\n", also the last one.
QString CMailEditor::Justify(const QString& text) {
    QString out;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int indent = 3;
    const auto spaces = [](int count) { return QString(std::max(count, 0), u' '); };
    while (pos < n) {
        while (pos < n && text[pos] == u' ') ++pos;
        if (pos >= n) break;
        qsizetype lineEnd = pos;
        while (lineEnd < n && text[lineEnd] != u'\r' && text[lineEnd] != u'\n') ++lineEnd;
        const int width = kWidth - indent;
        const qsizetype length = lineEnd - pos;
        if (length <= width) {
            if (length > 0) out += spaces(indent);
            out += text.mid(pos, length) + QStringLiteral("\r\n");
            pos = lineEnd;
            // A "\r" is taken as the first half of "\r\n" and skips two characters, so the input
            // must not contain a lone one. Format makes sure of that.
            if (pos < n) pos += text[pos] == u'\r' ? 2 : 1;
            indent = 3;
            continue;
        }
        // The words that fit the line with one blank each.
        std::vector<std::pair<qsizetype, qsizetype>> words;  // start, length
        qsizetype letters = 0, p = pos;
        while (p < n) {
            qsizetype end = p;
            while (end < n && !IsBlank(text[end])) ++end;
            if (end >= n) break;  // a last word with nothing after it is not counted
            // Counts one blank per word, the new one included. With a width of 76, letters and
            // blanks together may reach 75.
            if (letters + (end - p) + qsizetype(words.size()) + 1 >= width) break;
            words.emplace_back(p, end - p);
            letters += end - p;
            p = end;
            while (p < n && (text[p] == u' ' || text[p] == u'\t')) ++p;
        }
        if (words.empty() || !text.mid(pos, width).contains(u' ')) {
            // No blank to break at: the line is cut at the width.
            out += spaces(indent) + text.mid(pos, width) + QStringLiteral("\r\n");
            pos += width;
            indent = 0;
            continue;
        }
        const int count = int(words.size());
        // The blanks still missing to 79 are shared out from the left. With indent 3 and 10 words
        // of 60 letters, extra is 79 - 60 - 10 - 3 = 6 and step is 6 / 9 + 1 = 1, so the first six
        // words get one more blank each. The last word keeps its single blank at the line's end.
        int extra = kWidth - int(letters) - count - indent;
        const int step = extra / std::max(count - 1, 1) + 1;
        out += spaces(indent);
        for (const auto& [start, length] : words) {
            const int k = std::max(std::min(step, extra), 0);
            out += text.mid(start, length) + spaces(k) + u' ';
            extra -= k;
        }
        out += QStringLiteral("\r\n");
        pos = p;
        indent = 0;
    }
    return out;
}

// setPlainText lowers the modified flag, so it is raised again by hand; otherwise Save would skip
// the new text.
void CMailEditor::Format() {
    if (isReadOnly()) return;
    QString text = toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    QString formatted = Justify(text);
    formatted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(formatted);
    document()->setModified(true);
    Save();
}

// The menu returned is valid only until the next call, which deletes it.
QMenu* CMailEditor::ContextMenu() {
    delete m_menu;
    m_menu = createStandardContextMenu();
    m_menu->addSeparator();
    const bool sendable = m_status.compare(QLatin1String("new"), Qt::CaseInsensitive) == 0 ||
                          m_status.compare(QLatin1String("to send"), Qt::CaseInsensitive) == 0 ||
                          m_status.compare(QLatin1String("sent"), Qt::CaseInsensitive) == 0;
    const struct {
        int command;
        const char* text;
        bool enabled;
    } entries[] = {{kPasteQuoted, "Paste as quotation", !isReadOnly()},
                   {kCopyAsCommand, "Copy as mail command", sendable},
                   {kFormat, "Format the text", !isReadOnly()}};
    for (const auto& e : entries) {
        // The command number is also the id in the string table, with the English text as the
        // fallback.
        QAction* a = m_menu->addAction(Text(e.command, QString::fromLatin1(e.text)));
        a->setData(e.command);
        a->setEnabled(e.enabled);
        // The command is copied into the lambda because the table is gone by the time the player
        // picks an entry.
        connect(a, &QAction::triggered, this, [this, c = e.command] { Execute(c); });
    }
    return m_menu;
}

// Can also be called without the menu: PasteQuoted and Format check for a read-only text
// themselves. Unknown commands are ignored.
void CMailEditor::Execute(int command) {
    switch (command) {
        case kPasteQuoted:
            PasteQuoted();
            break;
        case kCopyAsCommand:
            if (onCopyAsCommand) onCopyAsCommand();
            break;
        case kFormat:
            Format();
            break;
        default:
            break;
    }
}

// popup returns at once, so the menu has to live on in m_menu after this handler ends.
void CMailEditor::contextMenuEvent(QContextMenuEvent* event) { ContextMenu()->popup(event->globalPos()); }
