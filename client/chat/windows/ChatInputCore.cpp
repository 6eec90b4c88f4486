/*
 * Holds the conversation that typed text goes to and turns the input's document into an outgoing
 * record for the frame. SetChannel stores the target and the identity, and Route later picks the
 * record from them. Send passes the document through Trim, the RTF writer and Route, and sets the
 * waiting flag when the sink took the text; TextSent or another SetChannel clears it. The header's
 * expressions are compiled once and evaluated again on each RebuildHeader.
 */
#include "client/chat/windows/ChatInputCore.h"

#include <QTextCursor>
#include <QTextDocumentFragment>

#include "client/chat/RtfWriter.h"
#include "client/foundation/Text.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/script/Variable.h"
#include "platform/CodePage.h"

namespace CHAT {

namespace {

// The header line belongs to no table: its expressions name no column.
constexpr int32_t kHeaderTable = 0;

// QTextDocument reports the end of a block as U+2029 and a line break inside a block as U+2028, so
// both count beside the usual characters.
bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == u'\t' || u == u' ' || u == 0x2029 || u == 0x2028;
}
bool IsBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == 0x2029 || u == 0x2028;
}

}  // namespace

CChatInputCore::CChatInputCore(IChatFrameSink* sink) : m_sink(sink) {
    // The order is fixed: kHeaderUserItem is 3, the index of the last item. With user "Ann" and
    // game "G1" that item reads "Ann (G1)".
    const S_STATUSITEMDESCRIPTION items[] = {
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"Message will be sent to", nullptr},
        {RGB(128, 0, 255), 0xFFFFFF, 0, 1, 0, S_STATUSITEM::Expression, nullptr,
         u"if(chatRoomSubj==\"\", if(ActGameName!=\"\",\" \":ActGameName:\" at \":ServerName,\" wall of "
         u"\":ServerName), \" chatroom \":chatRoomSubj:\" at \":ServerName)"},
        {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u" From ", nullptr},
        {RGB(0, 0, 255), 0xFFFFFF, 0, 1, 0, S_STATUSITEM::Expression, nullptr,
         u"if(userName!=\"\", userName:if(userGame==\"\",\"\",\" (\":userGame:\")\"), \"<unspecified user>\")"},
    };
    SetStatusLineItems(m_header, items, 4, nullptr, kHeaderTable, 0);
    for (S_STATUSITEM& item : m_header.items)
        if (item.expression) item.expression->Compile(nullptr, kHeaderTable, false);
}

void CChatInputCore::SetChannel(int32_t room, const S_CHAT_CHANNEL& channel) {
    m_key = channel.Header.Target;
    m_room = room;
    m_userName = channel.Header.OwnRace;
    m_userGame = channel.Header.OwnGame;
    m_roomSubject = channel.Header.RoomSubject;
    m_waiting = false;
    RebuildHeader();
}

void CChatInputCore::TextSent() {
    m_waiting = false;
    RebuildHeader();
}

// The variable names must match those in the constructor's expressions. An empty room subject
// makes the header name the game, or the wall when the game is empty too.
void CChatInputCore::RebuildHeader() {
    VARIABLE_SCOPE scope;
    scope[u"ActGameName"] = S_VARIABLE(AnsiToWString(m_key.Game));
    scope[u"ServerName"] = S_VARIABLE(AnsiToWString(m_key.Signature));
    scope[u"userName"] = S_VARIABLE(AnsiToWString(m_userName));
    scope[u"userGame"] = S_VARIABLE(AnsiToWString(m_userGame));
    scope[u"chatRoomSubj"] = S_VARIABLE(m_roomSubject);
    CTableItem row;  // an empty row: the expressions read only the variables
    EvaluateStatusLine(m_header, &row, kHeaderTable, &scope);
}

// Without a sink the answer is 0, so Send does not start waiting.
long CChatInputCore::Route(const std::string& richText) {
    if (!m_sink) return 0;
    long taken = 0;
    if (m_room == -1 && m_key.ServerNode) {
        S_TEXT_TO_SEND_ON_WALL text{m_key.Signature, richText};
        taken = m_sink->OnSendToWall(text);
    } else if (m_room == -1) {
        S_TEXT_TO_SEND text{m_key.Signature, m_key.Game, richText};
        taken = m_sink->OnSendToGame(text);
    } else {
        S_TEXT_TO_SEND_TO_ROOM text{m_key.Signature, m_room, richText};
        taken = m_sink->OnSendToRoom(text, m_userGame, m_userName);
    }
    return taken != 0 ? 1 : 0;
}

// For a blank line followed by "  Hi " and a line break, length is 7, end drops to 5, and start
// goes to 3, then back to 1, which keeps "  Hi".
bool CChatInputCore::Trim(QTextDocument& document) {
    const int length = document.characterCount() - 1;  // without the closing paragraph mark
    int end = length;
    while (end > 0 && IsBlank(document.characterAt(end - 1))) --end;
    int start = 0;
    while (start < end && IsBlank(document.characterAt(start))) ++start;
    while (start > 0 && !IsBreak(document.characterAt(start - 1))) --start;
    QTextCursor cursor(&document);
    if (start >= end) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        return false;
    }
    if (start == 0 && end == length) return true;
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // The fragment has to be taken before the document is emptied; it carries the formatting
    // along.
    const QTextDocumentFragment kept = cursor.selection();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertFragment(kept);
    return !document.isEmpty();
}

bool CChatInputCore::Send(QTextDocument& input) {
    if (m_waiting) return false;
    if (!Trim(input)) return false;
    if (Route(CRtfWriter::Write(input)) == 0) return false;
    m_waiting = true;
    return true;
}

}  // namespace CHAT
