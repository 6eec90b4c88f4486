#pragma once
// What the chat log shows, without its window: the messages of the current
// conversation as the chat storage reads them back, appended oldest first
// to a text document, one line each: a date line whenever the local day
// changes, "[hh:mm] ", the author in bold, " : " and the body's rich text.
// The message's tip text rides on the time stamp and the author as their
// tool tip. The log never holds messages itself: it asks its frame for the
// stored ones (the history request) whenever a conversation becomes current
// or new messages of it were stored. UI thread only.
#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTimeZone>
#include <functional>
#include <vector>

#include "client/chat/ChatConversation.h"
#include "client/chat/ChatStorage.h"

class QTextDocument;

namespace CHAT {

struct S_CHAT_LOG_STYLE {
    QString face = QStringLiteral("Tahoma");  // the program's "Chat" font
    int points = 11;
    bool bold = false;
    bool italic = false;
    QColor dateBackground = QColor(191, 205, 219);
    QColor dateText = QColor(0, 0, 0);
    QColor stamp = QColor(0, 120, 215);
    QTimeZone zone = QTimeZone::systemTimeZone();  // the local day and time of each message
};

class CChatLogCore {
public:
    // Asks the frame for stored messages: fills the request and answers true when the frame served it.
    using HistorySource = std::function<bool(S_CHAT_HISTORY_REQUEST&)>;

    // The document belongs to the caller (the log's text control) and must outlive the core.
    CChatLogCore(QTextDocument* document, HistorySource source);

    void SetStyle(const S_CHAT_LOG_STYLE& style) { m_style = style; }
    const S_CHAT_LOG_STYLE& Style() const { return m_style; }

    // A conversation becomes current: its history again from the frame's
    // default depth, in a cleared log. True when the frame served the request.
    bool MakeCurrent(const S_CHAT_CHANNEL* channel);
    // New messages of the current conversation were stored: appends those
    // later than the last one shown. True when the frame served the request.
    bool ShowNewMessages(const void* marker);

    int64_t LastShownTime() const { return m_lastShown; }
    const S_CHAT_ROOM_KEY& Key() const { return m_key; }
    QTextCharFormat DefaultFormat() const;

    // " --- Monday, January 15, 2024 --- " for the local day of a time.
    static QString DateLine(int64_t time, const QTimeZone& zone);
    // The tip text of the message under a document position; empty when none.
    static QString TipAt(const QTextDocument* document, int position);

private:
    void Append(const std::vector<S_CHAT_HISTORY_ITEM>& items, bool reset);

    QTextDocument* m_document;
    HistorySource m_source;
    S_CHAT_LOG_STYLE m_style;
    int64_t m_lastShown = 0;
    S_CHAT_ROOM_KEY m_key;
};

}  // namespace CHAT
