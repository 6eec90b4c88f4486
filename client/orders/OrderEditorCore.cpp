/*
 * Turns order lines into drawn runs, clipboard text, files and messages, and maps between
 * positions in the editor's text, its lines and the imported records. A record stands for a text
 * line with something before U+0001, so the mapping helpers walk the text and step the record
 * index only on such lines; they must keep agreeing on that rule. State is confined to the
 * snapshot and the pending request, handed out and taken in by value under separate locks. The
 * remaining functions work on their arguments, apart from the two that read and write order files.
 */
#include "client/orders/OrderEditorCore.h"

#include <QFile>
#include <QFileInfo>

#include "client/foundation/Text.h"
#include "platform/CodePage.h"
#include "platform/SafeSave.h"

namespace {

constexpr char16_t kEndOfOrder = u'\x0001';

bool IsWordSeparator(QChar c) { return c == u',' || c == u' ' || c == u'\t' || c == u'"'; }

// The text's lines as the editor holds them (LF, CR LF or CR ends a line).
QStringList TextLines(const QString& text) {
    // The pair goes first: replacing CR before it would turn CR LF into two breaks and put an
    // empty line after each order. The result has at least one element, even for empty text.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

}  // namespace

// ---- shared records ------------------------------------------------------------------------

S_ORDERSNAPSHOT COrderEditorCore::Snapshot() const {
    std::lock_guard lock(m_SnapshotLock);
    return m_Snapshot;
}

S_GAMEKEY COrderEditorCore::SnapshotKey() const {
    std::lock_guard lock(m_SnapshotLock);
    return m_Snapshot.key;
}

bool COrderEditorCore::StoreSnapshot(std::vector<S_ORDERLINE> lines, const S_GAMEKEY& key, uint64_t* generation) {
    std::lock_guard lock(m_SnapshotLock);
    // Compared before the key is overwritten below; afterwards it would be true for every store.
    const bool same = m_Snapshot.key == key;
    m_Snapshot.lines = std::move(lines);
    m_Snapshot.key = key;
    // ReplaceByNormalized and AppendLine edit the lines in place and leave the generation as it
    // is; only a store moves it.
    ++m_Snapshot.generation;
    // Read while the lock is still held, so the caller gets the number of its own store even if
    // another thread stores right after.
    if (generation) *generation = m_Snapshot.generation;
    return same;
}

void COrderEditorCore::ReplaceByNormalized(int first, int last) {
    std::lock_guard lock(m_SnapshotLock);
    auto& lines = m_Snapshot.lines;
    // Both ends must be negative to mean all lines. A negative last with a first of 0 or more
    // gives an empty range, and so does an empty snapshot, where last becomes -1.
    if (first < 0 && last < 0) {
        first = 0;
        last = int(lines.size()) - 1;
    }
    first = std::max(first, 0);
    last = std::min(last, int(lines.size()) - 1);
    for (int i = first; i <= last; ++i) {
        S_ORDERLINE& l = lines[size_t(i)];
        l.line = l.normalized;
        // Clearing the message is what removes the error: LineRuns reads status 255 with a message
        // as a wholly wrong line, and 255 without one as a correct line.
        l.message.clear();
        l.status = 255;
        // The length counts one more than the characters, here and wherever else a line is
        // rewritten.
        l.length = int32_t(l.line.size()) + 1;
    }
}

void COrderEditorCore::AppendLine(const std::u16string& line) {
    std::lock_guard lock(m_SnapshotLock);
    auto& lines = m_Snapshot.lines;
    while (!lines.empty() && lines.back().line.empty()) lines.pop_back();
    S_ORDERLINE l;
    l.line = line;
    l.normalized = line;
    l.length = int32_t(line.size()) + 1;
    lines.push_back(std::move(l));
}

QString COrderEditorCore::TipOfLine(int index) const {
    std::lock_guard lock(m_SnapshotLock);
    if (index < 0 || size_t(index) >= m_Snapshot.lines.size()) return {};
    QString tip = WStringToCString(m_Snapshot.lines[size_t(index)].message);
    while (!tip.isEmpty() && tip.back().isSpace()) tip.chop(1);
    return tip;
}

void COrderEditorCore::SetPendingRequest(const S_ORDERREQUEST& request) {
    std::lock_guard lock(m_RequestLock);
    m_Request = request;
}

S_ORDERREQUEST COrderEditorCore::PendingRequest() const {
    std::lock_guard lock(m_RequestLock);
    return m_Request;
}

// ---- drawing ---------------------------------------------------------------------------------

std::vector<S_ORDERRUN> COrderEditorCore::LineRuns(const S_ORDERLINE& line, bool fontBold) {
    // A line with a message is marked in one of two ways: status 255 colours the whole line, any
    // other status is the index of the single wrong word. A comment stays in the comment colour
    // under status 255.
    const QString text = WStringToCString(line.line);
    const bool comment = text.startsWith(u'#');
    const bool hasError = !line.message.empty();
    uint32_t lineColor = OC_TEXT;
    if (comment)
        lineColor = OC_COMMENT;
    else if (hasError && line.status == 255)
        lineColor = OC_ERROR;

    qsizetype end = 0;
    while (end < text.size() && !IsWordSeparator(text[end])) ++end;
    std::vector<S_ORDERRUN> runs;
    // The command word stands out by contrast: bold in a regular font, except in comments, and
    // regular in a bold font. A line starting with a separator has no such run.
    if (end > 0) runs.push_back({text.left(end), lineColor, fontBold ? false : !comment});
    if (end == text.size()) return runs;

    if (!hasError || line.status == 255) {
        runs.push_back({text.mid(end), lineColor, fontBold});
        return runs;
    }
    // Word j is the text before the next separator and the separators after it;
    // word 0 is what stands between the command word and the first separator.
    const size_t restStart = runs.size();
    // For "L 1 CAP 3" the pieces after "L" are " " (0), "1 " (1), "CAP " (2) and "3" (3). Status 2
    // gives the runs "L", " 1 ", "CAP " in the error colour, and "3".
    int word = 0;
    qsizetype i = end;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && !IsWordSeparator(text[j])) ++j;
        while (j < text.size() && IsWordSeparator(text[j])) ++j;
        const uint32_t color = word == line.status ? uint32_t(OC_ERROR) : uint32_t(OC_TEXT);
        // Neighbouring pieces of one colour merge, but never into the command word's run, whose
        // boldness can differ.
        if (runs.size() > restStart && runs.back().color == color)
            runs.back().text += text.mid(i, j - i);
        else
            runs.push_back({text.mid(i, j - i), color, fontBold});
        i = j;
        ++word;
    }
    return runs;
}

// ---- ranges ----------------------------------------------------------------------------------

QString COrderEditorCore::OrderPart(const std::u16string& line) {
    // Without the mark the whole line is returned; with the mark in first place the result is
    // empty, and callers treat such a line as no order.
    const size_t cut = line.find(kEndOfOrder);
    return WStringToCString(cut == std::u16string::npos ? line : line.substr(0, cut));
}

int COrderEditorCore::LineOfPosition(const QString& text, int position) {
    position = std::clamp(position, 0, int(text.size()));
    int line = 0;
    for (int i = 0; i < position; ++i) {
        if (text[i] == u'\n')
            ++line;
        else if (text[i] == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n'))
            ++line;
    }
    return line;
}

void COrderEditorCore::PositionsToLines(const QString& text, int first, int last, int& firstLine, int& lastLine) {
    firstLine = first < 0 ? 0 : LineOfPosition(text, first);
    int end = last < 0 ? int(text.size()) : std::min(last, int(text.size()));
    if (end >= 2 && text[end - 2] == u'\r' && text[end - 1] == u'\n')
        end -= 2;
    else if (end >= 1 && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        end -= 1;
    lastLine = LineOfPosition(text, end);
}

bool COrderEditorCore::TextLinesToRecords(const QString& text, int firstLine, int lastLine, int& firstRecord,
                                          int& lastRecord) {
    const QStringList lines = TextLines(text);
    int records = 0;
    firstRecord = -1;
    lastRecord = -1;
    for (int i = 0; i < lines.size() && i <= lastLine; ++i) {
        if (OrderPart(lines[i].toStdU16String()).isEmpty()) continue;
        if (i >= firstLine) {
            if (firstRecord < 0) firstRecord = records;
            lastRecord = records;
        }
        ++records;
    }
    return firstRecord >= 0;
}

std::vector<int> COrderEditorCore::MatchTextLines(const QStringList& textLines, const std::vector<S_ORDERLINE>& lines) {
    std::vector<int> match;
    match.reserve(size_t(textLines.size()));
    size_t next = 0;
    for (const QString& text : textLines) {
        if (OrderPart(text.toStdU16String()).isEmpty()) {
            match.push_back(-1);
            continue;
        }
        // The whole line is compared, text after U+0001 included, so a record that lost its tail
        // does not match. Lines "A", "", "B" against records A and B give 0, -1, 1.
        if (next >= lines.size() || WStringToCString(lines[next].line) != text) return {};
        match.push_back(int(next++));
    }
    // Records left over mean the text shows fewer lines than were checked, which also counts as no
    // match.
    if (next != lines.size()) return {};
    return match;
}

void COrderEditorCore::KeepLineTails(const QString& text, std::vector<S_ORDERLINE>& lines) {
    size_t record = 0;
    for (const QString& l : TextLines(text)) {
        const std::u16string line = l.toStdU16String();
        const size_t cut = line.find(kEndOfOrder);
        // These lines produced no record. Skipping them without advancing keeps text and records
        // in step.
        if (cut == 0 || line.empty()) continue;
        if (record >= lines.size()) return;
        S_ORDERLINE& out = lines[record++];
        // The tail returns only if the record still equals the order part it was typed behind; a
        // line that reads back differently keeps its stored form. The record index has advanced
        // either way.
        if (cut != std::u16string::npos && out.line == line.substr(0, cut)) {
            out.line = line;
            out.length = int32_t(line.size()) + 1;
        }
    }
}

QString COrderEditorCore::WithLinesAddedElsewhere(const QString& text, const std::vector<S_ORDERLINE>& shown,
                                                  const std::vector<S_ORDERLINE>& stored, size_t* added) {
    if (added) *added = 0;
    if (stored.size() <= shown.size()) return text;
    for (size_t i = 0; i < shown.size(); ++i) {
        // Shown lines may carry text after U+0001 that stored ones lack, so only the order part is
        // compared. One mismatch means the stored list is no continuation of the shown one, and
        // the text is returned unchanged.
        const std::u16string part = OrderPart(shown[i].line).toStdU16String();
        if (part != stored[i].line && part != stored[i].normalized) return text;
    }
    QString out = text;
    // Without this break the first added line would be glued to the last line of the text.
    if (!out.isEmpty() && !out.endsWith(u'\n') && !out.endsWith(u'\r')) out += u'\n';
    for (size_t i = shown.size(); i < stored.size(); ++i) out += WStringToCString(stored[i].line) + u'\n';
    if (added) *added = stored.size() - shown.size();
    return out;
}

// ---- products --------------------------------------------------------------------------------

S_PREPAREDTEXT COrderEditorCore::PrepareRequestText(const S_ORDERREQUEST& request, bool normalized) {
    std::vector<S_ORDERLINE> lines = request.lines;
    if (request.first >= 0 || request.last >= 0) {
        if (request.last >= 0) lines.resize(size_t(request.last) + 1);
        const size_t drop = std::min(size_t(std::max(request.first, 0)), lines.size());
        lines.erase(lines.begin(), lines.begin() + ptrdiff_t(drop));
    }
    S_PREPAREDTEXT out;
    for (const S_ORDERLINE& l : lines) {
        const QString part = OrderPart(l.line);
        // Judged for the lines in range only, and the same way whichever form is written out.
        if (part != WStringToCString(l.normalized)) out.differs = true;
        out.text += (normalized ? WStringToCString(l.normalized) : part) + QStringLiteral("\r\n");
    }
    if (request.finish) out.text += QStringLiteral("#finish\r\n");
    return out;
}

QString COrderEditorCore::BuildMessage(const QString& header, const QString& text) {
    return header + text + QStringLiteral("#end\r\n");
}

int COrderEditorCore::LastMarkerPosition(const QString& text) {
    // The search runs backwards from the end of the text, so the latest marker is found first.
    return int(text.lastIndexOf(QStringLiteral("---- Marked to send at "), -1, Qt::CaseInsensitive));
}

QString COrderEditorCore::CleanClipboardText(const QString& text) {
    QString t = text;
    t.remove(u'\r');
    QStringList lines = t.split(u'\n');
    for (QString& l : lines) l = OrderPart(l.toStdU16String());
    // A final break survives, since splitting leaves an empty last element, but none is added to
    // text without one.
    return lines.join(QStringLiteral("\r\n"));
}

QString COrderEditorCore::OrdersOfFile(const QString& fileText) {
    QStringList lines = TextLines(fileText);
    // A final line break ends the last line; it opens no further one.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    QString out;
    for (const QString& line : lines) {
        // Only the first four characters count, so a longer word beginning with "#end" also stops
        // the reading. "#order " is skipped only with its blank.
        if (line.left(4).compare(QStringLiteral("#end"), Qt::CaseInsensitive) == 0) break;
        if (line.left(7).compare(QStringLiteral("#order "), Qt::CaseInsensitive) == 0) continue;
        out += line + QStringLiteral("\r\n");
    }
    return out;
}

std::optional<QString> COrderEditorCore::LoadOrderFiles(const QStringList& paths, QString& error) {
    QString all;
    for (const QString& path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: %2").arg(path, f.errorString());
            return std::nullopt;
        }
        const QByteArray bytes = f.readAll();
        // Checked separately because readAll gives back whatever bytes it got when a read fails
        // part way. One failing file discards the text of those before it.
        if (f.error() != QFile::NoError) {
            error = QStringLiteral("%1: %2").arg(path, f.errorString());
            return std::nullopt;
        }
        const std::u16string text =
            CodePage::ToUtf16(std::string_view(bytes.constData(), size_t(bytes.size())), CodePage::AnsiCodePage());
        // Each file's text is empty or ends in CR LF, so the files join in the given order without
        // a separator.
        all += OrdersOfFile(WStringToCString(text));
    }
    return all;
}

bool COrderEditorCore::SaveOrderFile(const QString& path, const QString& message, QString& error) {
    QString text = message;
    // CR is removed first so that each LF gets exactly one; otherwise CR LF would become CR CR LF.
    text.remove(u'\r');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const std::string bytes = CodePage::FromUtf16(text.toStdU16String(), CodePage::AnsiCodePage());
    std::string why;
    if (!SafeSave::WriteFile(QFile::encodeName(path).toStdString(), bytes, why, {}, 0600)) {
        error = QString::fromStdString(why);
        return false;
    }
    return true;
}

QString COrderEditorCore::DefaultFileName(const S_GAMEKEY& key) {
    // The turn is padded to at least three digits: turn 7 gives the race name followed by "007".
    // No extension is added.
    return WStringToCString(key.raceName) + QString::asprintf("%03d", int(key.turn));
}
