/*
 * Turns stored messages into formatted text at the end of a document. MakeCurrent picks the
 * conversation and refills the log, ShowNewMessages adds to it, and both fetch through the history
 * source and hand the result to Append. They share m_key, which says whose messages to ask for,
 * and m_lastShown, the time of the newest message shown, where 0 means none yet. A new style
 * affects only text written afterwards, so MakeCurrent has to run again to restyle the log.
 */
#include "client/chat/ChatLogCore.h"

#include <QDateTime>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "client/chat/RtfReader.h"

namespace CHAT {

CChatLogCore::CChatLogCore(QTextDocument* document, HistorySource source)
    : m_document(document), m_source(std::move(source)) {}

QTextCharFormat CChatLogCore::DefaultFormat() const {
    QTextCharFormat f;
    f.setFontFamilies({m_style.face.left(31)});
    f.setFontPointSize(m_style.points);
    f.setFontWeight(m_style.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(m_style.italic);
    f.setForeground(QColor(0, 0, 0));
    return f;
}

QString CChatLogCore::DateLine(int64_t time, const QTimeZone& zone) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(time, zone);
    if (!when.isValid()) return QStringLiteral(" --- Invalid DateTime --- ");
    // Day and month names in English, as the C library writes them.
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral(" --- %1 --- ").arg(c.toString(when, QStringLiteral("dddd, MMMM dd, yyyy")));
}

QString CChatLogCore::TipAt(const QTextDocument* document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    // A cursor reports the format of the character before it, so the character at position 0 is
    // read from cursor position 1. The upper limit is the last valid cursor position, as
    // characterCount includes the final paragraph separator.
    cursor.setPosition(std::clamp(position + 1, 0, std::max(0, document->characterCount() - 1)));
    return cursor.charFormat().toolTip();
}

bool CChatLogCore::MakeCurrent(const S_CHAT_CHANNEL* channel) {
    if (!channel) return false;
    // Key and time change before the source is asked. If it refuses, the old text stays in the
    // document, but the zero time makes the next successful ShowNewMessages clear it.
    m_key = channel->Header.Target;
    m_lastShown = 0;
    S_CHAT_HISTORY_REQUEST request{m_key.Signature, m_key.Game, 0, {}};
    if (!m_source || !m_source(request)) return false;
    Append(request.Items, true);
    return true;
}

// The marker is only tested for null. Append does not filter by time, so the source must return
// just the messages later than the time in the request, or some would show twice.
bool CChatLogCore::ShowNewMessages(const void* marker) {
    if (!marker) return false;
    S_CHAT_HISTORY_REQUEST request{m_key.Signature, m_key.Game, m_lastShown, {}};
    if (!m_source || !m_source(request)) return false;
    Append(request.Items, m_lastShown == 0);
    return true;
}

void CChatLogCore::Append(const std::vector<S_CHAT_HISTORY_ITEM>& items, bool reset) {
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    if (reset) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setBlockCharFormat(DefaultFormat());
    }
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat base = DefaultFormat();
    // Starting from the last shown time keeps an append on the same day from repeating the date
    // line. After a reset, 0 forces one before the first message.
    int64_t previous = reset ? 0 : m_lastShown;
    // The items come newest first; the log reads from the top down.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const S_CHAT_HISTORY_ITEM& item = *it;
        const QDateTime when = QDateTime::fromSecsSinceEpoch(item.Time, m_style.zone);
        const QDate day = when.date();
        const QDate previousDay = QDateTime::fromSecsSinceEpoch(previous, m_style.zone).date();
        // Calendar days in the style's zone are compared, not elapsed time: messages at 23:59 and
        // 00:01 get a date line between them.
        if (previous == 0 || day != previousDay) {
            QTextCharFormat date = base;
            date.setBackground(m_style.dateBackground);
            date.setForeground(m_style.dateText);
            cursor.insertText(DateLine(item.Time, m_style.zone), date);
            // The new line starts in the base format, so the date's background does not run on
            // into the message.
            cursor.insertBlock(QTextBlockFormat(), base);
        }
        previous = item.Time;

        const QString tip = QString::fromStdU16String(item.Tip).trimmed();
        QTextCharFormat stamp = base;
        stamp.setForeground(m_style.stamp);
        stamp.setToolTip(tip);
        cursor.insertText(when.isValid() ? when.toString(QStringLiteral("[HH:mm] ")) : QStringLiteral("[--:--] "),
                          stamp);
        QTextCharFormat author = base;
        author.setFontWeight(QFont::Bold);
        author.setToolTip(tip);
        cursor.insertText(QString::fromStdU16String(item.Author), author);
        cursor.insertText(QStringLiteral(" : "), base);

        // The body keeps its colours and emphasis but takes the log's face and size.
        const int start = cursor.position();
        CRtfReader::Insert(item.Body, cursor, base);
        const int end = cursor.position();
        if (end > start) {
            // A second cursor makes the selection, so the main one stays at the end for the next
            // insertion. Merging changes only the properties set in face and leaves the body's
            // colours, bold and italics alone.
            QTextCursor body(m_document);
            body.setPosition(start);
            body.setPosition(end, QTextCursor::KeepAnchor);
            QTextCharFormat face;
            face.setFontFamilies({m_style.face.left(31)});
            face.setFontPointSize(m_style.points);
            body.mergeCharFormat(face);
        }
        // Leaves an empty line at the end of the log, where the next message or date line begins.
        cursor.insertBlock(QTextBlockFormat(), base);
    }
    cursor.endEditBlock();
    // The front item is the newest. With nothing returned the mark stays, so the next request asks
    // from the same time.
    if (!items.empty()) m_lastShown = items.front().Time;
}

}  // namespace CHAT
